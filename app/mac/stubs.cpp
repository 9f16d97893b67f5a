#include "app/mac/mac.h"
#include "core/stub.h"

VTR2_STUB bool plat_home() { return true; }
VTR2_STUB bool rom_wizard() { return false; }
