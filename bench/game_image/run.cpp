// Frames per second of the game-sized synthetic cartridge (gen.cpp), interpreted and
// translated, and whether both runs end in the same state. Run by the `bench` target.
//   game_image_bench IMAGE [frames] [interpreted|translated]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/rc/rc.h"
#include "tests/recomp/image_run.h"

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    std::vector<char> img = image_read(argv[1]);
    if (img.empty()) return 1;
    int frames = argc > 2 ? std::atoi(argv[2]) : 600;
    rc_init();
    if (argc > 3) { // one of the two alone, for profiling
        bool tr = std::strcmp(argv[3], "translated") == 0;
        std::printf("%s: %.1f fps\n", argv[3], image_run(img, tr, frames).fps);
        return 0;
    }
    // The machine may be shared, and a busy neighbour slows the two modes unequally: each
    // mode's best of a few runs taken in turn measures both in the same spells.
    constexpr int ROUNDS = 5;
    ImageRun in{}, tr{};
    u64 calls = 0, misses = 0;
    for (int r = 0; r < ROUNDS; r++) {
        ImageRun i = image_run(img, false, frames);
        u64 h0 = rc_hits, m0 = rc_misses;
        ImageRun t = image_run(img, true, frames);
        calls = rc_hits - h0;
        misses = rc_misses - m0;
        if (r == 0 || i.fps > in.fps) in = i;
        if (r == 0 || t.fps > tr.fps) tr = t;
    }
    bool same = in.wram == tr.wram && in.regs == tr.regs && in.clock == tr.clock;
    std::printf("game-sized image (%zu KiB), %d frames: interpreted %.1f fps, translated %.1f fps "
                "(x%.2f); %llu block calls, %llu misses; end state %s\n",
                img.size() / 1024, frames, in.fps, tr.fps, tr.fps / in.fps,
                (unsigned long long)calls, (unsigned long long)misses,
                same ? "identical" : "DIFFERS");
    return same ? 0 : 1;
}
