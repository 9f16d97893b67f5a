#include "core/apu/apu.h"
#include "core/stub.h"

VTR2_STUB void apu_reset() {}
VTR2_STUB void apu_catchup() {}
VTR2_STUB u8 apu_read(int) { return 0; }
VTR2_STUB void apu_write(int, u8) {}
VTR2_STUB int apu_take_samples(u32 *, int) { return 0; }
VTR2_STUB int apu_take_samples2(u32 *, int) { return 0; }
VTR2_STUB void apu_set_silent(int) {}
VTR2_STUB void apu_serialize(SerialBuffer *) {}
