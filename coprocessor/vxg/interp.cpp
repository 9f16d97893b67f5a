// Coprocessor interpreter: catch-up to the master clock and the pipe; the opcode map and
// the bodies are instructions.h, shared with translated programs.
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/helpers.h"
#include "coprocessor/vxg/vxg.h"

u8 vxg_read_opcode(u16 a) { return vxg_fetch(a); }

u64 vrc_fill(u16 d, u64 t) {
    u32 off = d & ~(VXG_CACHE_LINE - 1);
    u16 base = static_cast<u16>((g.CBR + off) & ~(VXG_CACHE_LINE - 1));
    u64 mem = static_cast<u64>(vxg_mem_units()) * static_cast<u32>(vxg_mul);
    for (u32 i = 0; i < VXG_CACHE_LINE; i++) {
        t += mem;
        g.cache[off + i] = vxg_map_read(g.PBR, static_cast<u16>(base + i));
    }
    g.cache_valid[d / VXG_CACHE_LINE] = 1;
    return t;
}

u8 vxg_fetch_slow(u16 a) {
    u16 d = static_cast<u16>(a - g.CBR);
    if (d > 511) {
        vxg_charge(vxg_mem_units());
        return vxg_map_read(g.PBR, a);
    }
    // The clock and its fraction as one count of 1/256 units, as vxg_charge keeps them.
    const u64 t = vrc_fill(d, g.clock * 256 + g.clock_frac);
    g.clock = t >> 8;
    g.clock_frac = static_cast<u32>(t & 255);
    return g.cache[d];
}

void vrc_finish(u8 op) {
    vxg_execute(op);
    vxg_step_r15();
}

void vrc_step(u32 hook) {
    if (hook != VRC_NO_HOOK) vrc_hook(hook);
    u8 op = g.pipe_byte;
    peekpipe();
    vrc_finish(op);
}

namespace {
// The coprocessor is caught up every line; in a loaded state a clock off by more than
// about 48 lines is damaged.
constexpr u64 LOADED_SLACK = 1 << 16;
// The most one call catches up (about 12 seconds): only a wild clock comes near it, and
// it must not make a frame take unbounded time.
constexpr u64 CATCHUP_MAX = 1 << 28;
} // namespace

const char *vxg_loaded_check() {
    if (g.clock_frac > 255) return "the coprocessor's clock fraction is out of range";
    if (!(g.SFR & SFR_GO)) return nullptr; // a stopped coprocessor takes the master clock
    u64 d = g.clock > timing.master_clock ? g.clock - timing.master_clock
                                          : timing.master_clock - g.clock;
    if (d > LOADED_SLACK) return "the coprocessor's clock does not match the master clock";
    return nullptr;
}

void vxg_catchup() {
    if (!(g.SFR & SFR_GO)) {
        g.clock = timing.master_clock;
        return;
    }
    if (vxg_skip_run) {
        vxg_stop();
        g.clock = timing.master_clock;
        return;
    }
    if (timing.master_clock > g.clock + CATCHUP_MAX) g.clock = timing.master_clock - CATCHUP_MAX;
    // Only the CPU changes these (a cache written by the CPU is never translated code).
    const bool lookups = vrc_enabled && ghtab.slot && !g.cache_by_cpu;
    // Nothing the coprocessor runs moves the master clock: read once, not after every store.
    const u64 until = timing.master_clock;
    while ((g.SFR & SFR_GO) && g.clock < until) {
        u32 pa = g.pipe_addr;
        // A bank:address, with a bank the coprocessor's 7 bits can hold; else no address.
        bool valid = pa < VXG_NO_ADDR;
        if (lookups && valid && g.R[15] == static_cast<u16>(pa + 1) && (pa >> 16) == g.PBR &&
            map_vxg_rom_bank(g.PBR)) {
            // With an empty table nothing can be found: the miss is only counted.
            u32 off = vxg_rom_offset(g.PBR, static_cast<u16>(pa));
            if (vrc_count && vrc_may_begin(off)) {
                const VrcEntry *e = vrc_lookup(off);
                if (e) {
                    vrc_hits++;
                    e->function(e->entry);
                    continue;
                }
            }
            vrc_misses++;
        }
        if (vxg_hooks_enabled && valid && vxg_may_be_hook(pa) && map_vxg_rom_bank(pa >> 16)) {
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
    if (!(g.SFR & SFR_GO)) g.clock = timing.master_clock;
}
