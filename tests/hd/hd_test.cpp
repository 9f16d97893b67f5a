// HD redraw of polygon records, vertex capture, plots and the hand-over to VRAM tiles.
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/vxg.h"
#include "tests/vxg/fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void hd_boot(int scale, int debug = 0) {
    vxg_boot();
    g.SCMR = 1; // 4 bits per pixel, 128 lines
    hd_debug = debug;
    hd_scale = scale;
    hd_reset();
}

// A flat record at $0200 with poly_ptr pointing at it.
void put_record(int count, u8 colour, std::vector<std::pair<int, int>> pts) {
    vxg_ram[0x5C] = 0x00;
    vxg_ram[0x5D] = 0x02;
    vxg_ram[0x200] = static_cast<u8>(count);
    vxg_ram[0x201] = colour;
    for (size_t i = 0; i < pts.size(); i++) {
        vxg_ram[0x202 + 4 * i] = static_cast<u8>(pts[i].first);
        vxg_ram[0x204 + 4 * i] = static_cast<u8>(pts[i].second);
    }
}

// HD pixel (x, y) of the tile of the character holding 1x pixel (0, 0).
u8 hd_pixel(int x, int y) {
    int n = hd_active_scale;
    return char_for(0, 0)[y * 8 * n + x];
}

std::string polydump(std::vector<std::pair<int, int>> pts, u8 colour = 0x12) {
    put_record(static_cast<int>(pts.size()), colour, pts);
    testing::internal::CaptureStderr();
    vxg_hook(0xC4B2);
    return testing::internal::GetCapturedStderr();
}

TEST(HdPolygon, SquareAtTwoAndFourTimes) {
    for (int n : {2, 4}) {
        hd_boot(n);
        ASSERT_EQ(hd_active_scale, n);
        ASSERT_NE(hd_framebuf, nullptr);
        // Pixels 2-6 in both directions: centres 2.5 and 6.5, widened by half a pixel.
        put_record(4, 0x33, {{2, 2}, {6, 2}, {6, 6}, {2, 6}});
        vxg_hook(0xC4B2);
        for (int y = 0; y < 8 * n; y++)
            for (int x = 0; x < 8 * n; x++) {
                bool in = x >= 2 * n && x < 7 * n && y >= 2 * n && y < 7 * n;
                ASSERT_EQ(hd_pixel(x, y), in ? 3 : 0) << n << "x at " << x << "," << y;
            }
    }
}

TEST(HdPolygon, DitherNibblesAlternateByHdPixel) {
    hd_boot(2);
    put_record(4, 0x12, {{0, 0}, {7, 0}, {7, 7}, {0, 7}});
    vxg_hook(0xC4B2);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(hd_pixel(x, y), ((x ^ y) & 1) ? 1 : 2);
    // A zero nibble leaves its pixels alone unless POR bit 0 is set.
    hd_boot(2);
    put_record(4, 0x10, {{0, 0}, {7, 0}, {7, 7}, {0, 7}});
    vxg_hook(0xC4B2);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(hd_pixel(x, y), ((x ^ y) & 1) ? 1 : 0);
    hd_boot(2);
    for (int i = 0; i < 32; i++)
        vxg_ram[i] = 0xFF; // character 0 all colour 15
    g.POR = 1;
    put_record(4, 0x10, {{0, 0}, {7, 0}, {7, 7}, {0, 7}});
    vxg_hook(0xC4B2);
    EXPECT_EQ(hd_pixel(0, 0), 0);
    EXPECT_EQ(hd_pixel(1, 0), 1);
}

TEST(HdPolygon, TriangleEdgesEitherWinding) {
    // Pixel centres with x + y <= 4.1 (1x units) are inside: at 2x that is x + y <= 7.
    const HdPoint ccw[3] = {{0, 0}, {4.1, 0}, {0, 4.1}};
    const HdPoint cw[3] = {{0, 0}, {0, 4.1}, {4.1, 0}};
    for (const HdPoint *pts : {ccw, cw}) {
        hd_boot(2);
        fill_convex(pts, 3, 0x44, 0);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                ASSERT_EQ(hd_pixel(x, y), x + y <= 7 ? 4 : 0) << x << "," << y;
    }
}

TEST(HdPolygon, TwoPointsAndDegenerateRecords) {
    hd_boot(4);
    // Both points equal: a 1x1 square around the point.
    put_record(2, 0x55, {{3, 3}, {3, 3}});
    vxg_hook(0xC4B2);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            bool in = x >= 12 && x < 16 && y >= 12 && y < 16;
            ASSERT_EQ(hd_pixel(x, y), in ? 5 : 0) << x << "," << y;
        }
    // A horizontal segment: one 1x pixel high, half a pixel past each end.
    hd_boot(2);
    put_record(2, 0x66, {{1, 4}, {5, 4}});
    vxg_hook(0xC4B2);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            bool in = x >= 2 && x < 12 && y >= 8 && y < 10;
            ASSERT_EQ(hd_pixel(x, y), in ? 6 : 0) << x << "," << y;
        }
    // Zero area, 1 or 17 points, textured: nothing.
    hd_boot(2);
    put_record(3, 0x77, {{1, 1}, {3, 3}, {5, 5}});
    vxg_hook(0xC4B2);
    put_record(1, 0x77, {{1, 1}});
    vxg_hook(0xC4B2);
    put_record(17, 0x77, {{0, 0}, {7, 0}, {7, 7}, {0, 7}});
    vxg_hook(0xC4B2);
    put_record(4 ^ 0xFF, 0x77, {{0, 0}, {7, 0}, {7, 7}, {0, 7}});
    vxg_hook(0xC4B2);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(hd_pixel(x, y), 0);
}

TEST(HdPolygon, ScreenHeightClipsRows) {
    hd_boot(2);
    g.SCMR = 0x05; // 160 lines
    const HdPoint pts[4] = {{0, 150}, {8, 150}, {8, 200}, {0, 200}};
    fill_convex(pts, 4, 0x88, 0);
    EXPECT_EQ(char_for(0, 159)[(7 * 2 + 1) * 16], 8);
    // Nothing at or below line 160: characters of those rows would be other columns.
    EXPECT_EQ(char_for(0, 160 & 255)[0], 0); // (0, 160) lies in character 20 = column 1
}

TEST(HdPolygon, FarOffScreenPolygonsDrawNothing) {
    const double far[][2] = {{1e10, 2}, {-1e10, 2}, {2, 1e10}, {2, -1e10}};
    for (const auto &o : far) {
        hd_boot(4);
        const HdPoint pts[4] = {
            {o[0], o[1]}, {o[0] + 8, o[1]}, {o[0] + 8, o[1] + 8}, {o[0], o[1] + 8}};
        fill_convex(pts, 4, 0x33, 0.5);
        for (int cx : {0, 128, 248})
            for (int cy : {0, 8, 120}) {
                const u8 *t = char_for(cx, cy);
                for (int i = 0; i < 32 * 32; i++)
                    ASSERT_EQ(t[i], 0) << o[0] << "," << o[1] << " char " << cx << "," << cy;
            }
    }
}

TEST(HdPolydump, PrintsTheFirstRecordsEvenWithHdOff) {
    hd_boot(0, 3);
    EXPECT_EQ(hd_active_scale, 0);
    EXPECT_EQ(vxg_hooks_enabled, 1);
    long long seen = hd_stat_vtx;
    EXPECT_EQ(polydump({{2, 2}, {6, 2}, {6, 6}}, 0x33),
              "poly n=3 col=33 (2.50,2.50) (6.50,2.50) (6.50,6.50)\n");
    EXPECT_EQ(hd_stat_vtx - seen, 3);
    EXPECT_EQ(polydump({{1, 1}, {2, 2}}), "poly n=2 col=12 (1.50,1.50) (2.50,2.50)\n");
    put_record(1, 0, {{0, 0}});
    testing::internal::CaptureStderr();
    vxg_hook(0xC4B2); // not a flat record of 2-16 points: not counted
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(polydump({{1, 1}, {2, 2}}), "");
    EXPECT_EQ(polydump({{1, 1}, {2, 2}}), "");
    EXPECT_EQ(hd_debug, 0);
}

TEST(HdVertices, CapturedPositionsAndFreshness) {
    hd_boot(0, 100);
    // Reciprocal $4000 (a quarter) at $BAB8 + $2000 in ROM bank 1; centre (3, 4).
    test_rom[bank1(0xDAB8)] = 0x00;
    test_rom[bank1(0xDAB9)] = 0x40;
    vxg_ram[0x34] = 3;
    vxg_ram[0x36] = 4;
    g.ROMBR = 1;
    g.R[1] = 10; // 2.5 + 3 = 5.5
    g.R[2] = 12; // 3 + 4 = 7
    g.R[6] = 0x2000;
    vxg_hook(0x9AEA);
    long long hits = hd_stat_vtx_hit;
    EXPECT_EQ(polydump({{5, 7}, {0, 0}}), "poly n=2 col=12 (5.50,7.00) (0.50,0.50)\n");
    EXPECT_EQ(hd_stat_vtx_hit - hits, 1);
    put_code(0x8000, {0x00});
    vxg_start(0x8000); // the next program run still trusts it
    vxg_finish();
    EXPECT_EQ(polydump({{5, 7}, {0, 0}}), "poly n=2 col=12 (5.50,7.00) (0.50,0.50)\n");
    vxg_start(0x8000);
    vxg_finish();
    EXPECT_EQ(polydump({{5, 7}, {0, 0}}), "poly n=2 col=12 (5.50,7.50) (0.50,0.50)\n");

    // Depth 256 or less captures nothing; a depth above $3000 uses $2FFF.
    g.R[6] = 0x0100;
    vxg_hook(0x9AEA);
    EXPECT_EQ(polydump({{5, 7}, {0, 0}}), "poly n=2 col=12 (5.50,7.50) (0.50,0.50)\n");
    test_rom[bank1(0xBAB8 + 0x2FFE)] = 0x00;
    test_rom[bank1(0xBAB8 + 0x2FFF)] = 0x20; // an eighth
    g.R[1] = 16;                             // 2 + 3
    g.R[2] = 20;                             // 2.5 + 4
    g.R[6] = 0x7000;
    vxg_hook(0x9AEA);
    EXPECT_EQ(polydump({{5, 6}, {0, 0}}), "poly n=2 col=12 (5.00,6.50) (0.50,0.50)\n");
    // Off screen: nothing is captured.
    g.R[2] = 0xFF00;
    vxg_hook(0x9AEA);
    EXPECT_EQ(polydump({{5, 6}, {0, 0}}), "poly n=2 col=12 (5.00,6.50) (0.50,0.50)\n");
}

TEST(HdVertices, NeverCapturedEntriesAreNotTrusted) {
    // A fresh Smooth context has run counter 1 and no captures at all.
    hd_boot(2, 10);
    hd_ctx(1);
    EXPECT_EQ(polydump({{9, 9}, {1, 1}}), "poly n=2 col=12 (9.50,9.50) (1.50,1.50)\n");
    hd_ctx(0);
}

TEST(HdTiles, RebuiltFromBitplanesAndPlots) {
    hd_boot(2);
    vxg_ram[0] = 0x80;  // plane 0, row 0, pixel 0
    vxg_ram[17] = 0x80; // plane 3
    u8 *t = char_for(0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0], 9);
    EXPECT_EQ(t[1], 9);
    EXPECT_EQ(t[16], 9);
    EXPECT_EQ(t[2], 0);
    // Stale until a store into the character is reported.
    vxg_ram[0] = 0;
    EXPECT_EQ(char_for(0, 0)[0], 9);
    hd_vxg_ram_written(0x7000 + 0);
    EXPECT_EQ(char_for(0, 0)[0], 9); // $7000 is another character
    hd_vxg_ram_written(0x001F);
    EXPECT_EQ(char_for(0, 0)[0], 8);
    // Other depths have no HD tiles.
    g.SCMR = 0;
    EXPECT_EQ(char_for(0, 0), nullptr);
    g.SCMR = 3;
    EXPECT_EQ(char_for(0, 0), nullptr);
    g.SCMR = 1;

    // PLOT copies its pixel as an N x N block, except the fill's own span plots.
    g.COLR = 5;
    g.exec_addr = 0x018123;
    vxg_plot(9, 1);
    u8 *t1 = char_for(9, 1);
    EXPECT_EQ(t1[(1 * 2) * 16 + 2], 5);
    EXPECT_EQ(t1[(1 * 2 + 1) * 16 + 3], 5);
    for (u32 skipped : {0x01C5ACu, 0x01C639u, 0x01C651u, 0x0145ACu}) {
        g.exec_addr = skipped;
        g.COLR = 6;
        vxg_plot(10, 1);
        EXPECT_EQ(t1[(1 * 2) * 16 + 4], 0) << std::hex << skipped;
    }
    g.exec_addr = 0x01C300;
    vxg_plot(10, 1);
    EXPECT_EQ(t1[(1 * 2) * 16 + 4], 6);
}

// The console knows no plot of the game's: until the port names them, the fills' plots
// are copied as any other.
TEST(HdTiles, NoPlotIsLeftOutBeforeThePortNamesThem) {
    hd_boot(2);
    hd_game = HdGame{};
    g.COLR = 7;
    g.exec_addr = 0x01C5AC;
    vxg_plot(10, 1);
    EXPECT_EQ(char_for(10, 1)[(1 * 2) * 16 + 4], 7);
}

// A plot left out is matched by the ROM byte it runs from, through the coprocessor's map:
// both halves of a low bank show one 32 KiB, a bank from $40 on shows 64 KiB of its own.
TEST(HdTiles, APlotLeftOutIsMatchedByItsRomByte) {
    static constexpr u32 PLOTS[] = {0x01C5AC, 0x41C5AC};
    struct Case {
        u32 exec;
        bool left_out;
    } cases[] = {
        {0x01C5AC, true},  {0x0145AC, true},  // a low bank's two halves
        {0x41C5AC, true},  {0x4145AC, false}, // a high bank's halves are different code
        {0x03C5AC, true},                     // the same ROM byte as $41:C5AC
        {0x02C5AC, false}, {0x70C5AC, false}, // another bank; coprocessor RAM
    };
    for (const Case &c : cases) {
        hd_boot(2);
        hd_game.redrawn_plots = PLOTS;
        hd_game.redrawn_plot_count = 2;
        g.COLR = 7;
        g.exec_addr = c.exec;
        vxg_plot(10, 1);
        EXPECT_EQ(char_for(10, 1)[(1 * 2) * 16 + 4], c.left_out ? 0 : 7) << std::hex << c.exec;
    }
}

// 32 bytes of VRAM tile t arriving by DMA from coprocessor RAM at src, high bytes first.
void upload(u32 t, i32 src) {
    for (int high = 1; high >= 0; high--)
        for (u32 w = 0; w < 16; w++)
            hd_vram_byte(t * 16 + w, high, src + static_cast<i32>(w * 2 + high));
}

TEST(HdTiles, VramTilesFromWholeUploads) {
    hd_boot(2);
    put_record(4, 0x33, {{2, 2}, {6, 2}, {6, 6}, {2, 6}});
    vxg_hook(0xC4B2);
    upload(0x10, 0x700000);
    ASSERT_EQ(hd_vvalid[0x10], 1);
    EXPECT_EQ(std::memcmp(hd_vtile[0x10], char_for(0, 0), 256), 0);
    // The VRAM tile keeps its copy when the character changes later.
    hd_vxg_ram_written(0);
    EXPECT_EQ(hd_vtile[0x10][5 * 16 + 5], 3);
    EXPECT_EQ(char_for(0, 0)[5 * 16 + 5], 0);
    // One CPU write removes it.
    hd_vram_byte(0x10 * 16 + 3, 0, -1);
    EXPECT_EQ(hd_vvalid[0x10], 0);
    // From bank $71 too; not from an address that is not a character's start.
    char_for(0, 0);
    upload(0x11, 0x710000);
    EXPECT_EQ(hd_vvalid[0x11], 1);
    upload(0x12, 0x700010);
    EXPECT_EQ(hd_vvalid[0x12], 0);
    // A character without a valid HD tile gives none, nor does another bank.
    upload(0x13, 0x700040);
    EXPECT_EQ(hd_vvalid[0x13], 0);
    upload(0x14, 0x7E0000);
    EXPECT_EQ(hd_vvalid[0x14], 0);
}

TEST(HdContexts, CloneContextStartsEmpty) {
    hd_boot(2);
    char_for(0, 0);
    upload(0x10, 0x700000);
    ASSERT_EQ(hd_vvalid[0x10], 1);
    hd_ctx(1);
    EXPECT_EQ(hd_vvalid[0x10], 0);
    hd_ctx(0);
    EXPECT_EQ(hd_vvalid[0x10], 1);
    // A change of factor drops every tile; the same factor keeps the picture buffer.
    u32 *fb = hd_framebuf;
    hd_reset();
    EXPECT_EQ(hd_framebuf, fb);
    EXPECT_EQ(hd_vvalid[0x10], 0);
    hd_scale = 3;
    hd_reset();
    EXPECT_EQ(hd_active_scale, 3);
    EXPECT_EQ(hd_vvalid[0x10], 0);
    hd_scale = 1;
    hd_debug = 0;
    hd_reset();
    EXPECT_EQ(hd_active_scale, 0);
    EXPECT_EQ(hd_framebuf, nullptr);
    EXPECT_EQ(vxg_hooks_enabled, 0);
}

TEST(HdHooks, InterpreterCallsTheHooks) {
    // The projection hook runs before the instruction at ROM offset $9AEA.
    hd_boot(0, 5);
    test_rom[bank1(0xDAB8)] = 0x00;
    test_rom[bank1(0xDAB9)] = 0x40;
    vxg_ram[0x34] = 3;
    vxg_ram[0x36] = 4;
    put_code(0x9AE0, {0xA1, 10, 0xA2, 12, 0xF6, 0x00, 0x20, 0x3F, 0xDF}); // R1, R2, R6, ROMB
    put_code(0x9AE9, {0x01, 0x00});
    g.R[0] = 1;
    vxg_start(0x9AE0);
    vxg_finish();
    EXPECT_EQ(polydump({{5, 7}, {0, 0}}), "poly n=2 col=12 (5.50,7.00) (0.50,0.50)\n");
    EXPECT_TRUE(vxg_is_hook(0xC4B2));
    EXPECT_FALSE(vxg_is_hook(0xC4B3));
}

// The first test on bank:address lets every address of a hooked offset through, in both
// mappings of the banks the hooks are looked for in.
TEST(HdHooks, FirstTestMissesNoHookedAddress) {
    hd_game = HD_LAYOUT;
    int passed = 0;
    for (u32 bank = 0; bank <= 0x5F; bank++)
        for (u32 addr = 0; addr < 0x10000; addr++) {
            u32 at = bank << 16 | addr;
            if (!vxg_is_hook(vxg_rom_offset(static_cast<u8>(bank), static_cast<u16>(addr))))
                continue;
            ASSERT_TRUE(vxg_may_be_hook(at)) << std::hex << at;
            passed++;
        }
    EXPECT_GT(passed, 0);
    EXPECT_FALSE(vxg_may_be_hook(0x01'1AEB));
}

} // namespace
