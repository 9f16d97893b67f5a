// Frames per second of a CPU-bound synthetic cartridge, interpreted and translated.
// Run by the recompiler benchmark (bench/recomp_bench.cpp); prints figures only.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/rc/rc.h"
#include "port/port.h"
#include "tests/recomp/image_run.h"

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    std::vector<char> img = image_read(argv[1]);
    if (img.empty()) return 1;
    int frames = argc > 2 ? std::atoi(argv[2]) : 300;
    rc_init();
    port_attach();
    // "translated" or "interpreted" as a third argument runs that one alone (for profiling).
    if (argc > 3) {
        bool tr = std::strcmp(argv[3], "translated") == 0;
        std::printf("%s: %.1f fps\n", argv[3], image_run(img, tr, frames).fps);
        return 0;
    }
    double in = image_run(img, false, frames).fps;
    u64 h0 = rc_hits;
    double tr = image_run(img, true, frames).fps;
    std::printf("synthetic CPU-bound image, %d frames: interpreted %.1f fps, translated %.1f fps "
                "(x%.2f, %llu block calls)\n",
                frames, in, tr, tr / in, (unsigned long long)(rc_hits - h0));
    return 0;
}
