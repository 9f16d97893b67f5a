// The index over a generated entry table, the same for the 65816's blocks (rc_entries)
// and the coprocessor's programs (vrc_entries): open addressing with linear probing over
// the rows' keys, and one bit per place where some row begins, so that most
// instructions are answered without a probe.
#pragma once
#include <cstdlib>
#include <cstring>

#include "core/types.h"

inline u32 rc_hash(u32 k) {
    u32 h = (k ^ (k >> 16)) * 0x7FEB352Du;
    return h ^ (h >> 15);
}

// PLACES bits of begins: a fixed array, so that a test of one is a single load.
template <u32 PLACES> struct RcIndex {
    i32 *slot = nullptr; // slot -> row, -1 empty; null until built
    u32 mask = 0;        // slots - 1
    u64 begins[PLACES / 64] = {};

    bool may_begin(u32 place) const {
        return place < PLACES && ((begins[place >> 6] >> (place & 63)) & 1);
    }

    // Indexes count rows, keyed by their first field, placed by place(key) (PLACES or
    // more: none). Without memory for the slots the index stays unbuilt and every
    // instruction is interpreted, which is slow but correct.
    template <class Row, class Place> void build(const Row *rows, u32 count, Place place) {
        u64 slots = 1;
        while (slots < 2 * static_cast<u64>(count))
            slots *= 2;
        std::free(slot);
        slot = static_cast<i32 *>(std::malloc(slots * sizeof(i32)));
        std::memset(begins, 0, sizeof begins);
        if (!slot) return;
        std::memset(slot, 0xFF, slots * sizeof(i32));
        mask = static_cast<u32>(slots - 1);
        for (u32 i = 0; i < count; i++) {
            u32 key = rows[i].key;
            u32 s = rc_hash(key) & mask;
            while (slot[s] != -1)
                s = (s + 1) & mask;
            slot[s] = static_cast<i32>(i);
            u32 at = place(key);
            if (at < PLACES) begins[at >> 6] |= u64(1) << (at & 63);
        }
    }

    // The row keyed key, or null. Needs the index built.
    template <class Row> const Row *find(const Row *rows, u32 key) const {
        for (u32 s = rc_hash(key) & mask;; s = (s + 1) & mask) {
            i32 i = slot[s];
            if (i < 0) return nullptr;
            if (rows[i].key == key) return &rows[i];
        }
    }
};
