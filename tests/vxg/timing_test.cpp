// Costs of fetches, the instruction cache, memory accesses and the multiplies, and
// catching up with the master clock.
#include "coprocessor/vxg/vxg.h"
#include "tests/vxg/fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(VxgTiming, CacheFillAndFetchCosts) {
    for (int fast = 0; fast < 2; fast++) {
        vxg_boot();
        vxg_write(0x3039, static_cast<u8>(fast));
        // CACHE, then NOPs across two cache lines.
        put_code(0x8000, {0x02});
        for (int i = 1; i < 0x20; i++)
            test_rom[bank1(0x8000 + i)] = 0x01;
        vxg_start(0x8000);
        u64 mem = fast ? 5 : 6, hit = fast ? 1 : 2;
        EXPECT_EQ(vxg_step(), mem); // NOP in the pipe fetches $8000 outside the window
        EXPECT_EQ(vxg_step(), mem); // CACHE fetches $8001, still outside
        EXPECT_EQ(g.CBR, 0x8000);
        EXPECT_EQ(vxg_step(), 16 * mem); // $8002: line 0 is filled
        EXPECT_EQ(vxg_step(), hit);
        for (int i = 0; i < 12; i++)
            vxg_step();
        EXPECT_EQ(vxg_step(), 16 * mem); // $8010: line 1
        EXPECT_EQ(vxg_step(), hit);
    }
}

TEST(VxgTiming, InstructionCosts) {
    struct Case {
        const char *name;
        u8 cfgr;
        std::initializer_list<u8> code;
        u64 cost; // fast clock, code already cached
    };
    const Case cases[] = {
        {"STW: two RAM bytes", 0, {0x33}, 1 + 2 * 5},
        {"LDB: one RAM byte", 0, {0x3D, 0x43}, 1 + 1 + 5},
        {"IWT R14 reloads the ROM buffer", 0, {0xFE, 0x00, 0x90}, 3 + 5},
        {"INC R14 reloads the ROM buffer", 0, {0xDE}, 1 + 5},
        {"MULT, slow multiplier", 0, {0x81}, 1 + 1},
        {"MULT, fast multiplier", 0x20, {0x81}, 1},
        {"FMULT, slow multiplier", 0, {0x9F}, 1 + 7},
        {"FMULT, fast multiplier", 0x20, {0x9F}, 1 + 3},
    };
    for (const Case &c : cases) {
        vxg_boot();
        vxg_write(0x3039, 1);
        vxg_write(0x3037, c.cfgr);
        // CACHE; NOP; then the instruction under test, then STOP.
        put_code(0x8000, {0x02, 0x01});
        u16 a = 0x8002;
        for (u8 b : c.code)
            test_rom[bank1(a++)] = b;
        // Warm the cache with a first run.
        vxg_start(0x8000);
        vxg_finish();
        g.SFR &= ~SFR_IRQ;
        // Restart at $8001 without touching PBR, which would empty the cache.
        vxg_write(0x301E, 0x01);
        vxg_write(0x301F, 0x80);
        vxg_step(); // NOP in the pipe
        vxg_step(); // NOP at $8001
        u64 total = 0;
        for (int i = 0; i < 8 && g.pipe_addr != 0x010000u + a; i++)
            total += vxg_step();
        EXPECT_EQ(total, c.cost) << c.name;
    }
}

TEST(VxgTiming, FractionalCostUnits) {
    vxg_boot();
    vxg_write(0x3039, 1);
    for (int i = 0; i < 32; i++)
        g.cache_valid[i] = 1; // 512 cached NOPs at CBR 0
    for (int i = 0; i < 512; i++)
        g.cache[i] = 0x01;
    g.SFR |= SFR_GO;
    g.pipe_byte = 0x01;
    g.pipe_addr = 0;
    g.R[15] = 1;
    g.clock = timing.master_clock = 5000;
    timing.master_clock += 10;
    vxg_catchup();
    EXPECT_EQ(g.R[15], 11); // ten cached NOPs in ten master clocks
    EXPECT_EQ(g.clock, 5010u);

    vxg_mul = 8;
    u64 c0 = g.clock;
    for (int i = 0; i < 10; i++)
        vxg_read_opcode(static_cast<u16>(i));
    EXPECT_EQ(g.clock, c0);
    EXPECT_EQ(g.clock_frac, 80u);
    // 32 NOPs per master clock at 8/256.
    g.clock_frac = 0;
    u16 r15 = g.R[15];
    timing.master_clock = g.clock + 1;
    vxg_catchup();
    EXPECT_EQ(static_cast<u16>(g.R[15] - r15), 32);
}

TEST(VxgTiming, CatchUp) {
    vxg_boot();
    put_code(0x8000, {0x05, 0xFE, 0x01}); // endless loop
    vxg_start(0x8000);
    timing.master_clock += 500;
    vxg_catchup();
    EXPECT_GE(g.clock, timing.master_clock);
    EXPECT_LT(g.clock, timing.master_clock + 100); // at most one instruction ahead
    // Ahead of the master clock: nothing runs.
    VxgState before = g;
    vxg_catchup();
    EXPECT_EQ(std::memcmp(&before, &g, sizeof g), 0);
    // Idle: the clock follows the master clock.
    vxg_write(0x3030, 0);
    timing.master_clock += 12345;
    vxg_catchup();
    EXPECT_EQ(g.clock, timing.master_clock);
}

TEST(VxgTiming, SkipRunEndsTheRunLikeStop) {
    vxg_boot();
    put_code(0x8000, {0x05, 0xFE, 0x01});
    vxg_start(0x8000);
    timing.master_clock += 200;
    vxg_catchup();
    VxgState before = g;
    vxg_skip_run = 1;
    timing.master_clock += 200;
    vxg_catchup();
    vxg_skip_run = 0;
    EXPECT_FALSE(vxg_running());
    EXPECT_TRUE(vxg_irq());
    EXPECT_EQ(g.R[15], before.R[15]); // nothing executed
    EXPECT_EQ(g.pipe_byte, 0x01);
    EXPECT_EQ(g.pipe_addr, VXG_NO_ADDR);
    EXPECT_EQ(g.clock, timing.master_clock);
}

TEST(VxgTiming, DivisorSetter) {
    char why[128] = "";
    vxg_mul = vxg_base_mul = 256;
    EXPECT_FALSE(vxg_set_divisor(0, why, sizeof why));
    EXPECT_NE(why[0], 0);
    EXPECT_FALSE(vxg_set_divisor(257, why, sizeof why));
    EXPECT_FALSE(vxg_set_divisor(-3, why, sizeof why));
    EXPECT_EQ(vxg_mul, 256);
    EXPECT_TRUE(vxg_set_divisor(3, why, sizeof why));
    EXPECT_EQ(vxg_mul, 85);
    EXPECT_EQ(vxg_base_mul, 85);
    EXPECT_TRUE(vxg_set_divisor(256, why, sizeof why));
    EXPECT_EQ(vxg_mul, 1);
    // The fastest setting still lets a catch-up finish.
    vxg_boot();
    vxg_set_divisor(256, why, sizeof why);
    put_code(0x8000, {0x05, 0xFE, 0x01});
    vxg_start(0x8000);
    timing.master_clock += 10;
    vxg_catchup();
    EXPECT_GE(g.clock, timing.master_clock);
    vxg_mul = vxg_base_mul = 256;
}

} // namespace
