// A small cartridge for coprocessor tests: a zeroed 128 KiB ROM, programs placed in
// program bank $01, and helpers to start, step and finish runs.
#pragma once
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "core/timing/timing.h"

#include <cstring>
#include <initializer_list>

inline u8 test_rom[0x20000];

// Where the cases keep what the HD renderer's hooks read: the game's layout, which the
// port hands over when it attaches, with its depth limits and the fills' plots.
inline constexpr u32 HD_REDRAWN_PLOTS[] = {0x01C5AC, 0x01C639, 0x01C651};
constexpr HdGame HD_LAYOUT = {.hook_project = 0x9AEA,
                              .hook_polygon = 0xC4B2,
                              .reciprocal_table = 0xBAB8,
                              .screen_centre_x = 0x34,
                              .screen_centre_y = 0x36,
                              .poly_ptr = 0x5C,
                              .record_colour = 1,
                              .record_x = 2,
                              .record_y = 4,
                              .record_point_size = 4,
                              .depth_limit = 0x3000,
                              .depth_limited = 0x2FFF,
                              .depth_near = 0x0100,
                              .redrawn_plots = HD_REDRAWN_PLOTS,
                              .redrawn_plot_count = 3};

// ROM offset of a bank-$01 address.
inline u32 bank1(u16 addr) { return 0x8000 | (addr & 0x7FFF); }

inline void vxg_boot() {
    std::memset(test_rom, 0, sizeof test_rom);
    rom = test_rom;
    rom_size = sizeof test_rom;
    vxg_mul = vxg_base_mul = 256;
    vxg_skip_run = 0;
    vxg_hooks_enabled = 0;
    hd_game = HD_LAYOUT;
    timing.master_clock = 1000;
    vxg_reset();
}

inline void put_code(u16 addr, std::initializer_list<u8> bytes) {
    u32 o = bank1(addr);
    for (u8 b : bytes)
        test_rom[o++] = b;
}

inline void vxg_start(u16 addr, u8 bank = 1) {
    vxg_write(0x3034, bank);
    vxg_write(0x301E, static_cast<u8>(addr));
    vxg_write(0x301F, static_cast<u8>(addr >> 8));
}

// Runs until STOP (bounded, so a broken program fails instead of hanging).
inline void vxg_finish() {
    for (int i = 0; i < 100000 && vxg_running(); i++) {
        timing.master_clock += 997;
        vxg_catchup();
    }
}

// Executes exactly one instruction and returns its cost in master clocks.
inline u64 vxg_step() {
    timing.master_clock = g.clock + 1;
    u64 c0 = g.clock;
    vxg_catchup();
    return g.clock - c0;
}
