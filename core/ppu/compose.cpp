// Sprites, the two windows, and the composition of main and sub screen.
#include "coprocessor/hd/hd.h"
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
    int first = oam_prio ? (oamadd >> 2) & 127 : 0;
    int sz = obsel >> 5;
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
        u32 b = ((u32(obsel) << 13) + ((attr & 1) ? ((obsel >> 3) & 3) * 4096 + 4096 : 0)) & 0x7000;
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
            for (int i = 0; i < 8; i++) {
                int d = dx + i;
                if (d < 0 || d > 255) continue; // off-screen dots are not counted
                if (dots >= SPRITE_DOTS_PER_LINE) {
                    full = true;
                    break;
                }
                dots++;
                u32 p = (pix >> (8 * i)) & 0xFF;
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

// Window masks of BG1-BG4, sprites and the colour window; a mask no one reads is not built.
// Windows and masks are kept while the settings they were built from hold: they change
// at most a few times a frame.
static u8 win_mask[6][256];
static const u8 zero_mask[256] = {};
static u8 win_in[2][2][256]; // [window][invert]: inside XOR invert
static u32 win_key = ~0u;    // the four edges win_in was built from
static u8 mask_key[6];       // 16 + nib + 32 * logic a mask was built from; 0 none

static void build_windows() {
    u32 key = u32(wh[0]) | u32(wh[1]) << 8 | u32(wh[2]) << 16 | u32(wh[3]) << 24;
    if (key == win_key) return;
    win_key = key;
    std::memset(mask_key, 0, sizeof mask_key);
    for (int k = 0; k < 2; k++) {
        u8 l = wh[2 * k], r = wh[2 * k + 1];
        std::memset(win_in[k][0], 0, 256);
        if (l <= r) std::memset(win_in[k][0] + l, 1, r - l + 1);
        for (int x = 0; x < 256; x++)
            win_in[k][1][x] = win_in[k][0][x] ^ 1;
    }
}

static const u8 *build_mask(int idx, int nib, int logic) {
    bool e1 = nib & 2, e2 = nib & 8;
    if (!e1 && !e2) return zero_mask;
    const u8 *a = win_in[0][nib & 1], *b = win_in[1][(nib >> 2) & 1];
    if (!e2) return a;
    if (!e1) return b;
    u8 *m = win_mask[idx];
    u8 key = u8(16 + nib + 32 * logic);
    if (mask_key[idx] == key) return m;
    mask_key[idx] = key;
    switch (logic) {
    case 0:
        for (int x = 0; x < 256; x++)
            m[x] = a[x] | b[x];
        break;
    case 1:
        for (int x = 0; x < 256; x++)
            m[x] = a[x] & b[x];
        break;
    case 2:
        for (int x = 0; x < 256; x++)
            m[x] = a[x] ^ b[x];
        break;
    default:
        for (int x = 0; x < 256; x++)
            m[x] = (a[x] ^ b[x]) ^ 1;
        break;
    }
    return m;
}

// Colour math on BGR555 words, all three 5-bit channels at once: each channel is moved
// into its own 10-bit field first, so a carry or borrow never reaches the next channel.
static inline u32 colour_spread(u32 c) {
    return (c & 0x1F) | ((c & 0x3E0) << 5) | ((c & 0x7C00) << 10);
}
static inline u32 colour_gather(u32 s) {
    return (s & 0x1F) | ((s >> 5) & 0x3E0) | ((s >> 10) & 0x7C00);
}

static inline u32 colour_math(u32 m, u32 o, bool subtract, bool half) {
    const u32 fields = 0x1F07C1F, guard = 0x2008020; // the 5 channel bits, and bit 5 of each field
    u32 a = colour_spread(m), b = colour_spread(o), s;
    if (subtract) {
        s = (a | guard) - b;
        u32 keep = s & guard;    // guard still set: the channel did not go below 0
        s &= keep - (keep >> 5); // underflowed channels become 0
    } else {
        s = a + b;
        if (!half) {
            u32 over = s & guard;
            s |= over - (over >> 5); // overflowed channels become 31
        }
    }
    if (half) s >>= 1;
    return colour_gather(s & fields);
}

// Brightness as 5-bit to 8-bit tables, one per channel position, for factor P (0-240).
struct Brightness {
    int P = -1;
    u32 r[32], g[32], b[32];
    u32 pixel(u32 c) const { return r[c & 31] | g[(c >> 5) & 31] | b[(c >> 10) & 31]; }
};
static Brightness bright;

// Every BGR555 colour at one brightness, one lookup a dot. Built once a brightness has
// held for STEADY_LINES lines, so a brightness changed every few lines (a gradient)
// costs no more than the three-table lookups it replaces.
enum { STEADY_LINES = 16 };
static u32 bright_lut[32768];
static int bright_lut_P = -1;
static int last_P = -1, steady_lines;

static const u32 *brightness_for(int P) {
    if (bright.P != P) {
        bright.P = P;
        for (int c = 0; c < 32; c++) {
            int v = c * P / 240;
            u32 e = u32((v << 3) | (v >> 2));
            bright.r[c] = 0xFF000000u | (e << 16);
            bright.g[c] = e << 8;
            bright.b[c] = e;
        }
    }
    steady_lines = P == last_P ? steady_lines + 1 : 0;
    last_P = P;
    if (bright_lut_P == P) return bright_lut;
    if (steady_lines < STEADY_LINES) return nullptr;
    // Blue and green outside, red inside: 32 contiguous entries a step, on vectors.
    for (u32 b = 0; b < 32; b++)
        for (u32 gr = 0; gr < 32; gr++) {
            u32 base = bright.b[b] | bright.g[gr];
            u32 *out = bright_lut + (b << 10 | gr << 5);
            for (u32 r = 0; r < 32; r++)
                out[r] = base | bright.r[r];
        }
    bright_lut_P = P;
    return bright_lut;
}

// Front, second and sub layer of every dot, built one layer at a time.
static u16 front_c[256], second_c[256], sub_c[256];
static u8 front_d[256], second_d[256], sub_d[256], front_l[256];

// A dot that shows an HD tile: what its sub-pixels need of the 1x composition.
struct HdDot {
    u16 x;
    u16 O; // colour math operand
    u8 clip, apply, half;
};
static HdDot hd_dots[256];

// Lines without colour math or clipping: only the front layer matters.
static void compose_plain(const u8 *const mask[5], u32 *row, const u32 *lut) {
    u16 backdrop = cgram[0];
    for (int x = 0; x < 256; x++)
        front_c[x] = backdrop;
    std::memset(front_d, 0, 256);
    for (int L = 0; L < 5; L++) {
        if (!((ppu_drawn >> L) & 1) || !((ppu_tm >> L) & 1)) continue;
        const u16 *col = lay_colour(L);
        const u8 *dep = lay_depth(L);
        const u8 *m = ((tmw >> L) & 1) ? mask[L] : zero_mask;
        for (int x = lay.lo[L]; x < lay.hi[L]; x++) {
            u16 c = col[x];
            u8 d = u8(dep[x] & -(c >> 15) & (m[x] - 1));
            bool gf = d > front_d[x];
            front_c[x] = gf ? c : front_c[x];
            front_d[x] = gf ? d : front_d[x];
        }
    }
    if (lut) {
        for (int x = 0; x < 256; x++)
            row[x] = lut[front_c[x] & 0x7FFF];
    } else {
        for (int x = 0; x < 256; x++)
            row[x] = bright.pixel(front_c[x] & 0x7FFF);
    }
}

// Colour math of a whole line, written without branches so that it runs on vectors:
// out = M or M op O per dot, with the half step chosen per dot. The three 5-bit channels
// of a BGR555 word are worked on in place: the low four bits of each channel are added
// or subtracted apart from the top bits, so nothing crosses into the next channel, and
// the channels that went past 31 or below 0 are then filled or cleared. The same results
// as colour_math.
enum : u16 { CH_TOP = 0x4210, CH_LOW = 0x3DEF }; // the top bit and the others of each channel

static inline u16 channel_fill(u16 top) { return u16((top << 1) - (top >> 4)); } // 31 per bit

static inline u16 packed_add(u16 a, u16 b) {
    u16 low = u16((a & CH_LOW) + (b & CH_LOW));
    u16 tops = u16((a ^ b) & CH_TOP);
    u16 carry = u16(((a & b) | (tops & low)) & CH_TOP);
    return u16((low ^ tops) | channel_fill(carry));
}

static inline u16 packed_add_half(u16 a, u16 b) { return u16((a & b) + (((a ^ b) >> 1) & CH_LOW)); }

static inline u16 packed_sub(u16 a, u16 b) {
    u16 d = u16(((a | CH_TOP) - (b & CH_LOW)) ^ ((a ^ ~b) & CH_TOP));
    u16 borrow = u16(((~a & b) | (~(a ^ b) & d)) & CH_TOP);
    return u16(d & ~channel_fill(borrow));
}

template <bool SUBTRACT>
static void colour_math_line(const u16 *__restrict M, const u16 *__restrict O,
                             const u8 *__restrict apply, const u8 *__restrict half,
                             u16 *__restrict out) {
    for (int x = 0; x < 256; x++) {
        u16 m = M[x], o = O[x];
        u16 whole, halved;
        if (SUBTRACT) {
            whole = packed_sub(m, o);
            halved = u16((whole >> 1) & CH_LOW);
        } else {
            whole = packed_add(m, o);
            halved = packed_add_half(m, o);
        }
        u16 res = half[x] ? halved : whole;
        out[x] = apply[x] ? res : m;
    }
}

// One layer into the front and second layer of the main screen, over the dots lo..hi-1
// that may hold its opaque dots. Branch-free: a hidden dot gets depth 0, which never
// wins. The second layer is only read by the HD rows.
template <bool SECOND>
static void merge_main(const u16 *__restrict col, const u8 *__restrict dep, const u8 *__restrict m,
                       u8 L, int lo, int hi, u16 *__restrict fcol, u16 *__restrict scol,
                       u8 *__restrict fdep, u8 *__restrict sdep, u8 *__restrict flay) {
    for (int x = lo; x < hi; x++) {
        u16 c = col[x];
        u8 d = u8(dep[x] & -(c >> 15) & (m[x] - 1));
        u16 fc = fcol[x];
        u8 fd = fdep[x];
        // Masks rather than nested choices, which the vectoriser does not take.
        u8 gf = u8(-u8(d > fd));
        u16 gf16 = u16(i8(gf));
        if (SECOND) {
            u16 sc = scol[x];
            u8 sd = sdep[x];
            u8 gs = u8(-u8(d > sd));
            u16 gs16 = u16(i8(gs));
            u16 s1 = u16((c & gs16) | (sc & ~gs16));
            u8 s1d = u8((d & gs) | (sd & ~gs));
            scol[x] = u16((fc & gf16) | (s1 & ~gf16));
            sdep[x] = u8((fd & gf) | (s1d & ~gf));
        }
        fcol[x] = u16((c & gf16) | (fc & ~gf16));
        fdep[x] = u8((d & gf) | (fd & ~gf));
        flay[x] = u8((L & gf) | (flay[x] & ~gf));
    }
}

static void merge_sub(const u16 *__restrict col, const u8 *__restrict dep, const u8 *__restrict m,
                      int lo, int hi, u16 *__restrict scol, u8 *__restrict sdep) {
    for (int x = lo; x < hi; x++) {
        u16 c = col[x];
        u8 d = u8(dep[x] & -(c >> 15) & (m[x] - 1));
        bool g = d > sdep[x];
        scol[x] = g ? c : scol[x];
        sdep[x] = g ? d : sdep[x];
    }
}

// What the HD rows of one line are made from.
struct HdLine {
    const u32 *row;         // the 1x line
    u32 *first;             // its first HD row
    const u32 *const *href; // HD reference row by front layer, zeros for sprites and backdrop
    int nhd;                // dots in hd_dots
    bool subtract;
    const u32 *lut; // brightness table or null
};

// The HD rows of a line: the 1x dots widened into the first row, copied to the
// others, then the dots that show HD tiles drawn row by row. NN is the factor when
// known at compile time (0: use N).
template <int NN> static void hd_line(const HdLine &hl, int N_) {
    const int N = NN ? NN : N_;
    u32 stride = 256u * N;
    u32 *first = hl.first;
    for (int x = 0; x < 256; x++) {
        u32 p = hl.row[x];
        u32 *dst = first + size_t(x) * N;
        for (int m = 0; m < N; m++)
            dst[m] = p;
    }
    for (int r = 1; r < N; r++)
        std::memcpy(first + size_t(r) * stride, first, stride * sizeof(u32));
    // A sub-pixel's colour depends on its tile byte and on what the dot shares with its
    // neighbours (palette, fill, operand, clip and math): the 16 colours of a palette
    // are worked out once for a run of dots that share them.
    bool subtract = hl.subtract;
    const u32 *lut = hl.lut;
    auto sub_pixel = [&](const HdDot &h, u32 cbase, u16 fill, u8 v) {
        u16 c = v ? (cgram[(v + cbase) & 0xFF] & 0x7FFF) : fill;
        u16 mc = h.clip ? 0 : c;
        u32 out = h.apply ? colour_math(mc, h.O, subtract, h.half) : mc;
        return lut ? lut[out] : bright.pixel(out);
    };
    u32 key_last = ~0u, key_fill = 0;
    u32 pal16[16];
    for (int k = 0; k < hl.nhd; k++) {
        const HdDot &h = hd_dots[k];
        int x = h.x;
        u32 ref = hl.href[front_l[x]][x];
        const u8 *tile = hd_vtile[(ref >> 16) & 0x7FF];
        bool hf = ref & 0x8000, vf = ref & 0x800;
        u32 fc = (ref >> 12) & 7, fr = (ref >> 8) & 7, cbase = ref & 0xF0;
        u16 fill = second_c[x] & 0x7FFF;
        u32 key = cbase | u32(h.clip) << 8 | u32(h.apply) << 9 | u32(h.half) << 10 | u32(h.O) << 11;
        if (key != key_last || fill != key_fill) {
            for (u32 v = 0; v < 16; v++)
                pal16[v] = sub_pixel(h, cbase, fill, u8(v));
            key_last = key;
            key_fill = fill;
        }
        for (int r = 0; r < N; r++) {
            const u8 *src = tile + (fr * N + (vf ? N - 1 - r : r)) * 8 * N + fc * N;
            u32 *dst = first + size_t(r) * stride + size_t(x) * N;
            u8 high = 0; // a byte past the palette's 16 colours
            for (int m = 0; m < N; m++)
                high |= src[m] & 0xF0;
            if (!high) {
                for (int m = 0; m < N; m++)
                    dst[m] = pal16[src[hf ? N - 1 - m : m]];
            } else if (hf) {
                for (int m = 0; m < N; m++) {
                    u8 v = src[N - 1 - m];
                    dst[m] = v < 16 ? pal16[v] : sub_pixel(h, cbase, fill, v);
                }
            } else {
                for (int m = 0; m < N; m++) {
                    u8 v = src[m];
                    dst[m] = v < 16 ? pal16[v] : sub_pixel(h, cbase, fill, v);
                }
            }
        }
    }
}

void ppu_compose(int line) {
    int clip_rule = (cgwsel >> 6) & 3, prevent_rule = (cgwsel >> 4) & 3;
    bool colour_window = clip_rule == 1 || clip_rule == 2 || prevent_rule == 1 || prevent_rule == 2;
    const u8 *mask[5];
    if ((tmw | tsw) & 0x1F || colour_window) build_windows();
    for (int L = 0; L < 5; L++) {
        if (!(((tmw | tsw) >> L) & 1)) {
            mask[L] = zero_mask;
            continue;
        }
        int nib = (wsel[L / 2] >> (4 * (L & 1))) & 15;
        int logic = L < 4 ? (wbglog >> (2 * L)) & 3 : wobjlog & 3;
        mask[L] = build_mask(L, nib, logic);
    }
    const u8 *cwin = zero_mask;
    if (colour_window) cwin = build_mask(5, wsel[2] >> 4, (wobjlog >> 2) & 3);
    // Rules 0 never, 1 outside the colour window, 2 inside, 3 always; indexed by the window.
    const u8 rule_table[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const u8 *clip_t = rule_table[clip_rule], *prevent_t = rule_table[prevent_rule];

    int level = ppu_inidisp & 15;
    int P = (ppu_br16 >= 0 && level == ppu_br_base) ? ppu_br16 : level * 16;
    const u32 *lut = brightness_for(P);

    int N = hd_active_scale;
    u32 *row = framebuf + (line - 1) * 256;
    if (!N && clip_rule == 0 && !(cgadsub & 0x3F)) {
        compose_plain(mask, row, lut);
        return;
    }

    // Without the sub screen as operand (fixed colour instead) nothing reads the sub
    // screen; only the HD rows read the second layer.
    bool sub_add = cgwsel & 2;
    u16 backdrop = cgram[0];
    for (int x = 0; x < 256; x++)
        front_c[x] = backdrop;
    std::memset(front_d, 0, 256);
    std::memset(front_l, LAYER_BACK, 256);
    if (N) {
        for (int x = 0; x < 256; x++)
            second_c[x] = backdrop;
        std::memset(second_d, 0, 256);
    }
    if (sub_add) {
        std::memset(sub_c, 0, sizeof sub_c);
        std::memset(sub_d, 0, 256);
    }

    for (int L = 0; L < 5; L++) {
        if (!((ppu_drawn >> L) & 1)) continue;
        const u16 *col = lay_colour(L);
        const u8 *dep = lay_depth(L);
        int lo = lay.lo[L], hi = lay.hi[L];
        if ((ppu_tm >> L) & 1) {
            const u8 *m = ((tmw >> L) & 1) ? mask[L] : zero_mask;
            if (N)
                merge_main<true>(col, dep, m, u8(L), lo, hi, front_c, second_c, front_d, second_d,
                                 front_l);
            else
                merge_main<false>(col, dep, m, u8(L), lo, hi, front_c, second_c, front_d, second_d,
                                  front_l);
        }
        if (sub_add && (ppu_ts >> L) & 1)
            merge_sub(col, dep, ((tsw >> L) & 1) ? mask[L] : zero_mask, lo, hi, sub_c, sub_d);
    }

    bool subtract = cgadsub & 0x80;
    bool half_bit = cgadsub & 0x40;
    u8 *hdrow = ppu_hdmask + (line - 1) * 256;

    // Per dot: the clip and the colour math's operands, then the math for all at once.
    static u16 main_c[256], operand[256], out[256];
    static u8 apply_v[256], half_v[256], clip_v[256];
    // Written with compares and masks only, so the loop runs on vectors.
    const u8 en0 = cgadsub & 1, en1 = (cgadsub >> 1) & 1, en2 = (cgadsub >> 2) & 1,
             en3 = (cgadsub >> 3) & 1, en4 = (cgadsub >> 4) & 1, en5 = (cgadsub >> 5) & 1;
    const u8 clip_out = clip_t[0], clip_in = clip_t[1];
    const u8 prevent_out = prevent_t[0], prevent_in = prevent_t[1];
    for (int x = 0; x < 256; x++) {
        u8 w = cwin[x];
        u8 clip = u8((w & clip_in) | ((w ^ 1) & clip_out));
        u8 prevent = u8((w & prevent_in) | ((w ^ 1) & prevent_out));
        u8 J = front_l[x];
        u8 enable = u8((en0 & (J == 0)) | (en1 & (J == 1)) | (en2 & (J == 2)) | (en3 & (J == 3)) |
                       (en4 & (J == 4) & (lay.spal[x] >= 4)) | (en5 & (J == 5)));
        u8 apply = enable & u8(prevent ^ 1);
        u8 sub_layer = sub_d[x] != 0;
        bool from_sub = sub_add && sub_layer;
        operand[x] = from_sub ? u16(sub_c[x] & 0x7FFF) : fixed_color;
        half_v[x] = u8(apply & u8(half_bit) & u8(!clip) & (u8(!sub_add) | sub_layer));
        apply_v[x] = apply;
        clip_v[x] = clip;
        main_c[x] = clip ? 0 : u16(front_c[x] & 0x7FFF);
    }
    if (subtract)
        colour_math_line<true>(main_c, operand, apply_v, half_v, out);
    else
        colour_math_line<false>(main_c, operand, apply_v, half_v, out);
    if (lut) {
        for (int x = 0; x < 256; x++)
            row[x] = lut[out[x]];
    } else {
        for (int x = 0; x < 256; x++)
            row[x] = bright.pixel(out[x]);
    }
    if (!N) return;
    static const u32 no_href[LAYER_ROW] = {};
    const u32 *href_of[6] = {lay_href(0), lay_href(1), lay_href(2), lay_href(3), no_href, no_href};
    int nhd = 0;
    if (!lay.hd_any) std::memset(hdrow, 0, 256);
    for (int x = 0; x < 256 && lay.hd_any; x++) {
        u32 ref = href_of[front_l[x]][x];
        hdrow[x] = ref != 0;
        if (ref) hd_dots[nhd++] = {u16(x), operand[x], clip_v[x], apply_v[x], half_v[x]};
    }
    HdLine hl{row, hd_framebuf + size_t(line - 1) * N * 256u * N, href_of, nhd, subtract, lut};
    switch (N) {
    case 2: hd_line<2>(hl, N); break;
    case 3: hd_line<3>(hl, N); break;
    case 4: hd_line<4>(hl, N); break;
    default: hd_line<0>(hl, N); break;
    }
}
