// The one picture file format of the program: 32-bit top-down BMP.
#pragma once
#include "core/types.h"

// Writes width x height pixels 0xFFRRGGBB (top row first) to path: a 54-byte header
// with a negative height, then the pixels as blue, green, red, 0xFF. False when the
// file cannot be created or written.
bool bmp_save(const char *path, const u32 *pixels, int width, int height);
