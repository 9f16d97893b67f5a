// Coverage runs: the sets the interpreter's notes go into, and the files a run leaves.
#pragma once
#include "core/types.h"

// One slot of a coverage set; key 0 is an empty slot.
struct CovSlot {
    u32 key;
    u32 value;
};

enum { COV_SLOTS = 65536 };

extern CovSlot ramx[COV_SLOTS];
extern CovSlot jumps[COV_SLOTS];

void cov_insert(CovSlot *set, u32 a, u32 b);

// The zeroed maps a coverage run fills: code and data bytes of both processors, ROM
// bytes, and where each work-RAM byte was copied from.
void coverage_alloc();
// Writes the maps and sets to files named from prefix.
void coverage_write(const char *prefix);
