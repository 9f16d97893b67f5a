// Translated coprocessor programs: the hash index over the generated entry table.
#include "coprocessor/vxg/vxg.h"

#include <cstdlib>
#include <cstring>

i32 *ghtab;
u32 ghmask;
u64 vrc_begins[VRC_ROM_OFFSETS / 64];

void vrc_init() {
    u32 size = 1;
    while (size < 2 * static_cast<u64>(vrc_count))
        size <<= 1;
    std::free(ghtab);
    ghtab = static_cast<i32 *>(std::malloc(size * sizeof(i32)));
    // Without an index every program is interpreted, which is always correct.
    if (!ghtab) return;
    ghmask = size - 1;
    for (u32 i = 0; i < size; i++)
        ghtab[i] = -1;
    std::memset(vrc_begins, 0, sizeof vrc_begins);
    for (u32 i = 0; i < vrc_count; i++) {
        u32 key = vrc_entries[i].key;
        u32 s = vrc_hash(key) & ghmask;
        while (ghtab[s] >= 0)
            s = (s + 1) & ghmask;
        ghtab[s] = static_cast<i32>(i);
        if (key < VRC_ROM_OFFSETS) vrc_begins[key >> 6] |= u64(1) << (key & 63);
    }
}
