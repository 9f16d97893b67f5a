// Distribution helpers: data folder and installer, ROM picker, updater, and the platform
// operations they share.
#pragma once

// The product's name, as the desktop, its data folder and "--version" show it.
#define MAC_NAME "Project Corvane (2)"

// Start from the desktop. plat_home settles the data folder and makes it the working
// directory; false ends the process (also after the installer window was shown).
bool plat_home();
// The first-launch ROM picker; true when "vtr2.kvd" was stored in the working directory.
// With a reason, the stored image was refused: the picker opens saying why.
bool rom_wizard(const char *reason = nullptr);

// Updater, driven by the settings menu. Only update_start_check may be called in game;
// download and apply take the menu's in-game flag and do nothing while a game runs.
enum UpdateState {
    UPDATE_IDLE,
    UPDATE_CHECKING,
    UPDATE_CURRENT,
    UPDATE_AVAILABLE,
    UPDATE_DOWNLOADING,
    UPDATE_DOWNLOADED,
    UPDATE_FAILED,
    UPDATE_RESTARTING,
};
int update_state();
void update_start_check();
void update_download(bool in_game);
bool update_apply(bool in_game);
const char *update_label();
bool update_ready();
// Ends a running check or download and waits for its thread; also run at exit.
void update_stop();
// This build's release version, the one a signed image must be newer than (--version).
const char *update_release();

// Platform operations, one implementation per desktop system.
// A modal file (folder = 0) or folder picker: 1 picked (path in out), 0 cancelled or the
// path did not fit, -1 no picker available.
int plat_pick(int folder, char *out, int size);
// Whether plat_pick has a picker to show (false: it would give -1).
bool plat_can_pick();
// Starts a program with no arguments and does not wait for it.
bool mac_spawn(const char *path);
// Makes the installed application known to the desktop (its menu entry).
void mac_register(const char *app);
// Moves an item to the user's trash.
bool mac_trash(const char *path);
// Adds (add != 0) or removes the application's launcher tile; removing also withdraws
// what mac_register made.
void mac_dock(const char *app, int add);
// Whether the desktop has a dock of its own to offer the "Add to Dock" choice for.
bool mac_has_dock();
