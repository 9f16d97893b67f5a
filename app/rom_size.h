// The one size rule for a cartridge image, used by the runner, the ROM picker and
// tools/build (which reads ROM_MIN, ROM_MAX and ROM_HEADER from this file).
#pragma once
#include <string>

#include "core/types.h"

// The memory map and the reset vector need at least one 32 KiB bank.
constexpr u32 ROM_MIN = 0x8000;
// The largest image the memory map reaches: 64 banks of 32 KiB, or the 2 MiB of
// banks $40-$5F.
constexpr u32 ROM_MAX = 0x200000;
// A file whose length has bit 9 set starts with a copier header of this many bytes.
constexpr u32 ROM_HEADER = 512;

// The image's size in a file of file_size bytes (the copier header left out).
constexpr u64 rom_image_size(u64 file_size) {
    return file_size & ROM_HEADER ? file_size - ROM_HEADER : file_size;
}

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
