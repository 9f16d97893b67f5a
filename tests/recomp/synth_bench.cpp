// Frames per second of a CPU-bound synthetic cartridge, interpreted and translated.
// Run by the recompiler benchmark (bench/recomp_bench.cpp); prints figures only.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "port/port.h"
#include "core/machine/machine.h"
#include "core/rc/rc.h"
#include "tests/machine/rig.h"

namespace {

double fps(const std::vector<char> &img, bool translated, int frames) {
    rig_power((u32)img.size());
    std::memcpy(rig_rom_image(), img.data(), img.size());
    port_attach();
    kovix_init();
    rc_enabled = translated;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++)
        kovix_run_frame();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return frames / s;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    std::ifstream f(argv[1], std::ios::binary);
    std::vector<char> img((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (img.empty()) return 1;
    int frames = argc > 2 ? std::atoi(argv[2]) : 300;
    rc_init();
    // "translated" or "interpreted" as a third argument runs that one alone (for profiling).
    if (argc > 3) {
        bool tr = std::strcmp(argv[3], "translated") == 0;
        std::printf("%s: %.1f fps\n", argv[3], fps(img, tr, frames));
        return 0;
    }
    double in = fps(img, false, frames);
    u64 h0 = rc_hits;
    double tr = fps(img, true, frames);
    std::printf("synthetic CPU-bound image, %d frames: interpreted %.1f fps, translated %.1f fps "
                "(x%.2f, %llu block calls)\n",
                frames, in, tr, tr / in, (unsigned long long)(rc_hits - h0));
    return 0;
}
