#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/machine/machine.h"
#include "core/rc/rc.h"
#include "core/timing/timing.h"
#include "tests/machine/rc/rc_table.h"
#include "tests/machine/rig.h"

namespace {

// Powers on with the program and its RAM block in place (as the game's own copy would
// leave it), the dispatcher built and the counters cleared.
void power_with_program() {
    rig_power();
    rc_test_program();
    for (u32 i = 0; i < 6; i++)
        wram[0x10020 + i] = rig_rom_image()[0x8000 + i];
    wram[0x10026] = 0xEA;
    wram[0x10] = wram[0x11] = 0;
    rc_init();
    rc_hits = rc_misses = 0;
    rc_test_calls.clear();
}

std::vector<u8> run_and_save(int frames) {
    for (int f = 0; f < frames; f++)
        kovix_run_frame();
    return kovix_save();
}

// Native mode at PB:PC with the given P, no interrupt pending.
void at(u32 addr, u8 p = 0x30) {
    cpu.E = 0;
    cpu.P = p;
    cpu.PB = static_cast<u8>(addr >> 16);
    cpu.PC = static_cast<u16>(addr);
}

TEST(Rc, TranslatedRunMatchesTheInterpreter) {
    power_with_program();
    rc_enabled = 0;
    std::vector<u8> interpreted = run_and_save(3);
    EXPECT_EQ(rc_hits + rc_misses, 0u);
    EXPECT_TRUE(rc_test_calls.empty());

    power_with_program();
    std::vector<u8> translated = run_and_save(3);
    EXPECT_EQ(translated, interpreted);
    EXPECT_GT(rc_hits, 100u);
    EXPECT_EQ(rc_misses, 0u); // the two reset instructions run in emulation mode
    // Frames end inside blocks; each is resumed at the next instruction's own entry.
    bool resumed = false;
    for (int c : rc_test_calls)
        resumed |= c == 101 || c == 201;
    EXPECT_TRUE(resumed);
}

TEST(Rc, ResumesAtTheInstructionAfterAnInterruption) {
    power_with_program();
    at(0x008002);
    timing.nmi_pending = 1;
    EXPECT_EQ(rc_try(), 1);
    EXPECT_EQ(cpu.PC, 0x8004); // returned after INC, before JML
    EXPECT_EQ(wram[0x10], 1);
    timing.nmi_pending = 0;
    EXPECT_EQ(rc_try(), 1);
    EXPECT_EQ(cpu.PB, 0x7F);
    EXPECT_EQ(cpu.PC, 0x0020);
    EXPECT_EQ(rc_test_calls, (std::vector<int>{100, 101}));
    EXPECT_EQ(rc_hits, 2u);
}

TEST(Rc, RamCodeMustStillMatchItsRomSource) {
    power_with_program();
    at(0x7F0022);
    EXPECT_EQ(rc_try(), 1);
    // A changed byte inside the rest of the block: the entry is not used.
    at(0x7F0022);
    wram[0x10025] = 0x01;
    EXPECT_EQ(rc_try(), 0);
    EXPECT_EQ(rc_misses, 1u);
    cpu_step(); // the interpreter runs the changed code: JML $01:8002
    EXPECT_EQ(cpu.PB, 0x01);
    EXPECT_EQ(cpu.PC, 0x8002);
    wram[0x10025] = 0x00;
    // A changed byte before the entry does not matter to it.
    wram[0x10020] = 0xEA;
    at(0x7F0022);
    EXPECT_EQ(rc_try(), 1);
    at(0x7F0020);
    EXPECT_EQ(rc_try(), 0);
    // $7F:0026 with M = X = 1 is key $84009B.
    at(0x7F0026);
    EXPECT_EQ(rc_try(), 1);
    EXPECT_EQ(rc_test_calls.back(), 300);
    at(0x7F0026, 0x20); // same address, other flags: no record
    EXPECT_EQ(rc_try(), 0);
}

TEST(Rc, FlagsAndRegionsThatAreNeverLookedUp) {
    power_with_program();
    struct {
        u32 addr;
        u8 p, e;
        int ran;
        u64 misses;
    } cases[] = {
        {0x008002, 0x30, 1, 0, 0}, // emulation mode: nothing counted
        {0x002000, 0x30, 0, 0, 0}, // registers
        {0x007FF0, 0x30, 0, 0, 0}, // coprocessor RAM window
        {0x608000, 0x30, 0, 0, 0}, // open bus bank
        {0x008002, 0x30, 0, 1, 0}, // M = X = 1: hit
        {0x008002, 0x00, 0, 1, 0}, // M = X = 0: its own record
        {0x008002, 0x10, 0, 0, 1}, // M = 0, X = 1: no record
        {0x808002, 0x30, 0, 1, 0}, // the fast-ROM mirror is the same ROM offset
        {0x000100, 0x30, 0, 0, 1}, // low work RAM with no record
    };
    for (auto &c : cases) {
        u64 m0 = rc_misses, h0 = rc_hits;
        at(c.addr, c.p);
        cpu.E = c.e;
        EXPECT_EQ(rc_try(), c.ran) << std::hex << c.addr << " p=" << int(c.p);
        EXPECT_EQ(rc_hits - h0, static_cast<u64>(c.ran)) << std::hex << c.addr;
        EXPECT_EQ(rc_misses - m0, c.misses) << std::hex << c.addr;
    }
}

// Without a table only the miss count is kept, by rc_lookable: it must name exactly
// the places a lookup would be made for.
TEST(Rc, LookableIsWhereALookupIsMade) {
    rig_power();
    for (u32 bank = 0; bank < 256; bank++)
        for (u32 pc = 0; pc < 0x10000; pc += 0x0FFF) {
            u32 a = bank << 16 | pc;
            bool want = rom_offset(a) >= 0 || wram_index(a) >= 0;
            EXPECT_EQ(rc_lookable(u8(bank), u16(pc)), want) << std::hex << a;
        }
}

TEST(Rc, WaitingCpuIsNotDispatched) {
    power_with_program();
    at(0x008002);
    cpu.waiting = 1;
    kovix_run_frame();
    EXPECT_EQ(rc_hits + rc_misses, 0u);
    EXPECT_EQ(wram[0x10], 0);
}

TEST(Rc, MissLogNamesEachEntryPointOnce) {
    power_with_program();
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    rc_misslog = f;
    // $00:C100 shares the log slot of $00:8100 (their keys differ by $10000).
    const u32 seq[] = {0x008100, 0x008100, 0x00C100, 0x008100, 0x008100};
    for (u32 a : seq) {
        at(a, 0x10);
        rc_try();
    }
    at(0x7E0200, 0x20);
    rc_try();
    rc_misslog = nullptr;
    EXPECT_EQ(rc_misses, 6u);
    std::rewind(f);
    std::string log;
    for (int ch; (ch = std::fgetc(f)) != EOF;)
        log += static_cast<char>(ch);
    std::fclose(f);
    EXPECT_EQ(log, "008100 1\n00c100 1\n008100 1\n7e0200 2\n");
}

} // namespace
