// HD polygon renderer: redraws the coprocessor's polygons at N times the resolution.
#pragma once
#include "coprocessor/cart.h"

extern int hd_scale; // requested factor (command line or settings)
extern int hd_debug; // polygons left to print to standard error
// Polygon vertices seen / found exact; the headless runner's closing statistics.
extern long long hd_stat_vtx, hd_stat_vtx_hit;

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
// Where the game keeps what the hooks read: the two hooked instructions (ROM offsets),
// the coprocessor-RAM and ROM data they look at, the projection's depth limits and the
// plots the polygon hook stands in for. The console knows none of it; the port sets it
// when it attaches (port_attach). Until then no offset is a hook and no plot is left out.
constexpr u32 HD_NO_HOOK = 0xFFFFFFFF;
struct HdGame {
    u32 hook_project = HD_NO_HOOK; // before it the vertex's unrounded position is captured
    u32 hook_polygon = HD_NO_HOOK; // before it the polygon record is redrawn
    u16 reciprocal_table = 0;      // in the current ROM bank: a signed word per even depth
    u16 screen_centre_x = 0;       // words in the current RAM bank
    u16 screen_centre_y = 0;
    u16 poly_ptr = 0; // word in the current RAM bank: the record being filled
    // In a record, after its signed count byte: the colour byte, then per point k the
    // x word at record_x + k * record_point_size and the y word at record_y + k * size.
    u8 record_colour = 0;
    u8 record_x = 0;
    u8 record_y = 0;
    u8 record_point_size = 0;
    // The projection's depths, as the game's routine limits them: a depth above
    // depth_limit counts as depth_limited (the routine's signed test, repeated), and one
    // of depth_near or less takes its near path, which the capture leaves alone.
    u16 depth_limit = 0;
    u16 depth_limited = 0;
    u16 depth_near = 0;
    // PLOTs (program bank:address) whose pixels the polygon hook has redrawn already: the
    // fills' own plots, left out of the HD tiles. Matched by the ROM byte they run from, so
    // every bank:address that shows that byte matches.
    const u32 *redrawn_plots = nullptr;
    u32 redrawn_plot_count = 0;
};
extern HdGame hd_game;
// Checked before every coprocessor instruction while the hooks run, so the test is inline.
inline bool vxg_is_hook(u32 offset) {
    return offset == hd_game.hook_project || offset == hd_game.hook_polygon;
}
// A first test on the coprocessor's bank:address, before its ROM offset is worked out:
// in either mapping of banks $00-$5F the offset's low 15 bits are the address's.
inline bool vxg_may_be_hook(u32 addr) {
    u32 low = addr & 0x7FFF;
    return low == (hd_game.hook_project & 0x7FFF) || low == (hd_game.hook_polygon & 0x7FFF);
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
