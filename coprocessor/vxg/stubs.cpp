/*
 * Defines the coprocessor's globals and entry points as inert versions: reads yield 0, it never
 * reports running or an interrupt, and writes, reset, catch-up and serialization do nothing.
 */
#include "coprocessor/vxg/vxg.h"
#include "core/stub.h"

VTR2_STUB u8 vxg_ram[131072];
VTR2_STUB u8 vxg_skip_run;
VTR2_STUB u8 vxg_hooks_enabled;
VTR2_STUB int vrc_enabled = 1;
VTR2_STUB u32 *vxg_prof;
VTR2_STUB u64 vrc_hits, vrc_misses;
VTR2_STUB void vxg_reset() {}
VTR2_STUB int vxg_running() { return 0; }
VTR2_STUB bool vxg_irq() { return false; }
VTR2_STUB u8 vxg_read(u32) { return 0; }
VTR2_STUB void vxg_write(u32, u8) {}
VTR2_STUB void vxg_catchup() {}
VTR2_STUB void vxg_serialize(SerialBuffer *) {}
VTR2_STUB void vrc_init() {}
VTR2_STUB u8 *cov_vxg;
