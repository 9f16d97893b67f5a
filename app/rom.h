// The cartridge image and its battery file.
#pragma once
#include <cstdio>
#include <string>
#include "app/rom_size.h"
#include "core/types.h"

// What the ROM loaders return when they refuse.
constexpr u32 ROM_REFUSED = 0xFFFFFFFF;

// The battery file: the ROM path with ".srm" appended, whole.
extern std::string sram_path;

// Loads a ROM file into rom/rom_size: copier header skipped when the size has bit 9
// set, image padded to a power of two by mirroring. Returns the bytes read (after the
// header), or ROM_REFUSED, with rom unchanged, when they are more than ROM_MAX or their
// memory cannot be had. rom_load_bytes does the same from memory.
u32 rom_load_file(FILE *f);
u32 rom_load_bytes(const u8 *data, u32 len);

// Loads the ROM at path and names the battery file beside it. False, with the message
// for the user in why, when the file cannot be opened, its size is no cartridge's, or
// the battery file would be the ROM itself.
bool rom_open(const char *path, std::string *why);

// Reads the battery file into coprocessor RAM: a short file fills only its length, a
// missing one nothing.
void load_sram();
// Writes the battery file (the first 64 KiB of coprocessor RAM) through a temporary
// file; false, with why, when it was not written (the old file then stays).
bool save_sram(std::string *why);
