// HD polygon renderer: vertex capture at the projection routine, polygon redraw at N
// times the resolution into per-character HD tiles, and their hand-over to VRAM tiles.
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

struct HdVertex {
    float x, y;
    u32 stamp; // run counter at capture; 0 = never captured
};

struct HdContext {
    u8 *tile[2048];
    u8 tile_valid[2048];
    u8 *vtile[2048];
    u8 vvalid[2048];
    u32 vsrc[2048];
    u32 arrival[2048];
    HdVertex vcache[65536];
    u32 run;
};

HdContext hdc[2];
HdContext *hc = &hdc[0];

} // namespace

int hd_scale;
int hd_active_scale;
u32 *hd_framebuf;
static u32 *hd_other; // the second picture, allocated on first use
// The 1x colours the two pictures' dots are known to hold (hd_known_line); they swap
// with the pictures.
static u32 *hd_known, *other_known;
static const u32 *known_picture; // the picture hd_known describes
constexpr size_t KNOWN_DOTS = size_t(256) * 239;
int hd_debug;
long long hd_stat_vtx, hd_stat_vtx_hit;
HdGame hd_game;
u8 **hd_vtile = hdc[0].vtile;
u8 *hd_vvalid = hdc[0].vvalid;

static size_t tile_bytes() { return static_cast<size_t>(hd_active_scale) * hd_active_scale * 64; }

static void clear_context(HdContext *c) {
    std::memset(c->tile_valid, 0, sizeof c->tile_valid);
    std::memset(c->vvalid, 0, sizeof c->vvalid);
    std::memset(c->arrival, 0, sizeof c->arrival);
    c->run++;
}

void hd_reset() {
    int f = hd_scale >= 2 ? hd_scale : 0;
    if (f != hd_active_scale) {
        for (HdContext &c : hdc) {
            for (int k = 0; k < 2048; k++) {
                std::free(c.tile[k]);
                std::free(c.vtile[k]);
                c.tile[k] = c.vtile[k] = nullptr;
            }
            // Nothing may stay marked valid without its allocation.
            std::memset(c.tile_valid, 0, sizeof c.tile_valid);
            std::memset(c.vvalid, 0, sizeof c.vvalid);
        }
        std::free(hd_framebuf);
        std::free(hd_other);
        std::free(hd_known);
        std::free(other_known);
        hd_framebuf = hd_other = hd_known = other_known = nullptr;
        hd_active_scale = f;
        if (f > 0) {
            hd_framebuf = static_cast<u32 *>(
                std::calloc(static_cast<size_t>(256) * 239 * f * f, sizeof(u32)));
            hd_known = static_cast<u32 *>(std::calloc(KNOWN_DOTS, sizeof(u32)));
            if (!hd_framebuf || !hd_known) {
                std::free(hd_framebuf);
                std::free(hd_known);
                hd_framebuf = hd_known = nullptr;
                hd_active_scale = 0;
            }
        }
        known_picture = hd_framebuf;
    }
    clear_context(&hdc[0]);
    vxg_hooks_enabled = (hd_scale >= 2 || hd_debug) ? 1 : 0;
}

static size_t picture_dots() { return size_t(256) * 239 * hd_active_scale * hd_active_scale; }

bool hd_swap_pictures() {
    if (!hd_framebuf) return false;
    if (!hd_other) {
        hd_other = static_cast<u32 *>(std::malloc(picture_dots() * sizeof(u32)));
        other_known = static_cast<u32 *>(std::calloc(KNOWN_DOTS, sizeof(u32)));
        if (!hd_other || !other_known) {
            std::free(hd_other);
            std::free(other_known);
            hd_other = other_known = nullptr;
            return false;
        }
    }
    std::swap(hd_framebuf, hd_other);
    std::swap(hd_known, other_known);
    known_picture = hd_framebuf;
    return true;
}

void hd_copy_line_from_other(int line) {
    size_t dots = size_t(hd_active_scale) * 256 * hd_active_scale, at = size_t(line - 1);
    std::memcpy(hd_framebuf + at * dots, hd_other + at * dots, dots * sizeof(u32));
    std::memcpy(hd_known + at * 256, other_known + at * 256, 256 * sizeof(u32));
}

void hd_forget_picture() {
    if (hd_known) std::memset(hd_known, 0, KNOWN_DOTS * sizeof(u32));
}

u32 *hd_known_line(int line) {
    // A picture put in hd_framebuf from outside has nothing known of it.
    if (!hd_known || hd_framebuf != known_picture) return nullptr;
    return hd_known + size_t(line - 1) * 256;
}

void hd_ctx(int i) {
    hc = &hdc[i & 1];
    hd_vtile = hc->vtile;
    hd_vvalid = hc->vvalid;
    if (i == 1) clear_context(hc);
}

void hd_vxg_started() { hc->run++; }

void hd_vxg_ram_written(u32 addr) {
    if (hd_active_scale) hc->tile_valid[(addr >> 5) & 0x7FF] = 0;
}

// Bytes as the coprocessor sees them, for the hooks (no cost).
static u8 hd_peek(u32 bank, u16 addr) { return vxg_bus_read(static_cast<u8>(bank & 0x7F), addr); }
static i16 hd_peek16(u32 bank, u16 addr) {
    return static_cast<i16>(hd_peek(bank, addr) | hd_peek(bank, static_cast<u16>(addr + 1)) << 8);
}

// Byte j of bit_bytes[b] is bit 7 - j of b: one bitplane byte spread over 8 pixels.
static constexpr std::array<u64, 256> bit_bytes = [] {
    std::array<u64, 256> t{};
    for (int b = 0; b < 256; b++)
        for (int j = 0; j < 8; j++)
            t[b] |= static_cast<u64>((b >> (7 - j)) & 1) << (8 * j);
    return t;
}();

// The HD tile of a 4-bit character at factor n (NN when known at compile time, else 0):
// each pixel row is widened once and copied to the other n - 1 rows.
template <int NN> static void widen_char(u8 *t, const u8 *ch, int n_) {
    const int n = NN ? NN : n_, stride = 8 * n;
    for (int i = 0; i < 8; i++) {
        u8 *first = t + i * n * stride;
        u64 row = bit_bytes[ch[2 * i]] | bit_bytes[ch[2 * i + 1]] << 1 |
                  bit_bytes[ch[2 * i + 16]] << 2 | bit_bytes[ch[2 * i + 17]] << 3;
        for (int j = 0; j < 8; j++) {
            u8 v = static_cast<u8>(row >> (8 * j));
            if (NN == 4) {
                u32 four = v * 0x01010101u;
                std::memcpy(first + j * 4, &four, 4);
            } else {
                for (int m = 0; m < n; m++)
                    first[j * n + m] = v;
            }
        }
        for (int r = 1; r < n; r++)
            std::memcpy(first + r * stride, first, stride);
    }
}

u8 *char_for(int x, int y) {
    int planes;
    u32 addr = vxg_char_addr(x & 255, y & 255, &planes);
    if (planes != 4) return nullptr;
    int n = hd_active_scale;
    if (n <= 0) return nullptr;
    u32 k = (addr >> 5) & 0x7FF;
    if (!hc->tile_valid[k]) {
        if (!hc->tile[k]) {
            hc->tile[k] = static_cast<u8 *>(std::malloc(tile_bytes()));
            if (!hc->tile[k]) return nullptr;
        }
        const u8 *ch = vxg_ram + k * 32;
        switch (n) {
        case 2: widen_char<2>(hc->tile[k], ch, n); break;
        case 3: widen_char<3>(hc->tile[k], ch, n); break;
        case 4: widen_char<4>(hc->tile[k], ch, n); break;
        default: widen_char<0>(hc->tile[k], ch, n); break;
        }
        hc->tile_valid[k] = 1;
    }
    return hc->tile[k];
}

// The n x n block of pixel (x, y) in its HD tile t (NN: n when known at compile time).
template <int NN> static void plot_block(u8 *t, int x, int y, int colour, int n_) {
    const int n = NN ? NN : n_, stride = 8 * n;
    for (int r = 0; r < n; r++)
        std::memset(t + ((y & 7) * n + r) * stride + (x & 7) * n, colour & 15, n);
}

// Whether the plot at ea is one the polygon hook has redrawn: the same ROM byte, through
// the coprocessor's map (both halves of a low bank show one 32 KiB; a bank from $40 on
// shows 64 KiB). One ROM byte has the same low 15 address bits in every bank that shows
// it, so only a plot that shares them needs its offset worked out; this runs every pixel.
static bool plot_redrawn(u32 ea) {
    for (u32 i = 0; i < hd_game.redrawn_plot_count; i++) {
        const u32 p = hd_game.redrawn_plots[i];
        if (((ea ^ p) & 0x7FFF) == 0 && ea < VXG_NO_ADDR && map_vxg_rom_bank(ea >> 16) &&
            map_vxg_rom_offset(p >> 16, p & 0xFFFF) == map_vxg_rom_offset(ea >> 16, ea & 0xFFFF))
            return true;
    }
    return false;
}

void hd_plot(int x, int y, int colour) {
    if (plot_redrawn(g.exec_addr)) return;
    u8 *t = char_for(x, y);
    if (!t) return;
    switch (hd_active_scale) {
    case 2: plot_block<2>(t, x, y, colour, 2); break;
    case 3: plot_block<3>(t, x, y, colour, 3); break;
    case 4: plot_block<4>(t, x, y, colour, 4); break;
    default: plot_block<0>(t, x, y, colour, hd_active_scale); break;
    }
}

void fill_convex(const HdPoint *pts, int n, int colour, double expand) {
    int N = hd_active_scale;
    if (N <= 0 || n < 2 || n > HD_MAX_POINTS) return;
    int h;
    if (g.POR & 0x10) {
        h = 256;
    } else {
        static const int heights[4] = {128, 160, 192, 256};
        h = heights[((g.SCMR & 0x20) ? 2 : 0) | ((g.SCMR & 0x04) ? 1 : 0)];
    }
    double ymin = pts[0].y, ymax = pts[0].y, area = 0;
    for (int i = 0; i < n; i++) {
        const HdPoint &p = pts[i], &q = pts[(i + 1) % n];
        ymin = std::fmin(ymin, p.y);
        ymax = std::fmax(ymax, p.y);
        area += p.x * q.y - q.x * p.y;
    }
    if (std::fabs(area) < 0.000001) return;
    double s = area > 0 ? 1 : -1;
    double r0d = std::fmax(0.0, std::floor((ymin - expand) * N));
    double r1d = std::fmin(static_cast<double>(h * N), std::ceil((ymax + expand) * N));
    // Clamped before the conversion: a polygon far off screen has no rows, not wild ones.
    if (!(r0d < r1d)) return;
    int r0 = static_cast<int>(r0d), r1 = static_cast<int>(r1d);

    // Each edge, widened by expand, bounds a row's span from one side: from the left
    // where a > 0, from the right where a < 0, and a horizontal one keeps the row or not.
    // At row centre yc the bound is t / a with t = base - k * (yc - y0).
    struct Edge {
        double a, base, k, y0;
    };
    Edge edges[HD_MAX_POINTS];
    int ne = 0;
    for (int i = 0; i < n; i++) {
        const HdPoint &p0 = pts[(i + n - 1) % n], &p1 = pts[i];
        double ex = p1.x - p0.x, ey = p1.y - p0.y;
        double len = std::sqrt(ex * ex + ey * ey);
        if (len < 0.000001) continue;
        double a = -s * ey;
        edges[ne++] = {a, p0.x * a - expand * len, s * ex, p0.y};
    }

    int stride = 8 * N;
    bool opaque = g.POR & 0x01;
    u8 nibs[2] = {static_cast<u8>(colour & 15), static_cast<u8>((colour >> 4) & 15)};
    // The tiles of the character row being filled, by character column: the rows of a
    // character row look the same characters up again, and a fill changes no character
    // (only the first lookup may rebuild one).
    u8 *row_tiles[32];
    int tiles_of = -1;
    for (int r = r0; r < r1; r++) {
        double yc = (r + 0.5) / N, lo = -1e9, hi = 1e9;
        bool reject = false;
        for (int i = 0; i < ne; i++) {
            const Edge &e = edges[i];
            double t = e.base - e.k * (yc - e.y0);
            if (std::fabs(e.a) < 1e-9) {
                if (t > 0) {
                    reject = true;
                    break;
                }
            } else if (e.a > 0) {
                lo = std::fmax(lo, t / e.a);
            } else {
                hi = std::fmin(hi, t / e.a);
            }
        }
        if (reject || lo > hi) continue;
        double c0 = std::fmax(0.0, std::ceil(lo * N - 0.5));
        double c1 = std::fmin(256.0 * N - 1, std::floor(hi * N - 0.5));
        if (c0 > c1) continue;
        int y1 = (r / N) & 255;
        int row = ((y1 & 7) * N + r % N) * stride;
        // Dot x of the span lands on byte x - cx of its character's tile row (cx the
        // character's first dot). Colour 0 is drawn only when opaque, so with one nibble
        // 0 only every other dot is drawn. A character's tile is looked up only when a
        // dot of it is drawn: the lookup may rebuild it.
        int x0 = static_cast<int>(c0), x1 = static_cast<int>(c1);
        bool all = opaque || (nibs[0] && nibs[1]);
        if (!all && !nibs[0] && !nibs[1]) continue;
        int parity = nibs[0] ? 0 : 1; // (x ^ r) & 1 of the dots drawn when not all are
        for (int x = x0, cx = x0 / stride * stride; x <= x1; cx += stride) {
            int end = std::min(x1, cx + stride - 1);
            int first = x;
            if (!all && ((first ^ r) & 1) != parity) first++;
            if (first <= end) {
                if (y1 >> 3 != tiles_of) {
                    std::fill(row_tiles, row_tiles + 32, nullptr);
                    tiles_of = y1 >> 3;
                }
                u8 *&t = row_tiles[(x / N) >> 3];
                if (!t) t = char_for(x / N, y1);
                if (t) {
                    u8 *dst = t + row;
                    if (all) {
                        // Eight dots at a time: the two nibbles alternate dot by dot.
                        u8 *p = dst + (first - cx);
                        int len = end - first + 1, i = 0;
                        u8 a = nibs[(first ^ r) & 1], b = nibs[(first ^ r ^ 1) & 1];
                        u64 eight = (a | static_cast<u64>(b) << 8) * 0x0001000100010001ull;
                        for (; i + 8 <= len; i += 8)
                            std::memcpy(p + i, &eight, 8);
                        for (; i < len; i++)
                            p[i] = (i & 1) ? b : a;
                    } else {
                        for (int d = first; d <= end; d += 2)
                            dst[d - cx] = nibs[parity];
                    }
                }
            }
            x = end + 1;
        }
    }
}

static void hook_project() {
    i16 r6 = static_cast<i16>(g.R[6]);
    i32 depth = static_cast<i16>(hd_game.depth_limit - g.R[6]) < 0 ? hd_game.depth_limited : r6;
    if (depth <= hd_game.depth_near) return;
    i32 k = hd_peek16(g.ROMBR, static_cast<u16>(hd_game.reciprocal_table + (depth & 0xFFFE)));
    u32 ram = MAP_VXG_RAM_BANK + g.RAMBR;
    i32 cx = hd_peek16(ram, hd_game.screen_centre_x), cy = hd_peek16(ram, hd_game.screen_centre_y);
    i32 px = static_cast<i16>(g.R[1]) * k, py = static_cast<i16>(g.R[2]) * k;
    i32 x = ((px >> 16) + cx) & 0xFFFF;
    i32 y = static_cast<i16>((py >> 16) + cy);
    if (x > 255 || y < 0 || y > 255) return;
    HdVertex &v = hc->vcache[y * 256 + x];
    v.x = static_cast<float>(px / 65536.0 + cx);
    v.y = static_cast<float>(py / 65536.0 + cy);
    v.stamp = hc->run;
}

static void hook_polygon() {
    u32 ram = MAP_VXG_RAM_BANK + g.RAMBR;
    u16 rec = static_cast<u16>(hd_peek16(ram, hd_game.poly_ptr));
    int count = static_cast<i8>(hd_peek(ram, rec));
    if (count < 2 || count > HD_MAX_POINTS) return;
    int colour = hd_peek(ram, static_cast<u16>(rec + hd_game.record_colour));
    HdPoint pts[HD_MAX_POINTS];
    for (int i = 0; i < count; i++) {
        int at = rec + i * hd_game.record_point_size;
        int x = hd_peek(ram, static_cast<u16>(at + hd_game.record_x));
        int y = hd_peek(ram, static_cast<u16>(at + hd_game.record_y));
        hd_stat_vtx++;
        const HdVertex &v = hc->vcache[y * 256 + x];
        // Only a position captured in this or the previous program run is trusted.
        if (v.stamp && v.stamp + 1 >= hc->run) {
            pts[i] = {v.x, v.y};
            hd_stat_vtx_hit++;
        } else {
            pts[i] = {x + 0.5, y + 0.5};
        }
    }
    if (hd_debug > 0) {
        std::fprintf(stderr, "poly n=%d col=%02x", count, colour);
        for (int i = 0; i < count; i++)
            std::fprintf(stderr, " (%.2f,%.2f)", pts[i].x, pts[i].y);
        std::fprintf(stderr, "\n");
        hd_debug--;
    }
    if (!hd_active_scale) return;
    if (count == 2) {
        HdPoint a = pts[0], b = pts[1];
        double dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        double ux = 1, uy = 0;
        if (len >= 0.001) {
            ux = dx / len;
            uy = dy / len;
        }
        double hx = ux / 2, hy = uy / 2, nx = -uy / 2, ny = ux / 2;
        HdPoint q[4] = {{a.x - hx + nx, a.y - hy + ny},
                        {b.x + hx + nx, b.y + hy + ny},
                        {b.x + hx - nx, b.y + hy - ny},
                        {a.x - hx - nx, a.y - hy - ny}};
        fill_convex(q, 4, colour, 0);
    } else {
        fill_convex(pts, count, colour, 0.5);
    }
}

void vxg_hook(u32 offset) {
    if (offset == hd_game.hook_project)
        hook_project();
    else if (offset == hd_game.hook_polygon)
        hook_polygon();
}

void hd_vram_byte(u32 word, int high, i32 source) {
    u32 t = (word >> 4) & 0x7FF;
    u32 src = static_cast<u32>(source);
    if ((src & 0x80FE0000u) != MAP_VXG_RAM_BANK << 16) {
        hc->vvalid[t] = 0;
        hc->arrival[t] = 0;
        return;
    }
    u32 b = (word & 15) * 2 + (high ? 1 : 0);
    u32 c = src - b;
    if (hc->vsrc[t] != c || hc->arrival[t] == 0xFFFFFFFFu) {
        hc->vsrc[t] = c;
        hc->arrival[t] = 0;
    }
    hc->arrival[t] |= 1u << b;
    if (hc->arrival[t] != 0xFFFFFFFFu) return;
    u32 k = ((c & 0xFFFF) >> 5) & 0x7FF;
    if ((c & 31) || !hc->tile_valid[k] || !hc->tile[k] || hd_active_scale <= 0) {
        hc->vvalid[t] = 0;
        return;
    }
    if (!hc->vtile[t]) {
        hc->vtile[t] = static_cast<u8 *>(std::malloc(tile_bytes()));
        if (!hc->vtile[t]) {
            hc->vvalid[t] = 0;
            return;
        }
    }
    std::memcpy(hc->vtile[t], hc->tile[k], tile_bytes());
    hc->vvalid[t] = 1;
}
