// HD polygon renderer: redraws the coprocessor's polygons at N times the resolution.
#pragma once
#include "core/types.h"

extern int hd_scale;        // requested factor (command line or settings)
extern int hd_active_scale; // factor in force, 0 = HD off
extern u32 *hd_framebuf;    // 256N x 239N pixels, allocated by hd_reset
extern int hd_debug;

void hd_reset();
void hd_ctx(int i);
void hd_vxg_started();
void hd_vxg_ram_written(u32 addr);
void hd_plot(int x, int y, int colour);
void hd_vram_byte(u32 word, int high, i32 source);
bool vxg_is_hook(u32 offset);
void vxg_hook(u32 offset);

// Used by the headless runner's closing statistics.
extern long long hd_stat_vtx, hd_stat_vtx_hit;
