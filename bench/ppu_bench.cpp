#include "bench/bench.h"
#include "bench/speed_bench.h"
#include "coprocessor/hd/hd.h"
#include "core/machine/serial.h"
#include "core/ppu/ppu.h"

#include <cstdio>
#include <vector>

namespace {

// Fixed seed: since main forks a child per benchmark, each run starts from 12345 and draws the
// same scene.
u32 lcg_state = 12345;
u32 lcg() {
    lcg_state = lcg_state * 1103515245u + 12345u;
    // Drops the low 8 bits, which repeat with short periods in a power-of-two modulus generator.
    return lcg_state >> 8;
}

void wr(u16 a, u8 v) { ppu_write(a, v); }

// Mode 1 with three layers of noise tiles, 128 sprites crowding every line, both
// windows on several layers, and half colour math with the sub screen.
void busy_scene() {
    const std::vector<u8> zero(66685, 0);
    ser_load(zero.data(), zero.size(), ppu_serialize);
    for (u16 &v : vram)
        v = u16(lcg());
    for (u16 &c : cgram)
        c = u16(lcg() & 0x7FFF);
    for (int s = 0; s < 128; s++) {
        oam[s * 4] = u8(lcg());
        oam[s * 4 + 1] = u8(lcg() % 224);
        oam[s * 4 + 2] = u8(lcg());
        oam[s * 4 + 3] = u8(lcg());
    }
    for (int i = 0; i < 32; i++)
        oam[0x200 + i] = u8(lcg() & 0xAA); // some large sprites
    wr(0x2100, 0x0F);
    wr(0x2101, 0x02 | (3 << 5)); // 16x16 / 32x32
    wr(0x2105, 0x09);
    wr(0x2107, 0x50);
    wr(0x2108, 0x58);
    wr(0x2109, 0x5C);
    wr(0x210B, 0x21);
    wr(0x210C, 0x03);
    // Each register here is written twice: a random byte, then a value of 0 to 3.
    for (u16 a = 0x210D; a <= 0x2112; a++) {
        wr(a, u8(lcg()));
        wr(a, u8(lcg() & 3));
    }
    wr(0x2123, 0x23);
    wr(0x2124, 0x02);
    wr(0x2125, 0x32);
    wr(0x2126, 40);
    wr(0x2127, 200);
    wr(0x2128, 80);
    wr(0x2129, 240);
    wr(0x212A, 0x01);
    wr(0x212B, 0x06);
    wr(0x212C, 0x13);
    wr(0x212D, 0x04);
    wr(0x212E, 0x11);
    wr(0x212F, 0x04);
    wr(0x2130, 0x12);
    wr(0x2131, 0x53);
    wr(0x2132, 0xE4);
}

} // namespace

// Best of several runs: the figure is the renderer's, not the machine's load.
static double best_frame_time() {
    const int frames = 100, runs = 7;
    double best = 1e9;
    for (int r = 0; r < runs; r++) {
        double t0 = bench_now();
        for (int f = 0; f < frames; f++)
            for (int line = 1; line <= 224; line++)
                ppu_render_line(line);
        // Seconds per 224-line frame; 224 / best gives lines per second, e.g. 0.5 ms gives
        // 448,000.
        double dt = (bench_now() - t0) / frames;
        if (dt < best) best = dt;
    }
    return best;
}

VTR2_BENCH(ppu_render_busy) {
    busy_scene();
    double best = best_frame_time();
    u32 sum = 0;
    // A checksum of the picture, so a change in what is drawn shows beside the speed.
    for (u32 p : framebuf)
        sum = sum * 31 + p;
    std::printf("ppu busy scene (mode 1, 3 layers, 128 sprites, windows, colour math): "
                "%.0f lines/s, %.3f ms per 224-line frame (best of 7 runs; picture sum %08x)%s\n",
                224 / best, best * 1e3, sum,
                bench_at(224 / best, at_base::PPU_BUSY_LINES, false, 0).text);
}

VTR2_BENCH(ppu_render_busy_hd4) {
    busy_scene();
    int old = hd_scale;
    hd_scale = 4;
    hd_reset();
    double best = best_frame_time();
    std::printf("ppu busy scene with the 4x HD picture: %.0f lines/s, %.3f ms per 224-line "
                "frame%s\n",
                224 / best, best * 1e3,
                bench_at(224 / best, at_base::PPU_BUSY_HD4_LINES, false, 0).text);
    // Restores the factor the process had, and rebuilds the HD state for it.
    hd_scale = old;
    hd_reset();
}
