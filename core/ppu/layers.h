// The per-line layer buffer shared by the background and the composition stages.
#pragma once
#include "core/types.h"

enum { LAYER_BG1, LAYER_BG2, LAYER_BG3, LAYER_BG4, LAYER_OBJ, LAYER_BACK };

struct PpuLayers {
    u16 colour[5][256]; // bit 15 opaque, bits 0-14 BGR555; 0 transparent
    u8 depth[5][256];   // larger wins; 0 is left for the backdrop
    u8 spal[256];       // sprite palette 0-7
    u32 href[4][256];   // HD reference of background dots, 0 for none
};

extern PpuLayers lay;
extern u8 ppu_drawn; // bit L: layer L may hold opaque dots this line

// Depths of one mode: [layer][map priority bit] for BG1-BG4, then sprites 0-3.
struct DepthTable {
    u8 bg[4][2];
    u8 obj[4];
};
extern const DepthTable *ppu_depth;

void ppu_draw_backgrounds(int line);
void ppu_draw_sprites(int line);
void ppu_compose(int line);
