#include "bench/bench.h"
#include "app/runner.h"
#include "bench/speed_bench.h"
#include "coprocessor/hd/hd.h"
#include "port/smooth.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

// runner_main is a process's main: the options it is not given keep the last run's values
// (they are globals), so each run here starts from the defaults.
static int run_fresh(int argc, char **argv) {
    hd_scale = 0;
    smooth_on = 0;
    return runner_main(argc, argv);
}

// The test cartridge headless from power-on, as `vtr2 --frames N` runs it.
static void run_cart(const char *label, const char *hd, double before, double base) {
    std::string rom = std::string(VTR2_BINARY_DIR) + "/cart/vtr2test.kvd";
    const int frames = 600;
    std::string n = std::to_string(frames);
    char *argv[] = {(char *)"vtr2", (char *)"--frames", n.data(),
                    (char *)"--hd", (char *)hd,         rom.data()};
    double t0 = bench_now();
    int rc = run_fresh(6, argv);
    double dt = bench_now() - t0;
    if (rc)
        std::printf("cart %s: run failed (%d)\n", label, rc);
    else
        bench_beside(label, frames / dt, before, "emulated frames/s", false, base);
}

VTR2_BENCH(cart_frames) {
    run_cart("cart 1x, 600 frames", "0", BEFORE_CART_1X_FPS, at_base::CART_1X_FPS);
    run_cart("cart --hd 4, 600 frames", "4", BEFORE_CART_HD4_FPS, at_base::CART_HD4_FPS);
}

// Smooth with HD 4x against a plain 1x run of the cartridge, in the same run: the
// program's CPU time (the machine may be shared) for 1,200 frames, best of three each.
VTR2_BENCH(cart_smooth_hd4_ratio) {
    std::string rom = std::string(VTR2_BINARY_DIR) + "/cart/vtr2test.kvd";
    auto cpu_s = [] {
        timespec t;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
    };
    auto best = [&](std::vector<const char *> extra) {
        double b = 1e30;
        for (int r = 0; r < 3; r++) {
            std::vector<char *> argv = {(char *)"vtr2", (char *)"--frames", (char *)"1200"};
            for (const char *e : extra)
                argv.push_back((char *)e);
            argv.push_back(rom.data());
            double t0 = cpu_s();
            if (run_fresh((int)argv.size(), argv.data())) return -1.0;
            b = std::min(b, cpu_s() - t0);
        }
        return b;
    };
    double plain = best({});
    double both = best({"--smooth", "--hd", "4"});
    if (plain <= 0 || both <= 0) {
        std::printf("cart_smooth_hd4_ratio: run failed (build the cartridge first)\n");
        return;
    }
    std::printf("cart 1,200 frames: plain 1x %.2f s%s, Smooth + HD 4x %.2f s of CPU%s\n", plain,
                bench_at(plain, at_base::CART_PLAIN_S, true, 2).text, both,
                bench_at(both, at_base::CART_SMOOTH_HD4_S, true, 2).text);
    bench_beside("Smooth + HD 4x over plain 1x", both / plain, BEFORE_SMOOTH_HD4_RATIO, "times",
                 true);
}
