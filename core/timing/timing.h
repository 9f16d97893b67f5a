// Master clock, lines and frames, NMI and the H/V timer IRQ, DMA and HDMA.
#pragma once
#include "core/types.h"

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

// tick plans ahead from this state. Code that changes the line position, the per-line
// flags or the timer settings other than through tick, io_write or a state load calls
// timing_changed() afterwards.
extern u64 master_clock;
extern i32 hcount, vcount;
// Starts of vertical blank the frame loop has not yet ended a frame for.
extern u8 frame_done;
extern u8 nmi_pending, timeup, vblank, rdnmi;
extern u8 hdma_inited, rendered, hdma_done, irq_fired_line;
extern u8 nmitimen;
extern u16 htime, vtime;
extern u8 hdmaen;
extern DmaChannel dma[8];
extern u16 pad_state[2];
extern u16 joy_auto[4];
extern i32 hd_dma_src;
// $420B as the write in progress leaves it: the channels whose general DMA has not yet
// ended, the one moving bytes and those waiting their turn. Outside a $420B write it is
// 0, so no state ever holds it.
extern u8 dmaen;
// The lines are timed but not drawn (the port's clone runs).
extern u8 ppu_skip;

void timing_changed();

// The first hcount at which tick has something to do; below it tick only counts.
extern i32 tick_next;
void tick_events();

inline void tick(int n) {
    master_clock += static_cast<u64>(n);
    hcount += n;
    if (hcount >= tick_next) tick_events();
}
void hdma_reload(int ch);
void transfer(int ch, u32 a_addr, int unit);
// General DMA on the channels whose bits are set in mask (a write to $420B). The frame's
// HDMA start and each line's HDMA take the channels enabled for HDMA out of it.
void dma_start(u8 mask);

constexpr int LINE_CLOCKS = 1364;
constexpr int FRAME_LINES = 262;
