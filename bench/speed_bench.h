// Figures measured before the machine's fast paths, and the line that prints a figure
// beside its earlier value.
#pragma once

constexpr double BEFORE_CART_1X_FPS = 0;
constexpr double BEFORE_CART_HD4_FPS = 0;
constexpr double BEFORE_CART_RC_GAIN = 0; // translated over interpreted, test cartridge
constexpr double BEFORE_VXG_INTERP_MIPS = 0;
constexpr double BEFORE_VXG_RC_MIPS = 0;
constexpr double BEFORE_PREVIEW_S = 0;
constexpr double BEFORE_SMOOTH_FPS = 0;

// "what: now unit (before B, xG)"; lower marks figures where less is better.
void bench_beside(const char *what, double now, double before, const char *unit, bool lower);
