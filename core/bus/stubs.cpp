#include "core/bus/bus.h"
#include "core/stub.h"

VTR2_STUB u8 wram[131072];
VTR2_STUB u8 *rom;
VTR2_STUB u32 rom_size;
VTR2_STUB u8 mdr;
VTR2_STUB u8 memsel;
VTR2_STUB u32 *wram_src;
VTR2_STUB void bus_idle() {}
VTR2_STUB u8 bus_read(u32) { return 0; }
VTR2_STUB void bus_write(u32, u8) {}
VTR2_STUB void bus_fetch(u16, int, u8) {}
VTR2_STUB u8 mem_read(u32, int) { return 0; }
VTR2_STUB void mem_write(u32, u8) {}
VTR2_STUB u8 bus_peek(u32) { return 0; }
VTR2_STUB i32 wram_index(u32) { return -1; }
VTR2_STUB i32 rom_offset(u32) { return -1; }
VTR2_STUB void (*bus_trace)(int, u32, u8);
