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
// for the user in why, when the file cannot be opened, is no regular file, or its size
// is no cartridge's.
bool rom_open(const char *path, std::string *why);

// rom_open for the image the ROM picker stores (a start from the desktop): when there
// is none, pick(nullptr) runs the picker; when it is refused, pick(reason) runs it
// again with the reason, until an image loads. False when the picker was left.
bool rom_open_stored(const char *path, bool (*pick)(const char *reason), std::string *why);

// Reads the battery file into coprocessor RAM: a short file fills only its length, a
// missing one nothing. A file that cannot be read, or is not 64 KiB, is held: said once
// on standard error (sram_held, and sram_held_notice for the window), and never
// written over in this run.
void load_sram();
extern std::string sram_held;
extern const char *sram_held_notice;
// Writes the battery file (the first 64 KiB of coprocessor RAM) through a temporary
// file; false, with why, when it was not written (the old file then stays). A held
// file is left alone (true).
bool save_sram(std::string *why);
