// The interactive main loop and what the shell shares with it.
#pragma once
#include "core/types.h"

int app_run();
void save_sram();

// What the platform layer reports to the loop and the menu.
extern u8 app_quit;
void app_toggle_fullscreen();
void ui_mouse(int x, int y, bool down, int wheel);
// Used by the updater: the "--uitest" output prefix, null outside the scripted capture run.
extern const char *uitest_prefix;
