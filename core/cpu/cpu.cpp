// Register file, reset, interrupt entry and the CPU's save section.
#include "core/cpu/cpu.h"
#include "core/cpu/ops.h"
#include "core/cpu/vectors.h"
#include "core/machine/serial.h"

// Holds the one register file everything works on: reset enters emulation mode, NMI and IRQ end
// any WAI and idle two cycles before op_interrupt, and saving copies the record raw.
CpuRegs cpu;
u32 cpu_instr_id;
u8 cpu_fetching;

void cpu_reset() {
    cpu = CpuRegs{};
    cpu.P = P_M | P_X | P_I;
    cpu.E = 1;
    cpu.S = 0x01FF;
    // The reset vector is little-endian: low byte first.
    cpu.PC = bus_peek(CPU_VEC_RESET) | bus_peek(CPU_VEC_RESET + 1) << 8;
}

void cpu_interrupt(u16 native_vector, u16 emu_vector, u8 brk) {
    op_interrupt(bk, native_vector, emu_vector, brk);
}

void cpu_nmi() {
    // Clearing this lets cpu_step run instructions again instead of idling.
    cpu.waiting = 0;
    bus_idle();
    bus_idle();
    cpu_interrupt(CPU_VEC_NMI.native, CPU_VEC_NMI.emu, 0);
}

void cpu_irq() {
    cpu.waiting = 0;
    bus_idle();
    bus_idle();
    cpu_interrupt(CPU_VEC_IRQ.native, CPU_VEC_IRQ.emu, 0);
}

void cpu_serialize(SerialBuffer *b) { ser_field(b, &cpu, sizeof cpu); }
