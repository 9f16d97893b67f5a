// The interactive main loop and what the shell shares with it.
#pragma once

int app_run();
void save_sram();
