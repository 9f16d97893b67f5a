// Scenes whose pixels are known by construction.
#include "ppu_fixture.h"

#include "coprocessor/hd/hd.h"

#include <algorithm>
#include <vector>

namespace {

u16 pal_colour(int i) { return u16(0x2000 + i * 3); }

void fill_palette() {
    for (int i = 0; i < 256; i++)
        cgram[i] = pal_colour(i);
}

// Writes one row of a planar tile: pix[c] is the pixel index of column c.
void tile_row(u32 chr, u32 tile, int bpp, int row, const u32 pix[8]) {
    for (int k = 0; 2 * k < bpp; k++) {
        u16 word = 0;
        for (int c = 0; c < 8; c++) {
            word |= u16(((pix[c] >> (2 * k)) & 1) << (7 - c));
            word |= u16(((pix[c] >> (2 * k + 1)) & 1) << (15 - c));
        }
        vram[(chr + tile * bpp * 4 + row + 8 * k) & 0x7FFF] = word;
    }
}

void solid_tile(u32 chr, u32 tile, int bpp, u32 value) {
    u32 pix[8] = {value, value, value, value, value, value, value, value};
    for (int r = 0; r < 8; r++)
        tile_row(chr, tile, bpp, r, pix);
}

// BG n (0-3) with its map at word $1000 + n * $400 and its characters at $4000.
const u32 CHR = 0x4000;
u32 map_base(int n) { return 0x1000 + n * 0x400; }
void bg_setup(int n) {
    w(0x2107 + n, u8(map_base(n) >> 8));
    u8 nib = CHR >> 12;
    if (n < 2)
        ppu.bgnba[0] |= u8(nib << (4 * n));
    else
        ppu.bgnba[1] |= u8(nib << (4 * (n - 2)));
}
void map_set(int n, int col, int row, u16 entry) { vram[map_base(n) + row * 32 + col] = entry; }

void render(int line) { ppu_render_line(line); }

// Mode 1 with BG1 alone on the main screen, windowed, a solid colour 7 along line 0.
void window_scene() {
    fill_palette();
    hide_sprites();
    w(0x2105, 1);
    bg_setup(0);
    w(0x212C, 1);
    w(0x212E, 1);
    solid_tile(CHR, 1, 4, 7);
    for (int col = 0; col < 32; col++)
        map_set(0, col, 0, 1);
}

// HD at 2x into buffers of the test's own for its lifetime: an HD picture (unless the
// renderer's own is used), one HD tile and the VRAM tile tables that point at it.
struct HdScope {
    static constexpr int N2 = 2;
    const int N;
    std::vector<u32> buf;
    std::vector<u8> tile;
    u8 valid[2048] = {};
    u8 *tiles[2048] = {};
    int old_scale = hd_active_scale;
    u32 *old_buf = hd_framebuf;
    u8 *old_valid = hd_vvalid;
    u8 **old_tiles = hd_vtile;
    bool lend;
    explicit HdScope(bool lend_picture = true, int n = N2)
        : N(n), buf(size_t(256) * 239 * n * n, 0xDEADBEEF), tile(size_t(64) * n * n, 0),
          lend(lend_picture) {
        hd_active_scale = N;
        if (lend) hd_framebuf = buf.data();
        hd_vvalid = valid;
        hd_vtile = tiles;
    }
    // BG1 of mode 1 alone with tile 1, palette 2, at dot 0 of line 1: its 1x pixels are
    // all 0, its HD tile has colour 5 at sub-pixel (1, 1) of tile pixel (0, 1). Returns
    // the tile's index in the tables.
    u32 tile_scene() {
        fill_palette();
        hide_sprites();
        w(0x2105, 1);
        bg_setup(0);
        w(0x212C, 1);
        map_set(0, 0, 0, u16(1 | (2 << 10)));
        u32 t = ((1 * 16 + CHR) >> 4) & 0x7FF;
        tiles[t] = tile.data();
        tile[(1 * N + 1) * 8 * N + 0 * N + 1] = 5;
        return t;
    }
    ~HdScope() {
        hd_active_scale = old_scale;
        if (lend) hd_framebuf = old_buf;
        hd_vvalid = old_valid;
        hd_vtile = old_tiles;
    }
};

} // namespace

using Render = PpuTest;

TEST_F(Render, ForcedBlankRowIsAllZero) {
    fill_palette();
    for (int i = 0; i < 256; i++)
        framebuf[i] = 0x12345678;
    w(0x2100, 0x8F);
    render(1);
    for (int x = 0; x < 256; x++)
        ASSERT_EQ(px(1, x), 0u) << x;
}

TEST_F(Render, TileOfKnownColoursInEachMode) {
    struct Case {
        int mode, layer, bpp, pal_off;
    } cases[] = {
        {0, 0, 2, 0}, {0, 2, 2, 64}, {0, 3, 2, 96}, {1, 0, 4, 0}, {1, 2, 2, 0},
        {2, 1, 4, 0}, {3, 0, 8, 0},  {4, 1, 2, 0},  {5, 0, 4, 0}, {6, 0, 4, 0},
    };
    for (const Case &c : cases) {
        ppu_clean();
        fill_palette();
        hide_sprites();
        w(0x2105, u8(c.mode));
        bg_setup(c.layer);
        w(0x212C, u8(1 << c.layer));
        u32 pix[8];
        for (int i = 0; i < 8; i++)
            pix[i] = u32(i + 1) & ((1u << c.bpp) - 1);
        pix[7] = 0; // one transparent dot shows the backdrop
        for (int r = 0; r < 8; r++)
            tile_row(CHR, 1, c.bpp, r, pix);
        int pal = c.bpp == 8 ? 0 : 3;
        map_set(c.layer, 0, 0, u16(1 | (pal << 10)));
        render(1);
        for (int x = 0; x < 8; x++) {
            u16 want =
                pix[x] ? pal_colour((pix[x] + c.pal_off + (pal << c.bpp)) & 0xFF) : pal_colour(0);
            EXPECT_EQ(px(1, x), rgb(want))
                << "mode " << c.mode << " layer " << c.layer << " dot " << x;
        }
        EXPECT_EQ(px(1, 8), rgb(pal_colour(0))) << "mode " << c.mode;
    }
}

TEST_F(Render, DirectColourInEightBitMode) {
    w(0x2105, 3);
    bg_setup(0);
    w(0x212C, 1);
    w(0x2130, 0x01);
    solid_tile(CHR, 1, 8, 0xFF);
    map_set(0, 0, 0, u16(1 | (7 << 10)));
    render(1);
    // p = $FF, palette bits 7: red 28|2, green 28|2, blue 24|4.
    EXPECT_EQ(px(1, 0), rgb(u16(30 | (30 << 5) | (28 << 10))));
}

TEST_F(Render, ScrollMovesTheMapAndWrapsAt1024) {
    fill_palette();
    hide_sprites();
    w(0x2105, 1);
    bg_setup(0);
    w(0x212C, 1);
    solid_tile(CHR, 1, 4, 5);
    map_set(0, 31, 31, 1); // bottom-right cell of a 32x32 map
    w16(0x210D, 0x3FC);    // 4 dots to the left of the plane start
    w16(0x210E, 0x3FF - 8);
    render(1); // plane row (1015 + 1) & $3FF = 1016 → map row 127 → row 31 of the single map
    for (int x = 0; x < 4; x++)
        EXPECT_EQ(px(1, x), rgb(pal_colour(5))) << x;
    EXPECT_EQ(px(1, 4), rgb(pal_colour(0)));
}

TEST_F(Render, SixteenByWithBothFlipsStartsAtTilePlus17) {
    fill_palette();
    hide_sprites();
    w(0x2105, 0x11); // mode 1, BG1 16x16
    bg_setup(0);
    w(0x212C, 1);
    solid_tile(CHR, 0x20, 4, 2);
    solid_tile(CHR, 0x21, 4, 2);
    solid_tile(CHR, 0x30, 4, 3);
    solid_tile(CHR, 0x31, 4, 1);
    map_set(0, 0, 0, 0xC020);
    render(1);
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(px(1, x), rgb(pal_colour(1))) << x;
    for (int x = 8; x < 16; x++)
        EXPECT_EQ(px(1, x), rgb(pal_colour(3))) << x;
}

TEST_F(Render, MosaicRepeatsTheFirstLineAndDotOfEachBlock) {
    fill_palette();
    hide_sprites();
    w(0x2105, 1);
    bg_setup(0);
    w(0x212C, 1);
    for (int r = 0; r < 8; r++) {
        u32 pix[8];
        for (int c = 0; c < 8; c++)
            pix[c] = u32(1 + ((r + c) % 15));
        tile_row(CHR, 1, 4, r, pix);
    }
    for (int col = 0; col < 32; col++)
        map_set(0, col, 0, 1);
    w(0x2106, 0x31); // size 4 on BG1
    for (int line = 1; line <= 5; line++)
        render(line);
    for (int line = 2; line <= 4; line++)
        for (int x = 0; x < 256; x++)
            ASSERT_EQ(px(line, x), px(1, x)) << line << "," << x;
    for (int x = 1; x < 4; x++)
        EXPECT_EQ(px(1, x), px(1, 0));
    EXPECT_NE(px(1, 4), px(1, 0));
    EXPECT_EQ(px(1, 0), rgb(pal_colour(2))); // map row 1, column 0
    EXPECT_EQ(px(5, 0), rgb(pal_colour(6))); // line 5 starts a new block: row 5
}

TEST_F(Render, OffsetPerTileLeavesTheFirstEightDots) {
    // BG1 map row 0 holds tiles 1-8 by column, row 1 tile 9 everywhere; BG3's map at
    // $1800 holds the offsets read for dots 8-15 (row 0) and, in mode 2, row 1.
    struct Case {
        int mode, bpp;
        u16 h_entry, v_entry;
        u32 tile_8_to_15;
    } cases[] = {
        {2, 4, 0x2010, 0, 4},      // h := 16: column 3
        {2, 4, 0x0010, 0, 2},      // no valid bit: unchanged
        {2, 4, 0, 0x2008, 9},      // v := 8: map row 1
        {4, 8, 0xA008, 0, 9},      // mode 4, bit 15: a vertical offset
        {4, 8, 0x2010, 0x2008, 4}, // mode 4 reads no second entry
    };
    for (const Case &c : cases) {
        ppu_clean();
        fill_palette();
        hide_sprites();
        w(0x2105, u8(c.mode));
        bg_setup(0);
        w(0x2109, 0x18);
        w(0x212C, 1);
        for (int t = 1; t <= 9; t++)
            solid_tile(CHR, u32(t), c.bpp, u32(t));
        for (int col = 0; col < 32; col++) {
            map_set(0, col, 0, u16(col < 8 ? col + 1 : 0));
            map_set(0, col, 1, 9);
        }
        vram[0x1800] = c.h_entry;
        vram[0x1820] = c.v_entry;
        render(1);
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(px(1, x), rgb(pal_colour(1))) << "mode " << c.mode << " dot " << x;
        for (int x = 8; x < 16; x++)
            EXPECT_EQ(px(1, x), rgb(pal_colour(int(c.tile_8_to_15))))
                << "mode " << c.mode << " entry " << std::hex << c.h_entry << " dot " << x;
        EXPECT_EQ(px(1, 16), rgb(pal_colour(3))); // column 1 of BG3 has no entry
    }
}

TEST_F(Render, SpriteAtKnownPlaceOverBackground) {
    fill_palette();
    hide_sprites();
    w(0x2105, 1);
    bg_setup(0);
    w(0x212C, 0x11);
    solid_tile(CHR, 1, 4, 9);
    for (int col = 0; col < 32; col++)
        for (int row = 0; row < 2; row++)
            map_set(0, col, row, 0x2001); // priority 1
    // Sprite 0: x 10, y 0, tile 2, palette 1, priority 3; solid pixel 5 at word $20.
    solid_tile(0, 2, 4, 5);
    oam[0] = 10;
    oam[1] = 0;
    oam[2] = 2;
    oam[3] = 0x32;
    render(1);
    EXPECT_EQ(px(1, 9), rgb(pal_colour(9)));
    for (int x = 10; x < 18; x++)
        EXPECT_EQ(px(1, x), rgb(pal_colour(128 + 16 + 5))) << x;
    EXPECT_EQ(px(1, 18), rgb(pal_colour(9)));
    render(9); // rows 0-7 cover lines 1-8 only
    EXPECT_EQ(px(9, 10), rgb(pal_colour(9)));

    // Priority 0 (depth 2) goes behind a priority-1 BG1 tile (depth 9).
    oam[3] = 0x02;
    render(1);
    EXPECT_EQ(px(1, 10), rgb(pal_colour(9)));
}

TEST_F(Render, BgThreePriorityTilesInFrontOfSpritesInModeOneBitThree) {
    fill_palette();
    hide_sprites();
    w(0x2105, 0x09);
    bg_setup(2);
    w(0x212C, 0x14);
    solid_tile(CHR, 1, 2, 1);
    map_set(2, 0, 0, 0x2001);
    solid_tile(0, 2, 4, 5);
    oam[1] = 0;
    oam[2] = 2;
    oam[3] = 0x30;
    render(1);
    EXPECT_EQ(px(1, 0), rgb(pal_colour(1)));
    w(0x2105, 0x01);
    render(1);
    EXPECT_EQ(px(1, 0), rgb(pal_colour(128 + 5)));
}

namespace {
// Sprite s: 8x8 or large, solid pixel 1 from tile 2, with the given palette.
void place_sprite(int s, int x, int y, int pal, bool large = false) {
    oam[s * 4] = u8(x);
    oam[s * 4 + 1] = u8(y);
    oam[s * 4 + 2] = 2;
    oam[s * 4 + 3] = u8(0x30 | (pal << 1));
    u8 &hi = oam[0x200 + s / 4];
    int sh = (s & 3) * 2;
    hi = u8((hi & ~(3 << sh)) | ((((x >> 8) & 1) | (large ? 2 : 0)) << sh));
}
void sprite_tiles() {
    for (u32 t : {2u, 3u, 0x12u, 0x13u})
        solid_tile(0, t, 4, 1);
}
} // namespace

TEST_F(Render, ThirtyTwoSpritesPerLineFromTheFirstNumber) {
    fill_palette();
    hide_sprites();
    sprite_tiles();
    w(0x212C, 0x10);
    for (int s = 0; s < 32; s++)
        place_sprite(s, 0, 0, s == 0 ? 1 : 2);
    for (int s = 32; s < 40; s++)
        place_sprite(s, 100 + 8 * (s - 32), 0, 3);
    render(1);
    EXPECT_EQ(px(1, 0), rgb(pal_colour(128 + 16 + 1))); // the first listed ends on top
    for (int x = 100; x < 164; x++)
        ASSERT_EQ(px(1, x), rgb(pal_colour(0))) << x;
}

TEST_F(Render, PriorityRotationStartsAtTheOamAddress) {
    fill_palette();
    hide_sprites();
    sprite_tiles();
    w(0x212C, 0x10);
    for (int s = 0; s < 32; s++)
        place_sprite(s, 0, 0, 2);
    place_sprite(127, 0, 0, 1);
    place_sprite(31, 200, 0, 3);
    w(0x2102, 0xFE);
    w(0x2103, 0x80); // address $1FC with rotation: 127, 0, 1, ... 30
    render(1);
    EXPECT_EQ(px(1, 0), rgb(pal_colour(128 + 16 + 1)));
    EXPECT_EQ(px(1, 200), rgb(pal_colour(0)));
    w(0x2103, 0x00); // no rotation: 0 .. 31, sprite 127 never listed
    render(1);
    EXPECT_EQ(px(1, 0), rgb(pal_colour(128 + 32 + 1)));
    EXPECT_EQ(px(1, 200), rgb(pal_colour(128 + 48 + 1)));
}

TEST_F(Render, DotLimitDropsTheEarliestListedSprites) {
    fill_palette();
    hide_sprites();
    sprite_tiles();
    w(0x212C, 0x10);
    for (int s = 0; s < 32; s++)
        place_sprite(s, 7 * s, 0, 1, true); // 16x16, all on screen
    render(1);
    // 17 sprites x 16 dots = 272: sprites 15-31 are drawn, 0-14 are not.
    for (int x = 0; x < 105; x++)
        ASSERT_EQ(px(1, x), rgb(pal_colour(0))) << x;
    EXPECT_EQ(px(1, 105), rgb(pal_colour(128 + 16 + 1)));

    // A sprite at x = 250 draws its six dots on the screen.
    hide_sprites();
    place_sprite(0, 250, 0, 1, true);
    render(1);
    for (int x = 250; x < 256; x++)
        EXPECT_EQ(px(1, x), rgb(pal_colour(128 + 16 + 1)));
}

TEST_F(Render, WindowMasksBgOnTheMainScreen) {
    struct Case {
        u8 w12sel, left, right;
        bool masked5, masked15, masked25;
    } cases[] = {
        {0x02, 10, 20, false, true, false},  // window 1 inside
        {0x03, 10, 20, true, false, true},   // inverted
        {0x02, 20, 10, false, false, false}, // left > right: empty
        {0x03, 20, 10, true, true, true},    // empty and inverted: the whole line
        {0x00, 10, 20, false, false, false}, // window not enabled
    };
    for (const Case &c : cases) {
        ppu_clean();
        window_scene();
        w(0x2123, c.w12sel);
        w(0x2126, c.left);
        w(0x2127, c.right);
        render(1);
        u32 bg = rgb(pal_colour(7)), back = rgb(pal_colour(0));
        EXPECT_EQ(px(1, 5), c.masked5 ? back : bg) << int(c.w12sel);
        EXPECT_EQ(px(1, 15), c.masked15 ? back : bg) << int(c.w12sel);
        EXPECT_EQ(px(1, 25), c.masked25 ? back : bg) << int(c.w12sel);
    }
    // The edge dots themselves are inside.
    ppu_clean();
    window_scene();
    w(0x2123, 0x02);
    w(0x2126, 10);
    w(0x2127, 20);
    render(1);
    EXPECT_EQ(px(1, 9), rgb(pal_colour(7)));
    EXPECT_EQ(px(1, 10), rgb(pal_colour(0)));
    EXPECT_EQ(px(1, 20), rgb(pal_colour(0)));
    EXPECT_EQ(px(1, 21), rgb(pal_colour(7)));
}

TEST_F(Render, TwoWindowLogic) {
    // Window 1 10..20, window 2 15..30; dots 12 (1 only), 17 (both), 25 (2 only), 40 (neither).
    struct Case {
        u8 logic;
        bool m12, m17, m25, m40;
    } cases[] = {
        {0, true, true, true, false},   // OR
        {1, false, true, false, false}, // AND
        {2, true, false, true, false},  // XOR
        {3, false, true, false, true},  // XNOR
    };
    for (const Case &c : cases) {
        ppu_clean();
        fill_palette();
        hide_sprites();
        w(0x2105, 1);
        bg_setup(1);
        w(0x212C, 2);
        w(0x212E, 2);
        solid_tile(CHR, 1, 4, 7);
        for (int col = 0; col < 32; col++)
            map_set(1, col, 0, 1);
        w(0x2123, 0xA0); // BG2: both windows enabled
        w(0x2126, 10);
        w(0x2127, 20);
        w(0x2128, 15);
        w(0x2129, 30);
        w(0x212A, u8(c.logic << 2));
        render(1);
        u32 bg = rgb(pal_colour(7)), back = rgb(pal_colour(0));
        EXPECT_EQ(px(1, 12), c.m12 ? back : bg) << int(c.logic);
        EXPECT_EQ(px(1, 17), c.m17 ? back : bg) << int(c.logic);
        EXPECT_EQ(px(1, 25), c.m25 ? back : bg) << int(c.logic);
        EXPECT_EQ(px(1, 40), c.m40 ? back : bg) << int(c.logic);
    }
}

TEST_F(Render, ColourMathBetweenTwoKnownColours) {
    const u16 A = u16(20 | (10 << 5) | (4 << 10)), B = u16(15 | (30 << 5) | (2 << 10));
    const u16 F = u16(1 | (2 << 5) | (3 << 10));
    struct Case {
        u8 cgwsel, cgadsub;
        bool sub_opaque;
        u16 want;
    } cases[] = {
        {0x02, 0x01, true, u16(31 | (31 << 5) | (6 << 10))},  // add, capped
        {0x02, 0x41, true, u16(17 | (20 << 5) | (3 << 10))},  // add, half
        {0x02, 0x81, true, u16(5 | (0 << 5) | (2 << 10))},    // subtract, floor 0
        {0x02, 0xC1, true, u16(2 | (0 << 5) | (1 << 10))},    // subtract, half
        {0x00, 0x01, true, u16(21 | (12 << 5) | (7 << 10))},  // fixed colour
        {0x00, 0x41, true, u16(10 | (6 << 5) | (3 << 10))},   // fixed colour, half
        {0x02, 0x41, false, u16(21 | (12 << 5) | (7 << 10))}, // no sub layer: full fixed
        {0x02, 0x02, true, A},                                // BG1 not enabled
        {0x32, 0x01, true, A},                                // math prevented always
        {0xC2, 0x01, true, u16(15 | (30 << 5) | (2 << 10))},  // clipped to black, then add
        {0xC2, 0x41, true, u16(15 | (30 << 5) | (2 << 10))},  // no half when clipped
    };
    for (const Case &c : cases) {
        ppu_clean();
        hide_sprites();
        w(0x2105, 1);
        bg_setup(0);
        bg_setup(1);
        w(0x212C, 1);
        w(0x212D, 2);
        solid_tile(CHR, 1, 4, 1);
        solid_tile(CHR, 2, 4, 2);
        cgram[1] = A;
        cgram[2] = B;
        map_set(0, 0, 0, 1);
        if (c.sub_opaque) map_set(1, 0, 0, 2);
        ppu.fixed_color = F;
        w(0x2130, c.cgwsel);
        w(0x2131, c.cgadsub);
        render(1);
        EXPECT_EQ(px(1, 0), rgb(c.want)) << std::hex << int(c.cgwsel) << " " << int(c.cgadsub);
    }
}

// Backdrop plus fixed colour, with pairs where one channel's carry or borrow would spill
// into the next channel if the three were not kept apart.
TEST_F(Render, ColourMathKeepsTheThreeChannelsApart) {
    auto bgr = [](int red, int green, int blue) { return u16(red | (green << 5) | (blue << 10)); };
    struct Case {
        u16 m, o;
        u8 cgadsub;
        u16 want;
    } cases[] = {
        {bgr(15, 22, 0), bgr(30, 9, 8), 0x20, bgr(31, 31, 8)},     // red overflows, green just fits
        {bgr(0, 31, 30), bgr(0, 0, 1), 0x20, bgr(0, 31, 31)},      // green full, blue just fits
        {bgr(5, 28, 8), bgr(23, 5, 21), 0xA0, bgr(0, 23, 0)},      // red and blue below 0
        {bgr(5, 28, 8), bgr(23, 5, 21), 0xE0, bgr(0, 11, 0)},      // the same, halved
        {bgr(31, 0, 31), bgr(0, 1, 0), 0xA0, bgr(31, 0, 31)},      // green borrows alone
        {bgr(31, 31, 31), bgr(31, 31, 31), 0x60, bgr(31, 31, 31)}, // half of the full sum
    };
    for (const Case &c : cases) {
        cgram[0] = c.m;
        ppu.fixed_color = c.o;
        w(0x2131, c.cgadsub);
        render(1);
        EXPECT_EQ(px(1, 0), rgb(c.want)) << std::hex << c.m << " " << c.o << " " << int(c.cgadsub);
    }
}

TEST_F(Render, SpriteColourMathOnlyForPalettesFourToSeven) {
    fill_palette();
    hide_sprites();
    sprite_tiles();
    w(0x212C, 0x10);
    cgram[128 + 3 * 16 + 1] = 0x0001;
    cgram[128 + 4 * 16 + 1] = 0x0001;
    ppu.fixed_color = 0x0002;
    w(0x2131, 0x10);
    place_sprite(0, 0, 0, 3);
    place_sprite(1, 20, 0, 4);
    render(1);
    EXPECT_EQ(px(1, 0), rgb(0x0001));
    EXPECT_EQ(px(1, 20), rgb(0x0003));
}

TEST_F(Render, ColourWindowClipsToBlack) {
    cgram[0] = 0x7FFF;
    w(0x2125, 0x20); // colour window: window 1
    w(0x2126, 100);
    w(0x2127, 110);
    w(0x2130, 0x80); // clip inside the window
    render(1);
    EXPECT_EQ(px(1, 99), rgb(0x7FFF));
    EXPECT_EQ(px(1, 100), rgb(0));
    EXPECT_EQ(px(1, 110), rgb(0));
}

TEST_F(Render, BrightnessScalesEveryChannel) {
    cgram[0] = u16(31 | (1 << 5) | (1 << 10));
    w(0x2100, 15);
    render(1);
    EXPECT_EQ(px(1, 0), 0xFF000000u | (255u << 16) | (8u << 8) | 8u);
    w(0x2100, 0);
    render(1);
    EXPECT_EQ(px(1, 0), 0xFF000000u);
    w(0x2100, 8); // factor 128: 31 * 128 / 240 = 16 → 132; 1 → 0
    render(1);
    EXPECT_EQ(px(1, 0), 0xFF000000u | (132u << 16));
    // A fade override replaces the factor only while the level matches its base.
    ppu_br16 = 240;
    ppu_br_base = 8;
    render(1);
    EXPECT_EQ(px(1, 0), 0xFF000000u | (255u << 16) | (8u << 8) | 8u);
    ppu_br_base = 9;
    render(1);
    EXPECT_EQ(px(1, 0), 0xFF000000u | (132u << 16));
}

namespace {
// Mode-7 plane with tile 1 at map cell (0,0): pixel (c, r) = 1 + c + 8r.
void mode7_plane() {
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++)
            vram[64 + r * 8 + c] = u16((1 + c + 8 * r) << 8);
    vram[0] = 1;
}
u32 plane_pixel(int tx, int ty) {
    if (tx < 0 || ty < 0 || tx > 7 || ty > 7) return rgb(pal_colour(0));
    return rgb(pal_colour(1 + tx + 8 * ty));
}
} // namespace

TEST_F(Render, ModeSevenIdentity) {
    fill_palette();
    hide_sprites();
    mode7_plane();
    w(0x2105, 7);
    w(0x212C, 1);
    w16(0x211B, 0x0100);
    w16(0x211E, 0x0100);
    for (int line = 1; line <= 8; line++) {
        render(line);
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(px(line, x), plane_pixel(x, line)) << line << "," << x;
    }
}

TEST_F(Render, ModeSevenRotationByNinetyDegrees) {
    fill_palette();
    hide_sprites();
    mode7_plane();
    w(0x2105, 7);
    w(0x212C, 1);
    w(0x211A, 0x80); // outside the plane: transparent
    w16(0x211B, 0x0000);
    w16(0x211C, 0x0100);
    w16(0x211D, 0xFF00);
    w16(0x211E, 0x0000);
    w16(0x211F, 64);
    w16(0x2120, 64);
    // tx = (y - 64) + 64 = y, ty = -(x - 64) + 64 = 128 - x.
    for (int line = 1; line <= 7; line++) {
        render(line);
        for (int x = 0; x < 256; x++)
            ASSERT_EQ(px(line, x), plane_pixel(line, 128 - x)) << line << "," << x;
    }
    EXPECT_EQ(px(3, 125), rgb(pal_colour(1 + 3 + 8 * 3)));
}

TEST_F(Render, ModeSevenOutsideThePlane) {
    struct Case {
        u8 m7sel;
        u16 want_dot0;
    } cases[] = {{0x00, 2}, {0x80, 0}, {0xC0, 3}};
    for (const Case &c : cases) {
        ppu_clean();
        fill_palette();
        hide_sprites();
        w(0x2105, 7);
        w(0x212C, 1);
        w16(0x211B, 0x0100);
        w16(0x211E, 0x0100);
        for (int i = 0; i < 64; i++)
            vram[i] = u16(3 << 8); // tile 0 all pixel 3
        for (int i = 0; i < 64; i++)
            vram[128 + i] = u16(2 << 8); // tile 2 all pixel 2
        vram[127] |= 2;                  // map cell (127, 0)
        w(0x211A, c.m7sel);
        w(0x210D, 0xF8);
        w(0x210D, 0x1F); // horizontal scroll -8
        render(1);
        EXPECT_EQ(px(1, 0), rgb(pal_colour(c.want_dot0))) << int(c.m7sel);
    }
}

TEST_F(Render, HdTileDrawsSubPixelsAndMarksTheMask) {
    const int N = 2;
    HdScope hd;
    std::vector<u32> &hdbuf = hd.buf;
    hd.valid[hd.tile_scene()] = 1;
    map_set(0, 1, 0, u16(0x4001 | (2 << 10))); // the same tile, flipped horizontally
    render(1);

    EXPECT_EQ(px(1, 0), rgb(pal_colour(32 + 5)));
    EXPECT_EQ(ppu_hdmask[0], 1);
    EXPECT_EQ(ppu_hdmask[1], 0);
    u32 stride = 256 * N;
    EXPECT_EQ(hdbuf[0], rgb(pal_colour(0))); // empty sub-pixel shows the layer behind
    EXPECT_EQ(hdbuf[stride + 1], rgb(pal_colour(32 + 5)));
    EXPECT_EQ(hdbuf[2], rgb(pal_colour(0))); // dot 1: the 1x pixel repeated
    EXPECT_EQ(hdbuf[stride + 3], rgb(pal_colour(0)));
    // Flipped: tile column 0 is dot 15, its sub-columns mirrored.
    EXPECT_EQ(ppu_hdmask[15], 1);
    EXPECT_EQ(hdbuf[stride + 30], rgb(pal_colour(32 + 5)));
    EXPECT_EQ(hdbuf[stride + 31], rgb(pal_colour(0)));

    // A sprite in front: no HD mask, the block is the 1x sprite pixel.
    sprite_tiles();
    w(0x212C, 0x11);
    place_sprite(0, 0, 0, 1);
    render(1);
    EXPECT_EQ(ppu_hdmask[0], 0);
    EXPECT_EQ(hdbuf[0], rgb(pal_colour(128 + 16 + 1)));
    EXPECT_EQ(hdbuf[stride + 1], rgb(pal_colour(128 + 16 + 1)));

    // Forced blank zeroes the HD rows too and leaves the mask alone.
    w(0x2100, 0x80);
    render(1);
    EXPECT_EQ(hdbuf[stride + 1], 0u);
    EXPECT_EQ(ppu_hdmask[0], 0);
}

// An HD sub-pixel the tile leaves empty shows the second main layer (BG2 here) with that
// layer's colour math, as the 1x dot would were BG1 transparent there; a drawn sub-pixel
// keeps BG1's. Fixed colour F is the operand; BG2 is colour 3 = (9, 0, 8).
TEST_F(Render, HdEmptySubPixelTakesTheSecondLayersColourMath) {
    const int N = 2;
    HdScope hd;
    std::vector<u32> &hdbuf = hd.buf;
    std::vector<u8> &hdtile = hd.tile;
    u8 *valid = hd.valid;
    u8 **tiles = hd.tiles;
    auto bgr = [](int red, int green, int blue) { return u16(red | (green << 5) | (blue << 10)); };
    const u16 drawn = pal_colour(32 + 5), behind = bgr(9, 0, 8);
    struct Case {
        const char *what;
        u8 cgadsub;
        u16 empty, full; // the empty and the drawn sub-pixel
    } cases[] = {
        {"math on BG2 only", 0x02, bgr(10, 2, 11), drawn},
        {"math on BG2, halved", 0x42, bgr(5, 1, 5), drawn},
        {"math on BG1 only", 0x01, behind, u16(0)}, // full: BG1 plus F, worked out below
        {"no math", 0x00, behind, drawn},
    };
    for (const Case &c : cases) {
        ppu_clean();
        fill_palette();
        hide_sprites();
        w(0x2105, 1);
        bg_setup(0);
        bg_setup(1);
        w(0x212C, 3);                         // BG1 and BG2 on the main screen
        map_set(0, 0, 0, u16(1 | (2 << 10))); // BG1: tile 1, palette 2, drawn only in HD
        solid_tile(CHR, 2, 4, 3);
        map_set(1, 0, 0, 2); // BG2: colour 3 under it
        u32 t = ((1 * 16 + CHR) >> 4) & 0x7FF;
        valid[t] = 1;
        tiles[t] = hdtile.data();
        hdtile[(1 * N + 1) * 8 * N + 0 * N + 1] = 5; // tile pixel (0, 1), sub-pixel (1, 1)
        ppu.fixed_color = bgr(1, 2, 3);
        w(0x2130, 0x00);
        w(0x2131, c.cgadsub);
        render(1);
        u16 full = c.full;
        if (!full) { // drawn colour plus F, channel by channel
            u16 d = drawn;
            full = bgr(std::min(31, (d & 31) + 1), std::min(31, (d >> 5 & 31) + 2),
                       std::min(31, (d >> 10 & 31) + 3));
        }
        u32 stride = 256 * N;
        ASSERT_EQ(ppu_hdmask[0], 1) << c.what;
        EXPECT_EQ(hdbuf[0], rgb(c.empty)) << c.what << ": empty sub-pixel";
        EXPECT_EQ(hdbuf[1], rgb(c.empty)) << c.what;
        EXPECT_EQ(hdbuf[stride + 1], rgb(full)) << c.what << ": drawn sub-pixel";
    }
}

// The renderer's own HD pictures: a dot is written again only when what its pixels hold
// is known to differ. A dot last drawn from an HD tile, a forced-blank line, a line
// copied in from the other picture and a picture written from outside all get the 1x
// colour widened again, though the 1x colour is the same as before.
TEST_F(Render, HdPictureDotsFollowWhateverWroteThemBefore) {
    const int N = HdScope::N2;
    hd_scale = N;
    hd_reset();
    ASSERT_NE(hd_framebuf, nullptr);
    {
        HdScope hd(false);
        u8 *valid = hd.valid;
        u32 t = hd.tile_scene();
        const u32 stride = 256 * N, back = rgb(pal_colour(0)), drawn = rgb(pal_colour(32 + 5));
        auto sub = [&](u32 at) { return hd_framebuf[at]; };

        render(1);
        EXPECT_EQ(sub(stride + 1), back); // no HD tile: the 1x dot widened

        valid[t] = 1;
        render(1);
        EXPECT_EQ(sub(stride + 1), drawn);
        valid[t] = 0;
        render(1);
        EXPECT_EQ(sub(stride + 1), back) << "after an HD dot";

        w(0x2100, 0x80);
        render(1);
        EXPECT_EQ(sub(stride + 1), 0u);
        w(0x2100, 0x0F);
        render(1);
        EXPECT_EQ(sub(stride + 1), back) << "after forced blank";

        hd_framebuf[stride + 1] = 0x12345678;
        hd_forget_picture();
        render(1);
        EXPECT_EQ(sub(stride + 1), back) << "after a write from outside";

        // Line 1 of the second picture drawn in colour 1, then the first one's copied over it.
        ASSERT_TRUE(hd_swap_pictures());
        cgram[0] = pal_colour(1);
        render(1);
        EXPECT_EQ(sub(stride + 1), rgb(pal_colour(1)));
        hd_copy_line_from_other(1);
        EXPECT_EQ(sub(stride + 1), back);
        render(1);
        EXPECT_EQ(sub(stride + 1), rgb(pal_colour(1))) << "after a line copied in";
    }
    hd_scale = 0;
    hd_reset();
}

// Neighbouring HD dots that share their palette but not the layer behind them, and
// ones that share the layer behind but not the palette: each sub-pixel takes its own.
TEST_F(Render, HdNeighboursWithDifferentFillOrPalette) {
    const int N = HdScope::N2;
    HdScope hd;
    u32 t = hd.tile_scene();
    hd.valid[t] = 1;
    for (int j = 0; j < 2; j++)
        hd.tile[(1 * N + 1) * 8 * N + j * N + 1] = 5; // tile pixels (0, 1) and (1, 1)
    map_set(0, 1, 0, u16(1 | (3 << 10)));             // dots 8-15: the same tile, palette 3
    bg_setup(1);
    w(0x212C, 3);
    const u32 behind[8] = {3, 4, 4, 4, 4, 4, 4, 4}; // BG2 under dots 0 and 1 differs
    for (int r = 0; r < 8; r++)
        tile_row(CHR, 2, 4, r, behind);
    map_set(1, 0, 0, 2);
    map_set(1, 1, 0, 2);
    render(1);
    const u32 stride = 256 * N;
    ASSERT_EQ(ppu_hdmask[0], 1);
    ASSERT_EQ(ppu_hdmask[1], 1);
    EXPECT_EQ(hd.buf[0], rgb(pal_colour(3))); // dot 0, empty
    EXPECT_EQ(hd.buf[N], rgb(pal_colour(4))); // dot 1, empty
    EXPECT_EQ(hd.buf[stride + 1], rgb(pal_colour(32 + 5)));
    EXPECT_EQ(hd.buf[stride + N + 1], rgb(pal_colour(32 + 5)));
    EXPECT_EQ(hd.buf[stride + 8 * N + 1], rgb(pal_colour(48 + 5))); // dot 8, palette 3
    EXPECT_EQ(hd.buf[8 * N], rgb(pal_colour(3)));
}

// At 4x, with each flip: one drawn HD sub-pixel lands where the flips put it and the
// other fifteen of its dot show the layer behind.
TEST_F(Render, HdTileFlipsAtFourTimes) {
    const int N = 4;
    for (int flips = 0; flips < 4; flips++) {
        bool hf = flips & 1, vf = flips & 2;
        SCOPED_TRACE(flips);
        ppu_clean();
        HdScope hd(true, N);
        u32 t = hd.tile_scene();
        hd.valid[t] = 1;
        std::fill(hd.tile.begin(), hd.tile.end(), 0);
        u32 fy = vf ? 6 : 1;                           // the tile row line 1 shows
        hd.tile[(fy * N + 0) * 8 * N + 0 * N + 1] = 5; // tile pixel (0, fy), sub-pixel (1, 0)
        map_set(0, 0, 0, u16(1 | (2 << 10) | (hf ? 0x4000 : 0) | (vf ? 0x8000 : 0)));
        render(1);
        int x = hf ? 7 : 0, row = vf ? N - 1 : 0, col = hf ? N - 2 : 1;
        ASSERT_EQ(ppu_hdmask[x], 1);
        const u32 stride = 256 * N;
        for (int r = 0; r < N; r++)
            for (int m = 0; m < N; m++)
                EXPECT_EQ(hd.buf[r * stride + x * N + m],
                          rgb(pal_colour(r == row && m == col ? 32 + 5 : 0)))
                    << r << "," << m;
    }
}

TEST_F(Render, ModeSevenExtBgDrawsTheLowSevenBitsOnBg2) {
    fill_palette();
    hide_sprites();
    mode7_plane();
    vram[64 + 8] = u16(0x85 << 8); // plane (0, 1): priority bit and colour 5
    w(0x2105, 7);
    w(0x2133, 0x40);
    w(0x2130, 0x01); // direct colour applies to BG1 only
    w(0x212C, 0x02);
    w16(0x211B, 0x0100);
    w16(0x211E, 0x0100);
    render(1);
    EXPECT_EQ(px(1, 0), rgb(pal_colour(5)));
    EXPECT_EQ(px(1, 1), rgb(pal_colour(1 + 1 + 8)));
    w(0x212C, 0x01); // BG1 alone: the full byte in direct colour
    render(1);
    EXPECT_EQ(px(1, 0), rgb(u16((5 << 2) | (0 << 7) | (2 << 13))));
}

namespace {

// The backdrop's pixel at brightness level (0-15), as the brightness scale gives it.
u32 backdrop_at(u16 c, int level) {
    auto e = [&](u32 v) {
        u32 s = v * u32(level) * 16 / 240;
        return (s << 3) | (s >> 2);
    };
    return 0xFF000000u | (e(c & 31) << 16) | (e((c >> 5) & 31) << 8) | e((c >> 10) & 31);
}

} // namespace

// Brightness held over many lines, changed every line, and back to an earlier level:
// a per-brightness table must never serve a line of another brightness.
TEST_F(Render, BrightnessFollowsEveryLineWhateverItsHistory) {
    const u16 colour = 0x5A73;
    set_colour(0, colour);
    std::vector<int> levels;
    for (int i = 0; i < 40; i++)
        levels.push_back(9); // long enough for a table to be built
    for (int i = 0; i < 40; i++)
        levels.push_back(i % 2 ? 3 : 15);
    for (int i = 0; i < 40; i++)
        levels.push_back(15); // another table
    levels.push_back(9);      // the first level again, for one line
    levels.push_back(1);
    for (size_t i = 0; i < levels.size(); i++) {
        int line = int(i % 224) + 1;
        w(0x2100, u8(levels[i]));
        render(line);
        ASSERT_EQ(px(line, 17), backdrop_at(colour, levels[i])) << "line " << i;
        ASSERT_EQ(px(line, 255), px(line, 0)) << "line " << i;
    }
}

// A line decodes each distinct map entry once: the same entry must still give each half
// of a 16-wide tile, each layer's own characters, and the characters as they are now.
TEST_F(Render, RepeatedMapEntriesDrawTheirHalfLayerAndCurrentCharacters) {
    fill_palette();
    hide_sprites();
    w(0x2105, 0x11); // mode 1, BG1 16x16, BG2 8x8
    bg_setup(0);
    bg_setup(1);
    const u32 CHR2 = 0x6000;
    ppu.bgnba[0] = u8((CHR >> 12) | ((CHR2 >> 12) << 4));
    w(0x212C, 3);
    solid_tile(CHR, 0x20, 4, 1); // BG1: left half colour 1, right half transparent
    for (int col = 0; col < 32; col++) {
        map_set(0, col, 0, 0x2020); // BG1 priority 1, in front of BG2
        map_set(1, col, 0, 0x0021); // BG2: the same tile number as BG1's right half
    }
    solid_tile(CHR2, 0x21, 4, 2);
    render(1);
    for (int x : {0, 7, 16, 23, 240})
        EXPECT_EQ(px(1, x), rgb(pal_colour(1))) << x;
    for (int x : {8, 15, 24, 31, 255})
        EXPECT_EQ(px(1, x), rgb(pal_colour(2))) << x;

    solid_tile(CHR2, 0x21, 4, 4); // new characters for the same entries
    render(1);
    EXPECT_EQ(px(1, 8), rgb(pal_colour(4)));
    EXPECT_EQ(px(1, 255), rgb(pal_colour(4)));
}

// The sprite search keeps what it needs of OAM between lines; OAM and the size setting
// written directly in between must still move and size the sprites.
TEST_F(Render, SpritesFollowOamAndSizeChangedBetweenLines) {
    fill_palette();
    hide_sprites();
    sprite_tiles();
    w(0x212C, 0x10);
    place_sprite(0, 10, 0, 1);
    render(1);
    EXPECT_EQ(px(1, 10), rgb(pal_colour(128 + 16 + 1)));
    oam[0] = 60; // moved without the ports, to lines 5-12
    oam[1] = 4;
    render(1);
    EXPECT_EQ(px(1, 10), rgb(pal_colour(0)));
    EXPECT_EQ(px(1, 60), rgb(pal_colour(0)));
    render(5);
    EXPECT_EQ(px(5, 60), rgb(pal_colour(128 + 16 + 1)));
    render(14);
    EXPECT_EQ(px(14, 60), rgb(pal_colour(0)));
    ppu.obsel = 0x60; // 16x32 / 32x64: the small size is now 16 wide and 32 high
    render(14);
    EXPECT_EQ(px(14, 60), rgb(pal_colour(128 + 16 + 1)));
    EXPECT_EQ(px(14, 75), rgb(pal_colour(128 + 16 + 1)));
    // Partly off the left edge: only its on-screen dots, the rest of the line untouched.
    place_sprite(0, 512 - 4, 0, 1);
    render(1);
    EXPECT_EQ(px(1, 0), rgb(pal_colour(128 + 16 + 1)));
    EXPECT_EQ(px(1, 11), rgb(pal_colour(128 + 16 + 1)));
    EXPECT_EQ(px(1, 12), rgb(pal_colour(0)));
    EXPECT_EQ(px(1, 60), rgb(pal_colour(0)));
}

// Window masks are kept while their settings hold: edges moved between lines move them.
TEST_F(Render, WindowEdgesMovedBetweenLinesMoveTheMask) {
    window_scene();
    w(0x2123, 0x0A); // both windows inside, OR
    u32 bg = rgb(pal_colour(7)), back = rgb(pal_colour(0));
    struct Case {
        u8 l1, r1, l2, r2;
        int hidden, shown;
    } cases[] = {{10, 20, 200, 210, 15, 100},
                 {90, 110, 200, 210, 100, 15},
                 {90, 110, 0, 20, 15, 150},
                 {90, 110, 140, 160, 150, 15}};
    for (const Case &c : cases) {
        ppu.wh[0] = c.l1;
        ppu.wh[1] = c.r1;
        ppu.wh[2] = c.l2;
        ppu.wh[3] = c.r2;
        render(1);
        EXPECT_EQ(px(1, c.hidden), back) << int(c.l1) << " " << int(c.l2);
        EXPECT_EQ(px(1, c.shown), bg) << int(c.l1) << " " << int(c.l2);
    }
}
