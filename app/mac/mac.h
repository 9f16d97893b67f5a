// Distribution helpers: data folder and installer, ROM picker, updater.
#pragma once

bool plat_home();
bool rom_wizard();

// Updater, polled by the settings menu (declared here for the menu until the
// distribution helpers land).
const char *update_label();
bool update_ready();
void update_start_check();
void update_download(bool in_game);
bool update_apply(bool in_game);
