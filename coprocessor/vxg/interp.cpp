// Coprocessor interpreter: catch-up to the master clock, the pipe, the opcode table.
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/helpers.h"
#include "coprocessor/vxg/vxg.h"

u8 vxg_read_opcode(u16 a) { return vxg_fetch(a); }

#define CASE4(b)                                                                                   \
    case (b):                                                                                      \
    case (b) + 1:                                                                                  \
    case (b) + 2:                                                                                  \
    case (b) + 3
#define CASE16(b) CASE4(b) : CASE4((b) + 4) : CASE4((b) + 8) : CASE4((b) + 12)

// One instruction after the pipe shift; op is the byte that was in the pipe.
static inline void vxg_execute(u8 op) {
    int n = op & 15;
    switch (op) {
    case 0x00: g_stop(); break;
    case 0x01: g_nop(); break;
    case 0x02: g_cache(); break;
    case 0x03: g_lsr(); break;
    case 0x04: g_rol(); break;
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F: {
        i8 d = static_cast<i8>(g.pipe_byte);
        pipe();
        g_branch(op, d);
        break;
    }
        CASE16(0x10) : g_to(n);
        break;
        CASE16(0x20) : g_with(n);
        break;
        CASE4(0x30) : CASE4(0x34) : CASE4(0x38) : g_stw(n);
        break;
    case 0x3C: g_loop(); break;
    case 0x3D: g_alt(SFR_ALT1); break;
    case 0x3E: g_alt(SFR_ALT2); break;
    case 0x3F:
        g_alt(SFR_ALT1 | SFR_ALT2);
        break;
        CASE4(0x40) : CASE4(0x44) : CASE4(0x48) : g_ldw(n);
        break;
    case 0x4C: g_plot(); break;
    case 0x4D: g_swap(); break;
    case 0x4E: g_color(); break;
    case 0x4F:
        g_not();
        break;
        CASE16(0x50) : g_add(n);
        break;
        CASE16(0x60) : g_sub(n);
        break;
    case 0x70: g_merge(); break;
    case 0x71:
    case 0x72:
    case 0x73:
        CASE4(0x74) : CASE4(0x78) : CASE4(0x7C) : g_and(n);
        break;
        CASE16(0x80) : g_mult(n);
        break;
    case 0x90: g_sbk(); break;
    case 0x91:
    case 0x92:
    case 0x93:
    case 0x94: g_link(n); break;
    case 0x95: g_sex(); break;
    case 0x96: g_asr(); break;
    case 0x97: g_ror(); break;
    case 0x98:
    case 0x99:
    case 0x9A:
    case 0x9B:
    case 0x9C:
    case 0x9D: g_jmp(n); break;
    case 0x9E: g_lob(); break;
    case 0x9F:
        g_fmult();
        break;
        CASE16(0xA0) : {
            u8 b = g.pipe_byte;
            pipe();
            g_ibt(n, b);
            break;
        }
        CASE16(0xB0) : g_from(n);
        break;
    case 0xC0: g_hib(); break;
    case 0xC1:
    case 0xC2:
    case 0xC3:
        CASE4(0xC4) : CASE4(0xC8) : CASE4(0xCC) : g_or(n);
        break;
        CASE4(0xD0) : CASE4(0xD4) : CASE4(0xD8) : case 0xDC : case 0xDD : case 0xDE : g_inc(n);
        break;
    case 0xDF:
        g_getc();
        break;
        CASE4(0xE0) : CASE4(0xE4) : CASE4(0xE8) : case 0xEC : case 0xED : case 0xEE : g_dec(n);
        break;
    case 0xEF:
        g_getb();
        break;
        CASE16(0xF0) : {
            u8 lo = g.pipe_byte;
            pipe();
            u8 hi = g.pipe_byte;
            pipe();
            g_iwt(n, static_cast<u16>(lo | hi << 8));
            break;
        }
    }
}

void vxg_catchup() {
    if (!(g.SFR & SFR_GO)) {
        g.clock = master_clock;
        return;
    }
    if (vxg_skip_run) {
        g_stop();
        g.clock = master_clock;
        return;
    }
    while ((g.SFR & SFR_GO) && g.clock < master_clock) {
        u32 pa = g.pipe_addr;
        bool valid = !(pa & VXG_NO_ADDR);
        if (vrc_enabled && ghtab && !g.cache_by_cpu && valid &&
            g.R[15] == static_cast<u16>(pa + 1) && (pa >> 16) == g.PBR && g.PBR <= 0x5F) {
            const VrcEntry *e = vrc_lookup(vxg_rom_offset(g.PBR, static_cast<u16>(pa)));
            if (e) {
                vrc_hits++;
                e->function(e->entry);
                continue;
            }
            vrc_misses++;
        }
        if (vxg_hooks_enabled && valid && (pa >> 16) <= 0x5F) {
            u32 off = vxg_rom_offset(static_cast<u8>(pa >> 16), static_cast<u16>(pa));
            if (vxg_is_hook(off)) vxg_hook(off);
        }
        u16 alt = g.SFR;
        u8 op = g.pipe_byte;
        peekpipe();
        if (!(g.exec_addr & VXG_NO_ADDR)) {
            if (cov_vxg)
                cov_vxg[g.exec_addr & 0xFFFFFF] |=
                    static_cast<u8>((1 << ((alt >> 8) & 3)) | ((alt & SFR_B) ? 0x10 : 0));
            if (vxg_prof) vxg_prof[g.exec_addr & 0x7FFFFF]++;
        }
        vxg_execute(op);
        vxg_step_r15();
    }
    if (!(g.SFR & SFR_GO)) g.clock = master_clock;
}
