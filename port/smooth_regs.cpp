// The picture unit's registers Smooth keeps from the real frame and puts back into the
// clone's captured frame.
#include "core/ppu/ppu.h"
#include "port/smooth.h"

#include <cstring>

PpuRegs lregs[240];
int ppu_blend_num;
int ppu_blend_den = 1;

// The frame's 2D state, put back into the clone's captured frame.
static struct {
    u16 cgram[256];
    u8 oam[544];
    PpuRegs regs;
} p2d;

void ppu_regs_keep(int line) { lregs[line] = ppu; }

// The shorter way around the 1024-dot plane from the kept value toward the live one.
static u16 blend_scroll(u16 k, u16 c) {
    if ((k | c) > 0x3FF) return k;
    int d = (c - k) & 0x3FF;
    if (d > 512) d -= 1024;
    return u16((k + ppu_blend_num * d / ppu_blend_den) & 0x3FF);
}

// Only what a line is drawn with is put back: the ports' addresses and latches stay the
// clone's, which goes on writing through them, and so does BG12NBA, whose swap is how the
// clone shows the blended frame.
void ppu_regs_use(int line) {
    const PpuRegs &r = lregs[line];
    for (int i = 0; i < 4; i++) {
        ppu.bghofs[i] = blend_scroll(r.bghofs[i], ppu.bghofs[i]);
        ppu.bgvofs[i] = blend_scroll(r.bgvofs[i], ppu.bgvofs[i]);
    }
    ppu.ppu_inidisp = r.ppu_inidisp;
    ppu.mosaic = r.mosaic;
    ppu.bgmode = r.bgmode;
    std::memcpy(ppu.bgsc, r.bgsc, sizeof r.bgsc);
    std::memcpy(ppu.wsel, r.wsel, sizeof r.wsel);
    std::memcpy(ppu.wh, r.wh, sizeof r.wh);
    ppu.wbglog = r.wbglog;
    ppu.wobjlog = r.wobjlog;
    ppu.ppu_tm = r.ppu_tm;
    ppu.ppu_ts = r.ppu_ts;
    ppu.tmw = r.tmw;
    ppu.tsw = r.tsw;
    ppu.cgwsel = r.cgwsel;
    ppu.cgadsub = r.cgadsub;
    ppu.setini = r.setini;
    ppu.obsel = r.obsel;
    ppu.fixed_color = r.fixed_color;
}

void ppu_keep_2d() {
    std::memcpy(p2d.cgram, cgram, sizeof cgram);
    std::memcpy(p2d.oam, oam, sizeof oam);
    p2d.regs = ppu;
}

void ppu_use_2d() {
    std::memcpy(cgram, p2d.cgram, sizeof cgram);
    std::memcpy(oam, p2d.oam, sizeof oam);
    ppu.fixed_color = p2d.regs.fixed_color;
    ppu.cgwsel = p2d.regs.cgwsel;
    ppu.cgadsub = p2d.regs.cgadsub;
    ppu.obsel = p2d.regs.obsel;
}
