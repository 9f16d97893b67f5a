// Coprocessor state, the CPU's register window, the interrupt line and the save section.
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/helpers.h"
#include "coprocessor/vxg/vxg.h"
#include "core/machine/serial.h"

#include <cstdio>
#include <cstring>

VxgState g;
u8 vxg_ram[VXG_RAM_SIZE];
u8 vxg_skip_run;
// Multipliers of 256 / divisor, set by vxg_set_divisor: a cost of n memory units is charged as n *
// vxg_mul sixty-fourths... no, 256ths of a clock unit, so 256 charges whole units and divisor 4
// (64) a quarter.
i32 vxg_mul = 256, vxg_base_mul = 256;
u8 vxg_hooks_enabled;
int vrc_enabled = 1;
u8 *cov_vxg;
u32 *vxg_prof;
u64 vrc_hits, vrc_misses;

void vxg_reset() {
    std::memset(&g, 0, sizeof g);
    std::memset(vxg_ram, 0, sizeof vxg_ram);
    // Opcode 0x01 is NOP in the opcode map, and VXG_NO_ADDR makes vxg_catchup skip lookups, hooks
    // and coverage for this first byte.
    g.pipe_byte = 0x01;
    g.pipe_addr = VXG_NO_ADDR;
}

int vxg_running() { return (g.SFR & SFR_GO) ? 1 : 0; }

bool vxg_irq() { return g.SFR & SFR_IRQ; }

u8 vxg_bus_read(u8 bank, u16 addr) { return vxg_map_read(bank, addr); }

bool vxg_divisor_check(int d, char *why, size_t n) {
    if (d >= 1 && d <= 256) return true;
    if (why && n)
        std::snprintf(why, n, "the coprocessor clock divisor must be 1 to 256, not %d", d);
    return false;
}

bool vxg_set_divisor(int d, char *why, size_t n) {
    if (!vxg_divisor_check(d, why, n)) return false;
    // Integer division truncates: a divisor of 3 gives 85, and 256 gives 1.
    vxg_mul = vxg_base_mul = 256 / d;
    return true;
}

u8 vxg_read(u32 addr) {
    // Catching up first lets the CPU see the state as of the present master clock.
    vxg_catchup();
    // Folds every address onto the 1 KB window: 0x7430 reads as 0x3030.
    u32 a = 0x3000 | (addr & 0x3FF);
    if (a <= 0x301F) {
        // Each register takes two bytes, low byte even: 0x301D is R14's high byte.
        u16 r = g.R[(a >> 1) & 15];
        return static_cast<u8>((a & 1) ? r >> 8 : r);
    }
    // The cache window starts at CBR and wraps at 512 bytes.
    if (a >= 0x3100 && a <= 0x32FF) return g.cache[(g.CBR + (a - 0x3100)) & 0x1FF];
    switch (a) {
    case 0x3030: return static_cast<u8>(g.SFR);
    case 0x3031: {
        u8 v = static_cast<u8>(g.SFR >> 8);
        // Reading the high byte clears the interrupt line that vxg_irq reports.
        g.SFR &= ~SFR_IRQ;
        return v;
    }
    case 0x3034: return g.PBR;
    case 0x3036: return g.ROMBR;
    case 0x303B: return 4;
    case 0x303C: return g.RAMBR;
    case 0x303E: return static_cast<u8>(g.CBR);
    case 0x303F: return static_cast<u8>(g.CBR >> 8);
    default: return 0;
    }
}

void vxg_write(u32 addr, u8 v) {
    vxg_catchup();
    u32 a = 0x3000 | (addr & 0x3FF);
    if (a <= 0x301F) {
        int n = (a >> 1) & 15;
        g.R[n] = (a & 1) ? static_cast<u16>((g.R[n] & 0x00FF) | v << 8)
                         : static_cast<u16>((g.R[n] & 0xFF00) | v);
        // Either byte of R14 reloads the ROM buffer, as vxg_wr does, but without a charge.
        if (n == 14) g.rom_buffer = vxg_map_read(g.ROMBR, g.R[14]);
        // Writing R15's high byte starts the coprocessor at the present master clock, so it has no
        // time to catch up before its start.
        if (a == 0x301F) {
            g.SFR |= SFR_GO;
            g.clock = timing.master_clock;
            hd_vxg_started();
        }
        return;
    }
    if (a >= 0x3100 && a <= 0x32FF) {
        u32 pos = (g.CBR + (a - 0x3100)) & 0x1FF;
        g.cache[pos] = v;
        // A line counts as valid once its last byte is written, and cache_by_cpu turns off
        // translated lookups in vxg_catchup.
        if (pos % VXG_CACHE_LINE == VXG_CACHE_LINE - 1) g.cache_valid[pos / VXG_CACHE_LINE] = 1;
        g.cache_by_cpu = 1;
        return;
    }
    switch (a) {
    case 0x3030: {
        bool was = g.SFR & SFR_GO;
        g.SFR = static_cast<u16>((g.SFR & 0xFF00) | v);
        bool now = g.SFR & SFR_GO;
        // Stopping clears CBR and the cache; starting resets the clock so that no backlog is run.
        if (was && !now) {
            g.CBR = 0;
            vxg_invalidate_cache();
        } else if (!was && now) {
            g.clock = timing.master_clock;
        }
        break;
    }
    case 0x3031: g.SFR = static_cast<u16>((g.SFR & 0x00FF) | v << 8); break;
    case 0x3033: g.BRAMR = v & 1; break;
    case 0x3034:
        g.PBR = v & 0x7F;
        vxg_invalidate_cache();
        break;
    case 0x3037: g.CFGR = v; break;
    case 0x3038: g.SCBR = v; break;
    case 0x3039: g.CLSR = v & 1; break;
    case 0x303A: g.SCMR = v; break;
    default: break;
    }
}

void vxg_serialize(SerialBuffer *b) {
    // Padding is kept zero so that equal states give equal bytes.
    g.pad0 = 0;
    g.pad1[0] = g.pad1[1] = 0;
    g.pad2[0] = g.pad2[1] = g.pad2[2] = 0;
    g.pcache[0].pad = g.pcache[1].pad = 0;
    // A load restores the status word as saved, the interrupt line included.
    ser_field(b, &g, sizeof g);
    // Register numbers index R[16]: a damaged state file must not reach past it.
    g.Sreg &= 15;
    g.Dreg &= 15;
    ser_field(b, vxg_ram, sizeof vxg_ram);
}
