// The console's face to what is built on top of it. A feature of the port (Smooth, the
// pace boost, the HD renderer's game data) hooks in through the slots and knobs below and
// nowhere else; every slot is empty by default and costs one null test where the console
// passes it, so the console runs alone without them. Every knob, and where it is read:
//
//   kovix_face (below)   the slots: wram_written and wram_watch in core/bus/bus.cpp
//                        (core/rc/clock.h sends watched bytes there); ppu_written and
//                        ppu_watch in core/io/io.cpp (DMA in core/timing/timing.cpp leaves
//                        the watched port to it); line and vblank in core/timing/timing.cpp;
//                        power_on, state_loaded and due in core/machine/machine.cpp
//   smooth_snap_due      core/machine/machine.cpp (the frame loop), core/rc/dispatch.cpp
//   pace_boost           through pace_clocks (below): core/bus/bus.cpp, the idle path of
//     pace_cfrac         core/machine/machine.cpp, core/rc/clock.cpp; rc_refresh in
//                        core/rc/clock.h shuts translated code's inline path while it is on
//   vxg_mul              the boost's coprocessor clock: coprocessor/vxg/helpers.h
//                        (coprocessor/vxg/vxg.h)
//   ppu_skip             lines run without drawing: core/timing/timing.cpp (timing.h)
//   vxg_skip_run         a coprocessor run skipped whole: coprocessor/vxg/interp.cpp (vxg.h)
//   ppu_br16, ppu_br_base  the brightness glide: core/ppu/compose.cpp (core/ppu/ppu.h)
//   hd_game              the HD renderer's hooks, the game data they read and the plots
//                        left out: vxg_is_hook and vxg_may_be_hook in
//                        coprocessor/vxg/interp.cpp, vxg_hook and hd_plot in
//                        coprocessor/hd/hd.cpp (coprocessor/hd/hd.h)
#pragma once
#include "core/bus/map.h"
#include "core/types.h"

// An index no work-RAM byte has: an unused watch slot.
constexpr u32 WRAM_NOT_WATCHED = WRAM_SIZE;

struct KovixFace {
    // Called after a write to one of the watched work-RAM bytes has landed. Translated
    // code sends writes to these bytes through the bus, so it sees them too.
    void (*wram_written)(u32 index, u8 value) = nullptr;
    u32 wram_watch[2] = {WRAM_NOT_WATCHED, WRAM_NOT_WATCHED};
    // Called before the picture port with this B-bus number takes a write.
    void (*ppu_written)(u8 port, u8 value) = nullptr;
    u8 ppu_watch = 0;
    // Each visible line, when it is drawn, before the renderer runs.
    void (*line)(int line) = nullptr;
    // The start of vertical blank.
    void (*vblank)() = nullptr;
    // Power-on, and a save state just loaded.
    void (*power_on)() = nullptr;
    void (*state_loaded)() = nullptr;
    // Called between two instructions of the frame loop while smooth_snap_due is set.
    void (*due)() = nullptr;
};
extern KovixFace kovix_face;
// Set by the port when it wants the due hook before the next step (Smooth's snapshot).
extern u8 smooth_snap_due;

inline bool wram_watched(u32 index) {
    return index == kovix_face.wram_watch[0] || index == kovix_face.wram_watch[1];
}

// The CPU's share of the master clock while the pace boost is on: each cycle is charged
// a quarter of its clocks, carrying the fraction. The port turns it on and off.
extern u8 pace_boost;
extern u32 pace_cfrac;

// The master clocks a CPU cycle of c clocks is charged: c, or while the pace boost is on
// a quarter of them with the fraction carried in frac. The bus, the frame loop's idle
// path and translated code's direct path all charge through it; a caller that may not
// charge yet passes a copy of pace_cfrac and keeps it only once it does.
inline i32 pace_clocks(int c, u32 &frac) {
    if (!pace_boost) return c;
    u32 v = frac + static_cast<u32>(c) * 64;
    frac = v & 0xFF;
    return static_cast<i32>(v >> 8);
}
