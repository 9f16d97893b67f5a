// What the recompiler writes into generated code and translated code's runtime reads,
// defined once for both.
#pragma once
#include "core/types.h"

// A table row's key: where the code lives, times 4, plus the M/X state it was made for
// (M in bit 1, X in bit 0). ROM code by its offset; work-RAM code by its index, from
// RC_WRAM_KEY on.
constexpr u32 RC_WRAM_KEY = 0x800000;
constexpr u32 rc_rom_key(u32 off, u32 mx) { return off * 4 + mx; }
constexpr u32 rc_wram_key(u32 idx, u32 mx) { return RC_WRAM_KEY + idx * 4 + mx; }

// A long call's operand: whether its bank byte, fetched after the pushes, comes from ROM.
constexpr u32 RC_JSL_ROM = 1u << 24;
