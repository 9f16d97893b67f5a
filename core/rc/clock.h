// The block clock of translated 65816 code: its bus cycles. The common cases (work RAM,
// ROM, internal cycles) are charged inline when nothing can tell the difference; the
// rest goes through the bus as the interpreter's cycles do.
#pragma once
#include <cstdint>

#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/cpu/opcodes.h"
#include "core/io/io.h"
#include "core/machine/face.h"
#include "core/rc/gen.h"
#include "core/rc/rc.h"
#include "core/timing/timing.h"

// Below this hcount, cycles can be charged with one add: nobody observes single cycles
// or keeps read provenance, the pace boost (which charges fractions) is off, and tick
// would only count. Set before each block and after each cycle that took the bus path,
// the only places where any of it can change.
extern i32 rc_limit;
// The time of a code byte from ROM in the current bank: PB only changes where a block
// ends and MEMSEL only by a write on the bus path, so it is set with the limit.
extern i32 rc_code_cost;
// While bus_slow is set the next instruction's fetch asks whether the block must return
// (rc_fetch): the limit shuts the inline path until it has asked.
static inline void rc_refresh() {
    rc_limit = (pace_boost || bus_trace || wram_src || bus_slow) ? INT32_MIN : tick_next;
    rc_code_cost = bus_rom_cost(cpu.PB, io.memsel);
}

// The byte a read of work RAM or ROM returns, and its time in *c; null for the rest.
static inline const u8 *rc_direct(u32 a, int *c) {
    a &= 0xFFFFFF;
    *c = BUS_COST_SLOW;
    if (map_in_low_wram(a)) return wram + (a & (WRAM_LOW - 1));
    if (map_in_wram_bank(a)) return wram + (a & (WRAM_SIZE - 1));
    if (map_is_rom(a)) {
        *c = bus_rom_cost(a >> 16, io.memsel);
        return rom + (map_rom_at(a) & (rom_size - 1));
    }
    return nullptr;
}

// The work-RAM index a write stores to directly, or WRAM_SIZE: elsewhere, or a byte whose
// writes others watch.
static inline u32 rc_direct_index(u32 a) {
    i32 i = map_wram_index(a);
    return i < 0 || wram_watched(static_cast<u32>(i)) ? WRAM_SIZE : static_cast<u32>(i);
}

// The rest of each kind of cycle, out of line: still direct where the fast path was shut
// only by the pace boost or by the check owed at the next fetch, else the bus path.
void rc_idle_slow();
u8 rc_read_slow(u32 a);
void rc_write_slow(u32 a, u8 v);
int rc_fetch_slow(u16 pc, int n, u8 last, int c, int boundary);

// A translated block keeps the line clock in a local h, which the compiler keeps in a
// register, where hcount and master_clock in memory would be stored and reloaded at every
// cycle (any byte store might alias them). Both are brought up to h before anything else
// can look: before each bus-path cycle and when the block returns. The out-of-line pieces
// take h and give it back by value, packed in one integer with any result (a returned
// struct went through memory).
static inline void rc_put_clock(i32 h) {
    timing.master_clock += static_cast<u64>(h - timing.hcount);
    timing.hcount = h;
}

#ifdef VTR2_TRANSLATED
#define RC_HOT [[gnu::always_inline]] static inline

[[gnu::noinline, gnu::cold]] static i32 rc_idle_cold(i32 h) {
    rc_put_clock(h);
    rc_idle_slow();
    return timing.hcount;
}

// The byte read comes back in bits 32-39.
[[gnu::noinline, gnu::cold]] static u64 rc_read_cold(u32 a, i32 h) {
    rc_put_clock(h);
    u8 v = rc_read_slow(a);
    return static_cast<u64>(v) << 32 | static_cast<u32>(timing.hcount);
}

[[gnu::noinline, gnu::cold]] static i32 rc_write_cold(u32 a, u8 v, i32 h) {
    rc_put_clock(h);
    rc_write_slow(a, v);
    return timing.hcount;
}

// A fetch in one argument: n bytes in bits 0-7, the last one's value in bits 8-15, from
// ROM at bit 16 (as the steps write it), starting an instruction at bit 17.
constexpr u32 RC_FETCH_ROM = 1 << 16;
constexpr u32 RC_FETCH_BOUNDARY = 1 << 17;
// A fetch's time: n bytes at the ROM's time in the current bank, or else the slow one.
static inline int rc_fetch_cost(u32 f) {
    return static_cast<int>(f & 0xFF) * (f & RC_FETCH_ROM ? rc_code_cost : BUS_COST_SLOW);
}
// The slow fetch's answer in bit 32 (1: the block must return).
[[gnu::noinline, gnu::cold]] static u64 rc_fetch_cold(i32 h, u16 pc, u32 f) {
    rc_put_clock(h);
    const int n = f & 0xFF;
    const int c = rc_fetch_cost(f);
    const int boundary = (f & RC_FETCH_BOUNDARY) != 0;
    u64 r = static_cast<u64>(rc_fetch_slow(pc, n, (f >> 8) & 0xFF, c, boundary) != 0) << 32;
    return r | static_cast<u32>(timing.hcount);
}

// Made from the block's clock at each step (core/rc/step.h) and passed to each helper
// that takes cycles; the block gives the clock back (rc_put_clock) wherever it leaves.
struct RcClock {
    static constexpr bool native = true; // translated code runs in native mode only
    i32 h;
    explicit RcClock(i32 at) : h(at) {}
    RcClock(const RcClock &) = delete;
    RcClock &operator=(const RcClock &) = delete;
    bool quick(int c) const { return h + c < rc_limit; }
};

RC_HOT void cyc_idle(RcClock &k) {
    if (k.quick(BUS_COST_FAST))
        k.h += BUS_COST_FAST;
    else
        k.h = rc_idle_cold(k.h);
}
RC_HOT u8 cyc_read(RcClock &k, u32 a) {
    // The first 8 KiB of bank 0 (direct page, stack, most variables) first.
    if (a < WRAM_LOW && k.quick(BUS_COST_SLOW)) {
        k.h += BUS_COST_SLOW;
        return mdr = wram[a];
    }
    int c;
    const u8 *p = rc_direct(a, &c);
    if (p && k.quick(c)) {
        k.h += c;
        return mdr = *p;
    }
    u64 r = rc_read_cold(a, k.h);
    k.h = static_cast<i32>(r);
    return static_cast<u8>(r >> 32);
}
RC_HOT void cyc_write(RcClock &k, u32 a, u8 v) {
    u32 i = rc_direct_index(a);
    if (i < WRAM_SIZE && k.quick(BUS_COST_SLOW)) {
        k.h += BUS_COST_SLOW;
        mdr = v;
        wram[i] = v;
        return;
    }
    k.h = rc_write_cold(a, v, k.h);
}

// An instruction's opcode and operand fetches (f as above). It starts the instruction,
// so when a cycle since the last fetch left something for the frame loop (bus_slow) it
// first asks whether the block must return (an interrupt, Smooth's snapshot, the end of
// the frame: only the bus path can bring those): 1 when it must, with nothing charged.
RC_HOT int rc_fetch(RcClock &k, u16 pc, u32 f) {
    const int c = rc_fetch_cost(f);
    if (k.quick(c)) {
        k.h += c;
        mdr = static_cast<u8>(f >> 8);
        return 0;
    }
    u64 r = rc_fetch_cold(k.h, pc, f | RC_FETCH_BOUNDARY);
    k.h = static_cast<i32>(r);
    return static_cast<int>(r >> 32);
}
// A fetch inside an instruction (a long call's bank byte).
RC_HOT void rc_fetch_more(RcClock &k, u16 pc, u32 f) {
    const int c = rc_fetch_cost(f);
    if (k.quick(c)) {
        k.h += c;
        mdr = static_cast<u8>(f >> 8);
    } else {
        k.h = static_cast<i32>(rc_fetch_cold(k.h, pc, f));
    }
}
// A long call's bank byte, fetched after its pushes: v is its operand's top (from bit 16
// on), with the byte and whether it comes from ROM (RC_JSL_ROM).
RC_HOT u8 cyc_fetch_more(RcClock &k, u16 pc, u32 v) {
    const u32 rom_code = v & (RC_JSL_ROM >> 16) ? RC_FETCH_ROM : 0;
    rc_fetch_more(k, pc, rom_code | (v & 0xFF) << 8 | 1);
    return static_cast<u8>(v);
}
#endif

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
    rc_chain = r[cpu_mx(cpu.P)];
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
    if (rc_at(r.pb, r.pc)) rc_chain = r.rows[cpu_mx(cpu.P)];
}
