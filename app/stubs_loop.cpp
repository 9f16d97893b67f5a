#include "app/app.h"
#include "core/stub.h"

VTR2_STUB int app_run() { return 0; }
VTR2_STUB void save_sram() {}
VTR2_STUB const char *uitest_prefix;
