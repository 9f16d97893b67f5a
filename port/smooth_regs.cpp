// The picture unit's registers Smooth keeps from the real frame and puts back into the
// clone's captured frame.
#include "core/ppu/ppu.h"
#include "port/smooth.h"

#include <cstring>

LineRegs lregs[240];
int ppu_blend_num;
int ppu_blend_den = 1;

// The frame's 2D state, put back into the clone's captured frame.
static struct {
    u16 cgram[256];
    u8 oam[544];
    u16 fixed_color;
    u8 cgwsel, cgadsub, obsel;
} p2d;

void ppu_regs_keep(int line) {
    LineRegs &r = lregs[line];
    r.inidisp = ppu_inidisp;
    r.mosaic = mosaic;
    r.bgmode = bgmode;
    std::memcpy(r.bgsc, bgsc, 4);
    std::memcpy(r.wsel, wsel, 3);
    std::memcpy(r.wh, wh, 4);
    r.wbglog = wbglog;
    r.wobjlog = wobjlog;
    r.tm = ppu_tm;
    r.ts = ppu_ts;
    r.tmw = tmw;
    r.tsw = tsw;
    r.cgwsel = cgwsel;
    r.cgadsub = cgadsub;
    r.setini = setini;
    r.obsel = obsel;
    std::memcpy(r.hofs, bghofs, sizeof bghofs);
    std::memcpy(r.vofs, bgvofs, sizeof bgvofs);
    r.fixed_color = fixed_color;
}

// The shorter way around the 1024-dot plane from the kept value toward the live one.
static u16 blend_scroll(u16 k, u16 c) {
    if ((k | c) > 0x3FF) return k;
    int d = (c - k) & 0x3FF;
    if (d > 512) d -= 1024;
    return u16((k + ppu_blend_num * d / ppu_blend_den) & 0x3FF);
}

void ppu_regs_use(int line) {
    const LineRegs &r = lregs[line];
    for (int i = 0; i < 4; i++) {
        bghofs[i] = blend_scroll(r.hofs[i], bghofs[i]);
        bgvofs[i] = blend_scroll(r.vofs[i], bgvofs[i]);
    }
    ppu_inidisp = r.inidisp;
    mosaic = r.mosaic;
    bgmode = r.bgmode;
    std::memcpy(bgsc, r.bgsc, 4);
    std::memcpy(wsel, r.wsel, 3);
    std::memcpy(wh, r.wh, 4);
    wbglog = r.wbglog;
    wobjlog = r.wobjlog;
    ppu_tm = r.tm;
    ppu_ts = r.ts;
    tmw = r.tmw;
    tsw = r.tsw;
    cgwsel = r.cgwsel;
    cgadsub = r.cgadsub;
    setini = r.setini;
    obsel = r.obsel;
    fixed_color = r.fixed_color;
}

void ppu_keep_2d() {
    std::memcpy(p2d.cgram, cgram, sizeof cgram);
    std::memcpy(p2d.oam, oam, sizeof oam);
    p2d.fixed_color = fixed_color;
    p2d.cgwsel = cgwsel;
    p2d.cgadsub = cgadsub;
    p2d.obsel = obsel;
}

void ppu_use_2d() {
    std::memcpy(cgram, p2d.cgram, sizeof cgram);
    std::memcpy(oam, p2d.oam, sizeof oam);
    fixed_color = p2d.fixed_color;
    cgwsel = p2d.cgwsel;
    cgadsub = p2d.cgadsub;
    obsel = p2d.obsel;
}
