// Master clock, lines and frames, NMI and the H/V timer IRQ, DMA and HDMA.
#pragma once
#include "core/types.h"

struct SerialBuffer;

// 14 bytes, saved raw in field order.
struct DmaChannel {
    u8 params;       // $43x0
    u8 bbad;         // $43x1
    u8 a_bank;       // $43x4
    u8 ind_bank;     // $43x7
    u8 line_counter; // $43xA, bit 7 = repeat
    u8 spare;        // $43xB/$43xF
    u16 a_addr;      // $43x2-3
    u16 count;       // $43x5-6, HDMA indirect address
    u16 table_addr;  // $43x8-9
    u8 terminated;
    u8 do_transfer;
};
static_assert(sizeof(DmaChannel) == 14, "DmaChannel is saved raw");

// The line position, the per-line and per-frame flags and the DMA channels, in the order
// of the save state. The machine section holds them in four runs, between work RAM, the
// open-bus byte and the I/O runs (TimingRun), in the order the first format fixed.
//
// tick plans ahead from this state. Code that changes the line position, the per-line
// flags or the timer settings other than through tick, io_write or a state load calls
// timing_changed() afterwards.
struct TimingState {
    u64 master_clock;
    i32 hcount, vcount;

    u8 vblank, hdma_inited, rendered, hdma_done, irq_fired_line, nmi_pending, timeup;

    DmaChannel dma[8];
    u8 hdmaen;

    // Starts of vertical blank the frame loop has not yet ended a frame for.
    u8 frame_done;
};
extern TimingState timing;

// The runs of the machine section that are timing's; states of the first format lack the
// last (the frames owed).
enum TimingRun { TIMING_CLOCK, TIMING_LINE_FLAGS, TIMING_DMA, TIMING_FRAMES_OWED };
void timing_serialize(SerialBuffer *b, TimingRun run);

// Not saved: the pads' buttons as the shell sets them, and the HD source of a DMA.
extern u16 pad_state[2];
extern i32 hd_dma_src;
// $420B as the write in progress leaves it: the channels whose general DMA has not yet
// ended, the one moving bytes and those waiting their turn. Outside a $420B write it is
// 0, so no state ever holds it.
extern u8 dmaen;
// The lines are timed but not drawn (the port's clone runs).
extern u8 ppu_skip;

void timing_changed();
// Before a write that decides whether this line's rendering or HDMA point has work (the
// overscan bit, HDMAEN): a point that has passed without work (not planned) is marked
// done, as its event would have, so that the work does not start late. The writer calls
// timing_changed() after the write.
void timing_line_settle();

// The first hcount at which tick has something to do; below it tick only counts.
extern i32 tick_next;
void tick_events();

inline void tick(int n) {
    timing.master_clock += static_cast<u64>(n);
    timing.hcount += n;
    if (timing.hcount >= tick_next) tick_events();
}
void hdma_reload(int ch);
void transfer(int ch, u32 a_addr, int unit);
// General DMA on the channels whose bits are set in mask (a write to $420B). The frame's
// HDMA start and each line's HDMA take the channels enabled for HDMA out of it.
void dma_start(u8 mask);

constexpr int LINE_CLOCKS = 1364;
constexpr int FRAME_LINES = 262;
