// Smooth: in-between frames made by a clone run of the machine.
//
// The game finishes a game frame only every few video frames. It marks each finished
// frame by writing $20 to the frame-ready byte, and shows it later by swapping display
// buffers (a write of a new value to BG12NBA). Smooth follows that in three steps:
//   pending: a $20 write records the game tick it belongs to (pend_ok, pend_tick) and,
//            in play, asks for a snapshot of the machine before the next instruction;
//   new:     the next swap takes the pending tick over (new_ok, new_tick);
//   shown:   at the end of that video frame the new tick is the one on screen
//            (shown_ok, shown_tick); a swap during lines 1-224 (late) shows from the
//            following frame.
// Between two swaps, when snapshots of the shown tick and the next one exist, the real
// frame is run without drawing (ppu_skip) and smooth_present loads the later snapshot,
// blends its work RAM toward the earlier one and lets a clone of the machine run until
// the game swaps to the blended tick: that clone frame is the picture shown. In the clone
// the same marks fill the cl_* fields instead, and the game's $24 write (the frame is
// being taken for display) after the awaited $20 stops the coprocessor's run, whose
// picture would not be shown. The clone's captured frame draws with the real frame's
// line registers, 2D state and fade (kept by the per-line hook).
#pragma once
#include "core/machine/face.h"
#include "core/bus/map.h"
#include "core/machine/serial.h"
#include "core/ppu/ppu.h"
#include "core/timing/timing.h"
#include "core/types.h"

extern u8 smooth_on;
extern u8 emu_clone; // the machine running now is Smooth's clone

// One snapshot taken at a finished game frame.
struct SmoothSnap {
    u8 valid;
    u16 tick;
    SerialBuffer state;
    u8 wram[WRAM_SIZE];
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
    u8 cur_interp; // "interp": the interpolated, in-between frame (not the interpreter)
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
// Whether an in-between (interpolated) frame can be made for this frame.
bool interp_due(i64 frame);
// Writes the work-RAM state num/den of the way from q to r (blend window, objects).
void smooth_blend(const SmoothSnap &q, const SmoothSnap &r, int num, int den);

// The scroll blend fraction of the clone's captured frame.
extern int ppu_blend_num, ppu_blend_den;

// The picture unit's registers as each line of the real frame was drawn with them.
extern PpuRegs lregs[240];

// Keeps the picture unit's line registers of the real frame, and puts them (the scrolls
// blended toward the live values) into the clone's captured frame.
void ppu_regs_keep(int line);
void ppu_regs_use(int line);
// The same for the frame's 2D state (palette, objects, colour math).
void ppu_keep_2d();
void ppu_use_2d();
