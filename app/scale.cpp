#include "app/scale.h"

#include "app/settings.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr int src_w = 256, src_h = 224; // the shown part of the console frame
constexpr int work_pixels = 1024 * 896; // Scale4x of the console frame
constexpr int filter_scale4x = 2;

u32 *srcbuf, *epxbuf;
bool srccap;
u32 *epx_mid; // the 2x picture between the two passes of factor 4
size_t epx_mid_pixels;
} // namespace

namespace {

// Neighbours beyond the border repeat the border row or column. P is a pixel, or a key
// that stands for one (see scale_merge).
template <typename P> void scale2x_of(const P *src, int w, int h, P *dst) {
    int ow = 2 * w;
    for (int y = 0; y < h; y++) {
        const P *up = src + (y > 0 ? y - 1 : 0) * w;
        const P *row = src + y * w;
        const P *down = src + (y < h - 1 ? y + 1 : y) * w;
        P *o0 = dst + (2 * y) * ow, *o1 = o0 + ow;
        for (int x = 0; x < w; x++) {
            int xl = x > 0 ? x - 1 : 0, xr = x < w - 1 ? x + 1 : x;
            P B = up[x], D = row[xl], E = row[x], F = row[xr], H = down[x];
            if (B == H || D == F) {
                o0[2 * x] = o0[2 * x + 1] = o1[2 * x] = o1[2 * x + 1] = E;
            } else {
                o0[2 * x] = D == B ? D : E;
                o0[2 * x + 1] = B == F ? F : E;
                o1[2 * x] = D == H ? D : E;
                o1[2 * x + 1] = H == F ? F : E;
            }
        }
    }
}

template <typename P> void scale3x_of(const P *src, int w, int h, P *dst) {
    int ow = 3 * w;
    for (int y = 0; y < h; y++) {
        const P *up = src + (y > 0 ? y - 1 : 0) * w;
        const P *row = src + y * w;
        const P *down = src + (y < h - 1 ? y + 1 : y) * w;
        P *o0 = dst + (3 * y) * ow, *o1 = o0 + ow, *o2 = o1 + ow;
        for (int x = 0; x < w; x++) {
            int xl = x > 0 ? x - 1 : 0, xr = x < w - 1 ? x + 1 : x;
            P A = up[xl], B = up[x], C = up[xr];
            P D = row[xl], E = row[x], F = row[xr];
            P G = down[xl], H = down[x], I = down[xr];
            P *p0 = o0 + 3 * x, *p1 = o1 + 3 * x, *p2 = o2 + 3 * x;
            if (B == H || D == F) {
                p0[0] = p0[1] = p0[2] = p1[0] = p1[1] = p1[2] = p2[0] = p2[1] = p2[2] = E;
                continue;
            }
            p0[0] = D == B ? D : E;
            p0[1] = (D == B && E != C) || (B == F && E != A) ? B : E;
            p0[2] = B == F ? F : E;
            p1[0] = (D == B && E != G) || (D == H && E != A) ? D : E;
            p1[1] = E;
            p1[2] = (B == F && E != I) || (H == F && E != C) ? F : E;
            p2[0] = D == H ? D : E;
            p2[1] = (D == H && E != I) || (H == F && E != G) ? H : E;
            p2[2] = H == F ? F : E;
        }
    }
}

// The merge's Scale-n of the 1x frame. A dot drawn from an HD tile shows its HD pixels,
// whose edge is not the 1x staircase: its 1x colour must not round off the corners of
// the 2D dots beside it, or the staircase comes back outside the polygon as stray
// dots. So every HD dot takes part under a key of its own that equals nothing else
// (bit 32 set, its index below), and a 2D dot's key is its colour.
u64 *merge_keys, *merge_out, *merge_mid;

void scale_merge(const u32 *frame, const u8 *hdmask, int n, u32 *dst) {
    constexpr size_t dots = size_t(src_w) * src_h;
    if (!merge_keys) {
        merge_keys = (u64 *)std::malloc(dots * sizeof(u64));
        merge_out = (u64 *)std::malloc(dots * 16 * sizeof(u64));
        merge_mid = (u64 *)std::malloc(dots * 4 * sizeof(u64));
        if (!merge_keys || !merge_out || !merge_mid) {
            std::free(merge_keys);
            std::free(merge_out);
            std::free(merge_mid);
            merge_keys = merge_out = merge_mid = nullptr;
            // Without room for the keys, the 1x colours as the scalers take them.
            scale_epx(frame, src_w, src_h, dst, n);
            return;
        }
    }
    for (size_t i = 0; i < dots; i++)
        merge_keys[i] = hdmask[i] ? (u64{1} << 32 | i) : frame[i];
    if (n == 2) {
        scale2x_of(merge_keys, src_w, src_h, merge_out);
    } else if (n == 3) {
        scale3x_of(merge_keys, src_w, src_h, merge_out);
    } else {
        scale2x_of(merge_keys, src_w, src_h, merge_mid);
        scale2x_of(merge_mid, 2 * src_w, 2 * src_h, merge_out);
    }
    // The blocks of HD dots are not read; a 2D dot's block holds colours only.
    for (size_t i = 0; i < dots * n * n; i++)
        dst[i] = (u32)merge_out[i];
}

} // namespace

void scale2x(const u32 *src, int w, int h, u32 *dst) { scale2x_of(src, w, h, dst); }

void scale3x(const u32 *src, int w, int h, u32 *dst) { scale3x_of(src, w, h, dst); }

void scale_epx(const u32 *src, int w, int h, u32 *dst, int factor) {
    switch (factor) {
    case 2: scale2x(src, w, h, dst); break;
    case 3: scale3x(src, w, h, dst); break;
    case 4: {
        size_t need = (size_t)4 * w * h;
        if (need > epx_mid_pixels) {
            std::free(epx_mid);
            epx_mid = (u32 *)std::malloc(need * sizeof(u32));
            epx_mid_pixels = epx_mid ? need : 0;
            if (!epx_mid) return;
        }
        scale2x(src, w, h, epx_mid);
        scale2x(epx_mid, 2 * w, 2 * h, dst);
        break;
    }
    default: std::memcpy(dst, src, (size_t)w * h * sizeof(u32)); break;
    }
}

void build_source(const u32 *frame, const u8 *hdmask, const u32 *hd, int n, const Config &s,
                  const u32 **out, int *out_w, int *out_h) {
    if (!srccap) {
        srcbuf = (u32 *)std::calloc(work_pixels, sizeof(u32));
        epxbuf = (u32 *)std::calloc(work_pixels, sizeof(u32));
        srccap = srcbuf && epxbuf;
    }
    bool epx = s.filter == filter_scale4x && srccap;
    if (hd && n >= 2) {
        int w = n * src_w, h = n * src_h;
        // The merge is made for factors up to 4; a larger one would not fit the work
        // buffers, so it shows the plain HD picture.
        if (!epx || n > 4) {
            *out = hd;
        } else {
            scale_merge(frame, hdmask, n, epxbuf);
            std::memcpy(srcbuf, hd, (size_t)w * h * sizeof(u32));
            for (int i = 0; i < src_h; i++)
                for (int j = 0; j < src_w; j++) {
                    if (hdmask[i * src_w + j]) continue;
                    for (int r = 0; r < n; r++) {
                        size_t at = (size_t)(i * n + r) * w + j * n;
                        std::memcpy(srcbuf + at, epxbuf + at, n * sizeof(u32));
                    }
                }
            *out = srcbuf;
        }
        *out_w = w;
        *out_h = h;
        return;
    }
    if (epx) {
        scale_epx(frame, src_w, src_h, srcbuf, 4);
        *out = srcbuf;
        *out_w = 4 * src_w;
        *out_h = 4 * src_h;
    } else {
        *out = frame;
        *out_w = src_w;
        *out_h = src_h;
    }
}
