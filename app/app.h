// The interactive main loop and what the shell shares with it.
#pragma once
#include "core/types.h"

int app_run();
// The game has run a frame in the window (app_run may fail before it does).
bool app_started();

// What the platform layer reports to the loop and the menu.
extern u8 app_quit;
void app_toggle_fullscreen();
void ui_mouse(int x, int y, bool down, int wheel, int clicks);

extern u8 is_fullscreen;
extern u8 snd; // the audio device is open

// The menu's sound sample: streamed from its start through the output ring.
void audio_play_clip(const i16 *clip, int frames);
void audio_stop_clip();
