// On-screen notices and the fps counter, drawn over the top-left of the game picture.
#pragma once
#include "core/types.h"

#include <string>
#include <vector>

extern char osd_text[4400]; // room for a whole path in a notice
extern u32 osd_until;       // GetTickCount time until which the notice shows
extern u32 (*osd_clock)();  // GetTickCount; tests put their own clock here

void osd_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
// paused: the game is paused; a mark says so for as long as it lasts.
void osd_draw(double fps, bool paused = false);

// The frame rate shown by the counter: frames counted over at least a second, so that
// passes of one and two frames at a steady speed do not make it jump.
struct FpsMeter {
    u32 frames = 0;
    double since = 0; // start of the running second
    double value = 0;
};
void fps_count(FpsMeter &m, int frames, double now);
// The game runs again after the menu or a pause: the count starts over at now, so the
// time it stood still is not counted. The last figure shows until the next one.
void fps_restart(FpsMeter &m, double now);

// The strip's layout for a drawable size: canvas pixel size and canvas size (the
// menu's), and the strip's least width; a longer notice widens it and then wraps.
struct OsdLayout {
    int px, cw, ch, ow;
};
OsdLayout osd_layout(int win_w, int win_h);
bool osd_notice_due(u32 now);
u32 osd_alpha_pixel(u32 p); // canvas pixel to overlay pixel, alpha from its brightness
// The notice split into lines of at most w canvas pixels: at spaces where it can, inside
// a word too long for a line.
std::vector<std::string> osd_lines(const char *s, int w);
