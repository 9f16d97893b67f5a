// Register ports $2100-$213F and the three video memories.
#include "coprocessor/cart.h"
#include "core/ppu/ppu.h"
#include "core/timing/timing.h"

#include <cstring>

u16 vram[32768];
u16 cgram[256];
u8 oam[544];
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
u8 cgadd_lo;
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
int ppu_br16 = -1;
int ppu_br_base;

static const u16 vram_step_table[4] = {1, 32, 128, 128};

void ppu_reset() {
    std::memset(vram, 0, sizeof vram);
    std::memset(cgram, 0, sizeof cgram);
    std::memset(oam, 0, sizeof oam);
    ppu_inidisp = 0x80;
}

u16 vram_remap(u16 a) {
    switch ((vmain >> 2) & 3) {
    case 1: return (a & 0xFF00) | ((a & 0x1F) << 3) | ((a >> 5) & 7);
    case 2: return (a & 0xFE00) | ((a & 0x3F) << 3) | ((a >> 6) & 7);
    case 3: return (a & 0xFC00) | ((a & 0x7F) << 3) | ((a >> 7) & 7);
    default: return a;
    }
}

static inline u16 vram_word_addr() { return vram_remap(vmadd) & 0x7FFF; }
static inline void vram_advance() { vmadd = u16(vmadd + vram_step_table[vmain & 3]); }
static inline void vram_reload() { vram_prefetch = vram[vram_word_addr()]; }

static void vram_write_byte(int high, u8 v) {
    u16 a = vram_word_addr();
    if (high)
        vram[a] = u16((vram[a] & 0x00FF) | (v << 8));
    else
        vram[a] = u16((vram[a] & 0xFF00) | v);
    if (hd_active_scale) hd_vram_byte(a, high, hd_dma_src);
    if (bool(vmain & 0x80) == bool(high)) vram_advance();
}

// The low scroll byte comes from the shared latch; BGnHOFS keeps its own fine bits.
static void write_hofs(int n, u8 v) {
    bghofs[n] = u16(((v & 3) << 8) | (ofs_latch & 0xF8) | (bghofs_latch & 7));
    ofs_latch = v;
    bghofs_latch = v;
}

static void write_vofs(int n, u8 v) {
    bgvofs[n] = u16(((v & 3) << 8) | ofs_latch);
    ofs_latch = v;
}

static inline i16 m7_word(u8 v) { return i16(u16((v << 8) | m7_latch)); }

static inline i16 m7_centre(u8 v) {
    u16 w = u16(((v & 0x1F) << 8) | m7_latch);
    return i16(u16(w << 3)) >> 3; // sign from bit 12
}

static void oam_write(u8 v) {
    u16 a = oamadd;
    if (a >= 0x200) {
        oam[0x200 + (a & 0x1F)] = v;
    } else if (a & 1) {
        oam[a - 1] = oam_latch;
        oam[a] = v;
    } else {
        oam_latch = v;
    }
    oamadd = (a + 1) & 0x3FF;
}

static void cgram_write(u8 v) {
    if (!cg_hi) {
        cg_latch = v;
    } else {
        cgram[cgadd] = u16(((v & 0x7F) << 8) | cg_latch);
        cgadd++;
    }
    cg_hi ^= 1;
}

void ppu_write(u16 addr, u8 v) {
    switch (addr) {
    case 0x2100: ppu_inidisp = v; break;
    case 0x2101: obsel = v; break;
    case 0x2102:
        oam_reload = u16((oam_reload & 0x200) | (v << 1));
        oamadd = oam_reload;
        break;
    case 0x2103:
        oam_reload = u16(((v & 1) << 9) | (oam_reload & 0x1FE));
        oam_prio = v >> 7;
        oamadd = oam_reload;
        break;
    case 0x2104: oam_write(v); break;
    case 0x2105: bgmode = v; break;
    case 0x2106: mosaic = v; break;
    case 0x2107:
    case 0x2108:
    case 0x2109:
    case 0x210A: bgsc[addr - 0x2107] = v; break;
    case 0x210B: bgnba[0] = v; break;
    case 0x210C: bgnba[1] = v; break;
    case 0x210D:
        m7hofs = u16(((v & 0x1F) << 8) | m7_latch);
        m7_latch = v;
        write_hofs(0, v);
        break;
    case 0x210E:
        m7vofs = u16(((v & 0x1F) << 8) | m7_latch);
        m7_latch = v;
        write_vofs(0, v);
        break;
    case 0x210F: write_hofs(1, v); break;
    case 0x2110: write_vofs(1, v); break;
    case 0x2111: write_hofs(2, v); break;
    case 0x2112: write_vofs(2, v); break;
    case 0x2113: write_hofs(3, v); break;
    case 0x2114: write_vofs(3, v); break;
    case 0x2115: vmain = v; break;
    case 0x2116:
        vmadd = u16((vmadd & 0xFF00) | v);
        vram_reload();
        break;
    case 0x2117:
        vmadd = u16((v << 8) | (vmadd & 0xFF));
        vram_reload();
        break;
    case 0x2118: vram_write_byte(0, v); break;
    case 0x2119: vram_write_byte(1, v); break;
    case 0x211A: m7sel = v; break;
    case 0x211B:
        m7a = m7_word(v);
        m7_latch = v;
        mpy = i32(m7a) * i32(i8(u16(m7b) >> 8));
        break;
    case 0x211C:
        m7b = m7_word(v);
        m7_latch = v;
        mpy = i32(m7a) * i32(i8(v));
        break;
    case 0x211D:
        m7c = m7_word(v);
        m7_latch = v;
        break;
    case 0x211E:
        m7d = m7_word(v);
        m7_latch = v;
        break;
    case 0x211F:
        m7x = m7_centre(v);
        m7_latch = v;
        break;
    case 0x2120:
        m7y = m7_centre(v);
        m7_latch = v;
        break;
    case 0x2121:
        cgadd = v;
        cg_hi = 0;
        break;
    case 0x2122: cgram_write(v); break;
    case 0x2123:
    case 0x2124:
    case 0x2125: wsel[addr - 0x2123] = v; break;
    case 0x2126:
    case 0x2127:
    case 0x2128:
    case 0x2129: wh[addr - 0x2126] = v; break;
    case 0x212A: wbglog = v; break;
    case 0x212B: wobjlog = v; break;
    case 0x212C: ppu_tm = v; break;
    case 0x212D: ppu_ts = v; break;
    case 0x212E: tmw = v; break;
    case 0x212F: tsw = v; break;
    case 0x2130: cgwsel = v; break;
    case 0x2131: cgadsub = v; break;
    case 0x2132: {
        u16 i = v & 0x1F;
        if (v & 0x20) fixed_color = u16((fixed_color & ~0x001F) | i);
        if (v & 0x40) fixed_color = u16((fixed_color & ~0x03E0) | (i << 5));
        if (v & 0x80) fixed_color = u16((fixed_color & ~0x7C00) | (i << 10));
        break;
    }
    case 0x2133:
        setini = v;
        ppu_overscan = (v >> 2) & 1;
        break;
    default: break;
    }
}

void ppu_latch_counters() {
    hlatch = u16(hcount / 4);
    vlatch = u16(vcount);
    latched = 1;
}

static u8 vram_read_byte(int high) {
    u8 r = high ? u8(vram_prefetch >> 8) : u8(vram_prefetch);
    if (bool(vmain & 0x80) == bool(high)) {
        vram_reload();
        vram_advance();
    }
    return r;
}

u8 ppu_read(u16 addr) {
    u8 r;
    switch (addr) {
    case 0x2134: r = u8(mpy); break;
    case 0x2135: r = u8(mpy >> 8); break;
    case 0x2136: r = u8(mpy >> 16); break;
    case 0x2137: ppu_latch_counters(); return 0;
    case 0x2138: {
        u16 a = oamadd;
        r = a < 0x200 ? oam[a] : oam[0x200 + (a & 0x1F)];
        oamadd = (a + 1) & 0x3FF;
        break;
    }
    case 0x2139: r = vram_read_byte(0); break;
    case 0x213A: r = vram_read_byte(1); break;
    case 0x213B:
        if (!cg_hi) {
            r = u8(cgram[cgadd]);
        } else {
            r = u8(((cgram[cgadd] >> 8) & 0x7F) | (ppu2_mdr & 0x80));
            cgadd++;
        }
        cg_hi ^= 1;
        ppu2_mdr = r;
        return r;
    case 0x213C:
        r = hl_hi ? u8((hlatch >> 8) & 1) : u8(hlatch);
        hl_hi ^= 1;
        ppu2_mdr = r;
        return r;
    case 0x213D:
        r = vl_hi ? u8((vlatch >> 8) & 1) : u8(vlatch);
        vl_hi ^= 1;
        ppu2_mdr = r;
        return r;
    case 0x213E: r = 1; break;
    case 0x213F:
        r = u8((latched << 6) | 3);
        latched = hl_hi = vl_hi = 0;
        ppu2_mdr = r;
        return r;
    default: return ppu1_mdr;
    }
    ppu1_mdr = r;
    return r;
}
