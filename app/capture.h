// The scripted capture run ("--uitest"): menu and game pictures in a fixed order, then a
// speed measurement with audio pacing, then the end of the program.
#pragma once
#include <string>
#include <vector>

#include "core/types.h"

constexpr int UT_WARMUP = 2300; // game frames the capture run fast-forwards through
constexpr int UT_FF = 25;       // frames a fast-forward pass runs in the capture run

// The "--uitest" prefix of the command line; non-null selects the capture run.
extern const char *uitest_prefix;

// The pictures a capture run writes, in order, and their files for a prefix.
enum { UT_PICTURES = 12 };
extern const char *const ut_pictures[UT_PICTURES];
std::vector<std::string> ut_picture_paths(const std::string &prefix);

// The picture to capture next ("" none), the step the run is at, and the game frames
// it has run.
extern char ut_name[64];
extern u32 ut_step;
extern i32 ut_game_frames;

// Saves the window's picture as "<prefix>_<ut_name>.bmp" when a name is pending, and
// moves on to the next step.
void ut_capture();
// ut_capture's save, of w x h pixels (null: they could not be had). The first picture
// that could not be written is kept, with why, in ut_failed; the run goes on.
void ut_save(const u32 *pixels, int w, int h);
extern std::string ut_failed;
// The capture run's exit code from the window's: after a picture that could not be
// written, which it names, 1.
int ut_finish(int code);
// The menu's steps: settings to show and the picture's name; the last one sets action
// to enter the game.
void ut_menu_step(int &action);
// The game's steps. True when it reset the HD renderer, so the last HD picture is gone.
bool ut_game_step();
