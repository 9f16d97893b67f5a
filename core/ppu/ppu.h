// Picture unit: ports, memories, scan-line renderer and save section.
#pragma once
#include "core/types.h"

struct SerialBuffer;

extern u32 framebuf[256 * 239]; // 0xFFRRGGBB; line n in row n - 1
extern u8 ppu_hdmask[256 * 239];
extern u8 ppu_inidisp;
extern u8 ppu_overscan;

void ppu_reset();
void ppu_write(u16 addr, u8 v);
u8 ppu_read(u16 addr);
void ppu_latch_counters();
void ppu_render_line(int line);
void ppu_serialize(SerialBuffer *b);
u8 ppu_get_nba();
