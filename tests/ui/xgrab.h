// Reads a window's pixels from the X server (0xFFRRGGBB, top row first).
#pragma once
#include "core/types.h"

#include <vector>

bool x_grab(unsigned long window, std::vector<u32> &pixels, int &width, int &height);

// Where a window lies on its screen: its client area in screen coordinates, the frame the
// window manager says it drew around it (false until it says), and the screen's work
// area (the whole screen when the window manager sets none).
struct XPlace {
    int x, y, w, h;
    int left, right, top, bottom;
    int area_x, area_y, area_w, area_h;
};
bool x_place(unsigned long window, XPlace &p);
// Whether a window manager runs on the display (it announces itself on the root window).
bool x_wm_running();
