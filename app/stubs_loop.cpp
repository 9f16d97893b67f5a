/*
 * app_run returns 0 at once, and the save, fullscreen and mouse calls do nothing.
 */
#include "app/app.h"
#include "core/stub.h"

VTR2_STUB int app_run() { return 0; }
VTR2_STUB void save_sram() {}
VTR2_STUB u8 app_quit;
VTR2_STUB void app_toggle_fullscreen() {}
VTR2_STUB void ui_mouse(int, int, bool, int) {}
VTR2_STUB const char *uitest_prefix;
