// Bus cycles of translated 65816 code. The common cases (work RAM, ROM, internal
// cycles) are charged inline when nothing can tell the difference; the rest goes
// through the bus as the interpreter's cycles do.
#pragma once
#include <cstdint>

#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/machine/pace.h"
#include "core/machine/rc.h"
#include "core/timing/timing.h"

// Below this hcount, cycles can be charged with one add: nobody observes single cycles
// or keeps read provenance, the pace boost (which charges fractions) is off, and tick
// would only count. Set before each block and after each cycle that took the bus path,
// the only places where any of it can change.
extern i32 rc_limit;
// After a bus-path cycle (bus_slow) the limit stays shut until the next instruction's
// fetch has asked whether the block must return (rc_fetch).
static inline void rc_refresh() {
    rc_limit = (pace_boost || bus_trace || wram_src || bus_slow) ? INT32_MIN : tick_next;
}
static inline bool rc_quick(int c) { return hcount + c < rc_limit; }
static inline void rc_add(int c) {
    master_clock += static_cast<u64>(c);
    hcount += c;
}

// ROM access time: FastROM banks follow MEMSEL.
static inline int rc_rom_cost(u32 bank) { return (bank & 0x80) && (memsel & 1) ? 6 : 8; }

// The byte a read of work RAM or ROM returns, and its time in *c; null for the rest.
static inline const u8 *rc_direct(u32 a, int *c) {
    a &= 0xFFFFFF;
    *c = 8;
    if (!(a & 0x40E000)) return wram + (a & 0x1FFF); // the first 8 KiB of banks $00-$3F, $80-$BF
    if ((a & 0xFE0000) == 0x7E0000) return wram + (a & 0x1FFFF);
    if ((a & 0x400000) ? (a & 0x600000) == 0x400000 : (a & 0x8000) != 0) {
        u32 bank = a >> 16;
        *c = rc_rom_cost(bank);
        u32 i = bank & 0x40 ? a & 0x1FFFFF : (bank & 0x3F) * 0x8000 + (a & 0x7FFF);
        return rom + (i & (rom_size - 1));
    }
    return nullptr;
}

// The work-RAM index a write stores to directly, or 0x20000: elsewhere, or a byte whose
// writes others watch.
static inline u32 rc_direct_index(u32 a) {
    u32 bank = (a >> 16) & 0xFF, i = 0x20000;
    if ((bank & 0xFE) == 0x7E)
        i = a & 0x1FFFF;
    else if (!(bank & 0x40) && !(a & 0xE000))
        i = a & 0x1FFF;
    return i == WRAM_GAME_TICK || i == WRAM_FRAME_READY ? 0x20000 : i;
}

// The rest of each kind of cycle, out of line: still direct where the fast path was shut
// only by the pace boost or by the check owed at the next fetch, else the bus path.
void rc_idle_slow();
u8 rc_read_slow(u32 a);
void rc_write_slow(u32 a, u8 v);
int rc_fetch_slow(u16 pc, int n, u8 last, int c, int boundary);

static inline void cyc_idle() {
    if (rc_quick(6))
        rc_add(6);
    else
        rc_idle_slow();
}

// Out of line: reads are the most common access, and inlined at every one they make the
// generated units much slower to build for little gain.
[[gnu::noinline]] static inline u8 cyc_read(u32 a) {
    int c;
    const u8 *p = rc_direct(a, &c);
    if (p && rc_quick(c)) {
        rc_add(c);
        return mdr = *p;
    }
    return rc_read_slow(a);
}

static inline void cyc_write(u32 a, u8 v) {
    u32 i = rc_direct_index(a);
    if (i < 0x20000 && rc_quick(8)) {
        rc_add(8);
        mdr = v;
        wram[i] = v;
        return;
    }
    rc_write_slow(a, v);
}

// An instruction's opcode and operand fetches from ROM (rom = 1) or work RAM. It starts
// the instruction, so when a cycle since the last fetch took the bus path it first asks
// whether the block must return (an interrupt, Smooth's snapshot, the end of the frame:
// only the bus path can bring those): 1 when it must, with nothing charged.
static inline int rc_fetch(u16 pc, int n, u8 last, int in_rom) {
    int c = n * (in_rom ? rc_rom_cost(cpu.PB) : 8);
    if (rc_quick(c)) {
        rc_add(c);
        mdr = last;
        return 0;
    }
    return rc_fetch_slow(pc, n, last, c, 1);
}
// A fetch inside an instruction (a long call's bank byte).
static inline void rc_fetch_more(u16 pc, int n, u8 last, int in_rom) {
    int c = n * (in_rom ? rc_rom_cost(cpu.PB) : 8);
    if (rc_quick(c)) {
        rc_add(c);
        mdr = last;
    } else {
        rc_fetch_slow(pc, n, last, c, 0);
    }
}
// After an instruction that cleared I: a waiting interrupt may now be taken, so the next
// fetch asks.
static inline void rc_recheck() {
    bus_slow = 1;
    rc_limit = INT32_MIN;
}

// The table row (+1) of the block to run next without a lookup, or 0. A block sets it
// as it ends when its next address is known ROM code: only when control really went
// there (any mirror of the bank) and at the M/X state the row was made for.
extern u32 rc_chain;
static inline bool rc_at(u8 pb, u16 pc) { return cpu.PC == pc && !((cpu.PB ^ pb) & 0x7F); }
static inline void rc_link(u8 pb, u16 pc, u32 r0, u32 r1, u32 r2, u32 r3) {
    if (!rc_at(pb, pc)) return;
    const u32 r[4] = {r0, r1, r2, r3};
    rc_chain = r[(cpu.P >> 4) & 3];
}

// Calls note where they return to, so that a return links there when it does land there
// (a callee may return elsewhere: then the lookup finds the block).
struct RcReturn {
    u8 pb;
    u16 pc;
    u32 rows[4];
};
constexpr u32 RC_RETURNS = 16;
extern RcReturn rc_returns[RC_RETURNS];
extern u32 rc_return_top;
static inline void rc_call(u8 pb, u16 pc, u32 r0, u32 r1, u32 r2, u32 r3) {
    rc_returns[++rc_return_top % RC_RETURNS] = {pb, pc, {r0, r1, r2, r3}};
}
static inline void rc_return() {
    const RcReturn &r = rc_returns[rc_return_top-- % RC_RETURNS];
    if (rc_at(r.pb, r.pc)) rc_chain = r.rows[(cpu.P >> 4) & 3];
}
