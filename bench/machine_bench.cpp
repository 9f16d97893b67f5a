#include "bench/bench.h"
#include "core/machine/serial.h"

#include <cstdio>

VTR2_BENCH(serial_append) {
    static u8 block[1 << 16];
    double t0 = bench_now();
    u64 total = 0;
    for (int rep = 0; rep < 200; rep++) {
        SerialBuffer b{};
        for (int i = 0; i < 16; i++) ser_field(&b, block, sizeof block);
        total += b.pos;
        ser_free(&b);
    }
    double dt = bench_now() - t0;
    std::printf("save-state append: %.0f MB/s\n", total / dt / 1e6);
}
