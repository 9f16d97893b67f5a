/*
 * Supplies a hand-written translation table for the dispatcher tests: two blocks that jump to each
 * other, a one-NOP block, their ROM bytes, and records keying each entry point by code offset and
 * M/X flags. Each function logs its call, issues the bus cycles of its instructions, and returns
 * between instructions when an interrupt or frame end is pending, to resume later at its second
 * entry.
 */
#include "tests/machine/rc/rc_table.h"

#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/rc/rc.h"
#include "core/timing/timing.h"
#include "coprocessor/vxg/vxg.h"
#include "tests/machine/rig.h"

std::vector<int> rc_test_calls;

namespace {

bool pending() {
    if (timing.nmi_pending || timing.frame_done) return true;
    return (timing.timeup || vxg_irq()) && !(cpu.P & 0x04);
}

void inc_dp(u16 pc, u8 dp) {
    cpu.PC = static_cast<u16>(pc + 2);
    bus_fetch(pc, 2, dp);
    u8 v = bus_read(dp);
    bus_idle();
    v++;
    // 0x7D clears N and Z; bit 7 of the result becomes N and a zero result sets Z, so $FF + 1
    // gives 0 with Z set.
    cpu.P = static_cast<u8>((cpu.P & 0x7D) | (v & 0x80) | (v ? 0 : 0x02));
    bus_write(dp, v);
}

void jml(u16 pc, u32 target) {
    cpu.PC = static_cast<u16>(pc + 4);
    bus_fetch(pc, 4, static_cast<u8>(target >> 16));
    cpu.PC = static_cast<u16>(target);
    cpu.PB = static_cast<u8>(target >> 16);
}

void rc_008002_11(u32 entry) {
    rc_test_calls.push_back(100 + static_cast<int>(entry));
    switch (entry) {
    case 0:
        inc_dp(0x8002, 0x10);
        if (pending()) return;
        [[fallthrough]];
    // Entry 1 resumes at $8004, after an INC that was cut short by pending().
    case 1: jml(0x8004, 0x7F0020); return;
    }
}

void rc_7f0020_11(u32 entry) {
    rc_test_calls.push_back(200 + static_cast<int>(entry));
    switch (entry) {
    case 0:
        inc_dp(0x0020, 0x11);
        if (pending()) return;
        [[fallthrough]];
    case 1: jml(0x0022, 0x008002); return;
    }
}

void rc_7f0026_11(u32 entry) {
    rc_test_calls.push_back(300 + static_cast<int>(entry));
    cpu.PC = 0x0027;
    bus_fetch(0x0026, 1, 0xEA);
    bus_idle(); // NOP
}

} // namespace

void rc_test_program() {
    rig_rom(0x008000, {0x18, 0xFB, 0xE6, 0x10, 0x5C, 0x20, 0x00, 0x7F});
    rig_rom(0x018000, {0xE6, 0x11, 0x5C, 0x02, 0x80, 0x00});
    rig_rom(0x019000, {0xEA});
}

// Keys are code offset * 4 plus the M/X bits (3 when both are set), with work RAM offsets adding
// $800000. RAM records also give the ROM offset and length their code must still match, counted
// from the entry onward.
extern const RcEntry rc_entries[] = {
    {2 * 4 + 3, 0, 0, 0, rc_008002_11, 0, 0},
    {4 * 4 + 3, 0, 0, 0, rc_008002_11, 1, 0},
    // The same code entered with other flags: M and X do not matter to it.
    {2 * 4 + 0, 0, 0, 0, rc_008002_11, 0, 0},
    {0x800000 + 0x10020 * 4 + 3, 0x8000, 6, 0, rc_7f0020_11, 0, 0},
    {0x800000 + 0x10022 * 4 + 3, 0x8002, 4, 0, rc_7f0020_11, 1, 0},
    {RC_TEST_KEY_7F0026, 0x9000, 1, 0, rc_7f0026_11, 0, 0},
};
extern const u32 rc_count = sizeof rc_entries / sizeof rc_entries[0];
