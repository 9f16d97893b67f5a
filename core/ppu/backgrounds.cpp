// Scan-line set-up and the background layers of modes 0-7.
#include "coprocessor/cart.h"
#include "core/ppu/layers.h"
#include "core/ppu/ppu.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

u32 framebuf[256 * 239];
u8 ppu_hdmask[256 * 239];
PpuLayers lay;
u8 ppu_drawn;
const DepthTable *ppu_depth;

static const DepthTable depth_tables[8] = {
    {{{8, 11}, {7, 10}, {2, 5}, {1, 4}}, {3, 6, 9, 12}}, // mode 0
    {{{6, 9}, {5, 8}, {1, 3}, {0, 0}}, {2, 4, 7, 10}},   // mode 1
    {{{3, 7}, {1, 5}, {0, 0}, {0, 0}}, {2, 4, 6, 8}},    // modes 2-5
    {{{2, 5}, {0, 0}, {0, 0}, {0, 0}}, {1, 3, 4, 6}},    // mode 6
    {{{3, 3}, {1, 5}, {0, 0}, {0, 0}}, {2, 4, 6, 7}},    // mode 7
    {{{6, 9}, {5, 8}, {1, 11}, {0, 0}}, {2, 4, 7, 10}},  // mode 1, BG3 in front
};

static const u8 mode_bpp[8][4] = {
    {2, 2, 2, 2}, {4, 4, 2, 0}, {4, 4, 0, 0}, {8, 4, 0, 0},
    {8, 2, 0, 0}, {4, 2, 0, 0}, {4, 0, 0, 0}, {0, 0, 0, 0},
};

static inline u16 direct_colour(u32 p, u32 pal) {
    u32 r = ((p & 7) << 2) | ((pal & 1) << 1);
    u32 gr = (((p >> 3) & 7) << 2) | (pal & 2);
    u32 b = (((p >> 6) & 3) << 3) | ((pal & 4) << 0);
    return u16(r | (gr << 5) | (b << 10));
}

// One 8-dot run of a background row: the decoded dots of a tile row half.
struct BgRun {
    u16 colour[8];
    u32 href[8];
    u8 depth[8];
};

// Decoded runs of the layer being drawn, by map entry (and half of a 16-wide tile); a
// slot holds for the one layer and line its generation was taken for.
struct RunSlot {
    u32 gen, key;
    bool opaque, hd; // some dot opaque; some dot with an HD reference
    u16 colour[8];
    u8 depth[8];
    u32 href[8];
};
enum { RUN_CACHE_BITS = 6 };
static RunSlot run_cache[1 << RUN_CACHE_BITS];
static u32 run_gen;

static u32 run_cache_next() {
    if (++run_gen == 0) {
        for (RunSlot &s : run_cache)
            s.gen = 0;
        run_gen = 1;
    }
    return run_gen;
}

struct BgLayer {
    int n; // 0-3
    int bpp;
    u32 chr;
    u32 map;
    bool wide, tall;
    int size_shift;
    int pal_off;
    const u8 *depth; // [2]
    bool direct;
    int hd; // N when HD tiles may apply
};

static inline u32 map_entry_addr(const BgLayer &L, u32 X, u32 Y) {
    u32 r = Y >> L.size_shift, q = X >> L.size_shift;
    u32 a = L.map + (r & 31) * 32 + (q & 31);
    if ((q & 32) && L.wide) a += 1024;
    if ((r & 32) && L.tall) a += L.wide ? 2048 : 1024;
    return a & 0x7FFF;
}

static const struct ExpandTable {
    u64 v[256];
    constexpr ExpandTable() : v() {
        for (int b = 0; b < 256; b++)
            for (int j = 0; j < 8; j++)
                v[b] |= u64((b >> (7 - j)) & 1) << (8 * j);
    }
} expand_table;
const u64 *const ppu_expand = expand_table.v;

// The first non-zero byte of an N x N block of an HD tile (rows 8N apart), row by
// row; 0 when there is none. Rows of 2 or 4 are tested as one word.
static inline u8 first_opaque(const u8 *blk, int N) {
    for (int r = 0; r < N; r++) {
        const u8 *row = blk + r * 8 * N;
        if (std::endian::native == std::endian::little && N == 4) {
            u32 w;
            std::memcpy(&w, row, 4);
            if (w) return row[__builtin_ctz(w) >> 3];
            continue;
        }
        if (std::endian::native == std::endian::little && N == 2) {
            u16 w;
            std::memcpy(&w, row, 2);
            if (w) return row[__builtin_ctz(w) >> 3];
            continue;
        }
        for (int m = 0; m < N; m++)
            if (row[m]) return row[m];
    }
    return 0;
}

// Decodes the 8 dots at plane columns X0..X0+7 (X0 a multiple of 8) of plane row Y,
// whose map entry is e. Inlined into the row loops, which keep the layer's settings in
// registers. BPP is the depth when known at compile time (0: the layer's).
template <int BPP = 0>
__attribute__((always_inline)) static inline void decode_run(const BgLayer &L, u16 e, u32 X0, u32 Y,
                                                             u16 *colour, u8 *depth, u32 *href) {
    const int bpp = BPP ? BPP : L.bpp;
    u32 size = 1u << L.size_shift;
    u32 tile = e & 0x3FF, pal = (e >> 10) & 7, prio = (e >> 13) & 1;
    bool hf = e & 0x4000, vf = e & 0x8000;
    u32 ty = Y & (size - 1), tx = X0 & (size - 1);
    if (vf) ty = size - 1 - ty;
    if (hf) tx = size - 1 - tx; // every dot of the run lies in the same 8-wide half
    u32 t = (tile + (tx >= 8 ? 1 : 0) + (ty >= 8 ? 16 : 0)) & 0x3FF;
    u32 fy = ty & 7;
    u32 base = L.chr + t * bpp * 4 + fy;
    u64 pix = 0; // byte j: the pixel index of tile column j
    for (int k = 0; 2 * k < bpp; k++) {
        u16 w = vram[(base + 8 * k) & 0x7FFF];
        pix |= ppu_expand[w & 0xFF] << (2 * k);
        pix |= ppu_expand[w >> 8] << (2 * k + 1);
    }
    if (hf) pix = __builtin_bswap64(pix); // byte i: the dot at X0 + i
    u64 depth8 = L.depth[prio] * 0x0101010101010101ull;
    std::memcpy(depth, &depth8, 8);
    u32 cbase = (pal << bpp) + L.pal_off;

    const u8 *hdt = nullptr;
    u32 hdtile = 0;
    if (L.hd) {
        hdtile = ((t * 16 + L.chr) >> 4) & 0x7FF;
        if (hd_vvalid[hdtile]) hdt = hd_vtile[hdtile];
    }
    if (!hdt) {
        if (L.hd) std::memset(href, 0, 8 * sizeof(u32));
        if (!pix) {
            std::memset(colour, 0, 8 * sizeof(u16));
        } else if (L.direct) {
            for (int i = 0; i < 8; i++) {
                u32 p = (pix >> (8 * i)) & 0xFF;
                colour[i] = p ? direct_colour(p, pal) | 0x8000 : 0;
            }
        } else {
            u32 add = bpp == 8 ? 0 : cbase;
#pragma GCC unroll 8
            for (int i = 0; i < 8; i++) {
                u32 p = (pix >> (8 * i)) & 0xFF;
                u16 c = cgram[(p + add) & 0xFF] | 0x8000;
                colour[i] = p ? c : 0;
            }
        }
        return;
    }
    for (int i = 0; i < 8; i++) {
        u32 j = hf ? 7 - i : i; // column within the 8x8 tile after flipping
        u32 p = (pix >> (8 * i)) & 0xFF;
        // A 1x dot is opaque when any of its HD sub-pixels is.
        if (!p) p = first_opaque(hdt + fy * L.hd * 8 * L.hd + j * L.hd, L.hd);
        href[i] = p ? 0x80000000u | (hdtile << 16) | (u32(hf) << 15) | (j << 12) | (u32(vf) << 11) |
                          (fy << 8) | (((pal << 4) + L.pal_off) & 0xF0)
                    : 0;
        colour[i] = p ? (cgram[(p + cbase) & 0xFF] | 0x8000) : 0;
    }
}

// The offset-per-tile entry of BG3's map at plane column k and row rowno.
static u16 opt_entry(u32 k, u32 rowno) {
    u8 sc = ppu.bgsc[2];
    u32 m = (u32(sc) << 8) & 0xFC00;
    bool wide = sc & 1, tall = sc & 2;
    u32 a = m + (rowno & 31) * 32 + (k & 31);
    if ((k & 32) && wide) a += 1024;
    if ((rowno & 32) && tall) a += wide ? 2048 : 1024;
    return vram[a & 0x7FFF];
}

static void draw_bg(int n, int bpp, int mode, int line) {
    BgLayer L;
    L.n = n;
    L.bpp = bpp;
    u32 nib = n < 2 ? (ppu.bgnba[0] >> (4 * n)) & 15 : (ppu.bgnba[1] >> (4 * (n - 2))) & 15;
    L.chr = nib << 12;
    L.map = (u32(ppu.bgsc[n]) << 8) & 0xFC00;
    L.wide = ppu.bgsc[n] & 1;
    L.tall = ppu.bgsc[n] & 2;
    L.size_shift = (ppu.bgmode >> (4 + n)) & 1 ? 4 : 3;
    L.pal_off = mode == 0 ? n * 32 : 0;
    L.depth = ppu_depth->bg[n];
    L.direct = bpp == 8 && (ppu.cgwsel & 1);
    L.hd = (hd_active_scale && bpp == 4) ? hd_active_scale : 0;

    int s = (ppu.mosaic >> n) & 1 ? (ppu.mosaic >> 4) + 1 : 1;
    u32 y = u32(line - (line - 1) % s);
    bool opt = n < 2 && (mode == 2 || mode == 4 || mode == 6);
    u16 valid = n == 0 ? 0x2000 : 0x4000;
    u32 h0 = ppu.bghofs[n], v0 = ppu.bgvofs[n];
    u32 sh = ppu.bghofs[2], sv = ppu.bgvofs[2];

    u16 *col = lay_colour(n);
    u8 *dep = lay_depth(n);
    u32 *href = lay_href(n);
    BgRun run{};
    // HD references of a layer without HD tiles read as none.
    if (hd_active_scale && !L.hd) std::memset(lay.href_row[n], 0, sizeof lay.href_row[n]);
    if (!opt && s == 1) {
        // Whole 8-dot runs on the grid set by the fine scroll, straight into the row. One
        // row of a line holds few distinct map entries (blank and fill tiles repeat), so
        // runs are kept by entry and each is decoded once.
        u32 Y = (v0 + y) & 0x3FF;
        u32 X = h0 & 0x3F8;
        u32 gen = run_cache_next();
        u32 half_bit = L.size_shift == 4 ? 8 : 0; // a 16-wide tile has two different halves
        int lo = 256, hi = 0;                     // the runs with opaque dots
        auto row = [&](auto depth) {
            constexpr int B = decltype(depth)::value;
            for (int x0 = -int(h0 & 7); x0 < 256; x0 += 8) {
                u16 e = vram[map_entry_addr(L, X, Y)];
                u32 key = e | (X & half_bit) << 13;
                RunSlot &slot = run_cache[(key * 0x9E3779B1u) >> (32 - RUN_CACHE_BITS)];
                if (slot.gen != gen || slot.key != key) {
                    decode_run<B>(L, e, X, Y, slot.colour, slot.depth, slot.href);
                    u64 c0, c1;
                    std::memcpy(&c0, slot.colour, 8);
                    std::memcpy(&c1, slot.colour + 4, 8);
                    slot.opaque = ((c0 | c1) & 0x8000800080008000ull) != 0;
                    u32 refs = 0;
                    for (u32 r : slot.href)
                        refs |= r;
                    slot.hd = L.hd && refs;
                    slot.gen = gen;
                    slot.key = key;
                }
                std::memcpy(col + x0, slot.colour, sizeof slot.colour);
                std::memcpy(dep + x0, slot.depth, sizeof slot.depth);
                if (L.hd) std::memcpy(href + x0, slot.href, sizeof slot.href);
                lay.hd_any |= slot.hd;
                lo = std::min(lo, slot.opaque ? x0 : 256);
                hi = slot.opaque ? x0 + 8 : hi;
                X = (X + 8) & 0x3FF;
            }
        };
        switch (bpp) {
        case 2: row(std::integral_constant<int, 2>{}); break;
        case 4: row(std::integral_constant<int, 4>{}); break;
        default: row(std::integral_constant<int, 8>{}); break;
        }
        lay_mark(n, lo, hi);
        return;
    }
    u32 run_key = ~0u;
    u32 opt_key = ~0u;
    u32 h = h0, v = v0;
    for (int x = 0; x < 256; x++) {
        u32 xp = s == 1 ? u32(x) : u32(x - x % s);
        if (opt) {
            if (xp >= 8) {
                u32 k = ((xp - 8 + (sh & 7)) >> 3) + (sh >> 3);
                if (k != opt_key) {
                    opt_key = k;
                    h = h0;
                    v = v0;
                    u16 H = opt_entry(k, sv >> 3);
                    if (mode == 4) {
                        if (H & 0x8000) {
                            if (H & valid) v = H & 0x3FF;
                        } else if (H & valid) {
                            h = (H & 0x3F8) + (h0 & 7);
                        }
                    } else {
                        u16 V = opt_entry(k, (sv >> 3) + 1);
                        if (H & valid) h = (H & 0x3F8) + (h0 & 7);
                        if (V & valid) v = V & 0x3FF;
                    }
                }
            } else {
                h = h0;
                v = v0;
            }
        }
        u32 Y = (v + y) & 0x3FF, X = (h + xp) & 0x3FF;
        u32 key = (Y << 7) | (X >> 3);
        if (key != run_key) {
            run_key = key;
            decode_run(L, vram[map_entry_addr(L, X & ~7u, Y)], X & ~7u, Y, run.colour, run.depth,
                       run.href);
        }
        col[x] = run.colour[X & 7];
        dep[x] = run.depth[X & 7];
        if (L.hd) href[x] = run.href[X & 7];
    }
    lay.hd_any |= L.hd != 0;
    lay_mark(n, 0, 256);
}

static void draw_mode7(int line) {
    int ma = ppu.m7a, mb = ppu.m7b, mc = ppu.m7c, md = ppu.m7d;
    int cx = ppu.m7x, cy = ppu.m7y;
    int hofs = i16(u16(ppu.m7hofs << 3)) >> 3, vofs = i16(u16(ppu.m7vofs << 3)) >> 3;
    int yy = (ppu.m7sel & 2) ? 255 - line : line;
    int s = (ppu.mosaic & 1) ? (ppu.mosaic >> 4) + 1 : 1;
    yy -= (line - 1) % s;
    auto clip = [](int d) { return (d & 0x2000) ? (d | ~0x3FF) : (d & 0x3FF); };
    int dh = clip(hofs - cx), dv = clip(vofs - cy);
    int px0 = ((ma * dh) & ~63) + ((mb * dv) & ~63) + ((mb * yy) & ~63) + (cx * 256);
    int py0 = ((mc * dh) & ~63) + ((md * dv) & ~63) + ((md * yy) & ~63) + (cy * 256);
    int over = ppu.m7sel >> 6;
    bool extbg = ppu.setini & 0x40;
    bool direct = ppu.cgwsel & 1;
    if (hd_active_scale) std::memset(lay.href_row, 0, 2 * sizeof lay.href_row[0]);
    for (int x = 0; x < 256; x++) {
        int xx = (ppu.m7sel & 1) ? 255 - x : x;
        if (s > 1) xx -= xx % s;
        int tx = (px0 + ma * xx) >> 8, ty = (py0 + mc * xx) >> 8;
        bool outside = u32(tx) > 1023 || u32(ty) > 1023;
        lay_colour(0)[x] = 0;
        lay_colour(1)[x] = 0;
        if (outside && over == 2) continue;
        u32 tile =
            (outside && over == 3) ? 0 : vram[((ty >> 3) & 127) * 128 + ((tx >> 3) & 127)] & 0xFF;
        u32 p = vram[(tile * 64 + (ty & 7) * 8 + (tx & 7)) & 0x7FFF] >> 8;
        if (p) {
            lay_colour(0)[x] = (direct ? direct_colour(p, 0) : cgram[p]) | 0x8000;
            lay_depth(0)[x] = 3;
        }
        if (extbg && (p & 0x7F)) {
            lay_colour(1)[x] = cgram[p & 0x7F] | 0x8000;
            lay_depth(1)[x] = (p & 0x80) ? 5 : 1;
        }
    }
    lay_mark(0, 0, 256);
    if (extbg) lay_mark(1, 0, 256);
}

void ppu_draw_backgrounds(int line) {
    int mode = ppu.bgmode & 7;
    u8 active = ppu.ppu_tm | ppu.ppu_ts;
    if (mode == 7) {
        if (active & 3) draw_mode7(line);
        return;
    }
    for (int n = 0; n < 4; n++) {
        int bpp = mode_bpp[mode][n];
        if ((active >> n) & 1 && bpp) draw_bg(n, bpp, mode, line);
    }
}

void ppu_render_line(int line) {
    u32 *row = framebuf + (line - 1) * 256;
    int N = hd_active_scale;
    if (ppu.ppu_inidisp & 0x80) {
        std::memset(row, 0, 256 * sizeof(u32));
        if (N && hd_framebuf) {
            std::memset(hd_framebuf + size_t(line - 1) * N * 256 * N, 0,
                        size_t(N) * 256 * N * sizeof(u32));
            if (u32 *known = hd_known_line(line)) std::memset(known, 0, 256 * sizeof(u32));
        }
        return;
    }
    int mode = ppu.bgmode & 7;
    static const u8 table_of_mode[8] = {0, 1, 2, 2, 2, 2, 3, 4};
    ppu_depth = &depth_tables[(mode == 1 && (ppu.bgmode & 8)) ? 5 : table_of_mode[mode]];
    // Every layer drawn writes all its dots; the others are not read.
    ppu_drawn = 0;
    lay.hd_any = false;
    ppu_draw_backgrounds(line);
    if ((ppu.ppu_tm | ppu.ppu_ts) & 0x10) ppu_draw_sprites(line);
    ppu_compose(line);
}
