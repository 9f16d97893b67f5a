#include "bench/bench.h"
#include "app/runner.h"

#include <cstdio>
#include <string>

// The test cartridge headless from power-on, as `vtr2 --frames N` runs it.
static void run_cart(const char *label, const char *hd) {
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
        std::printf("cart %s: %.1f emulated frames/s (%d frames in %.2f s)\n", label, frames / dt,
                    frames, dt);
}

VTR2_BENCH(cart_frames) {
    run_cart("1x", "0");
    run_cart("--hd 4", "4");
}
