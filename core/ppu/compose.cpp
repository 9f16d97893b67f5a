// Sprites, the two windows, and the composition of main and sub screen.
#include "coprocessor/hd/hd.h"
#include "core/ppu/layers.h"
#include "core/ppu/ppu.h"

#include <cstring>

static const u8 sprite_sizes[8][2][2] = {
    {{8, 8}, {16, 16}},  {{8, 8}, {32, 32}},   {{8, 8}, {64, 64}},   {{16, 16}, {32, 32}},
    {{16, 16}, {64, 64}}, {{32, 32}, {64, 64}}, {{16, 32}, {32, 64}}, {{16, 32}, {32, 32}},
};

enum { SPRITES_PER_LINE = 32, SPRITE_DOTS_PER_LINE = 272 };

void ppu_draw_sprites(int line) {
    int first = oam_prio ? (oamadd >> 2) & 127 : 0;
    int sz = obsel >> 5;
    u8 list[SPRITES_PER_LINE];
    int count = 0;
    for (int k = 0; k < 128 && count < SPRITES_PER_LINE; k++) {
        int s = (first + k) & 127;
        int hi = oam[0x200 + (s >> 2)] >> ((s & 3) * 2);
        int w = sprite_sizes[sz][(hi >> 1) & 1][0], h = sprite_sizes[sz][(hi >> 1) & 1][1];
        int row = (line - 1 - oam[s * 4 + 1]) & 0xFF;
        int x = oam[s * 4] | ((hi & 1) << 8);
        if (x >= 256) x -= 512;
        if (row < h && x > -w) list[count++] = u8(s);
    }
    if (!count) return;

    u16 *col = lay.colour[LAYER_OBJ];
    u8 *dep = lay.depth[LAYER_OBJ];
    int dots = 0;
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
        u32 last_a = ~0u;
        u16 w0 = 0, w1 = 0;
        for (int l = 0; l < w; l++) {
            int d = x + l;
            if (d < 0 || d > 255) continue;
            if (dots >= SPRITE_DOTS_PER_LINE) break;
            dots++;
            int c = (attr & 0x40) ? w - 1 - l : l;
            u32 a = b | ((R | ((t + (c >> 3)) & 0x0F)) << 4) | (row & 7);
            if (a != last_a) {
                last_a = a;
                w0 = vram[a];
                w1 = vram[a | 8];
            }
            int bit = 7 - (c & 7);
            u32 p = ((w0 >> bit) & 1) | (((w0 >> (bit + 8)) & 1) << 1) | (((w1 >> bit) & 1) << 2) |
                    (((w1 >> (bit + 8)) & 1) << 3);
            if (p) {
                col[d] = pcol[p] | 0x8000;
                dep[d] = depth;
                lay.spal[d] = u8(pal);
            }
        }
    }
    ppu_drawn |= 1 << LAYER_OBJ;
}

// Window masks of BG1-BG4, sprites and the colour window; a mask no one reads is not built.
static u8 win_mask[6][256];
static const u8 zero_mask[256] = {};

static const u8 *build_mask(int idx, int nib, int logic) {
    bool e1 = nib & 2, e2 = nib & 8;
    if (!e1 && !e2) return zero_mask;
    u8 i1 = nib & 1, i2 = (nib >> 2) & 1;
    u8 *m = win_mask[idx];
    for (int x = 0; x < 256; x++) {
        u8 a = u8((wh[0] <= x && x <= wh[1]) ^ i1);
        u8 b = u8((wh[2] <= x && x <= wh[3]) ^ i2);
        u8 v;
        if (e1 && e2) {
            switch (logic) {
            case 0: v = a | b; break;
            case 1: v = a & b; break;
            case 2: v = a ^ b; break;
            default: v = u8(!(a ^ b)); break;
            }
        } else {
            v = e1 ? a : b;
        }
        m[x] = v;
    }
    return m;
}

struct Dot {
    u16 colour;
    u8 depth;
    u8 layer;
};

// Per-channel colour math on BGR555 words.
static inline u16 colour_math(u16 m, u16 o, bool subtract, bool half) {
    int r = m & 31, g = (m >> 5) & 31, b = (m >> 10) & 31;
    int orr = o & 31, og = (o >> 5) & 31, ob = (o >> 10) & 31;
    if (subtract) {
        r = r > orr ? r - orr : 0;
        g = g > og ? g - og : 0;
        b = b > ob ? b - ob : 0;
        if (half) {
            r >>= 1;
            g >>= 1;
            b >>= 1;
        }
    } else {
        r = (r + orr) >> half;
        g = (g + og) >> half;
        b = (b + ob) >> half;
        if (r > 31) r = 31;
        if (g > 31) g = 31;
        if (b > 31) b = 31;
    }
    return u16(r | (g << 5) | (b << 10));
}

static inline bool window_rule(int rule, u8 w) {
    switch (rule) {
    case 0: return false;
    case 1: return w == 0;
    case 2: return w == 1;
    default: return true;
    }
}

void ppu_compose(int line) {
    // Which window masks does this line read?
    const u8 *mask[5];
    for (int L = 0; L < 5; L++) {
        if (!(((tmw | tsw) >> L) & 1)) {
            mask[L] = zero_mask;
            continue;
        }
        int nib = (wsel[L / 2] >> (4 * (L & 1))) & 15;
        int logic = L < 4 ? (wbglog >> (2 * L)) & 3 : wobjlog & 3;
        mask[L] = build_mask(L, nib, logic);
    }
    int clip_rule = (cgwsel >> 6) & 3, prevent_rule = (cgwsel >> 4) & 3;
    const u8 *cwin = zero_mask;
    if (clip_rule == 1 || clip_rule == 2 || prevent_rule == 1 || prevent_rule == 2)
        cwin = build_mask(5, wsel[2] >> 4, (wobjlog >> 2) & 3);

    // Brightness of this line as a 5-bit to 8-bit table.
    int level = ppu_inidisp & 15;
    int P = (ppu_br16 >= 0 && level == ppu_br_base) ? ppu_br16 : level * 16;
    u32 bright[32];
    for (int c = 0; c < 32; c++) {
        int v = c * P / 240;
        bright[c] = u32((v << 3) | (v >> 2));
    }
    auto pixel = [&](u16 c) {
        return 0xFF000000u | (bright[c & 31] << 16) | (bright[(c >> 5) & 31] << 8) |
               bright[(c >> 10) & 31];
    };

    u8 layers[5];
    int nl = 0;
    for (int L = 0; L < 5; L++)
        if (((ppu_drawn >> L) & 1) && (((ppu_tm | ppu_ts) >> L) & 1)) layers[nl++] = u8(L);

    u16 backdrop = cgram[0];
    bool sub_add = cgwsel & 2;
    bool subtract = cgadsub & 0x80;
    bool half_bit = cgadsub & 0x40;
    int N = hd_active_scale;
    u32 *row = framebuf + (line - 1) * 256;
    u8 *hdrow = ppu_hdmask + (line - 1) * 256;

    for (int x = 0; x < 256; x++) {
        Dot front = {backdrop, 0, LAYER_BACK}, second = {backdrop, 0, 0}, sub = {0, 0, 0};
        bool sub_layer = false;
        for (int i = 0; i < nl; i++) {
            int L = layers[i];
            u16 c = lay.colour[L][x];
            if (!(c & 0x8000)) continue;
            u8 d = lay.depth[L][x];
            if (((ppu_tm >> L) & 1) && !(((tmw >> L) & 1) && mask[L][x])) {
                if (d > front.depth) {
                    second = front;
                    front = {c, d, u8(L)};
                } else if (d > second.depth) {
                    second = {c, d, 0};
                }
            }
            if (((ppu_ts >> L) & 1) && !(((tsw >> L) & 1) && mask[L][x])) {
                if (d > sub.depth) {
                    sub = {c, d, u8(L)};
                    sub_layer = true;
                }
            }
        }
        u8 w = cwin[x];
        bool clip = window_rule(clip_rule, w);
        bool prevent = window_rule(prevent_rule, w);
        int J = front.layer;
        bool enable = (cgadsub >> J) & 1;
        if (J == LAYER_OBJ && lay.spal[x] < 4) enable = false;
        bool apply = enable && !prevent;
        u16 O = fixed_color;
        bool half = false;
        if (apply) {
            if (sub_add && sub_layer) O = sub.colour & 0x7FFF;
            half = half_bit && !clip && (!sub_add || sub_layer);
        }
        u16 M = clip ? 0 : (front.colour & 0x7FFF);
        u16 out = apply ? colour_math(M, O, subtract, half) : M;
        row[x] = pixel(out);

        if (!N) continue;
        u32 stride = 256u * N;
        u32 *blk = hd_framebuf + size_t(line - 1) * N * stride + size_t(x) * N;
        u32 ref = J < 4 ? lay.href[J][x] : 0;
        if (ref) {
            hdrow[x] = 1;
            const u8 *tile = hd_vtile[(ref >> 16) & 0x7FF];
            bool hf = ref & 0x8000, vf = ref & 0x800;
            u32 fc = (ref >> 12) & 7, fr = (ref >> 8) & 7, cbase = ref & 0xF0;
            u16 fill = second.colour & 0x7FFF;
            for (int r = 0; r < N; r++) {
                const u8 *src = tile + (fr * N + (vf ? N - 1 - r : r)) * 8 * N + fc * N;
                u32 *dst = blk + size_t(r) * stride;
                for (int m = 0; m < N; m++) {
                    u8 v = src[hf ? N - 1 - m : m];
                    u16 c = v ? (cgram[(v + cbase) & 0xFF] & 0x7FFF) : fill;
                    u16 mc = clip ? 0 : c;
                    dst[m] = pixel(apply ? colour_math(mc, O, subtract, half) : mc);
                }
            }
        } else {
            hdrow[x] = 0;
            u32 px = row[x];
            for (int r = 0; r < N; r++) {
                u32 *dst = blk + size_t(r) * stride;
                for (int m = 0; m < N; m++) dst[m] = px;
            }
        }
    }
}
