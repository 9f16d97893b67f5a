/*
 * Defines standalone I/O variables and the four bus entry points, each marked VTR2_STUB; the reads
 * return 0 and the writes do nothing.
 */
#include "core/io/io.h"
#include "core/stub.h"

VTR2_STUB u32 wmadd;
VTR2_STUB u8 wrio, wrmpya;
VTR2_STUB u16 wrdiv, rddiv, rdmpy;
VTR2_STUB u32 joy_latch[2];
VTR2_STUB u8 joy_strobe;
VTR2_STUB u8 bbus_read(u8) { return 0; }
VTR2_STUB void bbus_write(u8, u8) {}
VTR2_STUB u8 io_read(u16) { return 0; }
VTR2_STUB void io_write(u16, u8) {}
