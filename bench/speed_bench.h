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

// "what: now unit (before B, xG)"; lower marks figures where less is better.
void bench_beside(const char *what, double now, double before, const char *unit, bool lower);
// Measured on 2026-12-17 before the work on translated code at the game's size and on
// Smooth's cost (same machine, shared): the game-sized synthetic image (bench/game_image)
// translated over interpreted, and Smooth + HD 4x over a plain 1x run of the cartridge.
constexpr double BEFORE_GAME_SIZED_RC_GAIN = 0.61;
constexpr double BEFORE_SMOOTH_HD4_RATIO = 5.16;
