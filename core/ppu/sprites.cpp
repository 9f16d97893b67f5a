// Sprites: the line search and the sprite layer of one line.
#include "core/ppu/layers.h"
#include "core/ppu/ppu.h"

#include <algorithm>
#include <cstring>

// The per-layer loops below are written to vectorise; GCC needs asking at -O2.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif

static const u8 sprite_sizes[8][2][2] = {
    {{8, 8}, {16, 16}},   {{8, 8}, {32, 32}},   {{8, 8}, {64, 64}},   {{16, 16}, {32, 32}},
    {{16, 16}, {64, 64}}, {{32, 32}, {64, 64}}, {{16, 32}, {32, 64}}, {{16, 32}, {32, 32}},
};

enum { SPRITES_PER_LINE = 32, SPRITE_DOTS_PER_LINE = 272 };

// What the line search needs of each sprite: its top row, its height and whether any
// of it lies right of the screen's left edge. Worked out again only when OAM or the size
// setting differ from the copy they were made from, which holds for whole frames.
struct SpriteSpans {
    u8 oam[544];
    int sz = -1;
    u8 top[128], height[128], reach[128];
};
static SpriteSpans spans;

static void sprite_spans_update(int sz) {
    if (spans.sz == sz && !std::memcmp(spans.oam, oam, sizeof spans.oam)) return;
    std::memcpy(spans.oam, oam, sizeof spans.oam);
    spans.sz = sz;
    for (int s = 0; s < 128; s++) {
        int hi = oam[0x200 + (s >> 2)] >> ((s & 3) * 2);
        int big = (hi >> 1) & 1;
        int w = sprite_sizes[sz][big][0], h = sprite_sizes[sz][big][1];
        int x = oam[s * 4] | ((hi & 1) << 8);
        x -= (x & 256) << 1; // 256-511 are -256 to -1
        spans.top[s] = oam[s * 4 + 1];
        spans.height[s] = u8(h);
        spans.reach[s] = u8(x > -w);
    }
}

// Bit s: sprite s covers this line and reaches the screen. All 128 at once, without
// branches, before the list is taken in priority order.
static void sprites_on_line(int line, u64 on[2]) {
    u8 hit[128];
    for (int s = 0; s < 128; s++)
        hit[s] = u8((u8(line - 1 - spans.top[s]) < spans.height[s]) & spans.reach[s]);
    for (int q = 0; q < 2; q++) {
        u64 bits = 0;
        for (int g = 0; g < 8; g++) {
            u64 w;
            std::memcpy(&w, hit + 64 * q + 8 * g, 8);
            bits |= ((w * 0x0102040810204080ull) >> 56) << (8 * g); // byte j's bit to bit j
        }
        on[q] = bits;
    }
}

void ppu_draw_sprites(int line) {
    int first = ppu.oam_prio ? (ppu.oamadd >> 2) & 127 : 0;
    int sz = ppu.obsel >> 5;
    sprite_spans_update(sz);
    u64 on[2];
    sprites_on_line(line, on);
    u8 list[SPRITES_PER_LINE];
    int count = 0;
    // Sprites lo..hi-1 in order, up to the line's limit.
    auto take = [&](int lo, int hi) {
        for (int q = 0; q < 2; q++) {
            int a = std::max(lo - 64 * q, 0), b = std::min(hi - 64 * q, 64);
            if (a >= b) continue;
            u64 bits = on[q] >> a << a;
            if (b < 64) bits &= (1ull << b) - 1;
            for (; bits && count < SPRITES_PER_LINE; bits &= bits - 1)
                list[count++] = u8(64 * q + __builtin_ctzll(bits));
        }
    };
    take(first, 128);
    take(0, first);
    if (!count) return;

    u16 *col = lay_colour(LAYER_OBJ);
    u8 *dep = lay_depth(LAYER_OBJ);
    std::memset(col, 0, 256 * sizeof(u16));
    int dots = 0;
    int span_lo = 256, span_hi = 0; // the chunks with opaque dots
    for (int i = count - 1; i >= 0; i--) {
        int s = list[i];
        const u8 *e = oam + s * 4;
        int hi = oam[0x200 + (s >> 2)] >> ((s & 3) * 2);
        int w = sprite_sizes[sz][(hi >> 1) & 1][0], h = sprite_sizes[sz][(hi >> 1) & 1][1];
        int x = e[0] | ((hi & 1) << 8);
        if (x >= 256) x -= 512;
        u8 attr = e[3];
        int row = (line - 1 - e[1]) & 0xFF;
        if (attr & 0x80) row = h - 1 - row;
        int pal = (attr >> 1) & 7;
        u8 depth = ppu_depth->obj[(attr >> 4) & 3];
        u32 b = ((u32(ppu.obsel) << 13) + ((attr & 1) ? ((ppu.obsel >> 3) & 3) * 4096 + 4096 : 0)) &
                0x7000;
        u32 t = e[2];
        u32 R = ((t & 0xF0) + ((row >> 3) << 4)) & 0xF0;
        const u16 *pcol = cgram + 128 + pal * 16;
        bool hflip = attr & 0x40;
        int chunks = w >> 3;
        bool full = false;
        for (int k = 0; k < chunks && !full; k++) {
            int dx = x + 8 * k; // screen dot of column 8k
            if (dx > 255 || dx + 7 < 0) continue;
            int tc = hflip ? chunks - 1 - k : k; // tile column of this chunk
            u32 a = b | ((R | ((t + tc) & 0x0F)) << 4) | (row & 7);
            u16 w0 = vram[a], w1 = vram[a | 8];
            u64 pix = ppu_expand[w0 & 0xFF] | (ppu_expand[w0 >> 8] << 1) |
                      (ppu_expand[w1 & 0xFF] << 2) | (ppu_expand[w1 >> 8] << 3);
            if (hflip) pix = __builtin_bswap64(pix);
            if (pix) {
                span_lo = std::min(span_lo, dx);
                span_hi = std::max(span_hi, dx + 8);
            }
            for (int j = 0; j < 8; j++) {
                int d = dx + j;
                if (d < 0 || d > 255) continue; // off-screen dots are not counted
                if (dots >= SPRITE_DOTS_PER_LINE) {
                    full = true;
                    break;
                }
                dots++;
                u32 p = (pix >> (8 * j)) & 0xFF;
                if (p) {
                    col[d] = pcol[p] | 0x8000;
                    dep[d] = depth;
                    lay.spal[d] = u8(pal);
                }
            }
        }
    }
    lay_mark(LAYER_OBJ, span_lo, span_hi);
}
