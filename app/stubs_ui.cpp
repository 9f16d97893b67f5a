// Placeholders for what the loop uses of the command-line runner, still being built.
#include "app/app.h"
#include "core/stub.h"

VTR2_STUB void save_sram() {}
VTR2_STUB const char *uitest_prefix;
