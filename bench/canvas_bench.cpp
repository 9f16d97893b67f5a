#include "app/canvas.h"
#include "bench/bench.h"
#include "bench/speed_bench.h"

#include <cstdio>

// One menu-sized canvas (1280 x 800 at pixel size 3) drawn like the settings page:
// background, stars, logo, 19 rows of labels and values, a wrapped help line.
VTR2_BENCH(canvas_menu_frame) {
    gfx_canvas(427, 267);
    const int frames = 500;
    double t0 = bench_now();
    for (int i = 0; i < frames; i++) {
        fill(0, 0, cw, ch, 0x200800);
        stars();
        logo(8, 2);
        for (int r = 0; r < 19; r++) {
            text(20, 40 + r * 12, f_item, 0xf8f8f8, "Fast-forward");
            text_r(190, 40 + r * 12, f_small, 0xb87868, "Sharp");
        }
        panel(200, 215, 220, 36, 0x502820, 0xf8f8f8);
        text_wrap(206, 219, 200, 30, f_small, 0xf8f8f8,
                  "Phosphor pattern. Easier to see fullscreen.");
    }
    double dt = bench_now() - t0;
    const double ms = dt / frames * 1e3;
    std::printf("canvas menu frame: %.3f ms%s\n", ms,
                bench_at(ms, at_base::CANVAS_MS, true, 3).text);
}
