// The machine's speed figures beside the ones measured before the fast paths went in
// (one run on the 8-core build machine, RelWithDebInfo, headless), so a change that loses
// speed shows in the same output as the figure it lost against.
#include "bench/speed_bench.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "app/preview.h"
#include "app/rom.h"
#include "bench/bench.h"
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/vxg.h"
#include "core/apu/apu.h"
#include "core/machine/machine.h"
#include "core/rc/rc.h"
#include "port/pace.h"
#include "port/port.h"
#include "port/smooth.h"

void bench_beside(const char *what, double now, double before, const char *unit, bool lower,
                  double base) {
    double gain = lower ? before / now : now / before;
    std::printf("%s: %.2f %s (before %.2f, x%.2f", what, now, unit, before, gain);
    if (base > 0) std::printf("; at c7bbed3 %.2f, x%.2f", base, lower ? base / now : now / base);
    std::printf(")\n");
}

BenchAt bench_at(double now, double base, bool lower, int decimals) {
    BenchAt a;
    std::snprintf(a.text, sizeof a.text, " (at c7bbed3 %.*f, x%.2f)", decimals, base,
                  lower ? base / now : now / base);
    return a;
}

namespace {

std::string cart_path() { return std::string(VTR2_BINARY_DIR) + "/cart/vtr2test.kvd"; }

// Powers on the test cartridge with the interpreters' tables and the HD factor given.
bool cart_power(int hd) {
    std::string p = cart_path();
    FILE *f = std::fopen(p.c_str(), "rb");
    if (!f) return false;
    rom_load_file(f);
    std::fclose(f);
    rc_enabled = 1;
    vrc_enabled = 1;
    rc_init();
    vrc_init();
    smooth_on = 0;
    pace_cap = 0;
    port_attach();
    kovix_init();
    hd_scale = hd;
    hd_reset();
    return true;
}

} // namespace

// The menu's preview run: frames 0 to 3,300 with both sound outputs at HD 4x, on the
// calling thread, writing its cache into a scratch folder.
VTR2_BENCH(preview_hd4) {
    if (!cart_power(4)) {
        std::printf("preview_hd4: build the cartridge first\n");
        return;
    }
    char dir[] = "/tmp/vtr2_preview_XXXXXX";
    char cwd[4096];
    if (!mkdtemp(dir) || !getcwd(cwd, sizeof cwd) || chdir(dir) != 0) {
        std::printf("preview_hd4: no scratch folder\n");
        return;
    }
    pv_alloc();
    pv_stop = 0;
    double t0 = bench_now();
    pv_thread(nullptr);
    double dt = bench_now() - t0;
    std::remove("preview_cache.bin");
    if (chdir(cwd) != 0) std::printf("preview_hd4: cannot return to %s\n", cwd);
    rmdir(dir);
    hd_scale = 0;
    hd_reset();
    bench_beside("preview run, 3,301 frames at HD 4x on one core", dt, BEFORE_PREVIEW_S, "s", true,
                 at_base::PREVIEW_S);
}

// Smooth's in-between frames: the cartridge with Smooth on, as the headless runner
// drives it. Needs a program that marks its game frames.
VTR2_BENCH(smooth_frames) {
    if (!cart_power(0)) {
        std::printf("smooth_frames: build the cartridge first\n");
        return;
    }
    smooth_reset();
    smooth_on = 1;
    pace_cap = 3;
    const int frames = 600;
    int between = 0;
    bool marked = false;
    double t0 = bench_now();
    for (int d = 0; d < frames; d++) {
        port_run_frame(PortFrame::HOLD);
        between += smooth.cur_interp;
        smooth_present();
        for (const SmoothSnap &s : smooth_snaps)
            marked |= s.valid != 0;
    }
    double dt = bench_now() - t0;
    smooth_on = 0;
    pace_cap = 0;
    if (!marked) {
        std::printf("smooth_frames: no game frames marked\n");
        return;
    }
    std::printf("smooth: %d frames in %.2f s, %d in-between frames drawn by clone runs%s\n", frames,
                dt, between, bench_at(dt, at_base::SMOOTH_S, true, 2).text);
    bench_beside("smooth, cartridge with in-between frames", frames / dt, BEFORE_SMOOTH_FPS,
                 "emulated frames/s", false, at_base::SMOOTH_FPS);
}

// Translated coprocessor programs against the interpreter on the cartridge's jobs
// alone (bench/vxg_cart).
VTR2_BENCH(vxg_cart_jobs) {
    std::string cmd = std::string(VTR2_BINARY_DIR) + "/bench/vxg_cart_bench " + cart_path();
    FILE *p = popen(cmd.c_str(), "r");
    char line[256];
    bool any = false;
    while (p && std::fgets(line, sizeof line, p)) {
        any = true;
        double in, tr;
        const char *at = std::strstr(line, "interpreted ");
        if (at && std::sscanf(at, "interpreted %lf, translated %lf", &in, &tr) == 2) {
            bench_beside("coprocessor jobs interpreted, million instructions/s", in,
                         BEFORE_VXG_INTERP_MIPS, "", false, at_base::VXG_JOBS_MIPS[0]);
            bench_beside("coprocessor jobs translated, million instructions/s", tr,
                         BEFORE_VXG_RC_MIPS, "", false, at_base::VXG_JOBS_MIPS[1]);
            std::printf("translated over interpreted: x%.2f%s\n", tr / in,
                        bench_at(tr / in, at_base::VXG_JOBS_GAIN, false, 2).text);
        } else {
            std::fputs(line, stdout);
        }
    }
    if (p) pclose(p);
    if (!any) std::printf("vxg_cart_jobs: build bench/vxg_cart_bench first\n");
}
