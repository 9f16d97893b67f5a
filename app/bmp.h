// The one picture file format of the program: 32-bit top-down BMP.
#pragma once
#include <string>

#include "app/files.h"
#include "core/types.h"

// Writes width x height pixels 0xFFRRGGBB (top row first) to path: a 54-byte header
// with a negative height, then the pixels as blue, green, red, 0xFF. The file is
// written whole through a temporary file; with create_only, only where nothing of that
// name exists (FILE_EXISTS otherwise). why (when given) says what failed.
FileWrite bmp_write(const std::string &path, const u32 *pixels, int width, int height,
                    std::string *why, bool create_only);
// bmp_write replacing any old file: true when it was written.
bool bmp_save(const char *path, const u32 *pixels, int width, int height,
              std::string *why = nullptr);
