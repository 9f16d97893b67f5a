// A translated program written by hand, each instruction the interpreter's own body, with
// its own entry table: entered anywhere, it must leave exactly the interpreter's state
// and clock.
#include "coprocessor/vxg/helpers.h"
#include "coprocessor/vxg/vxg.h"
#include "tests/vxg/fixture.h"

#include <gtest/gtest.h>

#include <vector>

// $8100 IBT R12,#5 / IWT R13,#$8107 / IBT R1,#3 / loop: INC R0 / ALT1 / ADC R1 / LOOP /
// INC R2 / IBT R3,#$40 / STW (R3) / SUB R3 / BPL +2 / INC R4 / INC R5 / WITH R4 / TO R6 /
// PLOT / STOP
static const u8 program[] = {0xAC, 0x05, 0xFD, 0x07, 0x81, 0xA1, 0x03, 0xD0, 0x3D,
                             0x51, 0x3C, 0xD2, 0xA3, 0x40, 0x33, 0x63, 0x0A, 0x02,
                             0xD4, 0xD5, 0x24, 0x16, 0x4C, 0x00, 0x01};

// One instruction: the pipe shifts, the body takes its operands from the pipe.
static void step(u8 op) {
    peekpipe();
    vxg_execute(op);
    vxg_step_r15();
}

static void vrc_018100(u32 entry) {
    switch (entry) {
    case 0:
        step(0xAC);
        if (vrc_yield()) return;
        [[fallthrough]];
    case 1:
        step(0xFD);
        if (vrc_yield()) return;
        [[fallthrough]];
    case 2:
        step(0xA1);
        if (vrc_yield()) return;
        [[fallthrough]];
    case 3:
        step(0xD0);
        if (vrc_yield()) return;
        [[fallthrough]];
    case 4:
        step(0x3D);
        if (vrc_yield()) return;
        [[fallthrough]];
    case 5:
        step(0x51);
        if (vrc_yield()) return;
        [[fallthrough]];
    case 6:
        step(0x3C);
        if (g.r15_written) {
            if (vrc_yield()) return;
            step(0xD2);
            return;
        }
        if (vrc_yield()) return;
        [[fallthrough]];
    case 7:
        step(0xD2);
        if (vrc_yield()) return;
        [[fallthrough]];
    case 8:
        step(0xA3);
        if (vrc_yield()) return;
        [[fallthrough]];
    case 9:
        step(0x33);
        if (vrc_yield()) return;
        [[fallthrough]];
    case 10:
        step(0x63);
        if (vrc_yield()) return;
        [[fallthrough]];
    case 11:
        // Last entry: a taken branch runs its delay slot (the next unit's first
        // instruction) here; a branch not taken leaves it to the next unit.
        step(0x0A);
        if (g.r15_written) {
            if (vrc_yield()) return;
            step(0xD4);
        }
        return;
    }
}

static void vrc_018112(u32 entry) {
    switch (entry) {
    case 0:
        step(0xD4);
        if (vrc_yield()) return;
        [[fallthrough]];
    case 1:
        step(0xD5);
        if (vrc_yield()) return;
        [[fallthrough]];
    case 2:
        step(0x24);
        if (vrc_yield()) return;
        [[fallthrough]];
    case 3:
        step(0x16);
        if (vrc_yield()) return;
        [[fallthrough]];
    case 4:
        step(0x4C);
        if (vrc_yield()) return;
        [[fallthrough]];
    case 5: step(0x00); return;
    }
}

extern const VrcEntry vrc_entries[] = {
    {0x8100, 0, vrc_018100, 0, 0}, {0x8102, 0, vrc_018100, 1, 0},  {0x8105, 0, vrc_018100, 2, 0},
    {0x8107, 0, vrc_018100, 3, 0}, {0x8108, 0, vrc_018100, 4, 0},  {0x8109, 0, vrc_018100, 5, 0},
    {0x810A, 0, vrc_018100, 6, 0}, {0x810B, 0, vrc_018100, 7, 0},  {0x810C, 0, vrc_018100, 8, 0},
    {0x810E, 0, vrc_018100, 9, 0}, {0x810F, 0, vrc_018100, 10, 0}, {0x8110, 0, vrc_018100, 11, 0},
    {0x8112, 0, vrc_018112, 0, 0}, {0x8113, 0, vrc_018112, 1, 0},  {0x8114, 0, vrc_018112, 2, 0},
    {0x8115, 0, vrc_018112, 3, 0}, {0x8116, 0, vrc_018112, 4, 0},  {0x8117, 0, vrc_018112, 5, 0},
};
extern const u32 vrc_count = sizeof vrc_entries / sizeof vrc_entries[0];

namespace {

struct Snapshot {
    VxgState g;
    std::vector<u8> ram;
    u64 master;
};

struct VrcRun {
    u16 start;
    u16 r0;
    int clsr;
};

// Runs the program in catch-ups of the given budget, recording the state after each.
std::vector<Snapshot> run(const VrcRun &r, int budget, bool translated) {
    vxg_boot();
    std::memcpy(test_rom + bank1(0x8100), program, sizeof program);
    vrc_enabled = translated;
    g.R[0] = r.r0;
    g.SCMR = 1;
    g.COLR = 3;
    vxg_write(0x3039, static_cast<u8>(r.clsr));
    vxg_start(r.start);
    std::vector<Snapshot> out;
    for (int i = 0; i < 5000 && vxg_running(); i++) {
        timing.master_clock += budget;
        vxg_catchup();
        out.push_back({g, std::vector<u8>(vxg_ram, vxg_ram + 0x200), timing.master_clock});
    }
    return out;
}

void PrintTo(const VrcRun &r, std::ostream *os) {
    *os << "start " << std::hex << r.start << " R0 " << r.r0 << " CLSR " << r.clsr;
}

class Translated : public ::testing::TestWithParam<VrcRun> {};

TEST_P(Translated, MatchesTheInterpreterAtEveryBudget) {
    vrc_init();
    for (int budget : {1, 2, 3, 5, 7, 11, 13, 29, 64, 100000}) {
        auto ref = run(GetParam(), budget, false);
        u64 hits = vrc_hits;
        auto got = run(GetParam(), budget, true);
        EXPECT_GT(vrc_hits, hits) << "budget " << budget;
        ASSERT_EQ(ref.size(), got.size()) << "budget " << budget;
        for (size_t i = 0; i < ref.size(); i++) {
            ASSERT_EQ(std::memcmp(&ref[i].g, &got[i].g, sizeof(VxgState)), 0)
                << "budget " << budget << " catch-up " << i << " R15 " << std::hex << ref[i].g.R[15]
                << " vs " << got[i].g.R[15];
            ASSERT_EQ(ref[i].ram, got[i].ram) << "budget " << budget << " catch-up " << i;
        }
        ASSERT_FALSE(vxg_running());
    }
    vrc_enabled = 1;
}

// Not taken (R0 ends below $40) and taken; the slow clock; started through the mirror
// at $0100.
INSTANTIATE_TEST_SUITE_P(Vrc, Translated,
                         ::testing::Values(VrcRun{0x8100, 0, 1}, VrcRun{0x8100, 0x100, 1},
                                           VrcRun{0x8100, 0x100, 0}, VrcRun{0x0100, 0, 1}));

TEST(VrcIndex, LookupHitsOnlyInstructionBoundaries) {
    vrc_init();
    ASSERT_NE(ghtab.slot, nullptr);
    EXPECT_EQ(ghtab.mask + 1, 64u); // smallest power of two >= 2 x 18
    const VrcEntry *e = vrc_lookup(0x810E);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->entry, 9u);
    EXPECT_EQ(vrc_lookup(0x8101), nullptr); // an operand byte
    EXPECT_EQ(vrc_lookup(0x8118), nullptr);
    EXPECT_EQ(vxg_rom_offset(0x01, 0x0100), vxg_rom_offset(0x01, 0x8100));
}

TEST(VrcIndex, ProgramCheckFinishesTheProgram) {
    // Final state of the not-taken run: five passes of the loop.
    vrc_init();
    auto s = run(VrcRun{0x8100, 0, 1}, 100000, true);
    ASSERT_FALSE(s.empty());
    const VxgState &f = s.back().g;
    EXPECT_EQ(f.R[0], static_cast<u16>(5 * 4 - 0x40));
    EXPECT_EQ(f.R[2], 5);
    EXPECT_EQ(f.R[4], 1);
    EXPECT_EQ(f.R[5], 1);
    EXPECT_EQ(f.R[6], 1);
    EXPECT_EQ(vxg_ram[0x40], 5 * 4);
    EXPECT_EQ(f.R[1], 4); // PLOT advanced R1
}

TEST(VrcIndex, CpuCacheWritesTurnTranslationOff) {
    vrc_init();
    vxg_boot();
    std::memcpy(test_rom + bank1(0x8100), program, sizeof program);
    vxg_write(0x3100, 0); // any CPU cache write
    u64 hits = vrc_hits, misses = vrc_misses;
    vxg_start(0x8100);
    vxg_finish();
    EXPECT_EQ(vrc_hits, hits);
    EXPECT_EQ(vrc_misses, misses);
    EXPECT_EQ(g.R[2], 5);
}

} // namespace
