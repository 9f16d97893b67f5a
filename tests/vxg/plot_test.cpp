// Plotting into the character bitmap: layouts, depths, colour rules and both caches.
#include "coprocessor/vxg/vxg.h"
#include "tests/vxg/fixture.h"

#include <gtest/gtest.h>

namespace {

void screen(u8 scmr, u8 por = 0, u8 scbr = 0) {
    vxg_boot();
    g.SCMR = scmr;
    g.POR = por;
    g.SCBR = scbr;
    g.CLSR = 1;
}

void plot(int x, int y, u8 colour) {
    g.COLR = colour;
    vxg_plot(x, y);
}

TEST(VxgPlot, CharacterAddresses) {
    struct Case {
        u8 scmr, por;
        int x, y;
        u32 addr;
        int planes;
    };
    const Case cases[] = {
        {0x00, 0, 0, 0, 0x700000, 2},
        {0x00, 0, 8, 0, 0x700000 + 16 * 16, 2}, // 128 lines: next column
        {0x00, 0, 0, 9, 0x700000 + 1 * 16 + 2, 2},
        {0x01, 0, 8, 0, 0x700000 + 16 * 32, 4},
        {0x05, 0, 8, 0, 0x700000 + 20 * 32, 4},    // 160 lines
        {0x21, 0, 8, 0, 0x700000 + 24 * 32, 4},    // 192 lines
        {0x25, 0, 8, 8, 0x700000 + 17 * 32, 4},    // height code 3: OBJ layout
        {0x01, 0x10, 8, 8, 0x700000 + 17 * 32, 4}, // OBJ layout by POR
        {0x01, 0x10, 128, 0, 0x700000 + 256 * 32, 4},
        {0x01, 0x10, 0, 128, 0x700000 + 512 * 32, 4},
        {0x03, 0, 8, 3, 0x700000 + 16 * 64 + 6, 8},
        {0x02, 0, 0, 0, 0x700000, 4},
    };
    for (const Case &c : cases) {
        screen(c.scmr, c.por);
        int planes = 0;
        EXPECT_EQ(vxg_char_addr(c.x, c.y, &planes), c.addr) << c.x << "," << c.y;
        EXPECT_EQ(planes, c.planes);
    }
    screen(0x01, 0, 3);
    EXPECT_EQ(vxg_char_addr(0, 0, nullptr), 0x700000u + 3 * 1024);
}

TEST(VxgPlot, BitplanesOfEachDepth) {
    // Pixel x = j of row 1 gets colour j + 1 (j = 0..7) or 255 - j on 8 bitplanes; RPIX
    // flushes and reads them back.
    for (u8 depth : {0, 1, 3}) {
        screen(depth, 0x01);
        for (int j = 0; j < 8; j++)
            plot(j, 1, static_cast<u8>(depth == 3 ? 255 - j : j + 1));
        int planes = depth == 0 ? 2 : depth == 1 ? 4 : 8;
        u8 mask = static_cast<u8>((1 << planes) - 1);
        EXPECT_EQ(vxg_rpix(3, 1), (depth == 3 ? 252 : 4) & mask);
        for (int p = 0; p < planes; p++) {
            u8 expect = 0;
            for (int j = 0; j < 8; j++) {
                int c = depth == 3 ? 255 - j : j + 1;
                if (c >> p & 1) expect |= static_cast<u8>(0x80 >> j);
            }
            EXPECT_EQ(vxg_ram[2 + (p >> 1) * 16 + (p & 1)], expect)
                << "depth " << int(depth) << " plane " << p;
        }
    }
}

TEST(VxgPlot, FullRowWaitsInTheSecondaryCache) {
    screen(0x01);
    const int order[8] = {3, 0, 7, 5, 1, 6, 2, 4};
    for (int x : order)
        plot(x, 0, 0x0F);
    EXPECT_EQ(g.pcache[0].mask, 0);
    EXPECT_EQ(g.pcache[1].mask, 0xFF);
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(vxg_ram[i], 0);
    // The next row moves it out: one write per plane for a full row.
    u64 c0 = g.clock;
    plot(0, 1, 0x0F);
    plot(0, 2, 0x0F); // row 1 goes down, the full row 0 is written
    EXPECT_EQ(g.clock - c0, 4u * 5);
    EXPECT_EQ(vxg_ram[0], 0xFF);
    EXPECT_EQ(vxg_ram[17], 0xFF);
    // A partial row reads each plane first.
    c0 = g.clock;
    plot(0, 3, 0x0F); // row 1 (one pixel) is written
    EXPECT_EQ(g.clock - c0, 4u * 2 * 5);
    EXPECT_EQ(vxg_ram[2], 0x80);
}

TEST(VxgPlot, AlternatingRowsWriteFromTheThirdPlot) {
    screen(0x01);
    plot(0, 0, 1);
    plot(0, 1, 1);
    EXPECT_EQ(vxg_ram[0] | vxg_ram[2], 0);
    plot(1, 0, 1);
    EXPECT_EQ(vxg_ram[0], 0x80);
    plot(1, 1, 1);
    EXPECT_EQ(vxg_ram[2], 0x80);
    plot(2, 0, 1);
    EXPECT_EQ(vxg_ram[0], 0xC0);
}

TEST(VxgPlot, PartialFlushKeepsOtherPixels) {
    screen(0x01);
    vxg_ram[0] = 0x0F; // plane 0 of row 0: pixels 4-7 already 1
    plot(0, 0, 0x01);
    EXPECT_EQ(vxg_rpix(5, 0), 1);
    EXPECT_EQ(vxg_ram[0], 0x8F);
}

TEST(VxgPlot, TransparencyAndDither) {
    struct Case {
        const char *name;
        u8 scmr, por, colr;
        int x, y;
        bool written;
        u8 result;
    };
    const Case cases[] = {
        {"4 bits: colour $10 is transparent", 0x01, 0, 0x10, 0, 0, false, 0},
        {"8 bits: colour $10 is plotted", 0x03, 0, 0x10, 0, 0, true, 0x10},
        {"8 bits: colour 0 is transparent", 0x03, 0, 0x00, 0, 0, false, 0},
        {"8 bits with frozen high nibble: $10 is transparent", 0x03, 0x08, 0x10, 0, 0, false, 0},
        {"POR bit 0 plots colour 0", 0x01, 0x01, 0x00, 0, 0, true, 0},
        {"dither, even pixel takes the low nibble", 0x01, 0x02, 0x21, 2, 4, true, 1},
        {"dither, odd pixel takes the high nibble", 0x01, 0x02, 0x21, 3, 4, true, 2},
        {"transparency is tested before dither", 0x01, 0x02, 0x10, 1, 0, false, 0},
        {"dither can plot colour 0", 0x01, 0x02, 0x01, 1, 0, true, 0},
        {"no dither on 8 bits", 0x03, 0x02, 0x21, 1, 0, true, 0x21},
        {"2 bits keep the low bits", 0x00, 0x00, 0x07, 0, 0, true, 3},
    };
    for (const Case &c : cases) {
        screen(c.scmr, c.por);
        // Every bitplane starts set, so a written pixel shows its new colour and a
        // skipped one keeps all ones.
        for (int i = 0; i < 64; i++)
            vxg_ram[i] = 0xFF;
        u8 all = static_cast<u8>(c.scmr == 3 ? 0xFF : c.scmr == 0 ? 3 : 15);
        plot(c.x, c.y, c.colr);
        EXPECT_EQ(vxg_rpix(c.x, c.y), c.written ? c.result : all) << c.name;
    }
}

TEST(VxgPlot, PlotInstructionAdvancesR1EvenWhenTransparent) {
    vxg_boot();
    g.SCMR = 1;
    // IBT R1,#6; IBT R2,#1; PLOT; PLOT; RPIX (R1 = 8): a transparent colour 0 plots nothing
    put_code(0x8000, {0xA1, 0x06, 0xA2, 0x01, 0x4C, 0x4C, 0xA0, 0x00, 0x3D, 0x4C, 0x00});
    vxg_start(0x8000);
    vxg_finish();
    EXPECT_EQ(g.R[1], 8);
    EXPECT_EQ(g.R[0], 0);
    EXPECT_TRUE(g.SFR & SFR_Z);
    // The same with colour 5: RPIX of (6, 1) gives 5.
    vxg_boot();
    g.SCMR = 1;
    g.COLR = 5;
    put_code(0x8000, {0xA1, 0x06, 0xA2, 0x01, 0x4C, 0x4C, 0xA1, 0x06, 0x3D, 0x4C, 0x00});
    vxg_start(0x8000);
    vxg_finish();
    EXPECT_EQ(g.R[0], 5);
    EXPECT_FALSE(g.SFR & (SFR_Z | SFR_S));
}

TEST(VxgPlot, BitmapBeyondTheRamBanksIsDropped) {
    screen(0x03, 0x01, 0xFF); // 8 bits from $73:FC00: most characters lie past bank $71
    plot(255, 255, 0x42);
    plot(0, 0, 0x11);
    plot(0, 1, 0x11); // flushes (255, 255) into nowhere
    EXPECT_EQ(vxg_rpix(255, 255), 0);
}

} // namespace
