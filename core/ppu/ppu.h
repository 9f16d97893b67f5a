// Picture unit: ports, memories, scan-line renderer and save section.
#pragma once
#include "core/types.h"

struct SerialBuffer;

// The three memories, saved first and in this order.
extern u16 vram[32768];
extern u16 cgram[256];
extern u8 oam[544];

// Registers and latches, saved after the memories in this order.
struct PpuRegs {
    u8 ppu_inidisp = 0x80;
    u8 ppu_overscan;
    u8 obsel;
    u8 bgmode;
    u8 mosaic;
    u8 bgsc[4];
    u8 bgnba[2];
    u8 vmain;
    u8 m7sel;
    u8 setini;
    u16 bghofs[4], bgvofs[4];
    u16 m7hofs, m7vofs;
    u8 ofs_latch, bghofs_latch, m7_latch;
    i16 m7a, m7b, m7c, m7d, m7x, m7y;
    u16 vmadd;
    u16 vram_prefetch;
    u8 cgadd_lo; // reserved: kept in the save section, used by nothing
    u8 cgadd, cg_latch, cg_hi;
    u16 oamadd, oam_reload;
    u8 oam_latch, oam_prio;
    u8 wsel[3];
    u8 wh[4];
    u8 wbglog, wobjlog, ppu_tm, ppu_ts, tmw, tsw, cgwsel, cgadsub;
    u16 fixed_color;
    i32 mpy;
    u16 hlatch, vlatch;
    u8 hl_hi, vl_hi, latched;
    u8 ppu1_mdr, ppu2_mdr;
};
extern PpuRegs ppu;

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
inline u8 ppu_get_nba() { return ppu.bgnba[0]; }
