// The per-line layer buffer shared by the background and the composition stages.
#pragma once
#include "core/types.h"

enum { LAYER_BG1, LAYER_BG2, LAYER_BG3, LAYER_BG4, LAYER_OBJ, LAYER_BACK };

// Rows carry 8 spare entries on each side so a background can store whole 8-dot runs
// on the grid its fine scroll sets, the first and last partly off the screen.
enum { LAYER_PAD = 8, LAYER_ROW = 256 + 2 * LAYER_PAD };

struct PpuLayers {
    u16 colour_row[5][LAYER_ROW]; // bit 15 opaque, bits 0-14 BGR555; 0 transparent
    u8 depth_row[5][LAYER_ROW];   // larger wins; 0 is left for the backdrop
    u32 href_row[4][LAYER_ROW];   // HD reference of background dots, 0 for none
    u8 spal[256];                 // sprite palette 0-7
    // Dots lo..hi-1 of a drawn layer hold all its opaque dots, on 16-dot bounds.
    u16 lo[5], hi[5];
    bool hd_any; // some background dot of the line may have an HD reference
};

extern PpuLayers lay;
inline u16 *lay_colour(int L) { return lay.colour_row[L] + LAYER_PAD; }
inline u8 *lay_depth(int L) { return lay.depth_row[L] + LAYER_PAD; }
inline u32 *lay_href(int L) { return lay.href_row[L] + LAYER_PAD; }
extern u8 ppu_drawn; // bit L: layer L may hold opaque dots this line

// Marks layer L drawn when dots lo..hi-1 (clipped to the screen) may hold opaque dots.
inline void lay_mark(int L, int lo, int hi) {
    lo = lo < 0 ? 0 : lo & ~15;
    hi = hi > 256 ? 256 : (hi + 15) & ~15;
    if (lo >= hi) return;
    lay.lo[L] = u16(lo);
    lay.hi[L] = u16(hi);
    ppu_drawn |= u8(1 << L);
}

// Depths of one mode: [layer][map priority bit] for BG1-BG4, then sprites 0-3.
struct DepthTable {
    u8 bg[4][2];
    u8 obj[4];
};
extern const DepthTable *ppu_depth;

// Bit (7 - j) of a plane byte placed in byte j: eight dots of one plane at once.
extern const u64 *const ppu_expand;

// Window masks of the current settings (1: inside the masked area): mask[L] for BG1-BG4
// and sprites, cwin for the colour window, ppu_zero_mask where nothing reads one.
void ppu_window_masks(bool colour_window, const u8 *mask[5], const u8 **cwin);
extern const u8 ppu_zero_mask[256];

void ppu_draw_backgrounds(int line);
void ppu_draw_sprites(int line);
void ppu_compose(int line);
