// The one size rule for a cartridge image (its sizes in game/rom_image.h, which
// tools/build reads too), used by the runner and the ROM picker.
#pragma once
#include <string>

#include "core/types.h"
#include "game/rom_image.h"

// Empty when a file of file_size bytes holds an image of a size the program runs; else
// why not, as "too large for a cartridge image (...)" or "too small ...".
inline std::string rom_size_problem(u64 file_size) {
    u64 n = rom_image_size(file_size);
    if (n > ROM_MAX)
        return "too large for a cartridge image (" + std::to_string(n) + " bytes, at most " +
               std::to_string(ROM_MAX) + ", plus a 512-byte copier header)";
    if (n < ROM_MIN)
        return "too small for a cartridge image (" + std::to_string(n) + " bytes, at least " +
               std::to_string(ROM_MIN) + ")";
    return "";
}
