/*
 * Gives the distribution helpers fixed answers: data folder ready, no ROM picked, and no update
 * ever offered or applied.
 */
#include "app/mac/mac.h"
#include "core/stub.h"

VTR2_STUB bool plat_home() { return true; }
VTR2_STUB bool rom_wizard() { return false; }
// A null label makes the menu draw no update button.
VTR2_STUB const char *update_label() { return nullptr; }
VTR2_STUB bool update_ready() { return false; }
VTR2_STUB void update_start_check() {}
VTR2_STUB void update_download(bool) {}
VTR2_STUB bool update_apply(bool) { return false; }
