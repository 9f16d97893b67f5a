// Timing's runs of the machine section of the save state.
#include "core/machine/serial.h"
#include "core/timing/timing.h"

void timing_serialize(SerialBuffer *b, TimingRun run) {
    TimingState &t = timing;
    switch (run) {
    case TIMING_CLOCK:
        ser(b, t.master_clock);
        ser(b, t.hcount);
        ser(b, t.vcount);
        // A loaded state may hold any bytes: a line past the end would never reach
        // vertical blank.
        if (b->loading) {
            if (t.hcount < 0) t.hcount = 0;
            if (t.hcount >= LINE_CLOCKS) t.hcount = LINE_CLOCKS - 1;
            if (t.vcount < 0) t.vcount = 0;
            if (t.vcount >= FRAME_LINES) t.vcount = FRAME_LINES - 1;
        }
        break;
    case TIMING_LINE_FLAGS:
        ser(b, t.vblank);
        ser(b, t.hdma_inited);
        ser(b, t.rendered);
        ser(b, t.hdma_done);
        ser(b, t.irq_fired_line);
        ser(b, t.nmi_pending);
        ser(b, t.timeup);
        break;
    case TIMING_DMA:
        ser(b, t.dma);
        ser(b, t.hdmaen);
        break;
    case TIMING_FRAMES_OWED: ser(b, t.frame_done); break;
    }
}
