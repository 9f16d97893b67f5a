/*
 * Checks the bus timing, address map and side channels against fixed tables. Each test first calls
 * rig_power, which resets the state it reads, including the master clock, memsel and the boost
 * fraction. The tests cover the master clocks each access costs by region and by memsel, where
 * banks and mirrors land in ROM, work RAM and vxg_ram, and what an unmapped read returns. They
 * also cover the quarter-cost pace boost, the per-cycle trace hook, and how wram_src carries a ROM
 * origin through stores.
 */
#include <gtest/gtest.h>

#include <vector>

#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/io/io.h"
#include "core/machine/face.h"
#include "core/timing/timing.h"
#include "tests/machine/rig.h"

namespace {

// One access: the address, the memsel value and the master clocks a read or a write must cost.
struct CostCase {
    u32 addr;
    u8 memsel;
    int clocks;
};

TEST(Bus, AccessCostByRegion) {
    const CostCase cases[] = {
        {0x808000, 1, 6},  {0x808000, 0, 8}, {0x008000, 1, 8}, {0x008000, 0, 8}, {0xC00000, 1, 6},
        {0xC00000, 0, 8},  {0xFFFFFF, 1, 6}, {0x400000, 1, 8}, {0x7E0000, 1, 8}, {0x000000, 0, 8},
        {0x801FFF, 1, 8},  {0x002000, 0, 6}, {0x003000, 0, 6}, {0x003FFF, 0, 6}, {0x004016, 0, 12},
        {0x0041FF, 0, 12}, {0x004200, 0, 6}, {0x004210, 0, 6}, {0x005FFF, 0, 6}, {0x006000, 0, 8},
        {0x807FFF, 1, 8},  {0xBFFFFF, 1, 6}, {0x3FFFFF, 1, 8},
    };
    // Each case starts from a fresh rig. For example, $80:8000 costs 6 clocks with memsel 1 and 8
    // with memsel 0, while $00:8000 costs 8 either way.
    for (const CostCase &c : cases) {
        rig_power();
        io.memsel = c.memsel;
        u64 t0 = timing.master_clock;
        bus_read(c.addr);
        EXPECT_EQ(timing.master_clock - t0, static_cast<u64>(c.clocks))
            << std::hex << "read " << c.addr;
        t0 = timing.master_clock;
        bus_write(c.addr, 0);
        EXPECT_EQ(timing.master_clock - t0, static_cast<u64>(c.clocks))
            << std::hex << "write " << c.addr;
    }
    rig_power();
    u64 t0 = timing.master_clock;
    bus_idle();
    EXPECT_EQ(timing.master_clock - t0, 6u);
}

TEST(Bus, FetchChargesEveryByteAtTheProgramBank) {
    rig_power();
    cpu.PB = 0x80;
    for (u8 ms : {1, 0}) {
        io.memsel = ms;
        u64 t0 = timing.master_clock;
        bus_fetch(0x8000, 3, 0xAB);
        // Each of the 3 bytes is charged at the bank's rate: 3 × 6 = 18 with memsel 1, 3 × 8 = 24
        // without. mdr ends as the fetched value.
        EXPECT_EQ(timing.master_clock - t0, ms ? 18u : 24u);
        EXPECT_EQ(mdr, 0xAB);
    }
    cpu.PB = 0x00;
    u64 t0 = timing.master_clock;
    bus_fetch(0x4016, 2, 0x01); // serial-port region, nothing is read
    // Charged at the $4016 region's 12 clocks per byte: 2 × 12 = 24.
    EXPECT_EQ(timing.master_clock - t0, 24u);
    EXPECT_EQ(io.joy_latch[0], 0u);
}

TEST(Bus, MemoryMapAndMirrors) {
    rig_power(0x100000); // 1 MiB: bank $20 wraps to offset 0
    u8 *img = rig_rom_image();
    img[0x0000] = 0xA0;
    img[0x1234] = 0xA1;
    img[0x8000] = 0xA2;
    img[0xFFFFF] = 0xA3;
    vxg_ram[0x1234] = 0xC1;
    wram[0x10005] = 0xE1;
    wram[0x1FFF] = 0xE2;
    struct {
        u32 addr;
        u8 value;
    } reads[] = {
        {0x400000, 0xA0}, {0x008000, 0xA0}, {0x808000, 0xA0}, {0x208000, 0xA0}, {0x018000, 0xA2},
        {0xC01234, 0xA1}, {0x5FFFFF, 0xA3}, {0xDFFFFF, 0xA3}, {0x701234, 0xC1}, {0x711234, 0xC1},
        {0xF01234, 0xC1}, {0xF11234, 0xC1}, {0x007234, 0xC1}, {0xBF7234, 0xC1}, {0x7F0005, 0xE1},
        {0x7E1FFF, 0xE2}, {0x001FFF, 0xE2}, {0x801FFF, 0xE2}, {0x3F1FFF, 0xE2},
    };
    // Banks $00, $20, $40 and $80 all reach ROM offset 0. $70 and $71 mirror the same vxg_ram, and
    // so do $00:7234 and $BF:7234 at offset $1234.
    for (auto &r : reads)
        EXPECT_EQ(bus_read(r.addr), r.value) << std::hex << r.addr;

    // Mirrors write through to the same byte; ROM writes are dropped.
    bus_write(0x001000, 0x77);
    EXPECT_EQ(bus_read(0x7E1000), 0x77);
    bus_write(0x717000, 0x66);
    EXPECT_EQ(vxg_ram[0x7000], 0x66);
    bus_write(0x807000, 0x65);
    EXPECT_EQ(vxg_ram[0x1000], 0x65);
    bus_write(0x008000, 0x55);
    bus_write(0x400000, 0x55);
    EXPECT_EQ(img[0], 0xA0);

    // -1 means the address maps to no byte of that array. $9F:8001 gives ROM offset $F8001, and
    // $20:8000 wraps to 0 in the 1 MiB image.
    struct {
        u32 addr;
        i32 wram, rom;
    } index[] = {
        {0x7E1234, 0x1234, -1}, {0x7FFFFF, 0x1FFFF, -1}, {0x800123, 0x123, -1},
        {0x002000, -1, -1},     {0x006000, -1, -1},      {0x608000, -1, -1},
        {0x401234, -1, 0x1234}, {0x018000, -1, 0x8000},  {0x9F8001, -1, 0xF8001},
        {0x208000, -1, 0},      {0xC00000, -1, 0},       {0x7D8000, -1, -1},
        {0x700000, -1, -1},     {0x407FFF, -1, 0x7FFF},
    };
    for (auto &c : index) {
        EXPECT_EQ(wram_index(c.addr), c.wram) << std::hex << c.addr;
        EXPECT_EQ(rom_offset(c.addr), c.rom) << std::hex << c.addr;
    }
}

TEST(Bus, OpenBusReturnsTheLastByteOnTheBus) {
    rig_power();
    const u32 unmapped[] = {0x002000, 0x004400, 0x005FFF, 0x600000, 0x7D1234, 0xE00000, 0x0020FF};
    // Each unmapped address returns, in turn, the byte last written, the byte last read and the
    // byte last fetched.
    for (u32 a : unmapped) {
        bus_write(0x000010, 0x3C);
        EXPECT_EQ(bus_read(a), 0x3C) << std::hex << a;
        wram[0x20] = 0x99;
        bus_read(0x000020);
        EXPECT_EQ(bus_read(a), 0x99) << std::hex << a;
        bus_fetch(0x8000, 3, 0x5E);
        EXPECT_EQ(bus_read(a), 0x5E) << std::hex << a;
    }
    // bus_peek has no side effects and no time; registers read as open bus.
    io.rdnmi = 1;
    // Setting mdr directly fixes what open bus returns, so the register peeks below must read
    // 0x42.
    mdr = 0x42;
    u64 t0 = timing.master_clock;
    EXPECT_EQ(bus_peek(0x004210), 0x42);
    EXPECT_EQ(bus_peek(0x002180), 0x42);
    EXPECT_EQ(io.rdnmi, 1);
    EXPECT_EQ(io.wmadd, 0u);
    EXPECT_EQ(bus_peek(0x00FFFC), 0x00);
    EXPECT_EQ(bus_peek(0x00FFFD), 0x80);
    EXPECT_EQ(timing.master_clock, t0);
    // mem_read with 0 also returns open bus here and leaves rdnmi set.
    EXPECT_EQ(mem_read(0x004210, 0), 0x42);
    EXPECT_EQ(io.rdnmi, 1);
}

TEST(Bus, PaceBoostChargesAQuarter) {
    struct {
        int idles;
        u64 clocks;
        u32 frac;
    } cases[] = {{1, 1, 128}, {4, 6, 0}, {10, 15, 0}, {3, 4, 128}};
    // The remainder is kept in pace_cfrac in 256ths of a clock. One 6-clock idle costs 1.5 clocks,
    // which is 1 clock plus 128. Four idles cost 6 clocks, and three cost 4 plus 128.
    for (auto &c : cases) {
        rig_power();
        pace_boost = 1;
        u64 t0 = timing.master_clock;
        for (int i = 0; i < c.idles; i++)
            bus_idle();
        EXPECT_EQ(timing.master_clock - t0, c.clocks) << c.idles;
        EXPECT_EQ(pace_cfrac, c.frac) << c.idles;
    }
    rig_power();
    pace_boost = 1;
    cpu.PB = 0x80;
    io.memsel = 1;
    u64 t0 = timing.master_clock;
    bus_fetch(0x8000, 3, 0); // 3 x 6 x 64 = 1152 = 4.5 clocks
    EXPECT_EQ(timing.master_clock - t0, 4u);
    EXPECT_EQ(pace_cfrac, 128u);
}

std::vector<std::pair<int, u32>> traced;
// Only the kind and the address are recorded; the value is ignored.
void trace_cycle(int kind, u32 addr, u8 value) { traced.push_back({kind, addr}); }

TEST(Bus, TraceSeesEveryCycle) {
    rig_power();
    traced.clear();
    bus_trace = trace_cycle;
    cpu.PB = 0x03;
    bus_read(0x7E0001);
    bus_write(0x000002, 5);
    bus_idle();
    bus_fetch(0x9000, 3, 0);
    bus_trace = nullptr;
    // With the hook cleared this read is not recorded, so want has four entries.
    bus_read(0x7E0001);
    std::vector<std::pair<int, u32>> want = {
        {BUS_READ, 0x7E0001}, {BUS_WRITE, 0x000002}, {BUS_IDLE, 0}, {BUS_FETCH, 0x039000}};
    EXPECT_EQ(traced, want);
}

TEST(Bus, CoverageCarriesRomOriginIntoWorkRam) {
    rig_power();
    std::vector<u32> src(131072, 0);
    wram_src = src.data();
    cpu_instr_id = 1;
    rig_rom(0x028005, {0x3A});
    EXPECT_EQ(bus_read(0x028005), 0x3A); // LDA $02:8005
    cpu_instr_id = 2;
    bus_write(0x7F0005, 0x3A); // STA $7F:0005
    // $02:8005 is ROM offset $10005, so the stored byte's origin is 1 + $10005.
    EXPECT_EQ(src[0x10005], 1u + 0x10005);

    // A copy from work RAM passes the provenance on; a value no read produced gets 0.
    cpu_instr_id = 3;
    bus_read(0x7F0005);
    bus_write(0x000100, 0x3A);
    EXPECT_EQ(src[0x100], 1u + 0x10005);
    bus_write(0x000101, 0x3A); // the queued read is used up
    EXPECT_EQ(src[0x101], 0u);

    // Operand fetches are not data reads.
    cpu_instr_id = 4;
    cpu_fetching = 1;
    bus_read(0x028005);
    cpu_fetching = 0;
    bus_write(0x000102, 0x3A);
    EXPECT_EQ(src[0x102], 0u);

    // Only four reads per instruction are queued.
    cpu_instr_id = 5;
    // Five reads are queued, but only the first four, 0x10 to 0x13, are kept. A store of 0x14
    // finds no source and records 0, while 0x13 finds the read at $03:8003, ROM offset $18003.
    for (u8 i = 0; i < 5; i++) {
        rig_rom(0x038000 + i, {static_cast<u8>(0x10 + i)});
        bus_read(0x038000 + i);
    }
    bus_write(0x000103, 0x14);
    EXPECT_EQ(src[0x103], 0u);
    bus_write(0x000104, 0x13);
    EXPECT_EQ(src[0x104], 1u + 0x18003);
    // The vector src dies with the test, so the pointer is cleared before it does.
    wram_src = nullptr;
}

} // namespace
