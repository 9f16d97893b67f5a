// Reads a window's pixels from the X server (0xFFRRGGBB, top row first).
#pragma once
#include "core/types.h"

#include <vector>

bool x_grab(unsigned long window, std::vector<u32> &pixels, int &width, int &height);
