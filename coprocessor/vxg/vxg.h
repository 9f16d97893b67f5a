// VXG coprocessor: state, register window, interpreter, plotting, translated programs.
#pragma once
#include "core/types.h"

#include <cstddef>

struct SerialBuffer;

// One 8-pixel row of one character, gathered before it is written as bitplanes.
struct PixelCache {
    u8 colour[8]; // pixel with x & 7 = j at index 7 - j
    u8 mask;      // bit 7 - j: pixel j pending
    u8 pad;
    u16 key; // (y << 5 | x >> 3) & $1FFF
};
static_assert(sizeof(PixelCache) == 12, "PixelCache is saved raw");

// The whole architectural state, saved raw as one 648-byte little-endian image.
struct VxgState {
    u16 R[16]; // R15 program counter, R14 ROM pointer
    u16 SFR;
    u16 CBR;
    u16 ram_addr;
    u8 PBR;
    u8 ROMBR;
    u8 RAMBR;
    u8 CFGR;
    u8 SCBR;
    u8 CLSR;
    u8 SCMR;
    u8 BRAMR;
    u8 COLR;
    u8 POR;
    u8 Sreg;
    u8 Dreg;
    u8 pipe_byte;
    u8 rom_buffer;
    u32 pipe_addr; // bit 23: no valid address
    u32 exec_addr;
    u8 r15_written;
    u8 cache[512];
    u8 cache_valid[32];
    u8 pad0;
    PixelCache pcache[2]; // 0 primary, 1 secondary
    u8 pad1[2];
    u64 clock;      // master clocks
    u32 clock_frac; // 1/256 master clock
    u8 cache_by_cpu;
    u8 pad2[3];
};
static_assert(sizeof(VxgState) == 648, "VxgState is saved raw");
static_assert(offsetof(VxgState, SFR) == 32 && offsetof(VxgState, PBR) == 38 &&
                  offsetof(VxgState, pipe_addr) == 52 && offsetof(VxgState, exec_addr) == 56 &&
                  offsetof(VxgState, cache) == 61 && offsetof(VxgState, cache_valid) == 573 &&
                  offsetof(VxgState, pcache) == 606 && offsetof(VxgState, clock) == 632 &&
                  offsetof(VxgState, clock_frac) == 640 && offsetof(VxgState, cache_by_cpu) == 644,
              "VxgState layout is part of the save format");

// Status bits.
enum : u16 {
    SFR_Z = 0x0002,
    SFR_CY = 0x0004,
    SFR_S = 0x0008,
    SFR_OV = 0x0010,
    SFR_GO = 0x0020,
    SFR_ALT1 = 0x0100,
    SFR_ALT2 = 0x0200,
    SFR_B = 0x1000,
    SFR_IRQ = 0x8000,
};
constexpr u32 VXG_NO_ADDR = 0x800000; // pipe_addr / exec_addr without a valid address

extern VxgState g;
extern u8 vxg_ram[131072];
extern u8 vxg_skip_run;
extern u8 vxg_hooks_enabled;
extern int vrc_enabled;
extern u8 *cov_vxg;   // 16 MiB of coverage marks, or null
extern u32 *vxg_prof; // 8 Mi execution counters, or null
extern u64 vrc_hits, vrc_misses;

void vxg_reset();
int vxg_running();
bool vxg_irq();
u8 vxg_read(u32 addr);
void vxg_write(u32 addr, u8 v);
void vxg_catchup();
void vxg_serialize(SerialBuffer *b);
// After a state load: null when the coprocessor's clock agrees with the master clock,
// else why not.
const char *vxg_loaded_check();
void vrc_init();

// Sets the clock divisor D ("--vxgoc"): the coprocessor runs D times faster. D must lie
// in 1..256 (a larger one would make a cost unit free and the catch-up never end); on
// refusal writes the reason into why and changes nothing.
bool vxg_set_divisor(int d, char *why, size_t n);

// Instruction fetch through the cache, with its cost.
u8 vxg_read_opcode(u16 a);
// For translated programs: fills the invalid cache line at window offset d and returns
// the local clock t (clock * 256 + fraction) with the fill charged; and runs one
// instruction as the interpreter does (its HD hook first when hook is a ROM offset, not
// VRC_NO_HOOK), for an entry whose prefix state differs from the one it was made for.
u64 vrc_fill(u16 d, u64 t);
constexpr u32 VRC_NO_HOOK = 0xFFFFFFFF;
void vrc_step(u32 hook);
// Byte at bank:address as the coprocessor sees it (ROM, its RAM, or 0); no cost.
u8 vxg_bus_read(u8 bank, u16 addr);
// ROM offset of bank:address for banks $00-$5F.
inline u32 vxg_rom_offset(u8 bank, u16 addr) {
    bank &= 0x7F;
    if (bank < 0x40) return static_cast<u32>(bank) << 15 | (addr & 0x7FFF);
    return static_cast<u32>(bank & 0x1F) << 16 | addr;
}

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

// The lookup index built by vrc_init (null until then): open addressing, linear probing.
extern i32 *ghtab;
extern u32 ghmask;
// One bit per ROM offset where an entry begins, built with the index: an instruction
// without its bit is interpreted without probing.
constexpr u32 VRC_ROM_OFFSETS = 0x200000;
extern u64 vrc_begins[VRC_ROM_OFFSETS / 64];
inline bool vrc_may_begin(u32 off) {
    return off < VRC_ROM_OFFSETS && ((vrc_begins[off >> 6] >> (off & 63)) & 1);
}

inline u32 vrc_hash(u32 k) {
    u32 h = (k ^ (k >> 16)) * 0x7FEB352Du;
    return h ^ (h >> 15);
}
// The record of the instruction at ROM offset key, or null. Needs the index.
inline const VrcEntry *vrc_lookup(u32 key) {
    for (u32 s = vrc_hash(key) & ghmask;; s = (s + 1) & ghmask) {
        i32 i = ghtab[s];
        if (i < 0) return nullptr;
        if (vrc_entries[i].key == key) return &vrc_entries[i];
    }
}
