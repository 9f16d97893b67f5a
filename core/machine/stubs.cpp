/*
 * Empty machine, translated-block and pacing entry points and globals, each marked VTR2_STUB, some
 * with nonzero starting values.
 */
#include "core/machine/machine.h"
#include "core/machine/pace.h"
#include "core/machine/rc.h"
#include "core/stub.h"

VTR2_STUB void kovix_init() {}
VTR2_STUB void kovix_run_frame() {}
VTR2_STUB void kovix_set_pad(int, u16) {}
VTR2_STUB void kovix_serialize(SerialBuffer *) {}
VTR2_STUB void kovix_state_loaded() {}
VTR2_STUB void mem_serialize(SerialBuffer *) {}

VTR2_STUB u8 rc_enabled = 1;
VTR2_STUB u64 rc_hits, rc_misses;
VTR2_STUB FILE *rc_misslog;
VTR2_STUB void rc_init() {}
// Returning 0 reports that no translated block ran.
VTR2_STUB int rc_try() { return 0; }

VTR2_STUB u8 pace_boost;
VTR2_STUB u32 pace_cfrac;
VTR2_STUB i32 pace_vbl = 255;
VTR2_STUB i32 pace_cap;
VTR2_STUB u8 pace_off;
// The cost is counted in 1/256 master clock, so 256 makes one coprocessor cycle cost exactly one
// master clock.
VTR2_STUB i32 vxg_mul = 256, vxg_base_mul = 256;
VTR2_STUB void pace_reset() {}
VTR2_STUB void pace_clone(int) {}
