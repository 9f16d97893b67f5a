// The bodies of translated 65816 instructions (declared in core/rc/block.h): the fetch
// that begins one and its row's body, at the widths it was decoded at, with its operand
// as a constant, everything inside inline. The generated rc_steps.cpp makes each one the
// program's blocks use, once: a block is then a run of calls that pass the line clock in
// and out in a register, a few bytes of code per 65816 instruction whatever its unit's
// size, and the bodies the whole program shares stay in the caches.
#pragma once
#ifndef VTR2_TRANSLATED
#error "core/rc/step.h is for the translated steps' unit"
#endif
#include "core/cpu/ops.h"
#include "core/rc/block.h"

// The fetch that begins the instruction at PC, of flen bytes (the last one is last):
// where it says the block must return, it returns before anything of the instruction
// happened.
template <int ROM>
[[gnu::always_inline]] static inline u16 rc_begin(RcClock &k, u32 last, int flen) {
    const u16 pc = cpu.PC;
    if (rc_fetch(k, pc, (ROM ? RC_FETCH_ROM : 0) | last << 8 | flen)) {
        rc_put_clock(k.h);
        rc_leave();
    }
    return pc;
}

template <int OP, int MX, int ROM>
[[gnu::always_inline]] static inline void rc_run(RcClock &k, u32 o) {
    using W = FixW<(MX & 2) != 0, (MX & 1) != 0>;
    constexpr int len = cpu_op_length(OP, MX & 2, MX & 1);
    // A long call fetches its bank byte after the pushes.
    constexpr int flen = OP == 0x22 ? 3 : len;
    const u32 last = flen == 1 ? OP : (o >> (8 * (flen - 2))) & 0xFF;
    cpu.PC = static_cast<u16>(rc_begin<ROM>(k, last, flen) + len);
    cpu_op<OP, W>(k, o);
}

template <int OP, int MX, int ROM> i32 rc_step(i32 h, u32 o) {
    RcClock k(h);
    rc_run<OP, MX, ROM>(k, o);
    return k.h;
}
template <int OP, int MX, int ROM> i32 rc_step(i32 h) {
    RcClock k(h);
    rc_run<OP, MX, ROM>(k, 0);
    return k.h;
}

// A conditional branch as its row has it (taken: one more cycle), without a jump on
// the condition: every branch of the program shares this code, so only the block's own
// test of the answer can be predicted.
template <int OP, int ROM> u64 rc_branch(i32 h, u32 o) {
    static_assert(cpu_ops[OP].fn == F_BRANCH);
    RcClock k(h);
    const u16 next = static_cast<u16>(rc_begin<ROM>(k, o & 0xFF, 2) + 2);
    const u32 flag = (cpu.P & cpu_ops[OP].arg) != 0;
    const u32 taken = flag ^ !(OP & 0x20);
    const i32 c = BUS_COST_FAST * static_cast<i32>(taken);
    if (k.quick(c))
        k.h += c;
    else if (taken)
        k.h = rc_idle_cold(k.h);
    cpu.PC = static_cast<u16>(next + (static_cast<u32>(static_cast<i8>(o)) & (0u - taken)));
    return static_cast<u64>(taken) << 32 | static_cast<u32>(k.h);
}
