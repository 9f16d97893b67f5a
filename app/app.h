// The interactive main loop and what the shell shares with it.
#pragma once

int app_run();
void save_sram();

// Used by the updater: the "--uitest" output prefix, null outside the scripted capture run.
extern const char *uitest_prefix;
