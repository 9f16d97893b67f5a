// Memory map, per-region access costs, open bus and the write hooks.
#pragma once
#include "core/bus/map.h"
#include "core/types.h"

extern u8 wram[WRAM_SIZE];
extern u8 *rom;
extern u32 rom_size;
extern u8 mdr;
// Set by every cycle that goes through the functions below: only there can a timing
// event or a register access raise an interrupt, so translated code that charged its
// cycles inline has nothing new to check.
extern u8 bus_slow;
extern u32 *wram_src; // coverage provenance: 0 unknown, else 1 + ROM offset; or null
// The provenance of the byte at addr, as wram_src holds it (the CPU's reads and DMA's).
u32 cov_source(u32 addr);

// Coverage read queue of the current instruction: the data bytes it read, so that a
// following store into work RAM can inherit the provenance of the byte it writes.
struct ReadQueueEntry {
    u8 value;
    u8 used;
    u32 source;
};
extern ReadQueueEntry rdq[4];
extern i32 rdq_n;
extern i32 rdq_id;

// Master clocks of one bus cycle: fast ($2000-$3FFF, $4200-$5FFF, ROM with MEMSEL, an
// internal cycle) and slow (the rest), and the slowest access the bus has ($4000-$41FF).
constexpr int BUS_COST_FAST = 6;
constexpr int BUS_COST_SLOW = 8;
constexpr int BUS_COST_MAX = 12;
// ROM's access time in a bank: the FastROM banks follow MEMSEL's bit 0.
constexpr int bus_rom_cost(u32 bank, u8 memsel) {
    return map_fast_rom_bank(bank) && (memsel & 1) ? BUS_COST_FAST : BUS_COST_SLOW;
}

void bus_idle();
u8 bus_read(u32 addr);
void bus_write(u32 addr, u8 v);
void bus_fetch(u16 pc, int count, u8 last);
u8 mem_read(u32 addr, int regs);
void mem_write(u32 addr, u8 v);
u8 bus_peek(u32 addr);
i32 wram_index(u32 addr);
i32 rom_offset(u32 addr);

// Observer of every CPU bus cycle, for tests and differential runs; null in normal
// runs. kind: 0 read, 1 write, 2 idle, 3 fetch (addr = PB:PC, value = byte count).
enum { BUS_READ, BUS_WRITE, BUS_IDLE, BUS_FETCH };
extern void (*bus_trace)(int kind, u32 addr, u8 value);
