// The one header to include: helpers that take no bus cycle, the clocks, then the other two.
// 65816 instruction helpers shared by the interpreter and every unit of translated
// code. Each includer gets its own private copies (static inline), so a translated
// unit and the interpreter run the same bodies without a call across units.
#pragma once
#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/cpu/opcodes.h"
#include "core/timing/timing.h"

// Everything an instruction's body calls is inline in translated code, where each body
// is a function of its own (core/rc/step.h) and a call inside it would cost more than
// the work; the interpreter leaves it to the compiler.
#ifdef VTR2_TRANSLATED
#define CPU_HOT [[gnu::always_inline]] static inline
#else
#define CPU_HOT static inline
#endif

CPU_HOT bool m8() { return cpu.P & P_M; }
CPU_HOT bool x8() { return cpu.P & P_X; }

// The register widths a helper works at: read from P as it runs (the interpreter), or
// fixed where the code is made (translated blocks know M and X of each instruction).
struct RunW {
    static bool m8() { return cpu.P & P_M; }
    static bool x8() { return cpu.P & P_X; }
};
template <bool M, bool X> struct FixW {
    static constexpr bool m8() { return M; }
    static constexpr bool x8() { return X; }
};

CPU_HOT void nz8(u32 v) { cpu.P = (cpu.P & ~(P_N | P_Z)) | (v & 0x80) | ((v & 0xFF) ? 0 : P_Z); }
CPU_HOT void nz16(u32 v) {
    cpu.P = (cpu.P & ~(P_N | P_Z)) | ((v >> 8) & 0x80) | ((v & 0xFFFF) ? 0 : P_Z);
}
// N Z at the index registers' width.
template <class W = RunW> CPU_HOT void nzx(u32 v) { W::x8() ? nz8(v) : nz16(v); }
CPU_HOT void set_flag(u8 f, bool on) { cpu.P = on ? (cpu.P | f) : (cpu.P & ~f); }

// The byte after a (for the second byte of a 16-bit operand): the 16-bit successor in
// the same bank when wrap is set, else the 24-bit successor.
CPU_HOT u32 addr_next(u32 a, int wrap) {
    return wrap ? (a & 0xFF0000) | ((a + 1) & 0xFFFF) : (a + 1) & 0xFFFFFF;
}

// ---- Operand fetch and effective addresses (interpreter only) ----

static inline u8 f8() {
    cpu_fetching = 1;
    u8 v = bus_read((u32)cpu.PB << 16 | cpu.PC);
    cpu_fetching = 0;
    cpu.PC++;
    return v;
}
static inline u16 f16() {
    u16 lo = f8();
    return lo | (u16)(f8() << 8);
}
static inline u32 f24() {
    u32 lo = f16();
    return lo | (u32)f8() << 16;
}
template <class W = RunW> static inline u16 fX() { return W::x8() ? f8() : f16(); }

// ---- Mode fix-up after P or E change ----

CPU_HOT void fix_mode() {
    if (cpu.E) {
        cpu.P |= P_M | P_X;
        cpu.S = 0x100 | (cpu.S & 0xFF);
    }
    if (cpu.P & P_X) {
        cpu.X &= 0xFF;
        cpu.Y &= 0xFF;
    }
}

// ---- Accumulator operations (operand at the M width) ----

template <class W = RunW> CPU_HOT void op_ora(u16 v) {
    if (W::m8()) {
        cpu.A |= v & 0xFF;
        nz8(cpu.A);
    } else {
        cpu.A |= v;
        nz16(cpu.A);
    }
}
template <class W = RunW> CPU_HOT void op_and(u16 v) {
    if (W::m8()) {
        cpu.A &= 0xFF00 | v;
        nz8(cpu.A);
    } else {
        cpu.A &= v;
        nz16(cpu.A);
    }
}
template <class W = RunW> CPU_HOT void op_eor(u16 v) {
    if (W::m8()) {
        cpu.A ^= v & 0xFF;
        nz8(cpu.A);
    } else {
        cpu.A ^= v;
        nz16(cpu.A);
    }
}
template <class W = RunW> CPU_HOT void op_lda(u16 v) {
    if (W::m8()) {
        cpu.A = (cpu.A & 0xFF00) | (v & 0xFF);
        nz8(v);
    } else {
        cpu.A = v;
        nz16(v);
    }
}

CPU_HOT void op_cmp_at(u16 reg, u16 v, bool w8) {
    if (w8) {
        reg &= 0xFF;
        v &= 0xFF;
        nz8(reg - v);
    } else {
        nz16(reg - v);
    }
    set_flag(P_C, reg >= v);
}
template <class W = RunW> CPU_HOT void op_cmp(u16 v) { op_cmp_at(cpu.A, v, W::m8()); }
template <class W = RunW> CPU_HOT void op_cpx(u16 v) { op_cmp_at(cpu.X, v, W::x8()); }
template <class W = RunW> CPU_HOT void op_cpy(u16 v) { op_cmp_at(cpu.Y, v, W::x8()); }

template <class W = RunW> CPU_HOT void op_bit(u16 v) {
    u32 top = W::m8() ? 0x80 : 0x8000;
    u32 mask = W::m8() ? 0xFF : 0xFFFF;
    cpu.P = (cpu.P & ~(P_N | P_V | P_Z)) | ((v & top) ? P_N : 0) | ((v & (top >> 1)) ? P_V : 0) |
            ((cpu.A & v & mask) ? 0 : P_Z);
}

template <class W = RunW> CPU_HOT void op_adc(u16 v) {
    u32 c = cpu.P & P_C;
    if (W::m8()) {
        u32 a = cpu.A & 0xFF, o = v & 0xFF, r;
        if (!(cpu.P & P_D)) {
            r = a + o + c;
            set_flag(P_V, ~(a ^ o) & (a ^ r) & 0x80);
        } else {
            u32 s0 = (a & 0xF) + (o & 0xF) + c;
            if (s0 >= 10) s0 += 6;
            r = (a & 0xF0) + (o & 0xF0) + (s0 & 0xF) + (s0 > 15 ? 0x10 : 0);
            set_flag(P_V, ~(a ^ o) & (a ^ r) & 0x80);
            if (r >= 0xA0) r += 0x60;
        }
        set_flag(P_C, r > 0xFF);
        cpu.A = (cpu.A & 0xFF00) | (r & 0xFF);
        nz8(r);
    } else {
        u32 a = cpu.A, o = v, r;
        if (!(cpu.P & P_D)) {
            r = a + o + c;
            set_flag(P_V, ~(a ^ o) & (a ^ r) & 0x8000);
        } else {
            u32 s0 = (a & 0xF) + (o & 0xF) + c;
            if (s0 >= 10) s0 += 6;
            u32 t = (a & 0xF0) + (o & 0xF0) + (s0 & 0xF) + (s0 > 15 ? 0x10 : 0);
            if (t >= 0xA0) t += 0x60;
            u32 u = (a & 0xF00) + (o & 0xF00) + (t & 0xFF) + (t > 0xFF ? 0x100 : 0);
            if (u >= 0xA00) u += 0x600;
            r = (a & 0xF000) + (o & 0xF000) + (u & 0xFFF) + (u > 0xFFF ? 0x1000 : 0);
            set_flag(P_V, ~(a ^ o) & (a ^ r) & 0x8000);
            if (r >= 0xA000) r += 0x6000;
        }
        set_flag(P_C, r > 0xFFFF);
        cpu.A = r & 0xFFFF;
        nz16(r);
    }
}

template <class W = RunW> CPU_HOT void op_sbc(u16 v) {
    int c = cpu.P & P_C;
    if (W::m8()) {
        int a = cpu.A & 0xFF, o = ~v & 0xFF, r;
        if (!(cpu.P & P_D)) {
            r = a + o + c;
        } else {
            int s0 = (a & 0xF) + (o & 0xF) + c;
            if (s0 < 16) s0 -= 6;
            r = (a & 0xF0) + (o & 0xF0) + (s0 & 0xF) + (s0 > 15 ? 0x10 : 0);
        }
        set_flag(P_V, (a ^ v) & (a ^ r) & 0x80);
        if ((cpu.P & P_D) && r < 0x100) r -= 0x60;
        set_flag(P_C, r >= 0x100);
        cpu.A = (cpu.A & 0xFF00) | (r & 0xFF);
        nz8(r);
    } else {
        int a = cpu.A, o = ~v & 0xFFFF, r;
        if (!(cpu.P & P_D)) {
            r = a + o + c;
        } else {
            int s0 = (a & 0xF) + (o & 0xF) + c;
            if (s0 < 16) s0 -= 6;
            int t = (a & 0xF0) + (o & 0xF0) + (s0 & 0xF) + (s0 > 15 ? 0x10 : 0);
            if (t < 0x100) t -= 0x60;
            int u = (a & 0xF00) + (o & 0xF00) + (t & 0xFF) + (t >= 0x100 ? 0x100 : 0);
            if (u < 0x1000) u -= 0x600;
            r = (a & 0xF000) + (o & 0xF000) + (u & 0xFFF) + (u >= 0x1000 ? 0x1000 : 0);
        }
        set_flag(P_V, (a ^ v) & (a ^ r) & 0x8000);
        if ((cpu.P & P_D) && r < 0x10000) r -= 0x6000;
        set_flag(P_C, r >= 0x10000);
        cpu.A = r & 0xFFFF;
        nz16(r);
    }
}

// ---- Index loads ----

template <class W = RunW> CPU_HOT void op_ldx(u16 v) {
    cpu.X = W::x8() ? (v & 0xFF) : v;
    nzx<W>(cpu.X);
}
template <class W = RunW> CPU_HOT void op_ldy(u16 v) {
    cpu.Y = W::x8() ? (v & 0xFF) : v;
    nzx<W>(cpu.Y);
}

// ---- Index increments ----

template <class W = RunW> CPU_HOT u16 step_x(u16 r, int d) {
    r += d;
    if (W::x8()) r &= 0xFF;
    nzx<W>(r);
    return r;
}
// ---- Read-modify-write ----

template <class W = RunW> CPU_HOT u16 rmw_val(int kind, u16 v) {
    u32 mask = W::m8() ? 0xFF : 0xFFFF, top = W::m8() ? 0x80 : 0x8000;
    u32 x = v & mask, r = 0;
    switch (kind) {
    case RMW_ASL:
        r = (x << 1) & mask;
        set_flag(P_C, x & top);
        break;
    case RMW_LSR:
        r = x >> 1;
        set_flag(P_C, x & 1);
        break;
    case RMW_ROL:
        r = ((x << 1) | (cpu.P & P_C)) & mask;
        set_flag(P_C, x & top);
        break;
    case RMW_ROR:
        r = (x >> 1) | ((cpu.P & P_C) ? top : 0);
        set_flag(P_C, x & 1);
        break;
    case RMW_INC: r = (x + 1) & mask; break;
    case RMW_DEC: r = (x - 1) & mask; break;
    case RMW_TSB: set_flag(P_Z, !(x & cpu.A & mask)); return (x | cpu.A) & mask;
    case RMW_TRB: set_flag(P_Z, !(x & cpu.A & mask)); return x & ~cpu.A & mask;
    }
    if (mask == 0xFF)
        nz8(r);
    else
        nz16(r);
    return r;
}

// The helpers that take bus cycles charge them to a clock: the bus itself for the
// interpreter; in translated units a line clock the compiler keeps in a register.
#ifdef VTR2_TRANSLATED
#include "core/rc/clock.h"
using Clk = RcClock;
#else
struct BusClk {
    static constexpr bool native = false; // the interpreter runs in emulation mode too
};
using Clk = BusClk;
inline BusClk bk;
static inline void cyc_idle(BusClk &) { bus_idle(); }
static inline u8 cyc_read(BusClk &, u32 a) { return bus_read(a); }
static inline void cyc_write(BusClk &, u32 a, u8 v) { bus_write(a, v); }
// A long call's bank byte, fetched after its pushes.
static inline u8 cyc_fetch_more(BusClk &, u16, u32) { return f8(); }
#endif
#include "core/cpu/ops_cycles.h"
#include "core/cpu/instructions.h"
