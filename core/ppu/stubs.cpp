/*
 * Empty definitions, marked VTR2_STUB, of the picture unit's and Smooth's outside names: reads
 * return 0, every other function does nothing, and the flags stay 0 as zero-initialised statics.
 */
#include "core/ppu/ppu.h"
#include "core/ppu/smooth.h"
#include "core/stub.h"

VTR2_STUB u32 framebuf[256 * 239];
VTR2_STUB u8 ppu_hdmask[256 * 239];
// Starts at 0x80, the same value PpuRegs gives ppu_inidisp.
VTR2_STUB u8 ppu_inidisp = 0x80;
VTR2_STUB u8 ppu_overscan;
VTR2_STUB void ppu_reset() {}
VTR2_STUB void ppu_write(u16, u8) {}
VTR2_STUB u8 ppu_read(u16) { return 0; }
VTR2_STUB void ppu_latch_counters() {}
VTR2_STUB void ppu_render_line(int) {}
VTR2_STUB void ppu_serialize(SerialBuffer *) {}
VTR2_STUB u8 ppu_get_nba() { return 0; }

VTR2_STUB u8 smooth_on;
VTR2_STUB u8 smooth_snap_due;
VTR2_STUB u8 ppu_skip;
VTR2_STUB void smooth_wram_write(u32, u8) {}
VTR2_STUB void smooth_bg12nba(u8) {}
VTR2_STUB void smooth_snapshot() {}
VTR2_STUB void smooth_line1() {}
VTR2_STUB void smooth_line_regs(int) {}
VTR2_STUB void smooth_frame_begin() {}
VTR2_STUB void smooth_frame_end() {}
VTR2_STUB void smooth_present() {}
VTR2_STUB void smooth_reset() {}
