#include "bench/bench.h"
#include "app/runner.h"
#include "bench/speed_bench.h"

#include <cstdio>
#include <string>

// The test cartridge headless from power-on, as `vtr2 --frames N` runs it.
static void run_cart(const char *label, const char *hd, double before) {
    std::string rom = std::string(VTR2_BINARY_DIR) + "/cart/vtr2test.kvd";
    const int frames = 600;
    std::string n = std::to_string(frames);
    char *argv[] = {(char *)"vtr2", (char *)"--frames", n.data(),
                    (char *)"--hd", (char *)hd,         rom.data()};
    double t0 = bench_now();
    int rc = runner_main(6, argv);
    double dt = bench_now() - t0;
    if (rc)
        std::printf("cart %s: run failed (%d)\n", label, rc);
    else
        bench_beside(label, frames / dt, before, "emulated frames/s", false);
}

VTR2_BENCH(cart_frames) {
    run_cart("cart 1x, 600 frames", "0", BEFORE_CART_1X_FPS);
    run_cart("cart --hd 4, 600 frames", "4", BEFORE_CART_HD4_FPS);
}
