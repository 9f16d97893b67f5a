// On-screen notices and the fps counter, drawn over the top-left of the game picture.
#pragma once
#include "core/types.h"

extern char osd_text[160];
extern u32 osd_until;      // GetTickCount time until which the notice shows
extern u32 (*osd_clock)(); // GetTickCount; tests put their own clock here

void osd_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
void osd_draw(double fps);

// The strip's layout for a drawable size: canvas pixel size, canvas size, strip width.
struct OsdLayout {
    int px, cw, ch, ow;
};
OsdLayout osd_layout(int win_w, int win_h);
bool osd_notice_due(u32 now);
u32 osd_alpha_pixel(u32 p); // canvas pixel to overlay pixel, alpha from its brightness
