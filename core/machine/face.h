// The console's face to what is built on top of it. A feature of the port (Smooth, the
// pace boost) hooks in here and nowhere else; every slot is empty by default and costs
// one null test where the console passes it, so the console runs alone without them.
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
    // Called between two instructions of the frame loop while kovix_face_due is set.
    void (*due)() = nullptr;
};
extern KovixFace kovix_face;
extern u8 kovix_face_due;

inline bool wram_watched(u32 index) {
    return index == kovix_face.wram_watch[0] || index == kovix_face.wram_watch[1];
}

// The CPU's share of the master clock while the pace boost is on: each cycle is charged
// a quarter of its clocks, carrying the fraction. The port turns it on and off.
extern u8 pace_boost;
extern u32 pace_cfrac;
