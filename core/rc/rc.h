// Dispatch of translated 65816 blocks.
#pragma once
#include <cstdio>
#include "core/bus/map.h"
#include "core/rc/gen.h"
#include "core/types.h"

// 32 bytes: one resumable entry point of a translated block.
struct RcEntry {
    u32 key;    // rc_rom_key or rc_wram_key (core/rc/gen.h)
    u32 source; // RAM code: ROM offset the bytes came from; ROM code: 0
    u32 length; // RAM code: bytes from this entry to the block's end; ROM code: 0
    u32 zero0;
    void (*function)(u32 entry);
    u32 entry;
    u32 zero1;
};
static_assert(sizeof(RcEntry) == 32, "RcEntry is 32 bytes");

// The generated table: a link-time input (empty when no ROM was given).
extern const RcEntry rc_entries[];
extern const u32 rc_count;

extern u8 rc_enabled;
extern u64 rc_hits, rc_misses;
extern FILE *rc_misslog;

// What rc_init found: no index (nothing is looked up or counted), an empty table
// (nothing can be found, so a lookup is only counted as a miss), or entries to look up.
enum { RC_NO_INDEX, RC_EMPTY, RC_LOOKUP };
extern u8 rc_mode;

void rc_init();
// Whether a translated block must return to the frame loop: an interrupt to take,
// Smooth's snapshot (taken between instructions), the end of the frame.
int rc_due();
// Runs the translated block at PB:PC if there is one: 1 when it ran.
int rc_try();
// Where a translated instruction that finds the block must return before it (core/rc/step.h)
// goes, with the line clock given back: a jump into rc_try, which then returns (vrc_leave,
// by contrast, only stores a coprocessor program's state and the program returns by
// itself). Blocks test nothing for it, so their code stays small.
[[noreturn]] void rc_leave();

// Whether rc_try would look PB:PC up (native mode, ROM or work RAM): the places
// where it counts a miss when nothing is found.
inline bool rc_lookable(u8 bank, u16 pc) {
    if (!map_low_bank(bank)) return map_rom_bank(bank) || map_wram_bank(bank);
    return map_low_rom(pc) || map_low_wram(pc);
}

// The frame loop's dispatch, before each instruction the CPU runs.
inline int rc_dispatch(u8 e, u8 bank, u16 pc) {
    if (rc_mode == RC_LOOKUP || (rc_mode == RC_EMPTY && rc_misslog)) return rc_try();
    if (rc_mode == RC_EMPTY && !e) rc_misses += rc_lookable(bank, pc);
    return 0;
}
