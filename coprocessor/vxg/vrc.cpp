// Translated coprocessor programs: the entry index over the generated table.
#include "coprocessor/vxg/vxg.h"

RcIndex<VRC_ROM_OFFSETS> ghtab;

void vrc_init() {
    ghtab.build(vrc_entries, vrc_count, [](u32 key) { return key; });
}
