// A synthetic cartridge image run headless from power-on, interpreted or translated, for
// the benchmarks that compare the two: its speed and the state it ends in.
#pragma once
#include <vector>

#include "core/types.h"

struct ImageRun {
    double fps;
    u32 wram, regs;
    u64 clock;
};

// The image's bytes; empty when the file cannot be read.
std::vector<char> image_read(const char *path);
ImageRun image_run(const std::vector<char> &img, bool translated, int frames);
