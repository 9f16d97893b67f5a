// Ahead-of-time translator of the game's 65816 and coprocessor code.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using u64 = uint64_t;

// A work-RAM code image and the ROM bytes it is copied from.
struct RamImage {
    u32 index;  // first work-RAM index
    u32 source; // ROM offset of its first byte
    u32 size;
};

// A jump table: count entries read from the ROM at addr.
struct JumpTable {
    u32 addr; // 24-bit CPU address of the table
    u32 count;
    std::string format; // word, long, rts (word + 1), rtl (long + 1)
    int mx;             // -1: all four
    int bank;           // bank of word targets; -1: the table's own bank
};

// What the ROM cannot tell, gathered from every manifest file.
struct Manifest {
    std::vector<RamImage> images;
    std::vector<std::pair<u32, int>> entries; // 24-bit address, mx (-1: all four)
    std::vector<JumpTable> tables;
    std::map<u32, u32> inline_data;              // callee address -> bytes after the call
    std::vector<std::pair<u32, u32>> data;       // inclusive ranges never decoded as code
    std::vector<u32> vxg_entries;                // coprocessor program starts (24-bit)
    std::vector<std::pair<u32, u32>> vxg_interp; // coprocessor ranges left to the interpreter
    std::set<u32> vxg_hooks;                     // ROM offsets with an HD hook
};

// Reads every *.map file of dir (in name order) into m; on error prints file:line.
bool manifest_load(const std::string &dir, Manifest &m);

struct Rom {
    std::vector<u8> bytes; // padded to a power of two
    u32 size() const { return (u32)bytes.size(); }
};

// Where an address's code bytes live: a ROM offset or a work-RAM index inside an image.
struct Loc {
    int kind = -1; // 0 ROM, 1 work RAM, -1 none
    u32 idx = 0;   // ROM offset or work-RAM index
    u32 src = 0;   // ROM offset of the byte (the same as idx for ROM)
    int image = -1;
};

// Seeds gathered from run logs.
struct RunSeeds {
    std::vector<std::pair<u32, int>> cpu; // address, mx
    std::vector<u32> vxg;                 // coprocessor addresses
};

// Emits the 65816 units and the rc table into out; returns the file contents by name.
void cpu_translate(const Rom &rom, const Manifest &man, const RunSeeds &seeds,
                   const std::string &digest, std::map<std::string, std::string> &files,
                   int rom_banks, int image_slots);
void vxg_translate(const Rom &rom, const Manifest &man, const RunSeeds &seeds,
                   const std::string &digest, std::map<std::string, std::string> &files,
                   int rom_banks);

std::string hex(u32 v, int digits);
