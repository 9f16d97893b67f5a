// Smooth: in-between frames made by a clone run of the machine.
#pragma once
#include "core/types.h"

extern u8 smooth_on;
extern u8 smooth_snap_due;

void smooth_wram_write(u32 index, u8 value);
void smooth_bg12nba(u8 value);
void smooth_snapshot();
void smooth_line1();
void smooth_line_regs(int line);
void smooth_frame_begin();
void smooth_frame_end();
void smooth_present();
void smooth_reset();

// Declared for the master timing, which skips line rendering while it is set.
extern u8 ppu_skip;
