// Pace boost: shortens CPU and coprocessor time while the game is in slowdown.
// The console carries out the boost (pace_boost, pace_cfrac, vxg_mul); this decides when.
#pragma once
#include "core/machine/face.h"
#include "core/types.h"

extern i32 pace_vbl;
extern i32 pace_cap;
extern u8 pace_off;

void pace_reset();
void pace_clone(int off);
// The game wrote its tick byte (work-RAM $1604) while pacing is not frozen.
void pace_tick_written();
// Once per video frame at the start of vertical blank, while pacing is not frozen.
void pace_vblank();
