// Dispatch of translated 65816 blocks: an open-addressing index over the generated
// entry table, keyed by ROM offset or work-RAM index and the M/X flags.
#include "core/machine/rc.h"

#include <cstdlib>
#include <cstring>

#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/cpu/rc_bus.h"
#include "core/machine/pace.h"
#include "core/ppu/smooth.h"
#include "core/timing/timing.h"

u8 rc_enabled = 1;
u64 rc_hits, rc_misses;
FILE *rc_misslog;
u8 rc_mode;
u32 rc_chain;
RcReturn rc_returns[RC_RETURNS];
u32 rc_return_top;
i32 rc_limit;
i32 rc_code_cost = 8;

namespace {

constexpr u32 WRAM_KEY_BASE = 0x800000;
constexpr u8 P_IRQ_OFF = 0x04; // the I flag
constexpr u32 WRAM_SIZE = 0x20000;

constexpr u32 ROM_OFFSETS = WRAM_KEY_BASE / 4;

i32 *htab;
i32 hmask;
i32 seen[65536]; // miss log: the last key logged per slot, + 1

// One bit per ROM offset and per work-RAM index where some entry begins: most
// instructions have none, and the bit answers without probing the index.
u64 rom_begins[ROM_OFFSETS / 64];
u64 wram_begins[WRAM_SIZE / 64];

inline bool begins(const u64 *bits, u32 i) { return (bits[i >> 6] >> (i & 63)) & 1; }

inline u32 rc_hash(u32 k) {
    u32 h = (k ^ (k >> 16)) * 0x7FEB352Du;
    return h ^ (h >> 15);
}

// RAM code is only valid while work RAM still holds the ROM bytes it was made from.
bool ram_code_matches(const RcEntry &e, u32 index) {
    if (index + static_cast<u64>(e.length) > WRAM_SIZE) return false;
    if (static_cast<u64>(e.source) + e.length > rom_size) return false;
    return std::memcmp(wram + index, rom + e.source, e.length) == 0;
}

int miss(u32 addr, u32 mx) {
    rc_misses++;
    if (rc_misslog) {
        u32 k = addr * 4 + mx;
        i32 v = static_cast<i32>(k + 1);
        if (seen[k & 0xFFFF] != v) {
            seen[k & 0xFFFF] = v;
            std::fprintf(rc_misslog, "%06x %d\n", addr, static_cast<int>(mx));
        }
    }
    return 0;
}

} // namespace

void rc_init() {
    if (htab) return;
    u64 slots = 1;
    while (slots < 2 * static_cast<u64>(rc_count))
        slots *= 2;
    // Without an index every instruction is interpreted, which is slow but correct.
    i32 *t = static_cast<i32 *>(std::malloc(slots * sizeof(i32)));
    if (!t) return;
    std::memset(t, 0xFF, slots * sizeof(i32));
    hmask = static_cast<i32>(slots - 1);
    for (u32 i = 0; i < rc_count; i++) {
        u32 key = rc_entries[i].key;
        u32 s = rc_hash(key) & static_cast<u32>(hmask);
        while (t[s] != -1)
            s = (s + 1) & static_cast<u32>(hmask);
        t[s] = static_cast<i32>(i);
        u32 at = (key & 0x7FFFFF) >> 2;
        u64 *bits = key >= WRAM_KEY_BASE ? wram_begins : rom_begins;
        if (key < WRAM_KEY_BASE || at < WRAM_SIZE) bits[at >> 6] |= u64(1) << (at & 63);
    }
    htab = t;
    rc_mode = rc_count ? RC_LOOKUP : RC_EMPTY;
}

namespace {

// Charges c master clocks directly when the fast path was shut only for a reason that
// does not concern this cycle: a check still owed at the next fetch, or the pace boost
// (a quarter of each cycle, the fraction carried). Not when something observes cycles or
// a timing event falls inside.
bool take_direct(int c) {
    if (bus_trace || wram_src) return false;
    i32 t = c;
    u32 frac = pace_cfrac;
    if (pace_boost) {
        u32 v = pace_cfrac + static_cast<u32>(c) * 64;
        t = static_cast<i32>(v >> 8);
        frac = v & 0xFF;
    }
    if (hcount + t >= tick_next) return false;
    pace_cfrac = frac;
    master_clock += static_cast<u64>(t);
    hcount += t;
    return true;
}

} // namespace

void rc_idle_slow() {
    if (take_direct(6)) return;
    bus_idle();
    rc_refresh();
}

u8 rc_read_slow(u32 a) {
    int c;
    const u8 *p = rc_direct(a, &c);
    if (p && take_direct(c)) return mdr = *p;
    u8 v = bus_read(a);
    rc_refresh();
    return v;
}

void rc_write_slow(u32 a, u8 v) {
    u32 i = rc_direct_index(a);
    if (i < 0x20000 && take_direct(8)) {
        mdr = v;
        wram[i] = v;
        return;
    }
    bus_write(a, v);
    rc_refresh();
}

int rc_due() {
    if (nmi_pending || frame_done || smooth_snap_due) return 1;
    return (timeup || (g.SFR & SFR_IRQ)) && !(cpu.P & P_IRQ_OFF);
}

int rc_fetch_slow(u16 pc, int n, u8 last, int c, int boundary) {
    if (boundary && bus_slow) {
        bus_slow = 0;
        if (rc_due()) return 1;
        rc_refresh();
    }
    if (take_direct(c)) {
        mdr = last;
        return 0;
    }
    bus_fetch(pc, n, last);
    rc_refresh();
    return 0;
}

int rc_try() {
    if (cpu.E || !htab) return 0;
    u32 addr = static_cast<u32>(cpu.PB) << 16 | cpu.PC;
    u32 mx = (cpu.P >> 4) & 3;
    u32 key;
    i32 wi = -1;
    i32 ro = rom_offset(addr);
    if (ro >= 0) {
        if (static_cast<u32>(ro) >= ROM_OFFSETS || !begins(rom_begins, static_cast<u32>(ro)))
            return miss(addr, mx);
        key = static_cast<u32>(ro) * 4 + mx;
    } else {
        wi = wram_index(addr);
        if (wi < 0) return 0;
        if (!begins(wram_begins, static_cast<u32>(wi))) return miss(addr, mx);
        key = WRAM_KEY_BASE + static_cast<u32>(wi) * 4 + mx;
    }
    u32 s = rc_hash(key) & static_cast<u32>(hmask);
    i32 i;
    while ((i = htab[s]) != -1 && rc_entries[i].key != key)
        s = (s + 1) & static_cast<u32>(hmask);
    if (i == -1) return miss(addr, mx);
    const RcEntry &e = rc_entries[i];
    if (wi >= 0 && !ram_code_matches(e, static_cast<u32>(wi))) return miss(addr, mx);
    rc_hits++;
    rc_chain = 0;
    bus_slow = 0; // the frame loop has just asked what rc_due asks
    rc_refresh();
    e.function(e.entry);
    // Linked blocks run on while the frame loop would only have looked them up: nothing
    // to take (an interrupt, Smooth's snapshot, the end of the frame), not waiting.
    while (u32 next = rc_chain) {
        rc_chain = 0;
        if (rc_due() || (cpu.waiting | cpu.stopped) || cpu.E) break;
        const RcEntry &n = rc_entries[next - 1];
        rc_hits++;
        bus_slow = 0;
        rc_refresh();
        n.function(n.entry);
    }
    return 1;
}
