// 65816 register file and interpreter.
#pragma once
#include "core/cpu/cov.h"
#include "core/types.h"

// Declares the 65816 register file, one 18-byte record saved raw in save-state order, with the
// reset, interrupt, step and save entry points that work on it.
struct SerialBuffer;

// 18 bytes, in save-state order.
struct CpuRegs {
    u16 A, X, Y, S, D, PC;
    u8 DB, PB, P, E;
    u8 waiting, stopped;
};
static_assert(sizeof(CpuRegs) == 18, "CpuRegs is saved raw");

extern CpuRegs cpu;
extern u32 cpu_instr_id;
extern u8 cpu_fetching;

void cpu_reset();
void cpu_nmi();
void cpu_irq();
void cpu_interrupt(u16 native_vector, u16 emu_vector, u8 brk);
void cpu_step();
void cpu_serialize(SerialBuffer *b);
