// Bus cycles of translated 65816 code. The common cases (work RAM, ROM, internal
// cycles) are charged inline when nothing can tell the difference; the rest goes
// through the bus as the interpreter's cycles do.
#pragma once
#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/machine/pace.h"
#include "core/timing/timing.h"

// Whether c master clocks can be charged with one add: nobody observes single cycles,
// the pace boost (which charges fractions) is off, and no timing event falls inside
// them, so tick would only have counted.
static inline bool rc_plain(int c) { return hcount + c < tick_next && !pace_boost && !bus_trace; }
static inline void rc_add(int c) {
    master_clock += static_cast<u64>(c);
    hcount += c;
}

// ROM access time: FastROM banks follow MEMSEL.
static inline int rc_rom_cost(u32 bank) { return (bank & 0x80) && (memsel & 1) ? 6 : 8; }

static inline void cyc_idle() {
    if (rc_plain(6))
        rc_add(6);
    else
        bus_idle();
}

static inline u8 cyc_read(u32 a) {
    if (!wram_src) { // a coverage run keeps each read's provenance
        u32 bank = (a >> 16) & 0xFF, off = a & 0xFFFF;
        const u8 *p = nullptr;
        int c = 8;
        if ((bank & 0xFE) == 0x7E) {
            p = wram + (a & 0x1FFFF);
        } else if (!(bank & 0x40)) {
            if (off < 0x2000) {
                p = wram + off;
            } else if (off & 0x8000) {
                c = rc_rom_cost(bank);
                p = rom + (((bank & 0x3F) * 0x8000 + (off & 0x7FFF)) & (rom_size - 1));
            }
        } else if ((bank & 0x60) == 0x40) {
            c = rc_rom_cost(bank);
            p = rom + ((a & (rom_size - 1)) & 0x1FFFFF);
        }
        if (p && rc_plain(c)) {
            rc_add(c);
            return mdr = *p;
        }
    }
    return bus_read(a);
}

static inline void cyc_write(u32 a, u8 v) {
    if (!wram_src) {
        u32 bank = (a >> 16) & 0xFF;
        u32 i = 0x20000;
        if ((bank & 0xFE) == 0x7E)
            i = a & 0x1FFFF;
        else if (!(bank & 0x40) && !(a & 0xE000))
            i = a & 0x1FFF;
        // The watched bytes keep their hooks.
        if (i < 0x20000 && i != WRAM_GAME_TICK && i != WRAM_FRAME_READY && rc_plain(8)) {
            rc_add(8);
            mdr = v;
            wram[i] = v;
            return;
        }
    }
    bus_write(a, v);
}

// An instruction's opcode and operand fetches from ROM (rom = 1) or work RAM.
static inline void rc_fetch(u16 pc, int n, u8 last, int in_rom) {
    int c = n * (in_rom ? rc_rom_cost(cpu.PB) : 8);
    if (rc_plain(c)) {
        rc_add(c);
        mdr = last;
    } else {
        bus_fetch(pc, n, last);
    }
}

// The table row (+1) of the block to run next without a lookup, or 0. A block sets it
// as it ends when its next address is known ROM code: only when control really went
// there (any mirror of the bank) and at the M/X state the row was made for.
extern u32 rc_chain;
static inline void rc_link(u8 pb, u16 pc, u32 r0, u32 r1, u32 r2, u32 r3) {
    if (cpu.PC != pc || ((cpu.PB ^ pb) & 0x7F)) return;
    const u32 r[4] = {r0, r1, r2, r3};
    rc_chain = r[(cpu.P >> 4) & 3];
}
