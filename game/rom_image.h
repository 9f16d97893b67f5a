// A ROM file's image as the console maps it, read one way by the program, the recompiler
// (and so the build) and the benchmarks: a copier header is dropped when the file's
// length has bit 9 set, and the image is padded to a power of two, the padding repeating
// the half below it (as the cartridge's address lines mirror a smaller chip).
// tools/build reads ROM_MIN, ROM_MAX, ROM_HEADER, ROM_TITLE and ROM_TITLE_AT from this file.
#pragma once
#include <cstring>
#include <vector>

#include "core/types.h"

// The memory map and the reset vector need at least one 32 KiB bank.
constexpr u32 ROM_MIN = 0x8000;
// The largest image the memory map reaches: 64 banks of 32 KiB, or the 2 MiB of
// banks $40-$5F.
constexpr u32 ROM_MAX = 0x200000;
// A file whose length has bit 9 set starts with a copier header of this many bytes.
constexpr u32 ROM_HEADER = 512;

// The game's header title, as the ROM picker and tools/build ask it of an image: the
// start of the cartridge header's title field ($00:FFC0), at this offset of the image.
constexpr char ROM_TITLE[] = "VANTREL2";
constexpr u32 ROM_TITLE_AT = 0x7FC0;

// The image's size in a file of file_size bytes (the copier header left out).
constexpr u64 rom_image_size(u64 file_size) {
    return file_size & ROM_HEADER ? file_size - ROM_HEADER : file_size;
}

// The size an image of image_size bytes is mapped at: the next power of two (1 for none).
constexpr u64 rom_mapped_size(u64 image_size) {
    u64 n = 1;
    while (n < image_size)
        n *= 2;
    return n;
}

// Lays out the image of a file (file_size bytes at file) in image, which holds
// rom_mapped_size(rom_image_size(file_size)) bytes.
inline void rom_image_map(const u8 *file, u64 file_size, u8 *image) {
    const u64 len = rom_image_size(file_size), size = rom_mapped_size(len);
    if (!len) {
        std::memset(image, 0, size);
        return;
    }
    std::memcpy(image, file + (file_size - len), len);
    for (u64 i = len; i < size; i++)
        image[i] = image[i - size / 2];
}

// The same into a vector; false for a file with no image bytes.
inline bool rom_image_read(const std::vector<u8> &file, std::vector<u8> &image) {
    const u64 len = rom_image_size(file.size());
    if (!len) return false;
    image.resize(rom_mapped_size(len));
    rom_image_map(file.data(), file.size(), image.data());
    return true;
}
