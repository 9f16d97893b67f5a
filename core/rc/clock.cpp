// The block clock's out-of-line cycles: those the inline fast path of a translated block
// leaves to the bus, or charges directly when only the pace boost or a check owed at the
// next fetch shut it.
#include "core/rc/clock.h"

#include "core/machine/face.h"

i32 rc_limit;
i32 rc_code_cost = 8;

namespace {

// Charges c master clocks directly when the fast path was shut only for a reason that
// does not concern this cycle: a check still owed at the next fetch, or the pace boost
// (a quarter of each cycle, the fraction carried). Not when something observes cycles or
// a timing event falls inside.
bool take_direct(int c) {
    if (bus_trace || wram_src) return false;
    u32 frac = pace_cfrac;
    i32 t = pace_clocks(c, frac);
    if (timing.hcount + t >= tick_next) return false;
    pace_cfrac = frac;
    timing.master_clock += static_cast<u64>(t);
    timing.hcount += t;
    return true;
}

// After a cycle on the bus path: whether the next fetch must ask rc_due. Nothing but
// the bus path (and clearing I, which rc_recheck covers) changes what it asks, so when
// nothing is due now the next instruction's fetch need not ask again.
void after_bus() {
    bus_slow = static_cast<u8>(rc_due());
    rc_refresh();
}

} // namespace

void rc_idle_slow() {
    if (take_direct(6)) return;
    bus_idle();
    after_bus();
}

u8 rc_read_slow(u32 a) {
    int c;
    const u8 *p = rc_direct(a, &c);
    if (p && take_direct(c)) return mdr = *p;
    u8 v = bus_read(a);
    after_bus();
    return v;
}

void rc_write_slow(u32 a, u8 v) {
    u32 i = rc_direct_index(a);
    if (i < WRAM_SIZE && take_direct(8)) {
        mdr = v;
        wram[i] = v;
        return;
    }
    bus_write(a, v);
    after_bus();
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
    after_bus();
    return 0;
}
