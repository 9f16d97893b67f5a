// Figures measured before the machine's fast paths (main at af53fb4, built RelWithDebInfo
// on the 8-core build machine, headless, this benchmark code; the best of five or more
// runs, the machine being shared), and the line that prints a figure beside its
// earlier value.
#pragma once

constexpr double BEFORE_CART_1X_FPS = 778;
constexpr double BEFORE_CART_HD4_FPS = 452;
constexpr double BEFORE_CART_RC_GAIN = 1.02; // translated over interpreted, test cartridge
// Coprocessor jobs once translated programs were specialised per prefix state (2026-12-17,
// same machine, best of eight runs): 128 interpreted, 636 translated, x5.0 (x1.4 before).
constexpr double BEFORE_VXG_INTERP_MIPS = 134;
constexpr double BEFORE_VXG_RC_MIPS = 175;
constexpr double BEFORE_PREVIEW_S = 11.2;
constexpr double BEFORE_SMOOTH_FPS = 300;

// "what: now unit (before B, xG)"; lower marks figures where less is better. With base,
// the figure at c7bbed3 follows (below).
void bench_beside(const char *what, double now, double before, const char *unit, bool lower,
                  double base = 0);
// Measured on 2026-12-17 before the work on translated code at the game's size and on
// Smooth's cost (same machine, shared): the game-sized synthetic image (bench/game_image)
// translated over interpreted, and Smooth + HD 4x over a plain 1x run of the cartridge.
constexpr double BEFORE_GAME_SIZED_RC_GAIN = 0.61;
constexpr double BEFORE_SMOOTH_HD4_RATIO = 5.16;

// Every figure at c7bbed3, the build before the work on translated code at the game's size
// and on Smooth's cost: that build's own benchmarks, each in a process of its own, taken in
// turn with this build's on the same shared machine (2026-12-17), the median of nine runs
// (a single run's figure sits nearer a median than a best when the machine is shared).
namespace at_base {
constexpr double SCALE4X_MS = 0.343;
constexpr double HD_MERGE_MS[3] = {0.216, 0.380, 0.804}; // HD x2, x3, x4
// 1 voice and 8 voices, each on the standard and the high-quality path
constexpr double SOUND_VOICES_X[4] = {235, 230, 129, 88};
constexpr double SOUND_IDLE_X[2] = {328, 514}; // every instruction, wait fast-forwarded
constexpr double DRIVER_START_FRAMES = 2;
constexpr double UPLOAD_FRAMES = 24.07;
constexpr double CANVAS_MS = 0.094;
constexpr double CART_1X_FPS = 1548.7;
constexpr double CART_HD4_FPS = 846.89;
constexpr double CART_PLAIN_S = 0.80; // 1,200 frames, seconds of CPU
constexpr double CART_SMOOTH_HD4_S = 3.64;
constexpr double CPU_LOOP_MIPS[2] = {63.8, 69.5}; // loop in ROM, in work RAM
constexpr double MACHINE_FPS = 3815;
constexpr double PPU_BUSY_LINES = 336408;
constexpr double PPU_BUSY_HD4_LINES = 267597;
constexpr double SYNTH_FPS[2] = {4111.6, 8059.1}; // interpreted, translated
constexpr double CART_RC_FPS[2] = {1525.9, 2085.0};
constexpr double CART_RC_GAIN = 1.37;
constexpr double GAME_SIZED_FPS[2] = {3357.1, 2261.3};
constexpr double PREVIEW_S = 4.14;
constexpr double SMOOTH_S = 1.03;
constexpr double SMOOTH_FPS = 585.15;
constexpr double VXG_JOBS_MIPS[2] = {133.56, 660.72}; // interpreted, translated
constexpr double VXG_JOBS_GAIN = 4.95;
constexpr double DOWNSAMPLE_MS = 8.27;
constexpr double VXG_INTERP_MIPS[2] = {128.3, 98.0}; // without and with translated-program lookups
} // namespace at_base

// " (at c7bbed3 B, xG)", B with the given decimals, to follow a figure on its line.
struct BenchAt {
    char text[64];
};
BenchAt bench_at(double now, double base, bool lower, int decimals);
