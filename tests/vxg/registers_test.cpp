// The CPU's register window, the interrupt line and the save section.
#include "coprocessor/vxg/vxg.h"
#include "core/machine/serial.h"
#include "tests/vxg/fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(VxgWindow, StartsOnlyOnTheHighByteOfR15) {
    vxg_boot();
    put_code(0x8000, {0x00});
    vxg_write(0x3034, 1);
    vxg_write(0x301E, 0x00);
    EXPECT_FALSE(vxg_running());
    vxg_write(0x301F, 0x80);
    EXPECT_TRUE(vxg_running());
    vxg_finish();
    EXPECT_FALSE(vxg_running());
    // The same value again starts again.
    vxg_write(0x301E, 0x00);
    timing.master_clock += 50;
    vxg_write(0x301F, 0x80);
    EXPECT_TRUE(vxg_running());
    EXPECT_EQ(g.clock, timing.master_clock);
}

TEST(VxgWindow, ClearingTheStatusBeforeAStart) {
    // The game's job runner writes $3030 := 0 while idle, then starts.
    vxg_boot();
    put_code(0x8000, {0x02, 0x3D, 0x61, 0x00}); // CACHE, SBC R1 (0 - 0 - 1), STOP
    vxg_start(0x8000);
    vxg_finish();
    ASSERT_EQ(g.SFR & (SFR_S | SFR_IRQ), SFR_S | SFR_IRQ);
    vxg_write(0x3030, 0);
    EXPECT_EQ(g.SFR & 0xFF, 0);
    EXPECT_TRUE(vxg_irq());   // the high byte is untouched
    EXPECT_EQ(g.CBR, 0x8000); // GO was already clear: the cache stays
    EXPECT_EQ(g.cache_valid[0], 1);
    vxg_write(0x301E, 0x00);
    vxg_write(0x301F, 0x80);
    vxg_finish();
    EXPECT_EQ(g.R[0], 0xFFFE);
}

TEST(VxgWindow, InterruptLine) {
    vxg_boot();
    put_code(0x8000, {0x00});
    vxg_start(0x8000);
    vxg_finish();
    EXPECT_TRUE(vxg_irq());
    EXPECT_EQ(vxg_read(0x3031) & 0x80, 0x80);
    EXPECT_EQ(vxg_read(0x3031) & 0x80, 0);
    EXPECT_FALSE(vxg_irq());
    // A masked STOP raises nothing and leaves an earlier line alone.
    vxg_write(0x3037, 0x80);
    vxg_start(0x8000);
    vxg_finish();
    EXPECT_FALSE(vxg_irq());
    g.SFR |= SFR_IRQ;
    vxg_start(0x8000);
    vxg_finish();
    EXPECT_TRUE(vxg_irq());
    vxg_write(0x3031, 0x00);
    EXPECT_FALSE(vxg_irq());
}

TEST(VxgWindow, GoWritesAndAbort) {
    vxg_boot();
    put_code(0x8000, {0x02, 0x05, 0xFE, 0x01}); // CACHE, then an endless loop
    vxg_start(0x8000);
    timing.master_clock += 300;
    vxg_catchup();
    ASSERT_TRUE(vxg_running());
    ASSERT_EQ(g.CBR, 0x8000);
    // GO written while running: flags change, the clock stays.
    u64 clk = g.clock;
    timing.master_clock = g.clock; // nothing to catch up
    vxg_write(0x3030, SFR_GO | SFR_CY);
    EXPECT_EQ(g.clock, clk);
    EXPECT_TRUE(g.SFR & SFR_CY);
    // Abort: stops, empties the cache, no interrupt, pipe kept.
    u8 pipe_byte = g.pipe_byte;
    u32 pipe_addr = g.pipe_addr;
    vxg_write(0x3030, 0);
    EXPECT_FALSE(vxg_running());
    EXPECT_FALSE(vxg_irq());
    EXPECT_EQ(g.CBR, 0);
    for (u8 v : g.cache_valid)
        EXPECT_EQ(v, 0);
    EXPECT_EQ(g.pipe_byte, pipe_byte);
    EXPECT_EQ(g.pipe_addr, pipe_addr);
    // Setting GO again restarts with the master clock.
    timing.master_clock += 77;
    vxg_write(0x3030, SFR_GO);
    EXPECT_TRUE(vxg_running());
    EXPECT_EQ(g.clock, timing.master_clock);
}

TEST(VxgWindow, ReadsAndMirrors) {
    vxg_boot();
    g.R[0] = 0x1234;
    g.R[7] = 0xBEEF;
    g.PBR = 0x12;
    g.ROMBR = 0x34;
    g.RAMBR = 1;
    g.CBR = 0x5670;
    EXPECT_EQ(vxg_read(0x3000), 0x34);
    EXPECT_EQ(vxg_read(0x3400), 0x34); // 10-bit decode
    EXPECT_EQ(vxg_read(0x300F), 0xBE);
    EXPECT_EQ(vxg_read(0x3034), 0x12);
    EXPECT_EQ(vxg_read(0x3036), 0x34);
    EXPECT_EQ(vxg_read(0x303B), 4);
    EXPECT_EQ(vxg_read(0x303C), 1);
    EXPECT_EQ(vxg_read(0x303E), 0x70);
    EXPECT_EQ(vxg_read(0x303F), 0x56);
    EXPECT_EQ(vxg_read(0x3035), 0);
    // Read-only registers ignore writes.
    vxg_write(0x3036, 9);
    vxg_write(0x303C, 0);
    EXPECT_EQ(g.ROMBR, 0x34);
    EXPECT_EQ(g.RAMBR, 1);
    // A CPU write of R14 loads the ROM buffer without charging time.
    test_rom[0x8000 | 0x1234] = 0x5A;
    g.ROMBR = 1;
    u64 clk = g.clock;
    vxg_write(0x301C, 0x34);
    vxg_write(0x301D, 0x12);
    EXPECT_EQ(g.rom_buffer, 0x5A);
    EXPECT_EQ(g.clock, clk);
}

TEST(VxgWindow, CacheWindow) {
    vxg_boot();
    g.CBR = 0x0010;
    vxg_write(0x3100, 0xAB);
    EXPECT_EQ(g.cache[0x010], 0xAB);
    EXPECT_EQ(vxg_read(0x3100), 0xAB);
    EXPECT_EQ(g.cache_by_cpu, 1);
    // Bytes 0-14 of a line leave it invalid; byte 15 makes it valid.
    g.CBR = 0;
    for (int i = 0; i < 15; i++)
        vxg_write(0x3120 + i, 0x01);
    EXPECT_EQ(g.cache_valid[2], 0);
    vxg_write(0x312F, 0x00);
    EXPECT_EQ(g.cache_valid[2], 1);
    // A fetch of address CBR + $20 now comes from the cache: NOPs and a STOP.
    for (int i = 0; i < 14; i++)
        vxg_write(0x3120 + i, 0x01);
    vxg_write(0x3034, 0); // PBR write empties the cache...
    EXPECT_EQ(g.cache_valid[2], 0);
    vxg_write(0x312F, 0x00); // ...and the last byte marks the line again
    vxg_write(0x3039, 1);
    vxg_write(0x301E, 0x20);
    vxg_write(0x301F, 0x00);
    vxg_step();
    EXPECT_EQ(vxg_step(), 1u); // cached fetch of $0021
    vxg_finish();
    EXPECT_EQ(g.R[15], 0x0031);
    // Writing PBR empties the cache even with an unchanged value.
    vxg_write(0x312F, 0);
    vxg_write(0x3034, 0);
    EXPECT_EQ(g.cache_valid[2], 0);
}

TEST(VxgWindow, OtherRegisters) {
    vxg_boot();
    vxg_write(0x3033, 0xFF);
    vxg_write(0x3037, 0xA5);
    vxg_write(0x3038, 0x12);
    vxg_write(0x3039, 0xFF);
    vxg_write(0x303A, 0x3D);
    vxg_write(0x3034, 0xFF);
    EXPECT_EQ(g.BRAMR, 1);
    EXPECT_EQ(g.CFGR, 0xA5);
    EXPECT_EQ(g.SCBR, 0x12);
    EXPECT_EQ(g.CLSR, 1);
    EXPECT_EQ(g.SCMR, 0x3D);
    EXPECT_EQ(g.PBR, 0x7F);
}

TEST(VxgSave, SectionLayoutAndRoundTrip) {
    vxg_boot();
    put_code(0x8000, {0xA3, 0x42, 0x4C, 0x00});
    g.POR = 1;
    vxg_write(0x303A, 1);
    vxg_start(0x8000);
    vxg_finish();
    ASSERT_TRUE(vxg_irq());
    vxg_ram[0x1FFFF] = 0x77;
    SerialBuffer b{};
    vxg_serialize(&b);
    ASSERT_EQ(b.pos, 648u + 131072u);
    EXPECT_EQ(b.data[6], 0x42);         // R3 low byte
    EXPECT_EQ(b.data[33] & 0x80, 0x80); // SFR high byte: the interrupt line
    EXPECT_EQ(b.data[38], 1);           // PBR
    EXPECT_EQ(b.data[44], 1);           // SCMR
    EXPECT_EQ(b.data[50], 0x01);        // the NOP after STOP
    EXPECT_EQ(b.data[54], 0x80);        // pipe_addr bit 23
    u64 clk;
    std::memcpy(&clk, b.data + 632, 8);
    EXPECT_EQ(clk, g.clock);
    EXPECT_EQ(b.data[606 + 8], 0x80); // primary pixel cache mask: pixel 0 pending
    EXPECT_EQ(b.data[648 + 0x1FFFF], 0x77);

    // Loading restores everything, the interrupt line included.
    VxgState saved = g;
    vxg_reset();
    SerialBuffer l{b.data, 0, b.pos, 1};
    vxg_serialize(&l);
    EXPECT_EQ(l.pos, b.pos);
    EXPECT_EQ(std::memcmp(&saved, &g, sizeof g), 0);
    EXPECT_TRUE(vxg_irq());
    EXPECT_EQ(vxg_ram[0x1FFFF], 0x77);
    // Saving again gives the same bytes.
    SerialBuffer b2{};
    vxg_serialize(&b2);
    ASSERT_EQ(b2.pos, b.pos);
    EXPECT_EQ(std::memcmp(b.data, b2.data, b.pos), 0);
    ser_free(&b);
    ser_free(&b2);
}

TEST(VxgSave, DamagedRegisterNumbersStayInsideTheRegisterFile) {
    // Saved mid-run with ADD R1 in the pipe; the file's FROM/TO bytes are damaged.
    vxg_boot();
    put_code(0x8001, {0x00, 0x00});
    g.R[1] = 1;
    g.R[3] = 2;
    g.PBR = 1;
    g.R[15] = 0x8001;
    g.pipe_byte = 0x51;
    g.pipe_addr = 0x018000;
    g.SFR = SFR_GO;
    g.clock = timing.master_clock;
    SerialBuffer b{};
    vxg_serialize(&b);
    b.data[48] = 0x83; // Sreg
    b.data[49] = 0xF5; // Dreg
    vxg_boot();
    SerialBuffer l{b.data, 0, b.pos, 1};
    vxg_serialize(&l);
    EXPECT_EQ(g.Sreg, 3);
    EXPECT_EQ(g.Dreg, 5);
    vxg_finish();
    EXPECT_EQ(g.R[5], 3); // ADD R1 from R3 to R5
    for (int i = 0; i < 512; i++)
        ASSERT_EQ(g.cache[i], 0) << i;
    ser_free(&b);
}

TEST(VxgSave, ShortBufferLeavesStateAlone) {
    vxg_boot();
    g.R[3] = 0x1111;
    u8 bytes[100] = {};
    SerialBuffer l{bytes, 0, sizeof bytes, 1};
    vxg_serialize(&l);
    EXPECT_EQ(g.R[3], 0x1111);
    EXPECT_EQ(l.pos, 648u + 131072u);
}

} // namespace
