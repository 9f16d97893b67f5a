// 65816 interpreter: one instruction per cpu_step, every bus cycle in order.
//
// Decoding is one indexed call per opcode. The table is built at compile time from
// exec<OP>: the operand its row's mode fetches, then the row's body (cpu_op, shared with
// translated code).
#include <array>
#include <utility>

#include "core/cpu/cov.h"
#include "core/cpu/ops.h"

namespace {

// The operand bytes after the opcode, as the mode fetches them before the body runs
// (JSL's bank byte comes later, from its body).
template <int M> u32 operand() {
    if constexpr (M == AM_IMP)
        return 0;
    else if constexpr (M == AM_IMM_M)
        return m8() ? f8() : f16();
    else if constexpr (M == AM_IMM_X)
        return fX();
    else if constexpr (M == AM_JSL || cpu_operand_bytes(static_cast<CpuMode>(M), 1, 1) == 2)
        return f16();
    else if constexpr (cpu_operand_bytes(static_cast<CpuMode>(M), 1, 1) == 3)
        return f24();
    else
        return f8();
}

// at = the opcode's 24-bit address.
template <int OP> void exec(u32 at) {
    constexpr CpuOp r = cpu_ops[OP];
    cpu_op<OP>(bk, operand<r.mode>());
    if constexpr (r.flags & OP_NOTE_JUMP)
        if (cov_cpu) cov_note_jump(at, (u32)cpu.PB << 16 | cpu.PC);
}

template <std::size_t... I> constexpr auto make_ops(std::index_sequence<I...>) {
    return std::array<void (*)(u32), 256>{exec<(int)I>...};
}
constexpr auto cpu_exec = make_ops(std::make_index_sequence<256>{});

// Coverage marks of the instruction at addr (coverage runs only).
[[gnu::noinline, gnu::cold]] void cov_mark(u32 addr) {
    u8 bits = cov_bits(m8(), x8());
    cov_cpu[addr] |= bits;
    i32 off = rom_offset(addr);
    if (off >= 0) {
        if (cov_rom) cov_rom[off] |= bits;
        return;
    }
    i32 wi = wram_index(addr);
    if (wi < 0) return;
    u32 src = wram_src ? wram_src[wi] : 0;
    if (src) {
        if (cov_rom) cov_rom[src - 1] |= bits;
        cov_note_ramexec(addr, (i32)(src - 1));
    } else {
        cov_note_ramexec(addr, -1);
    }
}

} // namespace

void cpu_step() {
    if (cpu.stopped | cpu.waiting) {
        bus_idle();
        return;
    }
    cpu_instr_id++;
    u32 at = (u32)cpu.PB << 16 | cpu.PC;
    if (cov_cpu) cov_mark(at);
    cpu_exec[f8()](at);
}
