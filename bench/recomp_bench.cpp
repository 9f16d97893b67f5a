// Translated against interpreted 65816 code. The synthetic CPU-bound cartridge runs in its
// own program (tests/recomp, built with the rest), since this one links the game's table;
// with a ROM build the game itself is measured too.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "port/port.h"
#include "bench/bench.h"
#include "bench/speed_bench.h"
#include "core/bus/bus.h"
#include "core/machine/machine.h"
#include "core/rc/rc.h"
#include "game/rom_image.h"

namespace {

// Runs an image benchmark program, echoing its lines and handing the interpreted and
// translated frames per second of its result line to seen; false when it printed nothing
// (not built).
template <class F> bool echo_run(const std::string &cmd, F seen) {
    FILE *p = popen(cmd.c_str(), "r");
    char line[512];
    bool any = false;
    while (p && std::fgets(line, sizeof line, p)) {
        std::fputs(line, stdout);
        any = true;
        double in, tr;
        const char *at = std::strstr(line, "interpreted ");
        if (at && std::sscanf(at, "interpreted %lf fps, translated %lf", &in, &tr) == 2)
            seen(in, tr);
    }
    if (p) pclose(p);
    return any;
}

// An image's two speeds, each beside its value at c7bbed3.
void image_fps_at(const char *image, double in, double tr, const double (&base)[2]) {
    std::printf("%s, interpreted: %.1f fps%s\n", image, in, bench_at(in, base[0], false, 1).text);
    std::printf("%s, translated: %.1f fps%s\n", image, tr, bench_at(tr, base[1], false, 1).text);
}

} // namespace

VTR2_BENCH(recomp_synthetic_fps) {
    std::string dir = std::string(VTR2_BINARY_DIR) + "/tests/recomp";
    auto seen = [](double in, double tr) {
        image_fps_at("synthetic CPU-bound image", in, tr, at_base::SYNTH_FPS);
    };
    if (!echo_run(dir + "/recomp_synth_bench " + dir + "/synth/synth.kvd 300", seen))
        std::printf("recomp_synthetic_fps: build tests/recomp/recomp_synth_bench first\n");
}

// The test cartridge: the interpreters against its translated build (tests/recomp).
VTR2_BENCH(recomp_cart_fps) {
    std::string bin = VTR2_BINARY_DIR;
    std::string cart = bin + "/cart/vtr2test.kvd";
    const int frames = 1200;
    std::string runs[2] = {bin + "/vtr2 --interp --interp-vxg", bin + "/tests/recomp/vtr2_cart_rc"};
    double fps[2];
    for (int i = 0; i < 2; i++) {
        std::string cmd = runs[i] + " --frames " + std::to_string(frames) + " " + cart + " 2>&1";
        double t0 = bench_now();
        FILE *p = popen(cmd.c_str(), "r");
        char line[512];
        bool ran = false;
        while (p && std::fgets(line, sizeof line, p))
            ran |= std::strncmp(line, "pc=", 3) == 0;
        if (p) pclose(p);
        if (!ran) {
            std::printf("recomp_cart_fps: build vtr2, the cartridge and vtr2_cart_rc first\n");
            return;
        }
        fps[i] = frames / (bench_now() - t0);
    }
    std::printf("test cartridge, %d frames: interpreted %.1f fps%s, translated %.1f fps%s\n",
                frames, fps[0], bench_at(fps[0], at_base::CART_RC_FPS[0], false, 1).text, fps[1],
                bench_at(fps[1], at_base::CART_RC_FPS[1], false, 1).text);
    bench_beside("test cartridge translated over interpreted", fps[1] / fps[0], BEFORE_CART_RC_GAIN,
                 "times", false, at_base::CART_RC_GAIN);
}

// The game, when this build carries its translated code.
VTR2_BENCH(recomp_game_fps) {
    if (!rc_count) {
        std::printf("recomp_game_fps: no translated code in this build (no ROM given)\n");
        return;
    }
    std::ifstream f(std::string(VTR2_BINARY_DIR) + "/vtr2.kvd", std::ios::binary);
    std::vector<u8> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<u8> img;
    if (!rom_image_read(file, img)) {
        std::printf("recomp_game_fps: no vtr2.kvd in the build folder\n");
        return;
    }
    rc_init();
    double fps[2];
    for (int t = 0; t < 2; t++) {
        rom = img.data();
        rom_size = (u32)img.size();
        port_attach();
        kovix_init();
        rc_enabled = (u8)t;
        double t0 = bench_now();
        for (int i = 0; i < 600; i++)
            kovix_run_frame();
        fps[t] = 600 / (bench_now() - t0);
    }
    rc_enabled = 1;
    std::printf(
        "game, 600 frames from power-on: interpreted %.1f fps, translated %.1f fps (x%.2f)\n",
        fps[0], fps[1], fps[1] / fps[0]);
}

// The game-sized synthetic cartridge (bench/game_image), built for `bench` only.
VTR2_BENCH(recomp_game_sized_fps) {
    std::string dir = std::string(VTR2_BINARY_DIR) + "/bench";
    auto seen = [](double in, double tr) {
        std::printf("game-sized image: interpreted %.1f fps, translated %.1f fps (x%.2f)\n", in, tr,
                    tr / in);
        bench_beside("game-sized image translated over interpreted", tr / in,
                     BEFORE_GAME_SIZED_RC_GAIN, "times", false);
        image_fps_at("game-sized image", in, tr, at_base::GAME_SIZED_FPS);
    };
    if (!echo_run(dir + "/game_image_bench " + dir + "/game_image/game.kvd 600", seen))
        std::printf("recomp_game_sized_fps: build the `bench` target (game_image_bench)\n");
}
