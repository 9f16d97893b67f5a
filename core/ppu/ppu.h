// Picture unit: ports, memories, scan-line renderer and save section.
#pragma once
#include "core/types.h"

struct SerialBuffer;

// Memories and registers, in the order of the save section.
extern u16 vram[32768];
extern u16 cgram[256];
extern u8 oam[544];
extern u8 ppu_inidisp;
extern u8 ppu_overscan;
extern u8 obsel;
extern u8 bgmode;
extern u8 mosaic;
extern u8 bgsc[4];
extern u8 bgnba[2];
extern u8 vmain;
extern u8 m7sel;
extern u8 setini;
extern u16 bghofs[4], bgvofs[4];
extern u16 m7hofs, m7vofs;
extern u8 ofs_latch, bghofs_latch, m7_latch;
extern i16 m7a, m7b, m7c, m7d, m7x, m7y;
extern u16 vmadd;
extern u16 vram_prefetch;
extern u8 cgadd_lo; // reserved: kept in the save section, used by nothing
extern u8 cgadd, cg_latch, cg_hi;
extern u16 oamadd, oam_reload;
extern u8 oam_latch, oam_prio;
extern u8 wsel[3];
extern u8 wh[4];
// Main and sub screen enables carry the unit prefix: a global `tm` would hide the C library's
// struct.
extern u8 wbglog, wobjlog, ppu_tm, ppu_ts, tmw, tsw, cgwsel, cgadsub;
extern u16 fixed_color;
extern i32 mpy;
extern u16 hlatch, vlatch;
extern u8 hl_hi, vl_hi, latched;
extern u8 ppu1_mdr, ppu2_mdr;

// Output pictures.
extern u32 framebuf[256 * 239]; // 0xFFRRGGBB; line n in row n - 1
extern u8 ppu_hdmask[256 * 239];

// Brightness override of the renderer (the port's fade glide): while ppu_br16 >= 0 and
// the level is ppu_br_base, the factor is ppu_br16 (0-240) instead of level * 16.
extern int ppu_br16;
extern int ppu_br_base;

void ppu_reset();
void ppu_write(u16 addr, u8 v);
u8 ppu_read(u16 addr);
void ppu_latch_counters();
u16 vram_remap(u16 a);
void ppu_render_line(int line);
void ppu_serialize(SerialBuffer *b);
u8 ppu_get_nba();
