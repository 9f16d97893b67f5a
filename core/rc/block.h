// What a translated block's unit sees: the steps it calls (core/rc/step.h, made once for
// the whole program in the generated rc_steps.cpp), the clock it gives back, the links
// to the next block.
#pragma once
#include <cstring>

#include "core/rc/clock.h"

// One 65816 instruction: opcode OP at the widths MX (M in bit 1, X in bit 0; 0 where
// the row does not depend on them), from ROM or work RAM, with the operand o. Takes the
// line clock and gives it back. Where the block must return before the instruction, the
// step does not come back (rc_leave).
template <int OP, int MX, int ROM> i32 rc_step(i32 h, u32 o);
// An instruction without operand.
template <int OP, int MX, int ROM> i32 rc_step(i32 h);
// A conditional branch: the clock, and in bit 32 whether it was taken.
template <int OP, int ROM> u64 rc_branch(i32 h, u32 o);

// The clock from a branch's answer, and whether it was taken.
[[gnu::always_inline]] static inline bool rc_taken(i32 &h, u64 r) {
    h = static_cast<i32>(r);
    return r >> 32;
}

// Starts fetching a table record the block may link to (its row).
static inline void rc_prefetch(u32 row) { __builtin_prefetch(&rc_entries[row]); }

// RAM code is valid only while work RAM still holds its ROM bytes.
[[maybe_unused]] static inline bool rc_ram_changed(u32 index, u32 src, u32 len) {
    return std::memcmp(wram + index, rom + src, len) != 0;
}
