// Where a CPU address goes: the console's memory map as plain functions of the 24-bit
// address, shared by the bus, translated code's block clock, the coprocessor and the
// recompiler. They say where; what an access costs and does is the bus's.
#pragma once
#include "core/types.h"

constexpr u32 WRAM_SIZE = 0x20000; // work RAM, banks $7E-$7F
constexpr u32 WRAM_LOW = 0x2000;   // its first 8 KiB, also at $0000-$1FFF of the low banks

// Banks $7E-$7F: work RAM, whole.
constexpr bool map_wram_bank(u32 bank) { return (bank & 0xFE) == 0x7E; }
// Banks $00-$3F and $80-$BF: the low work RAM, the registers, coprocessor RAM's window
// and 32 KiB of ROM at $8000-$FFFF.
constexpr bool map_low_bank(u32 bank) { return !(bank & 0x40); }
// Banks $40-$5F and $C0-$DF: ROM, linear.
constexpr bool map_rom_bank(u32 bank) { return (bank & 0x60) == 0x40; }
// Banks $70-$71 and $F0-$F1: coprocessor RAM (both banks reach the same 64 KiB).
constexpr u32 MAP_VXG_RAM_BANK = 0x70; // the first; the coprocessor's RAMBR picks one
constexpr bool map_vxg_ram_bank(u32 bank) { return (bank & 0x7E) == MAP_VXG_RAM_BANK; }

// Offsets within a low bank.
constexpr bool map_low_wram(u32 off) { return off < WRAM_LOW; }
constexpr bool map_low_rom(u32 off) { return (off & 0x8000) != 0; }
constexpr bool map_vxg_ram_window(u32 off) { return off >= 0x6000 && off < 0x8000; }
constexpr bool map_vxg_regs(u32 off) { return off >= 0x3000 && off < 0x3500; }
constexpr bool map_bbus(u32 off) { return off >= 0x2100 && off < 0x2200; }
constexpr bool map_io(u32 off) { return off >= 0x4000 && off < 0x4400; }
// The low work RAM's window in one test of the whole address: a low bank, below $2000.
constexpr bool map_in_low_wram(u32 addr) { return !(addr & 0x40E000); }

// ---- Where an address falls for the bus's access time and for DMA ----------------------

// The bus's access-time regions; what each costs is the bus's.
enum class MapSpeed : u8 {
    ROM,   // banks $40-$7F and $C0-$FF, and $8000-$FFFF of the low banks
    SLOW,  // $0000-$1FFF and $6000-$7FFF of the low banks
    FAST,  // $2000-$3FFF and $4200-$5FFF of the low banks
    XSLOW, // $4000-$41FF of the low banks
};
constexpr MapSpeed map_speed(u32 addr) {
    u32 off = addr & 0xFFFF;
    if (!map_low_bank(addr >> 16) || map_low_rom(off)) return MapSpeed::ROM;
    if (off < 0x2000) return MapSpeed::SLOW;
    if (off < 0x4000) return MapSpeed::FAST;
    if (off < 0x4200) return MapSpeed::XSLOW;
    if (off < 0x6000) return MapSpeed::FAST;
    return MapSpeed::SLOW;
}
// Banks $80-$FF, whose ROM-time region MEMSEL makes fast.
constexpr bool map_fast_rom_bank(u32 bank) { return (bank & 0x80) != 0; }

// DMA's registers in a low bank: the two enables ($420B-$420C) and the channels'.
constexpr bool map_dma_regs(u32 off) {
    return off == 0x420B || off == 0x420C || (off >= 0x4300 && off < 0x4380);
}
// A-bus addresses DMA cannot reach: the B bus and DMA's own registers, in a low bank.
constexpr bool map_dma_forbidden(u32 addr) {
    u32 off = addr & 0xFFFF;
    return map_low_bank(addr >> 16) && (map_bbus(off) || map_dma_regs(off));
}

// ROM offsets before masking with the image's size (a power of two): a low bank's
// $8000-$FFFF, 32 KiB a bank; a linear bank's 64 KiB. Either way the map reaches 2 MiB.
constexpr u32 map_low_rom_offset(u32 bank, u32 off) {
    return (bank & 0x3F) * 0x8000 + (off & 0x7FFF);
}
constexpr u32 map_linear_rom_offset(u32 addr) { return addr & 0x1FFFFF; }

// Whether addr reads ROM, and where (before masking) when it does. Written as tests of
// the whole address, the forms translated code inlines at every access.
constexpr bool map_is_rom(u32 addr) {
    return addr & 0x400000 ? (addr & 0x600000) == 0x400000 : (addr & 0x8000) != 0;
}
constexpr u32 map_rom_at(u32 addr) {
    return addr & 0x400000 ? map_linear_rom_offset(addr)
                           : map_low_rom_offset(addr >> 16, addr & 0xFFFF);
}
// The ROM offset of addr before masking, or -1 when it reads no ROM.
constexpr i32 map_rom_offset(u32 addr) {
    return map_is_rom(addr) ? static_cast<i32>(map_rom_at(addr)) : -1;
}
// Banks $7E-$7F, from the whole address.
constexpr bool map_in_wram_bank(u32 addr) { return (addr & 0xFE0000) == 0x7E0000; }
// The work-RAM index of addr, or -1.
constexpr i32 map_wram_index(u32 addr) {
    if (map_in_wram_bank(addr)) return static_cast<i32>(addr & (WRAM_SIZE - 1));
    if (map_in_low_wram(addr)) return static_cast<i32>(addr & 0xFFFF); // below WRAM_LOW
    return -1;
}

// The coprocessor's view (bank & $7F): ROM below $60, as the CPU sees it; its RAM at
// $70-$71 with a 16-bit address; nothing elsewhere.
constexpr u32 map_vxg_bank(u32 bank) { return bank & 0x7F; } // its bank registers' 7 bits
constexpr bool map_vxg_rom_bank(u32 bank) { return map_vxg_bank(bank) < 0x60; }
constexpr u32 map_vxg_rom_offset(u32 bank, u32 addr) {
    bank = map_vxg_bank(bank);
    return bank < 0x40 ? map_low_rom_offset(bank, addr) : map_linear_rom_offset(bank << 16 | addr);
}

// ---- The other way: from a ROM offset or a work-RAM index back to an address. ----
// The recompiler locates code by offset and index, and names and bounds it by the
// address it runs at.

constexpr u32 MAP_ROM_BANK = 0x8000;    // ROM bytes a low bank shows, at $8000-$FFFF
constexpr u32 MAP_ROM_REACH = 0x200000; // offsets the map reaches: 64 low banks of 32 KiB

// The low bank that shows ROM offset off (below MAP_ROM_REACH), and where in it.
constexpr u32 map_rom_bank_of(u32 off) { return off / MAP_ROM_BANK; }
constexpr u32 map_rom_address(u32 off) {
    return map_rom_bank_of(off) << 16 | 0x8000 | (off % MAP_ROM_BANK);
}
// The first offset past the low bank that shows off: code running there wraps before it.
constexpr u32 map_rom_bank_end(u32 off) { return (map_rom_bank_of(off) + 1) * MAP_ROM_BANK; }
// Whether two offsets lie in one low bank.
constexpr bool map_rom_same_bank(u32 a, u32 b) { return map_rom_bank_of(a) == map_rom_bank_of(b); }
// Whether two offsets lie in one bank of bank's kind, as the CPU sees it: a low bank's
// 32 KiB or a linear bank's 64 KiB.
constexpr bool map_rom_same_bank_in(u32 bank, u32 a, u32 b) {
    return map_low_bank(bank) ? map_rom_same_bank(a, b) : a >> 16 == b >> 16;
}

// The coprocessor's ROM the other way: where offset off (below MAP_ROM_REACH) shows in a
// bank of bank's kind as the coprocessor sees it (a low bank shows 32 KiB at $8000-$FFFF, a
// linear bank $40-$5F 64 KiB), and the first offset past that bank: a program running
// there wraps before it.
constexpr u32 map_vxg_rom_address(u32 bank, u32 off) {
    return map_vxg_bank(bank) < 0x40 ? map_rom_address(off)
                                     : (0x40 | off >> 16) << 16 | (off & 0xFFFF);
}
constexpr u32 map_vxg_rom_bank_end(u32 bank, u32 off) {
    return map_vxg_bank(bank) < 0x40 ? map_rom_bank_end(off) : (off | 0xFFFF) + 1;
}

// The address of work-RAM index idx: its first 8 KiB in bank $00's window, the rest in
// banks $7E-$7F.
constexpr u32 map_wram_address(u32 idx) { return idx < WRAM_LOW ? idx : 0x7E0000 + idx; }
