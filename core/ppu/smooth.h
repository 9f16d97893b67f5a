// Smooth: in-between frames made by a clone run of the machine.
#pragma once
#include "core/machine/serial.h"
#include "core/types.h"

extern u8 smooth_on;
extern u8 smooth_snap_due;
extern u8 emu_clone; // the machine running now is Smooth's clone
extern u8 ppu_skip;  // the master timing renders no lines

// One snapshot taken at a finished game frame.
struct SmoothSnap {
    u8 valid;
    u16 tick;
    SerialBuffer state;
    u8 wram[131072];
};

struct SmoothFade {
    int level;
    i64 frame;
};

// Swap tracking and clone-run bookkeeping.
struct SmoothState {
    u16 tick_ctr;
    u8 pend_ok;
    u16 pend_tick;
    u8 new_ok;
    u16 new_tick;
    u8 shown_ok;
    u16 shown_tick;
    u8 last_nba;
    u8 swapped, swap_late;
    i64 swap_frame;
    int period;
    i64 frame_no;
    u8 cur_interp;
    int cur_num, cur_den;
    u16 cur_tick;
    u8 cur_fail;
    u8 cl_pend_ok;
    u16 cl_pend_tick, cl_target;
    u8 cl_capture, cl_next, cl_done;
    int fade_n;
    SmoothFade fade[3];
    int fade_keep, fade_keep_base;
    int snap_next;
};
extern SmoothState smooth;
extern SmoothSnap smooth_snaps[4];

void smooth_wram_write(u32 index, u8 value);
void smooth_bg12nba(u8 value);
void smooth_snapshot();
void smooth_line1();
void smooth_line_regs(int line);
void smooth_frame_begin();
void smooth_frame_end();
void smooth_present();
void smooth_reset();
bool interp_due(i64 frame);
// Writes the work-RAM state num/den of the way from q to r (blend window, objects).
void smooth_blend(const SmoothSnap &q, const SmoothSnap &r, int num, int den);
