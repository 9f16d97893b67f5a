// VXG coprocessor: state, register window, interpreter, plotting, translated programs.
#pragma once
#include <cstddef>

#include "coprocessor/cart.h"
#include "core/bus/map.h"
#include "core/rc/index.h"

constexpr u32 VXG_NO_ADDR = 0x800000; // pipe_addr / exec_addr without a valid address

extern u8 vxg_skip_run;
// Coprocessor cycle cost in 1/256 master clock: the divisor's, and the one in force
// (lower while the pace boost is on).
extern i32 vxg_mul, vxg_base_mul;
extern u8 vxg_hooks_enabled;
extern int vrc_enabled;
extern u8 *cov_vxg;   // 16 MiB of coverage marks, or null
extern u32 *vxg_prof; // 8 Mi execution counters, or null
extern u64 vrc_hits, vrc_misses;

int vxg_running();
void vrc_init();

// Sets the clock divisor D ("--vxgoc"): the coprocessor runs D times faster. D must lie
// in 1..256 (a larger one would make a cost unit free and the catch-up never end); on
// refusal writes the reason into why and changes nothing.
bool vxg_set_divisor(int d, char *why, size_t n);
// Whether vxg_set_divisor would take D, without setting it.
bool vxg_divisor_check(int d, char *why, size_t n);

// Instruction fetch through the cache, with its cost.
u8 vxg_read_opcode(u16 a);
// The same for a byte outside the cache window or in a line not yet filled.
u8 vxg_fetch_slow(u16 a);
// For translated programs: fills the invalid cache line at window offset d and returns
// the local clock t (clock * 256 + fraction) with the fill charged; and runs one
// instruction as the interpreter does (its HD hook first when hook is a ROM offset, not
// VRC_NO_HOOK), for an entry whose prefix state differs from the one it was made for.
u64 vrc_fill(u16 d, u64 t);
constexpr u32 VRC_NO_HOOK = 0xFFFFFFFF;
void vrc_step(u32 hook);
// The rest of instruction op after a translated program synced the state to it (the
// pipe shifted, operands taken): the interpreter's body and the step of R15.
void vrc_finish(u8 op);
// Byte at bank:address as the coprocessor sees it (ROM, its RAM, or 0); no cost.
u8 vxg_bus_read(u8 bank, u16 addr);
// ROM offset of bank:address for banks $00-$5F.
inline u32 vxg_rom_offset(u8 bank, u16 addr) { return map_vxg_rom_offset(bank, addr); }

// Plotting.
u32 vxg_char_addr(int x, int y, int *planes);
void vxg_plot(int x, int y);
u8 vxg_rpix(int x, int y);
void vxg_flush_pixel_cache(int i);

// 24 bytes: one instruction boundary of a translated coprocessor program.
struct VrcEntry {
    u32 key; // ROM offset of the instruction
    u32 zero0;
    void (*function)(u32 entry);
    u32 entry;
    u32 zero1;
};
static_assert(sizeof(VrcEntry) == 24, "VrcEntry is 24 bytes");

// The generated table: a link-time input (empty when no ROM was given).
extern const VrcEntry vrc_entries[];
extern const u32 vrc_count;

// The lookup index over vrc_entries, keyed by ROM offset, built by vrc_init (its slots
// null until then).
constexpr u32 VRC_ROM_OFFSETS = 0x200000;
extern RcIndex<VRC_ROM_OFFSETS> ghtab;
// Whether an entry begins at ROM offset off: an instruction without one is interpreted
// without probing.
inline bool vrc_may_begin(u32 off) { return ghtab.may_begin(off); }
// The record of the instruction at ROM offset key, or null. Needs the index.
inline const VrcEntry *vrc_lookup(u32 key) { return ghtab.find(vrc_entries, key); }
