/*
 * Times two picture-scaling paths on one synthetic frame and prints each average time per call
 * beside its reference figure from at_base through bench_at. The first case runs scale_epx at 4x
 * over the top 224 rows; the second runs build_source with filter 2, a mask and an HD picture at
 * factors 2, 3 and 4.
 */
#include "app/scale.h"
#include "app/settings.h"
#include "bench/bench.h"
#include "bench/speed_bench.h"

#include <cstdio>
#include <vector>

namespace {
// A frame with flat areas and edges, like a game screen.
std::vector<u32> bench_frame() {
    std::vector<u32> f(256 * 239);
    for (int y = 0; y < 239; y++)
        for (int x = 0; x < 256; x++)
            f[y * 256 + x] = 0xFF000000 | (u32)(((x / 8) ^ (y / 6)) & 7) * 0x202020;
    return f;
}
} // namespace

VTR2_BENCH(scale4x_frame) {
    // The output holds 4x the 256x224 input: 1024x896.
    std::vector<u32> f = bench_frame(), out(1024 * 896);
    const int reps = 200;
    double t0 = bench_now();
    for (int i = 0; i < reps; i++)
        scale_epx(f.data(), 256, 224, out.data(), 4);
    double dt = bench_now() - t0;
    const double ms = dt / reps * 1e3;
    std::printf("Scale4x of a 256x224 frame: %.3f ms%s\n", ms,
                bench_at(ms, at_base::SCALE4X_MS, true, 3).text);
}

VTR2_BENCH(build_source_hd_merge) {
    std::vector<u32> f = bench_frame();
    std::vector<u8> mask(256 * 239);
    for (int i = 0; i < 256 * 239; i++)
        mask[i] = (i / 256 > 40 && i / 256 < 180 && i % 256 > 30);
    Config s;
    cfg_defaults(s);
    s.filter = 2;
    for (int n : {2, 3, 4}) {
        // A flat-coloured HD picture n times the frame on each side.
        std::vector<u32> hd((size_t)256 * n * 239 * n, 0xFF336699);
        const u32 *out;
        int w, h;
        const int reps = 100;
        double t0 = bench_now();
        for (int i = 0; i < reps; i++)
            build_source(f.data(), mask.data(), hd.data(), n, s, &out, &w, &h);
        double dt = bench_now() - t0;
        const double ms = dt / reps * 1e3;
        std::printf("Scale4x merged with HD x%d (%dx%d): %.3f ms%s\n", n, w, h, ms,
                    bench_at(ms, at_base::HD_MERGE_MS[n - 2], true, 3).text);
    }
}
