/*
 * Defines the CPU's registers, counters and coverage pointers, each marked VTR2_STUB; calling
 * reset, nmi, irq, interrupt, step or serialize does nothing.
 */
#include "core/cpu/cpu.h"
#include "core/stub.h"

VTR2_STUB CpuRegs cpu;
VTR2_STUB u32 cpu_instr_id;
VTR2_STUB u8 cpu_fetching;
VTR2_STUB u8 *cov_cpu;
VTR2_STUB u8 *cov_rom;
VTR2_STUB void cpu_reset() {}
VTR2_STUB void cpu_nmi() {}
VTR2_STUB void cpu_irq() {}
VTR2_STUB void cpu_interrupt(u16, u16, u8) {}
VTR2_STUB void cpu_step() {}
VTR2_STUB void cpu_serialize(SerialBuffer *) {}
