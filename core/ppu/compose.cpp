// The composition of main and sub screen: colour math, brightness and the HD rows.
#include "coprocessor/cart.h"
#include "core/ppu/layers.h"
#include "core/ppu/ppu.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

// The per-layer loops below are written to vectorise; GCC needs asking at -O2.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif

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
static u8 front_d[256], second_d[256], sub_d[256], front_l[256], second_l[256];

// A dot that shows an HD tile: what its sub-pixels need of the 1x composition. A
// sub-pixel the tile leaves empty shows the second layer, with that layer's colour math
// (apply2, half2), as the 1x dot would were the front layer transparent there.
struct HdDot {
    u16 x;
    u16 O; // colour math operand
    u8 clip, apply, half;
    u8 apply2, half2;
};
static HdDot hd_dots[256];

// Lines without colour math or clipping: only the front layer matters.
static void compose_plain(const u8 *const mask[5], u32 *row, const u32 *lut) {
    u16 backdrop = cgram[0];
    for (int x = 0; x < 256; x++)
        front_c[x] = backdrop;
    std::memset(front_d, 0, 256);
    for (int L = 0; L < 5; L++) {
        if (!((ppu_drawn >> L) & 1) || !((ppu.ppu_tm >> L) & 1)) continue;
        const u16 *col = lay_colour(L);
        const u8 *dep = lay_depth(L);
        const u8 *m = ((ppu.tmw >> L) & 1) ? mask[L] : ppu_zero_mask;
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
                       u8 *__restrict fdep, u8 *__restrict sdep, u8 *__restrict flay,
                       u8 *__restrict slay) {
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
            u8 s1l = u8((L & gs) | (slay[x] & ~gs));
            scol[x] = u16((fc & gf16) | (s1 & ~gf16));
            sdep[x] = u8((fd & gf) | (s1d & ~gf));
            slay[x] = u8((flay[x] & gf) | (s1l & ~gf));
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
        bool front = d > sdep[x];
        scol[x] = front ? c : scol[x];
        sdep[x] = front ? d : sdep[x];
    }
}

// What the HD rows of one line are made from.
struct HdLine {
    const u32 *row;         // the 1x line
    u32 *first;             // its first HD row
    const u32 *const *href; // HD reference row by front layer, zeros for sprites and backdrop
    int nhd;                // dots in hd_dots
    const u8 *hd;           // per dot: drawn from an HD tile
    u32 *known;             // hd_known_line, or null
    bool subtract;
    const u32 *lut; // brightness table or null
};

// The HD rows of a line: the 1x dots widened, then the dots that show HD tiles drawn
// row by row. Most of a picture stays the same from frame to frame, so a dot whose
// pixels are known to hold its 1x colour already is not written again. NN is the factor
// when known at compile time (0: use N).
template <int NN> static void hd_line(const HdLine &hl, int N_) {
    const int N = NN ? NN : N_;
    u32 stride = 256u * N;
    u32 *first = hl.first;
    if (hl.known) {
        u32 *known = hl.known;
        const u32 *row = hl.row;
        const u8 *hd = hl.hd;
        // Eight dots tested at once: most runs of eight have nothing to write.
        for (int x0 = 0; x0 < 256; x0 += 8) {
            u32 write = 0;
            for (int i = 0; i < 8; i++) {
                u32 p = row[x0 + i];
                write |= (known[x0 + i] ^ p) | u32(p == 0);
            }
            u64 hd8;
            std::memcpy(&hd8, hd + x0, 8);
            if (!(write | hd8)) continue;
            for (int x = x0; x < x0 + 8; x++) {
                u32 p = row[x];
                if (hd[x]) {
                    known[x] = 0; // drawn below
                    continue;
                }
                if (known[x] == p && p) continue;
                known[x] = p;
                u32 *dst = first + size_t(x) * N;
                for (int r = 0; r < N; r++)
                    for (int m = 0; m < N; m++)
                        dst[size_t(r) * stride + m] = p;
            }
        }
    } else {
        for (int x = 0; x < 256; x++) {
            u32 p = hl.row[x];
            u32 *dst = first + size_t(x) * N;
            for (int m = 0; m < N; m++)
                dst[m] = p;
        }
        for (int r = 1; r < N; r++)
            std::memcpy(first + size_t(r) * stride, first, stride * sizeof(u32));
    }
    // A sub-pixel's colour depends on its tile byte and on what the dot shares with its
    // neighbours: colours 1-15 on the palette, operand, clip and math, colour 0 (empty)
    // on the fill, operand, clip and the second layer's math. Each part of the 16
    // colours is worked out once for a run of dots that share what it depends on.
    bool subtract = hl.subtract;
    const u32 *lut = hl.lut;
    auto sub_pixel = [&](const HdDot &h, u32 cbase, u16 fill, u8 v) {
        u16 c = v ? (cgram[(v + cbase) & 0xFF] & 0x7FFF) : fill;
        u16 mc = h.clip ? 0 : c;
        u8 apply = v ? h.apply : h.apply2, half = v ? h.half : h.half2;
        u32 out = apply ? colour_math(mc, h.O, subtract, half) : mc;
        return lut ? lut[out] : bright.pixel(out);
    };
    u64 key_last = ~u64{0}, empty_last = ~u64{0};
    u32 pal16[16];
    for (int k = 0; k < hl.nhd; k++) {
        const HdDot &h = hd_dots[k];
        int x = h.x;
        u32 ref = hl.href[front_l[x]][x];
        const u8 *tile = hd_vtile[(ref >> 16) & 0x7FF];
        bool hf = ref & 0x8000, vf = ref & 0x800;
        u32 fc = (ref >> 12) & 7, fr = (ref >> 8) & 7, cbase = ref & 0xF0;
        u16 fill = second_c[x] & 0x7FFF;
        u64 key = cbase | u32(h.clip) << 8 | u32(h.apply) << 9 | u32(h.half) << 10 | u64(h.O) << 16;
        u64 empty =
            fill | u32(h.clip) << 16 | u32(h.apply2) << 17 | u32(h.half2) << 18 | u64(h.O) << 24;
        if (key != key_last) {
            for (u32 v = 1; v < 16; v++)
                pal16[v] = sub_pixel(h, cbase, fill, u8(v));
            key_last = key;
        }
        if (empty != empty_last) {
            pal16[0] = sub_pixel(h, cbase, fill, 0);
            empty_last = empty;
        }
        // The tile's rows for the dot's N rows, upward when flipped vertically.
        const std::ptrdiff_t step = vf ? -8 * N : 8 * N;
        const u8 *src = tile + (fr * N + (vf ? N - 1 : 0)) * 8 * N + fc * N - step;
        for (int r = 0; r < N; r++) {
            src += step;
            u32 *dst = first + size_t(r) * stride + size_t(x) * N;
            if (NN == 4 && std::endian::native == std::endian::little) {
                u32 four;
                std::memcpy(&four, src, 4);
                if (!(four & 0xF0F0F0F0u)) {
                    if (hf) four = __builtin_bswap32(four);
                    dst[0] = pal16[four & 0xFF];
                    dst[1] = pal16[(four >> 8) & 0xFF];
                    dst[2] = pal16[(four >> 16) & 0xFF];
                    dst[3] = pal16[four >> 24];
                    continue;
                }
            }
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
    int clip_rule = (ppu.cgwsel >> 6) & 3, prevent_rule = (ppu.cgwsel >> 4) & 3;
    bool colour_window = clip_rule == 1 || clip_rule == 2 || prevent_rule == 1 || prevent_rule == 2;
    const u8 *mask[5], *cwin;
    ppu_window_masks(colour_window, mask, &cwin);
    // Rules 0 never, 1 outside the colour window, 2 inside, 3 always; indexed by the window.
    const u8 rule_table[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const u8 *clip_t = rule_table[clip_rule], *prevent_t = rule_table[prevent_rule];

    int level = ppu.ppu_inidisp & 15;
    int P = (ppu_br16 >= 0 && level == ppu_br_base) ? ppu_br16 : level * 16;
    const u32 *lut = brightness_for(P);

    int N = hd_active_scale;
    u32 *row = framebuf + (line - 1) * 256;
    if (!N && clip_rule == 0 && !(ppu.cgadsub & 0x3F)) {
        compose_plain(mask, row, lut);
        return;
    }

    // Without the sub screen as operand (fixed colour instead) nothing reads the sub
    // screen; only the HD rows read the second layer.
    bool sub_add = ppu.cgwsel & 2;
    u16 backdrop = cgram[0];
    for (int x = 0; x < 256; x++)
        front_c[x] = backdrop;
    std::memset(front_d, 0, 256);
    std::memset(front_l, LAYER_BACK, 256);
    // Only a dot drawn from an HD tile reads the second layer.
    const bool second = N && lay.hd_any;
    if (second) {
        for (int x = 0; x < 256; x++)
            second_c[x] = backdrop;
        std::memset(second_d, 0, 256);
        std::memset(second_l, LAYER_BACK, 256);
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
        if ((ppu.ppu_tm >> L) & 1) {
            const u8 *m = ((ppu.tmw >> L) & 1) ? mask[L] : ppu_zero_mask;
            if (second)
                merge_main<true>(col, dep, m, u8(L), lo, hi, front_c, second_c, front_d, second_d,
                                 front_l, second_l);
            else
                merge_main<false>(col, dep, m, u8(L), lo, hi, front_c, second_c, front_d, second_d,
                                  front_l, second_l);
        }
        if (sub_add && (ppu.ppu_ts >> L) & 1)
            merge_sub(col, dep, ((ppu.tsw >> L) & 1) ? mask[L] : ppu_zero_mask, lo, hi, sub_c,
                      sub_d);
    }

    bool subtract = ppu.cgadsub & 0x80;
    bool half_bit = ppu.cgadsub & 0x40;
    u8 *hdrow = ppu_hdmask + (line - 1) * 256;

    // Per dot: the clip and the colour math's operands, then the math for all at once.
    static u16 main_c[256], operand[256], out[256];
    static u8 apply_v[256], half_v[256], clip_v[256];
    // Written with compares and masks only, so the loop runs on vectors.
    const u8 en0 = ppu.cgadsub & 1, en1 = (ppu.cgadsub >> 1) & 1, en2 = (ppu.cgadsub >> 2) & 1,
             en3 = (ppu.cgadsub >> 3) & 1, en4 = (ppu.cgadsub >> 4) & 1,
             en5 = (ppu.cgadsub >> 5) & 1;
    const u8 clip_out = clip_t[0], clip_in = clip_t[1];
    const u8 prevent_out = prevent_t[0], prevent_in = prevent_t[1];
    // Whether colour math applies to layer J at dot x, and whether it halves there.
    auto apply_of = [&](u8 J, int x) {
        u8 w = cwin[x];
        u8 prevent = u8((w & prevent_in) | ((w ^ 1) & prevent_out));
        u8 enable = u8((en0 & (J == 0)) | (en1 & (J == 1)) | (en2 & (J == 2)) | (en3 & (J == 3)) |
                       (en4 & (J == 4) & (lay.spal[x] >= 4)) | (en5 & (J == 5)));
        return u8(enable & u8(prevent ^ 1));
    };
    auto half_of = [&](u8 apply, u8 clip, int x) {
        return u8(apply & u8(half_bit) & u8(!clip) & (u8(!sub_add) | u8(sub_d[x] != 0)));
    };
    for (int x = 0; x < 256; x++) {
        u8 w = cwin[x];
        u8 clip = u8((w & clip_in) | ((w ^ 1) & clip_out));
        u8 apply = apply_of(front_l[x], x);
        u8 sub_layer = sub_d[x] != 0;
        bool from_sub = sub_add && sub_layer;
        operand[x] = from_sub ? u16(sub_c[x] & 0x7FFF) : ppu.fixed_color;
        half_v[x] = half_of(apply, clip, x);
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
        if (!ref) continue;
        u8 apply2 = apply_of(second_l[x], x);
        hd_dots[nhd++] = {u16(x),
                          operand[x],
                          clip_v[x],
                          apply_v[x],
                          half_v[x],
                          apply2,
                          half_of(apply2, clip_v[x], x)};
    }
    HdLine hl{row,      hd_framebuf + size_t(line - 1) * N * 256u * N,
              href_of,  nhd,
              hdrow,    hd_known_line(line),
              subtract, lut};
    switch (N) {
    case 2: hd_line<2>(hl, N); break;
    case 3: hd_line<3>(hl, N); break;
    case 4: hd_line<4>(hl, N); break;
    default: hd_line<0>(hl, N); break;
    }
}
