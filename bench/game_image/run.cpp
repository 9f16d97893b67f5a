// Frames per second of the game-sized synthetic cartridge (gen.cpp), interpreted and
// translated, and whether both runs end in the same state. Run by the `bench` target.
//   game_image_bench IMAGE [frames] [interpreted|translated]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/headless.h"
#include "core/cpu/cpu.h"
#include "core/machine/machine.h"
#include "core/rc/rc.h"
#include "core/timing/timing.h"
#include "tests/machine/rig.h"

namespace {

struct Run {
    double fps;
    u32 wram, regs;
    u64 clock;
};

Run run(const std::vector<char> &img, bool translated, int frames) {
    rig_power((u32)img.size());
    std::memcpy(rig_rom_image(), img.data(), img.size());
    kovix_init();
    rc_enabled = translated;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++)
        kovix_run_frame();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    u32 regs = (u32)cpu.A * 31 + cpu.X;
    regs = regs * 31 + cpu.Y;
    regs = regs * 31 + cpu.S;
    regs = regs * 31 + cpu.P;
    regs = regs * 31 + (u32)(cpu.PB << 16 | cpu.PC);
    return {frames / s, wram_hash(), regs, timing.master_clock};
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    std::ifstream f(argv[1], std::ios::binary);
    std::vector<char> img((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (img.empty()) return 1;
    int frames = argc > 2 ? std::atoi(argv[2]) : 600;
    rc_init();
    if (argc > 3) { // one of the two alone, for profiling
        bool tr = std::strcmp(argv[3], "translated") == 0;
        std::printf("%s: %.1f fps\n", argv[3], run(img, tr, frames).fps);
        return 0;
    }
    Run in = run(img, false, frames);
    u64 h0 = rc_hits, m0 = rc_misses;
    Run tr = run(img, true, frames);
    bool same = in.wram == tr.wram && in.regs == tr.regs && in.clock == tr.clock;
    std::printf("game-sized image (%zu KiB), %d frames: interpreted %.1f fps, translated %.1f fps "
                "(x%.2f); %llu block calls, %llu misses; end state %s\n",
                img.size() / 1024, frames, in.fps, tr.fps, tr.fps / in.fps,
                (unsigned long long)(rc_hits - h0), (unsigned long long)(rc_misses - m0),
                same ? "identical" : "DIFFERS");
    return same ? 0 : 1;
}
