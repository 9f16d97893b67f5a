// Pace boost: shortens CPU and coprocessor time while the game is in slowdown.
#pragma once
#include "core/types.h"

extern u8 pace_boost;
extern u32 pace_cfrac;
extern i32 pace_vbl;
extern i32 pace_cap;
extern u8 pace_off;
extern i32 vxg_mul, vxg_base_mul; // coprocessor cycle cost in 1/256 master clock

void pace_reset();
void pace_clone(int off);
// The game wrote its tick byte (work-RAM $1604) while pacing is not frozen.
void pace_tick_written();
// Once per video frame at the start of vertical blank, while pacing is not frozen.
void pace_vblank();
