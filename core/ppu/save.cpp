// The picture section of the save state.
#include "core/machine/serial.h"
#include "core/ppu/ppu.h"

// Passes the picture unit's state to ser one piece at a time on the same buffer: the three
// memories first, then each register and latch. The section's layout is therefore exactly this
// sequence of calls and the sizes of their arguments.
void ppu_serialize(SerialBuffer *b) {
    ser(b, vram);
    ser(b, cgram);
    ser(b, oam);
    ser(b, ppu_inidisp);
    ser(b, ppu_overscan);
    ser(b, obsel);
    ser(b, bgmode);
    ser(b, mosaic);
    ser(b, bgsc);
    ser(b, bgnba);
    ser(b, vmain);
    ser(b, m7sel);
    ser(b, setini);
    ser(b, bghofs);
    ser(b, bgvofs);
    ser(b, m7hofs);
    ser(b, m7vofs);
    ser(b, ofs_latch);
    ser(b, bghofs_latch);
    ser(b, m7_latch);
    ser(b, m7a);
    ser(b, m7b);
    ser(b, m7c);
    ser(b, m7d);
    ser(b, m7x);
    ser(b, m7y);
    ser(b, vmadd);
    ser(b, vram_prefetch);
    // Nothing reads this field, but the call is kept because dropping it would shift every field
    // written after it.
    ser(b, cgadd_lo);
    ser(b, cgadd);
    ser(b, cg_latch);
    ser(b, cg_hi);
    ser(b, oamadd);
    ser(b, oam_reload);
    ser(b, oam_latch);
    ser(b, oam_prio);
    ser(b, wsel);
    ser(b, wh);
    ser(b, wbglog);
    ser(b, wobjlog);
    ser(b, ppu_tm);
    ser(b, ppu_ts);
    ser(b, tmw);
    ser(b, tsw);
    ser(b, cgwsel);
    ser(b, cgadsub);
    ser(b, fixed_color);
    ser(b, mpy);
    ser(b, hlatch);
    ser(b, vlatch);
    ser(b, hl_hi);
    ser(b, vl_hi);
    ser(b, latched);
    ser(b, ppu1_mdr);
    ser(b, ppu2_mdr);
}

u8 ppu_get_nba() { return bgnba[0]; }
