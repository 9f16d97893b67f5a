// HD polygon renderer: redraws the coprocessor's polygons at N times the resolution.
#pragma once
#include "coprocessor/cart.h"

extern int hd_scale;                           // requested factor (command line or settings)
extern int hd_debug;                           // polygons left to print to standard error
extern long long hd_stat_vtx, hd_stat_vtx_hit; // polygon vertices seen / found exact

void hd_reset();
// A picture drawn aside (Smooth's in-between frame) goes into a second HD picture
// rather than over a copy of the shown one: swaps hd_framebuf with it, allocating it on
// first use; false, with nothing swapped, when there is none.
bool hd_swap_pictures();
// Line (1-239) of the other picture copied into hd_framebuf (which must have been swapped).
void hd_copy_line_from_other(int line);
// hd_framebuf was written from outside: nothing is known of its dots.
void hd_forget_picture();
void hd_ctx(int i);
void hd_vxg_started();
void hd_plot(int x, int y, int colour);
// Where the hooked coprocessor routines start (ROM offsets); checked before every
// coprocessor instruction, so the test is inline.
constexpr u32 HOOK_PROJECT = 0x9AEA;
constexpr u32 HOOK_POLYGON = 0xC4B2;
inline bool vxg_is_hook(u32 offset) { return offset == HOOK_PROJECT || offset == HOOK_POLYGON; }
// A first test on the coprocessor's bank:address, before its ROM offset is worked out:
// in either mapping of banks $00-$5F the offset's low 15 bits are the address's.
inline bool vxg_may_be_hook(u32 addr) {
    u32 low = addr & 0x7FFF;
    return low == (HOOK_PROJECT & 0x7FFF) || low == (HOOK_POLYGON & 0x7FFF);
}
void vxg_hook(u32 offset);

// HD tile of the character under coprocessor pixel (x, y), rebuilt when stale; null
// for depths other than 4 bits per pixel.
u8 *char_for(int x, int y);
struct HdPoint {
    double x, y;
};
// One convex polygon of 2 to HD_MAX_POINTS points into the HD tiles, points in 1x
// coprocessor pixels.
constexpr int HD_MAX_POINTS = 16;
void fill_convex(const HdPoint *pts, int n, int colour, double expand);

// Used by the headless runner's closing statistics.
extern long long hd_stat_vtx, hd_stat_vtx_hit;
