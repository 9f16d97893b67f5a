// What the recompiler writes into generated code and translated code's runtime reads,
// defined once for both.
#pragma once
#include <cstdio>

#include "core/types.h"

// A table row's key: where the code lives, times 4, plus the M/X state it was made for
// (M in bit 1, X in bit 0). ROM code by its offset; work-RAM code by its index, from
// RC_WRAM_KEY on.
constexpr u32 RC_WRAM_KEY = 0x800000;
constexpr u32 rc_rom_key(u32 off, u32 mx) { return off * 4 + mx; }
constexpr u32 rc_wram_key(u32 idx, u32 mx) { return RC_WRAM_KEY + idx * 4 + mx; }

// A long call's operand: whether its bank byte, fetched after the pushes, comes from ROM.
constexpr u32 RC_JSL_ROM = 1u << 24;

// Work-RAM images the generated units are made for: one unit, rc_ram_N.cpp, for each
// (the build lists them by this line, before the image is read).
constexpr int RC_IMAGE_SLOTS = 8;

// The miss log, one line for each entry that found no translated code: its 24-bit
// address and M/X state (0-3), which the recompiler reads back as seeds.
inline int rc_misslog_write(std::FILE *f, u32 addr, u32 mx) {
    return std::fprintf(f, "%06x %d\n", addr, static_cast<int>(mx));
}
// Whether line is such a line, and what it says.
inline bool rc_misslog_read(const char *line, u32 &addr, u32 &mx) {
    unsigned a;
    int m;
    if (std::sscanf(line, "%x %d", &a, &m) != 2 || m < 0 || m >= 4) return false;
    addr = a;
    mx = static_cast<u32>(m);
    return true;
}
