// The game's addresses, each named once: the work-RAM bytes the port's features read and
// write, and what the HD renderer reads, which the port hands it (hd_game).
#pragma once
#include "core/types.h"
// VXG_HOOK_* and VXG_HD_SKIP_PLOTS: generated from the manifests' vxg_hook and
// vxg_hd_skip lines.
#include "game/vxg_hooks.h"

enum : u32 {
    WRAM_FRAME_READY = 0x0000,  // FRAME_IS_READY, then FRAME_IS_TAKEN
    WRAM_OBJECT_POOL = 0x0300,  // 63 object records of 63 bytes
    WRAM_OBJECT_LIST = 0x12A8,  // address of the first object in the active list
    WRAM_GAME_TICK = 0x1604,    // written once per game frame
    WRAM_MAIN_MODE = 0x1B68,    // low byte of the main mode (MAIN_MODE_PLAY)
    WRAM_BLEND_WINDOW = 0xB000, // the bytes Smooth blends whole
    WRAM_BLEND_WINDOW_SIZE = 0x400,
    WRAM_OBJECT_SIZE = 63,
    WRAM_OBJECT_SLOTS = 63,
};
// What those bytes hold.
enum : u8 {
    FRAME_IS_READY = 0x20, // WRAM_FRAME_READY: a game frame is ready
    FRAME_IS_TAKEN = 0x24, // WRAM_FRAME_READY: the frame has been taken
    MAIN_MODE_PLAY = 1,    // WRAM_MAIN_MODE: in play
};
// In an object record (WRAM_OBJECT_SIZE bytes of the pool): its links and what Smooth reads.
constexpr u32 OBJECT_NEXT = 0x00;        // word: address of the next record in the list
constexpr u32 OBJECT_AFTER_LINKS = 0x04; // the next and previous links come first
constexpr u32 OBJECT_POSITION = 0x0C;    // x, y and z words
constexpr u32 OBJECT_ANGLES = 0x12;      // three angle bytes (on the 8-bit circle), 2 apart
// The record's identity: equal in two snapshots, the same object in the same state.
constexpr u32 OBJECT_IDENTITY_WORD = 0x18;
constexpr u32 OBJECT_IDENTITY_BYTE = 0x1A;

// The coprocessor's data the HD renderer's hooks read (VXG_HOOK_PROJECT, VXG_HOOK_POLYGON;
// the plots the polygon hook stands in for, VXG_HD_SKIP_PLOTS, come with them).
enum : u16 {
    VXG_RECIPROCAL_TABLE = 0xBAB8, // reciprocal_table, current ROM bank: a word per even depth
    VXG_SCREEN_CENTRE_X = 0x0034,  // screen_centre, current RAM bank
    VXG_SCREEN_CENTRE_Y = 0x0036,
    VXG_POLY_PTR = 0x005C, // poly_ptr: the PolygonRecord being filled
};
// The projection's depth limits, which the capture hook repeats: a depth above
// VXG_DEPTH_LIMIT is projected as VXG_DEPTH_LIMITED, and one of VXG_DEPTH_NEAR or less
// takes the near path.
enum : u16 {
    VXG_DEPTH_NEAR = 0x0100,
    VXG_DEPTH_LIMIT = 0x3000,
    VXG_DEPTH_LIMITED = 0x2FFF,
};
// A PolygonRecord: a signed count byte (2-16 a flat record), the colour byte, then per
// point k the x word at +2 + 4k and the y word at +4 + 4k.
enum : u8 {
    VXG_RECORD_COLOUR = 1,
    VXG_RECORD_X = 2,
    VXG_RECORD_Y = 4,
    VXG_RECORD_POINT_SIZE = 4,
};
