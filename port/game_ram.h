// The game's addresses, each named once: the work-RAM bytes the port's features read and
// write, and what the HD renderer reads, which the port hands it (hd_game).
#pragma once
#include "core/types.h"
#include "game/vxg_hooks.h" // VXG_HOOK_*: generated from the manifests' vxg_hook lines

enum : u32 {
    WRAM_FRAME_READY = 0x0000,  // $20 when a game frame is ready, $24 once it is taken
    WRAM_OBJECT_POOL = 0x0300,  // 63 object records of 63 bytes
    WRAM_OBJECT_LIST = 0x12A8,  // address of the first object in the active list
    WRAM_GAME_TICK = 0x1604,    // written once per game frame
    WRAM_MAIN_MODE = 0x1B68,    // low byte of the main mode; 1 = play
    WRAM_BLEND_WINDOW = 0xB000, // the bytes Smooth blends whole
    WRAM_BLEND_WINDOW_SIZE = 0x400,
    WRAM_OBJECT_SIZE = 63,
    WRAM_OBJECT_SLOTS = 63,
};

// The coprocessor's data the HD renderer's hooks read (VXG_HOOK_PROJECT, VXG_HOOK_POLYGON).
enum : u16 {
    VXG_RECIPROCAL_TABLE = 0xBAB8, // reciprocal_table, current ROM bank: a word per even depth
    VXG_SCREEN_CENTRE_X = 0x0034,  // screen_centre, current RAM bank
    VXG_SCREEN_CENTRE_Y = 0x0036,
    VXG_POLY_PTR = 0x005C, // poly_ptr: the PolygonRecord being filled
};
// A PolygonRecord: a signed count byte (2-16 a flat record), the colour byte, then per
// point k the x word at +2 + 4k and the y word at +4 + 4k.
enum : u8 {
    VXG_RECORD_COLOUR = 1,
    VXG_RECORD_X = 2,
    VXG_RECORD_Y = 4,
    VXG_RECORD_POINT_SIZE = 4,
};
