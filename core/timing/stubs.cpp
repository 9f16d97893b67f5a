/*
 * Weak placeholder definitions of timing's variables and calls that let the program link without
 * the real timing unit, whose definitions replace them; this tick only advances master_clock.
 */
#include "core/timing/timing.h"
#include "core/stub.h"

VTR2_STUB u64 master_clock;
VTR2_STUB i32 hcount, vcount;
VTR2_STUB u8 frame_done, nmi_pending, timeup, vblank, rdnmi;
VTR2_STUB u8 hdma_inited, rendered, hdma_done, irq_fired_line;
VTR2_STUB u8 nmitimen;
VTR2_STUB u16 htime, vtime;
VTR2_STUB u8 hdmaen;
VTR2_STUB DmaChannel dma[8];
VTR2_STUB u16 pad_state[2];
VTR2_STUB u16 joy_auto[4];
// -1 is the value transfer restores after each byte it moves.
VTR2_STUB i32 hd_dma_src = -1;
VTR2_STUB void tick(int n) { master_clock += static_cast<u64>(n); }
VTR2_STUB void hdma_reload(int) {}
VTR2_STUB void transfer(int, u32, int) {}
