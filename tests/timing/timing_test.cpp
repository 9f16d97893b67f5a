#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "core/machine/machine.h"
#include "core/io/io.h"
#include "core/ppu/ppu.h"
#include "core/timing/timing.h"
#include "tests/machine/rig.h"

namespace {

constexpr u64 FRAME = 262 * 1364;

TEST(Timing, FrameGeometryAndVerticalBlank) {
    for (u8 overscan : {0, 1}) {
        rig_power();
        ppu.ppu_overscan = overscan;
        int first_vblank_line = overscan ? 240 : 225;
        io.nmitimen = 0x81;
        pad_state[0] = 0x8010;
        pad_state[1] = 0x0020;
        ASSERT_TRUE(rig_tick_until([] { return timing.frame_done != 0; }, FRAME, 4));
        EXPECT_EQ(timing.vcount, first_vblank_line);
        EXPECT_EQ(timing.master_clock, static_cast<u64>(first_vblank_line) * 1364);
        EXPECT_EQ(timing.vblank, 1);
        EXPECT_EQ(io.rdnmi, 1);
        EXPECT_EQ(timing.nmi_pending, 1);
        EXPECT_EQ(io.joy_auto[0], 0x8010);
        EXPECT_EQ(io.joy_auto[1], 0x0020);
        ASSERT_TRUE(rig_tick_until([] { return timing.vcount == 0; }, FRAME, 4));
        EXPECT_EQ(timing.master_clock, FRAME);
        EXPECT_EQ(timing.vblank, 0);
        EXPECT_EQ(io.rdnmi, 0);
    }
    // Without NMI and auto-joypad enabled, vertical blank sets only the flags.
    rig_power();
    pad_state[0] = 0xFFF0;
    ASSERT_TRUE(rig_tick_until([] { return timing.frame_done != 0; }, FRAME, 4));
    EXPECT_EQ(timing.nmi_pending, 0);
    EXPECT_EQ(io.joy_auto[0], 0);
}

TEST(Timing, TimerInterrupt) {
    struct {
        u8 nmitimen;
        u16 htime, vtime;
        int line, dot; // -1: never in a frame
    } cases[] = {
        {0x10, 0x1FF, 0, -1, 0}, // power-on H position lies past the line's end
        {0x10, 3, 0x1FF, 0, 26}, // H only: every line
        {0x20, 0x1FF, 100, 100, 10}, {0x30, 0, 50, 50, 14}, {0x30, 10, 261, 261, 54},
        {0x20, 0, 262, -1, 0},       {0x00, 0, 0, -1, 0},
    };
    for (auto &c : cases) {
        rig_power();
        io.nmitimen = c.nmitimen;
        io.htime = c.htime;
        io.vtime = c.vtime;
        timing_changed();
        bool fired = rig_tick_until([] { return timing.timeup != 0; }, FRAME, 2);
        if (c.line < 0) {
            EXPECT_FALSE(fired) << int(c.nmitimen) << " " << c.htime << " " << c.vtime;
            continue;
        }
        ASSERT_TRUE(fired);
        EXPECT_EQ(timing.vcount, c.line);
        EXPECT_EQ(timing.hcount, c.dot);
        // Once per line: not again before the line ends.
        timing.timeup = 0;
        int line = timing.vcount;
        rig_tick_until([&] { return timing.vcount != line || timing.timeup != 0; }, 1364, 2);
        EXPECT_EQ(timing.timeup, 0);
        // Mode 1 fires again on the next line; V modes wait for the next frame.
        bool again = rig_tick_until([] { return timing.timeup != 0; }, 1364, 2);
        EXPECT_EQ(again, (c.nmitimen & 0x30) == 0x10);
    }
}

// Each visible line is drawn at dot 1024 of its own line: lines 1 to L (239 with
// overscan), never line 0 or the vertical-blank lines, and nothing while Smooth holds
// the renderer.
TEST(Timing, LinesAreDrawnAtDot1024OfTheVisibleLines) {
    for (u8 overscan : {0, 1}) {
        rig_power();
        ppu.ppu_overscan = overscan;
        ppu_write(0x2100, 0x0F); // display on, full brightness
        cgram[0] = 0x001F;       // a backdrop that is not black
        std::memset(framebuf, 0, sizeof framebuf);
        ASSERT_TRUE(
            rig_tick_until([] { return timing.vcount == 1 && timing.hcount >= 1020; }, FRAME, 2));
        EXPECT_EQ(framebuf[0], 0u) << "line 0 or line 1 drawn early";
        tick(4);
        EXPECT_NE(framebuf[0], 0u) << "line 1 not drawn at 1024";
        EXPECT_EQ(framebuf[256], 0u);
        ASSERT_TRUE(rig_tick_until([] { return timing.vcount == 0; }, FRAME, 4));
        int last = overscan ? 239 : 224;
        for (int row = 0; row < 239; row++)
            ASSERT_EQ(framebuf[row * 256] != 0, row < last) << "row " << row;
    }
    rig_power();
    ppu_write(0x2100, 0x0F);
    cgram[0] = 0x001F;
    std::memset(framebuf, 0, sizeof framebuf);
    ppu_skip = 1;
    ASSERT_TRUE(rig_tick_until([] { return timing.frame_done != 0; }, FRAME, 4));
    ppu_skip = 0;
    for (int row = 0; row < 239; row++)
        ASSERT_EQ(framebuf[row * 256], 0u) << "row " << row;
}

// Channel 0 in mode 0 feeding the work-RAM port, so each HDMA byte lands in work RAM
// and moves the port address: the line of every transfer can be seen.
void hdma_to_wram_port(u8 params, const u8 *table, size_t size) {
    std::memcpy(wram + 0x4000, table, size);
    timing.dma[0] = DmaChannel{};
    timing.dma[0].params = params;
    timing.dma[0].bbad = 0x80;
    timing.dma[0].a_bank = 0x7E;
    timing.dma[0].a_addr = 0x4000;
    timing.dma[0].ind_bank = 0x7E;
    timing.hdmaen = 0x01;
    io.wmadd = 0x10000;
}
void hdma_to_wram_port(u8 params, std::initializer_list<u8> table) {
    hdma_to_wram_port(params, table.begin(), table.size());
}

TEST(Timing, HdmaLineCounts) {
    rig_power();
    // $03: one transfer, then two idle lines; $83: three; $81: one; $80: one, then 127
    // idle lines; 0 ends the table for the frame.
    hdma_to_wram_port(0x00, {0x03, 0x11, 0x83, 0x21, 0x22, 0x23, 0x81, 0x31, 0x80, 0x41, 0x00});

    // The table starts at dot 12 of line 0 (the load takes 8 clocks).
    ASSERT_TRUE(rig_tick_until([] { return timing.dma[0].table_addr != 0; }, 100, 2));
    EXPECT_EQ(timing.vcount, 0);
    EXPECT_EQ(timing.hcount, 20);
    EXPECT_EQ(timing.dma[0].table_addr, 0x4001);
    EXPECT_EQ(timing.dma[0].line_counter, 0x03);
    // The first transfer is at dot 1104 of line 0.
    ASSERT_TRUE(rig_tick_until([] { return io.wmadd != 0x10000; }, 1364, 2));
    EXPECT_EQ(timing.vcount, 0);
    EXPECT_EQ(timing.hcount, 1104 + 18 + 8);

    std::vector<int> per_line(262, 0);
    for (int frame = 0; frame < 2; frame++) {
        std::fill(per_line.begin(), per_line.end(), 0);
        per_line[0] = frame == 0 ? 1 : 0;
        u32 last = io.wmadd;
        int line = timing.vcount;
        for (int lines = 0; lines < 262;) {
            tick(4);
            if (timing.vcount != line) {
                per_line[line] += static_cast<int>(io.wmadd - last);
                last = io.wmadd;
                line = timing.vcount;
                lines++;
            }
        }
        std::vector<int> want(262, 0);
        for (int l : {0, 3, 4, 5, 6, 7})
            want[l] = 1;
        EXPECT_EQ(per_line, want) << "frame " << frame;
    }
    const u8 bytes[] = {0x11, 0x21, 0x22, 0x23, 0x31, 0x41, 0x11, 0x21};
    EXPECT_EQ(std::memcmp(wram + 0x10000, bytes, sizeof bytes), 0);
    EXPECT_EQ(timing.dma[0].terminated, 1);
}

// Whether a line's HDMA or rendering point has work can change by a write during that
// line: made before the point, the work is done at the point; made after it, not on that
// line at all (not late, at the next event).
TEST(Timing, WritesDuringALineDecideItsPointsWork) {
    std::vector<u8> every_line(128, 0x55);
    every_line[0] = 0xFF; // 127 lines, one transfer each
    auto at = [](int line, int dot) {
        return rig_tick_until(
            [=] { return timing.vcount == line && timing.hcount >= dot; }, FRAME, 2);
    };

    rig_power();
    hdma_to_wram_port(0x00, every_line.data(), every_line.size());
    ASSERT_TRUE(at(2, 200));
    io_write(0x420C, 0x00);
    ASSERT_TRUE(at(3, 1200)); // past line 3's HDMA point
    u32 before = io.wmadd;
    io_write(0x420C, 0x01);
    ASSERT_TRUE(at(4, 0));
    EXPECT_EQ(io.wmadd, before) << "HDMA on lines 2-3";
    ASSERT_TRUE(at(4, 1200));
    EXPECT_EQ(io.wmadd, before + 1) << "HDMA on line 4";
    io_write(0x420C, 0x00);
    ASSERT_TRUE(at(5, 1050)); // after line 5's drawing, before its HDMA point
    io_write(0x420C, 0x01);
    EXPECT_EQ(io.wmadd, before + 1);
    ASSERT_TRUE(at(5, 1200)); // before the line's end
    EXPECT_EQ(io.wmadd, before + 2) << "HDMA at line 5's point";

    for (int dot : {500, 1100}) {
        rig_power();
        ppu_write(0x2100, 0x0F);
        cgram[0] = 0x001F;
        std::memset(framebuf, 0, sizeof framebuf);
        ASSERT_TRUE(at(230, dot));
        ppu_write(0x2133, 0x04); // overscan: lines 225-239 become visible
        ASSERT_TRUE(at(231, 1100));
        EXPECT_EQ(framebuf[229 * 256] != 0, dot < 1024) << "line 230, overscan set at " << dot;
        EXPECT_NE(framebuf[230 * 256], 0u) << "line 231";
    }
}

TEST(Timing, HdmaIndirectAndLineCost) {
    struct {
        u8 params;
        std::vector<u8> table;
        int extra; // clocks added at dot 1104 of line 0
        std::vector<u8> written;
    } cases[] = {
        {0x00, {0x81, 0xA1, 0x00}, 18 + 8 + 8, {0xA1}},
        {0x00, {0x03, 0xA1, 0x00}, 18 + 8, {0xA1}},
        {0x01, {0x81, 0xA1, 0xA2, 0x00}, 18 + 16 + 8, {0xA1}}, // unit 1 goes to $2181
        {0x02, {0x81, 0xA1, 0xA2, 0x00}, 18 + 16 + 8, {0xA1, 0xA2}},
        {0x40, {0x81, 0x00, 0x50, 0x00, 0, 0}, 18 + 8 + 24, {0xB0}},
        {0x42, {0x01, 0x01, 0x50, 0x00, 0, 0}, 18 + 16 + 24, {0xB1, 0xB2}},
        {0x00, {0x00}, 18, {}},
    };
    for (auto &c : cases) {
        rig_power();
        hdma_to_wram_port(c.params, c.table.data(), c.table.size());
        wram[0x5000] = 0xB0;
        wram[0x5001] = 0xB1;
        wram[0x5002] = 0xB2;
        ASSERT_TRUE(rig_tick_until([] { return timing.hcount >= 1100; }, 1364, 1));
        u64 t0 = timing.master_clock;
        tick(4);
        EXPECT_EQ(timing.master_clock - t0 - 4, static_cast<u64>(c.extra)) << int(c.params);
        EXPECT_EQ(std::vector<u8>(wram + 0x10000, wram + 0x10000 + c.written.size()), c.written)
            << int(c.params);
    }
    // With HDMA off, the line costs nothing extra.
    rig_power();
    ASSERT_TRUE(rig_tick_until([] { return timing.hcount >= 1100; }, 1364, 1));
    u64 t0 = timing.master_clock;
    tick(4);
    EXPECT_EQ(timing.master_clock - t0, 4u);
}

// Runs a general DMA on channel 0 as a $420B write does, returning its clocks.
u64 run_dma(u8 params, u8 bbad, u32 a, u16 count) {
    timing.dma[0].params = params;
    timing.dma[0].bbad = bbad;
    timing.dma[0].a_bank = static_cast<u8>(a >> 16);
    timing.dma[0].a_addr = static_cast<u16>(a);
    timing.dma[0].count = count;
    u64 t0 = timing.master_clock;
    io_write(0x420B, 0x01);
    return timing.master_clock - t0;
}

TEST(Timing, GeneralDmaPatterns) {
    // Mode 4 cycles through four B-bus registers: $2180 then the port address bytes.
    rig_power();
    std::memcpy(wram + 0x5000, "\x5A\x34\x12\x01", 4);
    io.wmadd = 0x100;
    EXPECT_EQ(run_dma(0x04, 0x80, 0x7E5000, 4), 8u + 8 + 4 * 8);
    EXPECT_EQ(wram[0x100], 0x5A);
    EXPECT_EQ(io.wmadd, 0x11234u);
    EXPECT_EQ(timing.dma[0].count, 0);
    EXPECT_EQ(timing.dma[0].a_addr, 0x5004);
    EXPECT_EQ(hd_dma_src, -1);

    // Mode 1 alternates two registers: $2180, $2181, $2180, $2181.
    rig_power();
    std::memcpy(wram + 0x5000, "\x71\x00\x72\x10", 4);
    io.wmadd = 0x20;
    run_dma(0x01, 0x80, 0x7E5000, 4);
    EXPECT_EQ(wram[0x20], 0x71);
    EXPECT_EQ(wram[0x00], 0x72);
    EXPECT_EQ(io.wmadd, 0x10u);

    // Decrementing source.
    rig_power();
    std::memcpy(wram + 0x6000, "\x01\x02\x03\x04", 4);
    io.wmadd = 0x200;
    run_dma(0x10, 0x80, 0x7E6003, 4);
    EXPECT_EQ(std::memcmp(wram + 0x200, "\x04\x03\x02\x01", 4), 0);
    EXPECT_EQ(timing.dma[0].a_addr, 0x5FFF);

    // Count 0 moves 65,536 bytes; a fixed address sends the same byte every time.
    rig_power();
    rig_rom(0x008000, {0xE7});
    io.wmadd = 0;
    EXPECT_EQ(run_dma(0x08, 0x80, 0x008000, 0), 8u + 8 + 65536u * 8);
    EXPECT_EQ(io.wmadd, 0x10000u);
    EXPECT_EQ(wram[0x0000], 0xE7);
    EXPECT_EQ(wram[0xFFFF], 0xE7);
    EXPECT_EQ(wram[0x10000], 0x55);
    EXPECT_EQ(timing.dma[0].a_addr, 0x8000);
    EXPECT_EQ(timing.dma[0].count, 0);

    // Channels run in order; each costs 8 more.
    rig_power();
    wram[0x5000] = 0xC0;
    wram[0x5001] = 0xC1;
    for (int ch : {2, 5}) {
        timing.dma[ch].bbad = 0x80;
        timing.dma[ch].a_bank = 0x7E;
        timing.dma[ch].a_addr = static_cast<u16>(ch == 2 ? 0x5001 : 0x5000);
        timing.dma[ch].count = 1;
    }
    io.wmadd = 0x300;
    u64 t0 = timing.master_clock;
    io_write(0x420B, 0x24);
    EXPECT_EQ(timing.master_clock - t0, 8u + 2 * (8 + 8));
    EXPECT_EQ(wram[0x300], 0xC1);
    EXPECT_EQ(wram[0x301], 0xC0);
}

// A long general DMA to a picture port from line 20 on, with BG1 on screen and an HDMA
// channel feeding the work-RAM port: lines drawn during the transfer show how far it
// had got. one_by_one turns coverage on, which takes every byte the slow way.
struct DmaOutcome {
    std::vector<u8> state;
    std::vector<u32> picture;
};
DmaOutcome long_dma(u8 params, u8 bbad, u32 src, u16 count, bool one_by_one) {
    rig_power();
    u8 *img = rig_rom_image();
    for (u32 i = 0x10000; i < 0x40000; i++)
        img[i] = static_cast<u8>(i * 7 + (i >> 9));
    for (u32 i = 0; i < sizeof wram; i++)
        wram[i] = static_cast<u8>(i * 13 + (i >> 10));
    for (u32 i = 0; i < sizeof vxg_ram; i++)
        vxg_ram[i] = static_cast<u8>(i * 5 + (i >> 8));
    ppu_write(0x2100, 0x0F);
    ppu_write(0x2105, 0x01); // mode 1, BG1 map and characters at 0
    ppu_write(0x212C, 0x01);
    hdma_to_wram_port(0x00, {0x01, 0x11, 0x01, 0x12, 0x7F, 0x13, 0x00});
    std::vector<u32> cov;
    if (one_by_one) {
        cov.assign(0x20000, 0);
        wram_src = cov.data();
    }
    EXPECT_TRUE(rig_tick_until([] { return timing.vcount == 20; }, FRAME, 2));
    timing.dma[1].params = params;
    timing.dma[1].bbad = bbad;
    timing.dma[1].a_bank = static_cast<u8>(src >> 16);
    timing.dma[1].a_addr = static_cast<u16>(src);
    timing.dma[1].count = count;
    io_write(0x420B, 0x02);
    EXPECT_TRUE(rig_tick_until([] { return timing.frame_done != 0; }, 2 * FRAME, 4));
    wram_src = nullptr;
    return DmaOutcome{kovix_save(), std::vector<u32>(framebuf, framebuf + 256 * 224)};
}

// Runs of DMA bytes copied at once must leave the machine as byte-by-byte transfers
// would: the same memories, registers and clocks, and every line drawn from the VRAM
// of its own clock.
TEST(Timing, DmaRunsMatchByteByByte) {
    struct {
        u8 params, bbad;
        u32 src;
        u16 count;
    } cases[] = {
        {0x01, 0x18, 0x028000, 0x2800}, // ROM to VRAM, two registers, increasing
        {0x01, 0x18, 0x7EF000, 0x3000}, // work RAM, the address wrapping in its bank
        {0x11, 0x18, 0x700100, 0x1800}, // coprocessor RAM, decreasing
        {0x09, 0x18, 0x006100, 0x1000}, // coprocessor RAM window, fixed address
        {0x00, 0x22, 0x001F00, 0x0400}, // across the registers (not plain memory) to CGRAM
        {0x00, 0x04, 0xC10000, 0x0220}, // high ROM to OAM
        {0x01, 0x18, 0x038000, 0x0000}, // 65,536 bytes: past the end of the frame
    };
    for (auto &c : cases) {
        DmaOutcome slow = long_dma(c.params, c.bbad, c.src, c.count, true);
        DmaOutcome fast = long_dma(c.params, c.bbad, c.src, c.count, false);
        EXPECT_EQ(slow.state, fast.state) << std::hex << c.src;
        EXPECT_EQ(slow.picture, fast.picture) << std::hex << c.src;
    }
}

TEST(Timing, DmaLeavesItsOwnRegistersAlone) {
    // A-bus reads of the B-bus and DMA registers give 0 without touching them.
    for (u32 src : {0x002180u, 0x804300u, 0x00420Bu, 0x00420Cu, 0x00217Fu, 0x00437Fu}) {
        rig_power();
        tick(16); // past this frame's HDMA start, which would read the table at src
        timing.hdmaen = 0x33;
        mdr = 0x77;
        io.wmadd = 0x400;
        wram[0x400] = 0x55;
        run_dma(0x08, 0x80, src, 1);
        EXPECT_EQ(wram[0x400], 0x00) << std::hex << src;
        EXPECT_EQ(io.wmadd, 0x401u) << std::hex << src;
        EXPECT_EQ(timing.hdmaen, 0x33);
        EXPECT_EQ(mdr, 0x77);
    }
    // The same offsets in work-RAM banks are ordinary memory.
    rig_power();
    wram[0x2180] = 0x5B;
    io.wmadd = 0x400;
    run_dma(0x08, 0x80, 0x7E2180, 1);
    EXPECT_EQ(wram[0x400], 0x5B);

    // B-bus to A-bus: the port is read, the byte for a forbidden address is dropped.
    rig_power();
    wram[0x500] = 0x1D;
    wram[0x501] = 0x1E;
    io.wmadd = 0x500;
    run_dma(0x88, 0x80, 0x002181, 1);
    EXPECT_EQ(io.wmadd, 0x501u);
    run_dma(0x80, 0x80, 0x7E7000, 1);
    EXPECT_EQ(wram[0x7000], 0x1E);
    EXPECT_EQ(io.wmadd, 0x502u);
}

} // namespace

namespace {

TEST(Timing, DmaKeepsCoverageProvenance) {
    rig_power();
    std::vector<u32> src(131072, 7);
    wram_src = src.data();
    src[0x5000] = 1 + 0x4321;
    io.wmadd = 0x100;
    run_dma(0x00, 0x80, 0x018000, 2); // ROM offset $8000.. through the work-RAM port
    EXPECT_EQ(src[0x100], 1u + 0x8000);
    EXPECT_EQ(src[0x101], 1u + 0x8001);
    run_dma(0x00, 0x80, 0x7E5000, 1); // work RAM passes its own provenance on
    EXPECT_EQ(src[0x102], 1u + 0x4321);
    run_dma(0x00, 0x80, 0x002180, 1); // a forbidden source has none
    EXPECT_EQ(src[0x103], 0u);
    run_dma(0x00, 0x18, 0x018000, 1); // other B-bus targets leave the map alone
    EXPECT_EQ(src[0x104], 7u);
    run_dma(0x80, 0x80, 0x7E6000, 1); // B-bus into work RAM: unknown
    EXPECT_EQ(src[0x6000], 0u);
    wram_src = nullptr;
}

} // namespace

namespace {

// General DMA on channels 0, 1 and 2 together, channel 1 also enabled for HDMA. Every
// channel feeds the work-RAM port from a fixed byte of its own (channel 1's general DMA
// reads its HDMA table's first byte, $7F; its one HDMA transfer, on line 0, writes $0F),
// so the bytes each one moved can be counted.
struct SharedChannelCase {
    const char *name;
    int line;       // the $420B write comes at dot 4 of this line
    u8 mask;        // the value written to $420B
    u16 count[3];   // the channels' counts (0 = 65,536 bytes)
    int moved[3];   // bytes each channel moves
    int hdma_bytes; // HDMA's own transfers during the write
    int end_line;   // where the write ends
};

int port_bytes_of(u8 v, u32 from, u32 to) {
    int n = 0;
    for (u32 i = from; i < to; i++)
        n += wram[i] == v;
    return n;
}

TEST(Timing, HdmaTakesItsChannelsFromGeneralDma) {
    // A channel's bytes start after 8 clocks for the write, 8 for its own set-up and 8 per
    // byte of the channels before it; each byte begun before HDMA takes the channel is
    // moved. From dot 4 of line 230 to dot 12 of line 0:
    constexpr int FROM_VBLANK = (32 * 1364 + 12 - 4 - 16 + 7) / 8;
    const SharedChannelCase cases[] = {
        // Channel 1 waits behind channel 0 through line 10's HDMA: it never starts, and
        // channel 2 then runs. Channel 0, not enabled for HDMA, is never taken.
        {"waiting behind channel 0", 10, 0x07, {0x200, 0x100, 4}, {0x200, 0, 4}, 0, 13},
        // Channel 0 ends before any HDMA: channel 1 starts at dot 60 and stops at the
        // line's HDMA (dot 1104), having moved the bytes begun before it.
        {"started before the HDMA", 10, 0x07, {4, 0, 4}, {4, (1104 - 60 + 7) / 8, 4}, 0, 10},
        // Channel 1 finishes its bytes before the line's HDMA: nothing is taken from it,
        // and channel 2 runs on through three HDMA lines.
        {"already finished", 10, 0x06, {0, 4, 0x200}, {0, 4, 0x200}, 0, 13},
        // From vertical blank channel 0 runs past the frame's HDMA start: channel 1, still
        // waiting, loses its general DMA there.
        {"waiting at the frame's start", 230, 0x03, {0x1800, 0x100, 0}, {0x1800, 0, 0}, 1, 4},
        // Alone from vertical blank, channel 1 stops at the frame's HDMA start (dot 12 of
        // line 0), not at line 0's HDMA.
        {"running at the frame's start", 230, 0x02, {0, 0, 0}, {0, FROM_VBLANK, 0}, 0, 0},
    };
    for (const auto &c : cases) {
        rig_power();
        wram[0x4000] = 0x7F; // one transfer on line 0, then 127 idle lines
        wram[0x4001] = 0x0F;
        wram[0x4002] = 0x00;
        for (int ch = 0; ch < 3; ch++) {
            DmaChannel &d = timing.dma[ch];
            d.params = 0x08; // fixed source; HDMA ignores the bit
            d.bbad = 0x80;
            d.a_bank = 0x7E;
            d.a_addr = static_cast<u16>(ch == 1 ? 0x4000 : 0x5000 + ch);
            wram[0x5000 + ch] = static_cast<u8>(0xC0 + ch);
        }
        timing.hdmaen = 0x02;
        const int line = c.line;
        ASSERT_TRUE(
            rig_tick_until([&] { return timing.vcount == line && timing.hcount >= 4; }, FRAME, 2));
        ASSERT_EQ(timing.hcount, 4);
        for (int ch = 0; ch < 3; ch++)
            timing.dma[ch].count = c.count[ch];
        io.wmadd = 0x10000;
        io_write(0x420B, c.mask);

        const u8 value[3] = {0xC0, 0x7F, 0xC2};
        for (int ch = 0; ch < 3; ch++) {
            EXPECT_EQ(port_bytes_of(value[ch], 0x10000, io.wmadd), c.moved[ch])
                << c.name << " " << ch;
            bool selected = c.mask & (1 << ch);
            u16 left = static_cast<u16>(c.count[ch] - (selected ? c.moved[ch] : 0));
            EXPECT_EQ(timing.dma[ch].count, left) << c.name << " " << ch;
        }
        EXPECT_EQ(port_bytes_of(0x0F, 0x10000, io.wmadd), c.hdma_bytes) << c.name;
        EXPECT_EQ(timing.dma[1].a_addr, 0x4000) << c.name;
        EXPECT_EQ(timing.vcount, c.end_line) << c.name;
        EXPECT_EQ(dmaen, 0) << c.name;
    }
}

} // namespace
