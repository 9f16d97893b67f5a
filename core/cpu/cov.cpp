// Coverage sets of the interpreter's notes.
#include "core/cpu/cov.h"

u8 *cov_cpu;
u8 *cov_rom;
CovSlot ramx[COV_SLOTS];
CovSlot jumps[COV_SLOTS];

void cov_insert(CovSlot *set, u32 a, u32 b) {
    u32 slot = (a * 31153u ^ b * 40503u) & 0xFFFF;
    u32 key = a | 0x80000000u;
    for (u32 i = 0; i < COV_SLOTS; i++, slot = (slot + 1) & 0xFFFF) {
        CovSlot &s = set[slot];
        if (s.key == 0) {
            s.key = key;
            s.value = b;
            return;
        }
        if (s.key == key && s.value == b) return;
    }
}

void cov_note_ramexec(u32 addr, i32 source) { cov_insert(ramx, addr, (u32)source); }
void cov_note_jump(u32 from, u32 to) { cov_insert(jumps, from, to); }
