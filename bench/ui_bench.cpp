#include "app/preview.h"
#include "bench/bench.h"
#include "bench/speed_bench.h"

#include <cstdio>

// The 2x and 3x preview pictures made from the 4x one, as every start with a cache does
// for both sets.
VTR2_BENCH(preview_downsample) {
    pv_alloc();
    for (int i = 0; i < 16 * PV_W * PV_H; i++)
        pvhd[4][i] = 0xFF000000u | (u32)i * 2654435761u >> 8;
    const int runs = 10;
    double t0 = bench_now();
    for (int i = 0; i < runs; i++)
        pv_downsample(0);
    double dt = bench_now() - t0;
    const double ms = dt / runs * 1e3;
    std::printf("preview downsample (one set, 2x and 3x): %.2f ms%s\n", ms,
                bench_at(ms, at_base::DOWNSAMPLE_MS, true, 2).text);
}
