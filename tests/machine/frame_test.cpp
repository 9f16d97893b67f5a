// The frame loop driven by small programs in a test cartridge.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/io/io.h"
#include "core/machine/machine.h"
#include "core/machine/face.h"
#include "core/timing/timing.h"
#include "tests/machine/rig.h"

namespace {

constexpr u64 FRAME = 262 * 1364;

// Reset: native mode, interrupts on, then spin.
void load_spin_program() {
    rig_rom(0x008000, {0x18, 0xFB, 0x58, 0x80, 0xFE}); // CLC; XCE; CLI; BRA *
}

// Each handler counts an entry in $40 and records the count it saw.
void load_counting_handlers() {
    rig_rom(0x009000, {0xE6, 0x40, 0xA5, 0x40, 0x85, 0x41, 0x40}); // NMI -> $41
    rig_rom(0x009100, {0xE6, 0x40, 0xA5, 0x40, 0x85, 0x42,         // IRQ -> $42
                       0xAD, 0x11, 0x42, 0x40});                   // LDA $4211; RTI
    wram[0x40] = wram[0x41] = wram[0x42] = 0;
}

TEST(Frame, EndsAtTheStartOfVerticalBlank) {
    rig_power();
    load_spin_program();
    kovix_run_frame();
    EXPECT_EQ(timing.vcount, 225);
    EXPECT_LT(timing.hcount, 40);
    u64 first = timing.master_clock;
    kovix_run_frame();
    EXPECT_EQ(timing.vcount, 225);
    EXPECT_NEAR(static_cast<double>(timing.master_clock - first), static_cast<double>(FRAME), 40.0);
    EXPECT_EQ(cpu.E, 0);
    EXPECT_EQ(cpu.PC, 0x8003);
}

TEST(Frame, NmiWinsOverIrq) {
    rig_power();
    load_spin_program();
    load_counting_handlers();
    for (int i = 0; i < 3; i++)
        cpu_step();
    timing.nmi_pending = 1;
    timing.timeup = 1;
    kovix_run_frame();
    EXPECT_EQ(wram[0x41], 1); // NMI first
    EXPECT_EQ(wram[0x42], 2); // the IRQ after its RTI
    EXPECT_EQ(wram[0x40], 2);
    EXPECT_EQ(timing.timeup, 0);
}

int write_line;
void note_write_line(int kind, u32 addr, u8) {
    if (kind == BUS_WRITE && addr == 0x000050) write_line = timing.vcount;
}

TEST(Frame, MaskedRequestEndsWaitWithoutInterrupt) {
    rig_power();
    rig_rom(0x008000, {0x18, 0xFB, 0xCB, 0xE6, 0x50, 0xDB}); // CLC; XCE; WAI; INC $50; STP
    load_counting_handlers();
    wram[0x50] = 0;
    io.nmitimen = 0x20; // V timer only, on line 100; I stays set from reset
    io.vtime = 100;
    timing_changed();
    write_line = -1;
    bus_trace = note_write_line;
    kovix_run_frame();
    bus_trace = nullptr;
    EXPECT_EQ(wram[0x50], 1);
    EXPECT_EQ(write_line, 100);
    EXPECT_EQ(wram[0x42], 0); // no IRQ entry
    EXPECT_EQ(cpu.stopped, 1);
    // A stopped CPU still lets frames end.
    kovix_run_frame();
    EXPECT_EQ(timing.vcount, 225);
}

// The coprocessor's interrupt request is an IRQ like the timer's: taken while I is clear,
// and with I set it only ends a WAI.
TEST(Frame, CoprocessorRequestIsAnIrq) {
    rig_power();
    load_spin_program();
    rig_rom(0x009100, {0xDB}); // IRQ: STP, so the entry can be seen afterwards
    g.SFR |= SFR_IRQ;
    kovix_run_frame();
    EXPECT_EQ(cpu.stopped, 1);
    EXPECT_EQ(cpu.PC, 0x9101);
    EXPECT_EQ(wram[0x1FF], 0x00); // PB, then the spin loop's address
    EXPECT_EQ(wram[0x1FE], 0x80);

    rig_power();
    rig_rom(0x008000, {0x18, 0xFB, 0xCB, 0xE6, 0x50, 0xDB}); // CLC; XCE; WAI; INC $50; STP
    rig_rom(0x009100, {0xDB});
    wram[0x50] = 0;
    g.SFR |= SFR_IRQ; // I stays set from reset
    kovix_run_frame();
    EXPECT_EQ(wram[0x50], 1);
    EXPECT_EQ(cpu.PC, 0x8006); // stopped after the STP of the program, not in the handler
    g.SFR = 0;
}

// Timer IRQ on line 64, NMI, auto-joypad and the multiplier in a loop: enough state
// moving that a save state that misses something would not replay the same.
void load_busy_program() {
    rig_rom(0x008000, {
                          0x18, 0xFB,                   // CLC; XCE
                          0xA9, 0x40, 0x8D, 0x09, 0x42, // vtime = $40
                          0xA9, 0x20, 0x8D, 0x07, 0x42, // htime = $20
                          0x9C, 0x08, 0x42,             // STZ $4208
                          0x9C, 0x0A, 0x42,             // STZ $420A
                          0xA9, 0xB1, 0x8D, 0x00, 0x42, // NMI, H+V timer, auto-joypad
                          0x58,                         // CLI
                          0xE6, 0x60,                   // loop: INC $60
                          0xA5, 0x60,                   // LDA $60
                          0x8D, 0x02, 0x42,             // STA $4202
                          0x8D, 0x03, 0x42,             // STA $4203
                          0xAD, 0x16, 0x42,             // LDA $4216
                          0x8F, 0x00, 0x10, 0x7F,       // STA $7F:1000
                          0x80, 0xED,                   // BRA loop
                      });
    rig_rom(0x009000, {0xE6, 0x62, 0xAD, 0x18, 0x42, 0x85, 0x63, 0x40}); // NMI: pad 1 low
    rig_rom(0x009100, {0xE6, 0x61, 0xAD, 0x11, 0x42, 0x40});             // IRQ: ack
    wram[0x60] = wram[0x61] = wram[0x62] = 0;
}

TEST(Frame, SaveLoadSaveIsIdenticalAndReplays) {
    rig_power();
    load_busy_program();
    kovix_set_pad(0, 0x00F0);
    for (int f = 0; f < 2; f++)
        kovix_run_frame();
    EXPECT_EQ(wram[0x62], 1);
    EXPECT_EQ(wram[0x61], 2);
    EXPECT_EQ(wram[0x63], 0xF0);
    std::vector<u8> at2 = kovix_save();
    for (int f = 0; f < 3; f++)
        kovix_run_frame();
    std::vector<u8> at5 = kovix_save();
    EXPECT_NE(at2, at5);

    ASSERT_TRUE(kovix_load(at2.data(), at2.size(), nullptr));
    EXPECT_EQ(kovix_save(), at2);
    for (int f = 0; f < 3; f++)
        kovix_run_frame();
    EXPECT_EQ(kovix_save(), at5);
}

TEST(Frame, WildStateStillEndsFrames) {
    rig_power();
    load_busy_program();
    kovix_run_frame();
    std::vector<u8> s = kovix_save();
    const i32 h = 1 << 30, v = 5000;
    std::memcpy(&s[26 + 131080], &h, 4);
    std::memcpy(&s[26 + 131084], &v, 4);
    std::memset(&s[26 + 131132], 0xFF, 8 * 14); // every DMA pointer and counter
    s[26 + 131244] = 0xFF;                      // all HDMA channels on
    ASSERT_TRUE(kovix_load(s.data(), s.size(), nullptr));
    for (int f = 0; f < 3; f++)
        kovix_run_frame();
    EXPECT_EQ(timing.vcount, 225);
}

} // namespace

namespace {

// General DMA on a channel whose indirect HDMA reloads the count on every line: the
// reload would keep the count from ever reaching 0. The line's HDMA stops that channel,
// so frames still end.
TEST(Frame, GeneralDmaOnAnIndirectHdmaChannelEnds) {
    rig_power();
    // LDA #$02; STA $420B; BRA back to the LDA: general DMA on channel 1 over and over.
    rig_rom(0x008000, {0xA9, 0x02, 0x8D, 0x0B, 0x42, 0x80, 0xF9});
    // Table: one line each, every entry pointing at $7E:6000.
    for (int i = 0; i < 240; i++) {
        wram[0x4000 + 3 * i] = 0x01;
        wram[0x4001 + 3 * i] = 0x00;
        wram[0x4002 + 3 * i] = 0x60;
    }
    wram[0x4000 + 3 * 240] = 0x00;
    timing.dma[1].params = 0x40; // indirect, mode 0
    timing.dma[1].bbad = 0x80;
    timing.dma[1].a_bank = 0x7E;
    timing.dma[1].ind_bank = 0x7E;
    timing.dma[1].a_addr = 0x4000;
    timing.hdmaen = 0x02;
    u64 t0 = timing.master_clock;
    for (int f = 0; f < 3; f++)
        kovix_run_frame();
    // Each DMA runs at most to the next line's HDMA (or, from vertical blank, to line 0's).
    EXPECT_LT(timing.master_clock - t0, 4 * FRAME);
    EXPECT_EQ(dmaen, 0);
}

void observe_nothing(int, u32, u8) {}

// WAI between H-timer interrupts on every line and the NMI: the wait is most of
// each frame.
std::vector<u8> run_waiting_program(bool observed, bool boost) {
    rig_power();
    rig_rom(0x008000, {
                          0x18, 0xFB,                   // CLC; XCE
                          0xA9, 0x80, 0x8D, 0x07, 0x42, // htime = $80
                          0x9C, 0x08, 0x42,             // STZ $4208
                          0xA9, 0x91, 0x8D, 0x00, 0x42, // NMI, H timer, auto-joypad
                          0x58,                         // CLI
                          0xCB, 0xE6, 0x60, 0x80, 0xFB, // loop: WAI; INC $60; BRA loop
                      });
    rig_rom(0x009000, {0xE6, 0x62, 0x40});                   // NMI
    rig_rom(0x009100, {0xAD, 0x11, 0x42, 0xE6, 0x61, 0x40}); // IRQ: ack
    wram[0x60] = wram[0x61] = wram[0x62] = 0;
    pace_boost = boost; // nothing of the port hooked in ends it
    bus_trace = observed ? observe_nothing : nullptr;
    for (int f = 0; f < 3; f++)
        kovix_run_frame();
    bus_trace = nullptr;
    EXPECT_GT(wram[0x61], 200) << "boost " << boost;
    EXPECT_EQ(wram[0x62], 2); // each frame ends as its NMI is raised
    std::vector<u8> s = kovix_save();
    pace_boost = 0;
    return s;
}

} // namespace

// A waiting CPU is moved on to the next event at once; with an observer every idle
// cycle is still run one by one. Both must end at the same clocks in the same state.
TEST(Frame, WaitSkipsToTheSameClocksAsCycleByCycle) {
    for (bool boost : {false, true}) {
        std::vector<u8> stepped = run_waiting_program(true, boost);
        std::vector<u8> skipped = run_waiting_program(false, boost);
        EXPECT_EQ(stepped, skipped) << "boost " << boost;
    }
}

namespace {

// A VRAM clear of 65,536 bytes started on line 110 runs whole inside one CPU step and
// ends on line 232 of the next frame, past two starts of vertical blank. Each start is a
// frame: the call after the one that ran the DMA ends at once, without a CPU step.
void load_long_dma_program() {
    rig_rom(0x008000, {
                          0x18, 0xFB,                   // CLC; XCE
                          0xCB,                         // WAI (the V timer, masked, ends it)
                          0xA9, 0x01, 0x8D, 0x0B, 0x42, // LDA #$01; STA $420B
                          0xE6, 0x50, 0x80, 0xFC,       // loop: INC $50; BRA loop
                      });
    wram[0x50] = 0;
    timing.dma[0].params = 0x09; // mode 1, fixed source: $2118, $2119, $2118, ...
    timing.dma[0].bbad = 0x18;
    timing.dma[0].a_bank = 0x7E;
    timing.dma[0].a_addr = 0x5000;
    timing.dma[0].count = 0;
    io.nmitimen = 0x20; // V timer on line 110; I stays set from reset
    io.vtime = 110;
    timing_changed();
}

TEST(Frame, OneFramePerStartOfVerticalBlank) {
    rig_power();
    load_long_dma_program();
    kovix_run_frame();
    EXPECT_EQ(timing.dma[0].count, 0);
    EXPECT_EQ(timing.vcount, 232) << "the DMA ends in the frame after the one it began in";
    EXPECT_EQ(wram[0x50], 0);
    const u64 dma_end = timing.master_clock;
    std::vector<u8> owed = kovix_save();

    kovix_run_frame(); // the frame whose start the DMA passed
    EXPECT_EQ(timing.master_clock, dma_end) << "no CPU step";
    EXPECT_EQ(wram[0x50], 0);

    kovix_run_frame();
    EXPECT_EQ(timing.vcount, 225);
    EXPECT_EQ((timing.master_clock - 225 * 1364) / FRAME, 2u) << "three calls, three starts";
    EXPECT_GT(wram[0x50], 0);
    const std::vector<u8> after = kovix_save();

    // The frame still owed travels with a save state.
    rig_power();
    load_long_dma_program();
    ASSERT_TRUE(kovix_load(owed.data(), owed.size(), nullptr));
    kovix_run_frame();
    EXPECT_EQ(timing.master_clock, dma_end);
    kovix_run_frame();
    EXPECT_EQ(kovix_save(), after);
}

} // namespace
