// Dispatch of translated 65816 blocks.
#pragma once
#include <cstdio>
#include "core/types.h"

// 32 bytes: one resumable entry point of a translated block.
struct RcEntry {
    u32 key;    // ROM offset * 4 + mx, or $800000 + work-RAM index * 4 + mx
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

void rc_init();
int rc_try();
