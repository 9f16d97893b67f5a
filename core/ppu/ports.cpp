// Register ports $2100-$213F and the three video memories.
#include "coprocessor/cart.h"
#include "core/ppu/ppu.h"
#include "core/timing/timing.h"

#include <cstring>

u16 vram[32768];
u16 cgram[256];
u8 oam[544];
PpuRegs ppu;
int ppu_br16 = -1;
int ppu_br_base;

static const u16 vram_step_table[4] = {1, 32, 128, 128};

void ppu_reset() {
    std::memset(vram, 0, sizeof vram);
    std::memset(cgram, 0, sizeof cgram);
    std::memset(oam, 0, sizeof oam);
    ppu.ppu_inidisp = 0x80;
}

// Modes 1-3 rotate the low 8, 9 or 10 bits of the word address left by three, so 8, 16 or 32
// consecutive writes land one row of a tile apart. Mode 1, 0x0025: low five bits 5 become 0x28,
// bits 5-7 hold 1, giving 0x0029.
u16 vram_remap(u16 a) {
    switch ((ppu.vmain >> 2) & 3) {
    case 1: return (a & 0xFF00) | ((a & 0x1F) << 3) | ((a >> 5) & 7);
    case 2: return (a & 0xFE00) | ((a & 0x3F) << 3) | ((a >> 6) & 7);
    case 3: return (a & 0xFC00) | ((a & 0x7F) << 3) | ((a >> 7) & 7);
    default: return a;
    }
}

// Masked to 15 bits so the remapped address always indexes one of the 32768 vram words.
static inline u16 vram_word_addr() { return vram_remap(ppu.vmadd) & 0x7FFF; }
static inline void vram_advance() { ppu.vmadd = u16(ppu.vmadd + vram_step_table[ppu.vmain & 3]); }
static inline void vram_reload() { ppu.vram_prefetch = vram[vram_word_addr()]; }

static void vram_write_byte(int high, u8 v) {
    u16 a = vram_word_addr();
    if (high)
        vram[a] = u16((vram[a] & 0x00FF) | (v << 8));
    else
        vram[a] = u16((vram[a] & 0xFF00) | v);
    if (hd_active_scale) hd_vram_byte(a, high, hd_dma_src);
    // VMAIN bit 7 chooses whether writing the low byte or the high byte steps the address.
    if (bool(ppu.vmain & 0x80) == bool(high)) vram_advance();
}

// The low scroll byte comes from the shared latch; BGnHOFS keeps its own fine bits.
static void write_hofs(int n, u8 v) {
    // Bits 8-9 come from this write, bits 3-7 from the byte last written to any scroll port, and
    // bits 0-2 from the last horizontal write. For example, a horizontal 0x2D then 0x01 gives
    // 0x100 | 0x28 | 5 = 0x12D.
    ppu.bghofs[n] = u16(((v & 3) << 8) | (ppu.ofs_latch & 0xF8) | (ppu.bghofs_latch & 7));
    ppu.ofs_latch = v;
    ppu.bghofs_latch = v;
}

static void write_vofs(int n, u8 v) {
    // Vertical scroll takes all eight low bits from the shared latch and only the low two bits of
    // this write.
    ppu.bgvofs[n] = u16(((v & 3) << 8) | ppu.ofs_latch);
    ppu.ofs_latch = v;
}

static inline i16 m7_word(u8 v) { return i16(u16((v << 8) | ppu.m7_latch)); }

// Joins a 13-bit value and shifts it up and back down to spread bit 12. High byte 0x10 with latch
// 0 gives 0x1000, which becomes -4096.
static inline i16 m7_centre(u8 v) {
    u16 w = u16(((v & 0x1F) << 8) | ppu.m7_latch);
    return i16(u16(w << 3)) >> 3; // sign from bit 12
}

static void oam_write(u8 v) {
    u16 a = ppu.oamadd;
    // Every address from 0x200 to 0x3FF folds onto the 32-byte high table, which is written a byte
    // at a time. Below 0x200, bytes go in as pairs: an even address only latches, and the odd
    // address stores the latched byte and the new one together.
    if (a >= 0x200) {
        oam[0x200 + (a & 0x1F)] = v;
    } else if (a & 1) {
        oam[a - 1] = ppu.oam_latch;
        oam[a] = v;
    } else {
        ppu.oam_latch = v;
    }
    ppu.oamadd = (a + 1) & 0x3FF;
}

static void cgram_write(u8 v) {
    if (!ppu.cg_hi) {
        ppu.cg_latch = v;
    } else {
        // The second byte completes the word; bit 15 is always stored clear.
        cgram[ppu.cgadd] = u16(((v & 0x7F) << 8) | ppu.cg_latch);
        ppu.cgadd++;
    }
    ppu.cg_hi ^= 1;
}

void ppu_write(u16 addr, u8 v) {
    switch (addr) {
    case 0x2100: ppu.ppu_inidisp = v; break;
    case 0x2101: ppu.obsel = v; break;
    case 0x2102:
        // Port 0x2102 sets bits 1-8 of the reload value and 0x2103 sets bit 9. Either write copies
        // the reload value into the OAM address.
        ppu.oam_reload = u16((ppu.oam_reload & 0x200) | (v << 1));
        ppu.oamadd = ppu.oam_reload;
        break;
    case 0x2103:
        ppu.oam_reload = u16(((v & 1) << 9) | (ppu.oam_reload & 0x1FE));
        ppu.oam_prio = v >> 7;
        ppu.oamadd = ppu.oam_reload;
        break;
    case 0x2104: oam_write(v); break;
    case 0x2105: ppu.bgmode = v; break;
    case 0x2106: ppu.mosaic = v; break;
    case 0x2107:
    case 0x2108:
    case 0x2109:
    case 0x210A: ppu.bgsc[addr - 0x2107] = v; break;
    case 0x210B: ppu.bgnba[0] = v; break;
    case 0x210C: ppu.bgnba[1] = v; break;
    case 0x210D:
        // This port feeds both the mode 7 offset and BG1's scroll, each through its own latch.
        ppu.m7hofs = u16(((v & 0x1F) << 8) | ppu.m7_latch);
        ppu.m7_latch = v;
        write_hofs(0, v);
        break;
    case 0x210E:
        ppu.m7vofs = u16(((v & 0x1F) << 8) | ppu.m7_latch);
        ppu.m7_latch = v;
        write_vofs(0, v);
        break;
    case 0x210F: write_hofs(1, v); break;
    case 0x2110: write_vofs(1, v); break;
    case 0x2111: write_hofs(2, v); break;
    case 0x2112: write_vofs(2, v); break;
    case 0x2113: write_hofs(3, v); break;
    case 0x2114: write_vofs(3, v); break;
    case 0x2115: ppu.vmain = v; break;
    case 0x2116:
        ppu.vmadd = u16((ppu.vmadd & 0xFF00) | v);
        vram_reload();
        break;
    case 0x2117:
        ppu.vmadd = u16((v << 8) | (ppu.vmadd & 0xFF));
        vram_reload();
        break;
    case 0x2118: vram_write_byte(0, v); break;
    case 0x2119: vram_write_byte(1, v); break;
    case 0x211A: ppu.m7sel = v; break;
    case 0x211B:
        ppu.m7a = m7_word(v);
        ppu.m7_latch = v;
        // The product is m7a times the signed high byte of m7b. Writing 0x211C uses the new high
        // byte directly, and ports 0x2134-0x2136 read the product as 24 bits.
        ppu.mpy = i32(ppu.m7a) * i32(i8(u16(ppu.m7b) >> 8));
        break;
    case 0x211C:
        ppu.m7b = m7_word(v);
        ppu.m7_latch = v;
        ppu.mpy = i32(ppu.m7a) * i32(i8(v));
        break;
    case 0x211D:
        ppu.m7c = m7_word(v);
        ppu.m7_latch = v;
        break;
    case 0x211E:
        ppu.m7d = m7_word(v);
        ppu.m7_latch = v;
        break;
    case 0x211F:
        ppu.m7x = m7_centre(v);
        ppu.m7_latch = v;
        break;
    case 0x2120:
        ppu.m7y = m7_centre(v);
        ppu.m7_latch = v;
        break;
    case 0x2121:
        ppu.cgadd = v;
        ppu.cg_hi = 0;
        break;
    case 0x2122: cgram_write(v); break;
    case 0x2123:
    case 0x2124:
    case 0x2125: ppu.wsel[addr - 0x2123] = v; break;
    case 0x2126:
    case 0x2127:
    case 0x2128:
    case 0x2129: ppu.wh[addr - 0x2126] = v; break;
    case 0x212A: ppu.wbglog = v; break;
    case 0x212B: ppu.wobjlog = v; break;
    case 0x212C: ppu.ppu_tm = v; break;
    case 0x212D: ppu.ppu_ts = v; break;
    case 0x212E: ppu.tmw = v; break;
    case 0x212F: ppu.tsw = v; break;
    case 0x2130: ppu.cgwsel = v; break;
    case 0x2131: ppu.cgadsub = v; break;
    case 0x2132: {
        u16 i = v & 0x1F;
        // Bits 5, 6 and 7 choose which channels take the 5-bit intensity. For example, 0xFF sets
        // all three to 31, giving 0x7FFF.
        if (v & 0x20) ppu.fixed_color = u16((ppu.fixed_color & ~0x001F) | i);
        if (v & 0x40) ppu.fixed_color = u16((ppu.fixed_color & ~0x03E0) | (i << 5));
        if (v & 0x80) ppu.fixed_color = u16((ppu.fixed_color & ~0x7C00) | (i << 10));
        break;
    }
    case 0x2133:
        // Timing is settled before SETINI changes and told of the change afterwards.
        timing_line_settle();
        ppu.setini = v;
        ppu.ppu_overscan = (v >> 2) & 1;
        timing_changed();
        break;
    default: break;
    }
}

void ppu_latch_counters() {
    ppu.hlatch = u16(timing.hcount / 4);
    ppu.vlatch = u16(timing.vcount);
    ppu.latched = 1;
}

static u8 vram_read_byte(int high) {
    // The read returns the prefetched word. The prefetch is reloaded before the address steps, so
    // it still holds the word at the address the read was made from.
    u8 r = high ? u8(ppu.vram_prefetch >> 8) : u8(ppu.vram_prefetch);
    if (bool(ppu.vmain & 0x80) == bool(high)) {
        vram_reload();
        vram_advance();
    }
    return r;
}

u8 ppu_read(u16 addr) {
    u8 r;
    switch (addr) {
    case 0x2134: r = u8(ppu.mpy); break;
    case 0x2135: r = u8(ppu.mpy >> 8); break;
    case 0x2136: r = u8(ppu.mpy >> 16); break;
    case 0x2137: ppu_latch_counters(); return 0;
    case 0x2138: {
        u16 a = ppu.oamadd;
        r = a < 0x200 ? oam[a] : oam[0x200 + (a & 0x1F)];
        ppu.oamadd = (a + 1) & 0x3FF;
        break;
    }
    case 0x2139: r = vram_read_byte(0); break;
    case 0x213A: r = vram_read_byte(1); break;
    case 0x213B:
        if (!ppu.cg_hi) {
            r = u8(cgram[ppu.cgadd]);
        } else {
            // The high byte brings seven colour bits; bit 7 is kept from the last value on
            // ppu2_mdr.
            r = u8(((cgram[ppu.cgadd] >> 8) & 0x7F) | (ppu.ppu2_mdr & 0x80));
            ppu.cgadd++;
        }
        ppu.cg_hi ^= 1;
        ppu.ppu2_mdr = r;
        return r;
    case 0x213C:
        // Each latched counter is read low byte first, then bit 8, with its own toggle.
        r = ppu.hl_hi ? u8((ppu.hlatch >> 8) & 1) : u8(ppu.hlatch);
        ppu.hl_hi ^= 1;
        ppu.ppu2_mdr = r;
        return r;
    case 0x213D:
        r = ppu.vl_hi ? u8((ppu.vlatch >> 8) & 1) : u8(ppu.vlatch);
        ppu.vl_hi ^= 1;
        ppu.ppu2_mdr = r;
        return r;
    case 0x213E: r = 1; break;
    case 0x213F:
        r = u8((ppu.latched << 6) | 3);
        // Reading 0x213F clears the latch flag and resets both counter toggles to the low byte.
        ppu.latched = ppu.hl_hi = ppu.vl_hi = 0;
        ppu.ppu2_mdr = r;
        return r;
    // Unlisted ports return the last value kept in ppu1_mdr and leave it unchanged.
    default: return ppu.ppu1_mdr;
    }
    ppu.ppu1_mdr = r;
    return r;
}
