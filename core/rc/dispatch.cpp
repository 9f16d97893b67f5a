// Dispatch of translated 65816 blocks: the entry index over the generated table, keyed
// by ROM offset or work-RAM index and the M/X flags, and the run of linked blocks.
#include "core/rc/rc.h"

#include <csetjmp>
#include <cstring>

#include "coprocessor/cart.h"
#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/cpu/opcodes.h"
#include "core/machine/face.h"
#include "core/rc/clock.h"
#include "core/rc/index.h"
#include "core/timing/irq.h"
#include "core/timing/timing.h"

u8 rc_enabled = 1;
u64 rc_hits, rc_misses;
FILE *rc_misslog;
u8 rc_mode;
u32 rc_chain;
RcReturn rc_returns[RC_RETURNS];
u32 rc_return_top;

namespace {

std::jmp_buf leave_to; // set while rc_try runs blocks

// Places: ROM offsets, then work-RAM indexes.
constexpr u32 ROM_OFFSETS = RC_WRAM_KEY / 4;
RcIndex<ROM_OFFSETS + WRAM_SIZE> htab;
i32 seen[65536]; // miss log: the last key logged per slot, + 1

u32 place(u32 key) {
    if (key < RC_WRAM_KEY) return key >> 2;
    u32 at = (key & (RC_WRAM_KEY - 1)) >> 2;
    return at < WRAM_SIZE ? ROM_OFFSETS + at : ~0u;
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
            rc_misslog_write(rc_misslog, addr, mx);
        }
    }
    return 0;
}

} // namespace

void rc_init() {
    if (htab.slot) return;
    htab.build(rc_entries, rc_count, place);
    if (htab.slot) rc_mode = rc_count ? RC_LOOKUP : RC_EMPTY;
}

int rc_due() {
    if (timing.nmi_pending || timing.frame_done || smooth_snap_due) return 1;
    return irq_line() && !(cpu.P & P_I);
}

int rc_try() {
    if (cpu.E || !htab.slot) return 0;
    u32 addr = static_cast<u32>(cpu.PB) << 16 | cpu.PC;
    u32 mx = cpu_mx(cpu.P);
    u32 key;
    i32 wi = -1;
    i32 ro = rom_offset(addr);
    if (ro >= 0) {
        if (static_cast<u32>(ro) >= ROM_OFFSETS || !htab.may_begin(static_cast<u32>(ro)))
            return miss(addr, mx);
        key = rc_rom_key(static_cast<u32>(ro), mx);
    } else {
        wi = wram_index(addr);
        if (wi < 0) return 0;
        if (!htab.may_begin(ROM_OFFSETS + static_cast<u32>(wi))) return miss(addr, mx);
        key = rc_wram_key(static_cast<u32>(wi), mx);
    }
    const RcEntry *found = htab.find(rc_entries, key);
    if (!found) return miss(addr, mx);
    const RcEntry &e = *found;
    if (wi >= 0 && !ram_code_matches(e, static_cast<u32>(wi))) return miss(addr, mx);
    rc_hits++;
    rc_chain = 0;
    bus_slow = 0; // the frame loop has just asked what rc_due asks
    rc_refresh();
    // Nothing here lives across the jump back but what is in memory.
    if (setjmp(leave_to)) return 1;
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

void rc_leave() { std::longjmp(leave_to, 1); }
