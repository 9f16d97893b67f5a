// Coverage: marks by CPU address and ROM byte, and the notes the interpreter makes of
// code run from work RAM and of where returns and indirect jumps went. The shell turns
// it on (allocating the marks) and writes it out; everything is off while cov_cpu is
// null.
#pragma once
#include "core/types.h"

extern u8 *cov_cpu; // 16 MiB of coverage marks by CPU address, or null
extern u8 *cov_rom; // one mark per ROM byte, or null

// A CPU coverage mark (the files' "_cpu.bin" bytes, which the recompiler reads back as
// seeds): ran (bit 0), with M set (bit 1) or clear (bit 2), with X set (bit 3) or clear
// (bit 4). mx packs M in bit 1 and X in bit 0, as translated code's keys do.
constexpr u8 COV_RAN = 1;
constexpr u8 cov_bits(bool m8, bool x8) {
    return static_cast<u8>(COV_RAN | (m8 ? 2 : 4) | (x8 ? 8 : 16));
}
// Whether mark shows a run with the M/X state mx.
constexpr bool cov_ran_as(u8 mark, int mx) {
    u8 want = cov_bits(mx & 2, mx & 1);
    return (mark & want) == want;
}

// One slot of a coverage set; key 0 is an empty slot.
struct CovSlot {
    u32 key;
    u32 value;
};
enum { COV_SLOTS = 65536 };

// Pairs (address, ROM offset or -1) of instructions run from work RAM, and pairs (from,
// to) of returns and indirect jumps.
extern CovSlot ramx[COV_SLOTS];
extern CovSlot jumps[COV_SLOTS];

// Adds the pair (a, b) to set unless it is there; one address can hold several values.
// A full set drops the pair.
void cov_insert(CovSlot *set, u32 a, u32 b);
void cov_note_ramexec(u32 addr, i32 source);
void cov_note_jump(u32 from, u32 to);
