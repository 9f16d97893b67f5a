// The game's work-RAM bytes the port's features read and write, each named once.
#pragma once
#include "core/types.h"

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
