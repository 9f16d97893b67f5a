// Translated coprocessor programs: the hash index over the generated entry table.
#include "coprocessor/vxg/vxg.h"

#include <cstdlib>

i32 *ghtab;
u32 ghmask;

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
    for (u32 i = 0; i < vrc_count; i++) {
        u32 s = vrc_hash(vrc_entries[i].key) & ghmask;
        while (ghtab[s] >= 0)
            s = (s + 1) & ghmask;
        ghtab[s] = static_cast<i32>(i);
    }
}
