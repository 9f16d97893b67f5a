// 65816 instruction helpers shared by the interpreter and every unit of translated
// code. Each includer gets its own private copies (static inline), so a translated
// unit and the interpreter run the same bodies without a call across units.
#pragma once
#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/timing/timing.h"

// Translated units charge the plain cycles inline; the interpreter goes through the bus
// for every cycle.
#ifdef VTR2_TRANSLATED
#include "core/cpu/rc_bus.h"
#else
static inline void cyc_idle() { bus_idle(); }
static inline u8 cyc_read(u32 a) { return bus_read(a); }
static inline void cyc_write(u32 a, u8 v) { bus_write(a, v); }
#endif

// Status bits of P.
enum : u8 {
    P_C = 0x01,
    P_Z = 0x02,
    P_I = 0x04,
    P_D = 0x08,
    P_X = 0x10,
    P_M = 0x20,
    P_V = 0x40,
    P_N = 0x80,
};

// Read-modify-write kinds.
constexpr int RMW_ASL = 0, RMW_LSR = 1, RMW_ROL = 2, RMW_ROR = 3, RMW_INC = 4, RMW_DEC = 5,
              RMW_TSB = 6, RMW_TRB = 7;

static inline bool m8() { return cpu.P & P_M; }
static inline bool x8() { return cpu.P & P_X; }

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

static inline void nz8(u32 v) {
    cpu.P = (cpu.P & ~(P_N | P_Z)) | (v & 0x80) | ((v & 0xFF) ? 0 : P_Z);
}
static inline void nz16(u32 v) {
    cpu.P = (cpu.P & ~(P_N | P_Z)) | ((v >> 8) & 0x80) | ((v & 0xFFFF) ? 0 : P_Z);
}
// N Z at the accumulator's or the index registers' width.
template <class W = RunW>
static inline void nzm(u32 v) { W::m8() ? nz8(v) : nz16(v); }
template <class W = RunW>
static inline void nzx(u32 v) { W::x8() ? nz8(v) : nz16(v); }
static inline void set_flag(u8 f, bool on) { cpu.P = on ? (cpu.P | f) : (cpu.P & ~f); }

// The byte after a (for the second byte of a 16-bit operand): the 16-bit successor in
// the same bank when wrap is set, else the 24-bit successor.
static inline u32 addr_next(u32 a, int wrap) {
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
template <class W = RunW>
static inline u16 fX() { return W::x8() ? f8() : f16(); }

static inline u16 rd16(u32 a, int wrap) {
    u16 lo = cyc_read(a);
    return lo | (u16)(cyc_read(addr_next(a, wrap)) << 8);
}
template <class W = RunW>
static inline u16 rdM(u32 a, int wrap) { return W::m8() ? cyc_read(a) : rd16(a, wrap); }
template <class W = RunW>
static inline u16 rdX(u32 a, int wrap) { return W::x8() ? cyc_read(a) : rd16(a, wrap); }
static inline u32 rd24(u32 a) {
    u32 lo = rd16(a, 1);
    return lo | (u32)cyc_read((a & 0xFF0000) | ((a + 2) & 0xFFFF)) << 16;
}

// dp: one idle cycle when D's low byte is non-zero.
static inline u32 ea_dp(u8 op) {
    if (cpu.D & 0xFF) cyc_idle();
    return (cpu.D + op) & 0xFFFF;
}
static inline u32 ea_dpx(u8 op) {
    if (cpu.D & 0xFF) cyc_idle();
    cyc_idle();
    return (cpu.D + op + cpu.X) & 0xFFFF;
}
static inline u32 ea_dpy(u8 op) {
    if (cpu.D & 0xFF) cyc_idle();
    cyc_idle();
    return (cpu.D + op + cpu.Y) & 0xFFFF;
}
template <class W = RunW>
static inline u32 ea_absi(u16 op, u16 idx, int always) {
    u32 a = (u32)op + idx;
    if (always || !W::x8() || ((a ^ op) & 0xFF00)) cyc_idle();
    return (((u32)cpu.DB << 16) + a) & 0xFFFFFF;
}

static inline void branch(bool taken) {
    i8 off = (i8)f8();
    if (!taken) return;
    cyc_idle();
    u16 to = cpu.PC + off;
    if (cpu.E && ((to ^ cpu.PC) & 0xFF00)) cyc_idle();
    cpu.PC = to;
}

// ---- Stack ----

static inline void push8(u8 v) {
    cyc_write(cpu.S, v);
    cpu.S = cpu.E ? (0x100 | ((cpu.S - 1) & 0xFF)) : (u16)(cpu.S - 1);
}
static inline void push16(u16 v) {
    push8(v >> 8);
    push8(v & 0xFF);
}
static inline u8 pull8() {
    cpu.S = cpu.E ? (0x100 | ((cpu.S + 1) & 0xFF)) : (u16)(cpu.S + 1);
    return cyc_read(cpu.S);
}
static inline u16 pull16() {
    u16 lo = pull8();
    return lo | (u16)(pull8() << 8);
}

// ---- Mode fix-up after P or E change ----

static inline void fix_mode() {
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

template <class W = RunW>
static inline void op_ora(u16 v) {
    if (W::m8()) {
        cpu.A |= v & 0xFF;
        nz8(cpu.A);
    } else {
        cpu.A |= v;
        nz16(cpu.A);
    }
}
template <class W = RunW>
static inline void op_and(u16 v) {
    if (W::m8()) {
        cpu.A &= 0xFF00 | v;
        nz8(cpu.A);
    } else {
        cpu.A &= v;
        nz16(cpu.A);
    }
}
template <class W = RunW>
static inline void op_eor(u16 v) {
    if (W::m8()) {
        cpu.A ^= v & 0xFF;
        nz8(cpu.A);
    } else {
        cpu.A ^= v;
        nz16(cpu.A);
    }
}
template <class W = RunW>
static inline void op_lda(u16 v) {
    if (W::m8()) {
        cpu.A = (cpu.A & 0xFF00) | (v & 0xFF);
        nz8(v);
    } else {
        cpu.A = v;
        nz16(v);
    }
}

static inline void op_cmp_at(u16 reg, u16 v, bool w8) {
    if (w8) {
        reg &= 0xFF;
        v &= 0xFF;
        nz8(reg - v);
    } else {
        nz16(reg - v);
    }
    set_flag(P_C, reg >= v);
}
template <class W = RunW>
static inline void op_cmp(u16 v) { op_cmp_at(cpu.A, v, W::m8()); }
template <class W = RunW>
static inline void op_cpx(u16 v) { op_cmp_at(cpu.X, v, W::x8()); }
template <class W = RunW>
static inline void op_cpy(u16 v) { op_cmp_at(cpu.Y, v, W::x8()); }

template <class W = RunW>
static inline void op_bit(u16 v) {
    u32 top = W::m8() ? 0x80 : 0x8000;
    u32 mask = W::m8() ? 0xFF : 0xFFFF;
    cpu.P = (cpu.P & ~(P_N | P_V | P_Z)) | ((v & top) ? P_N : 0) | ((v & (top >> 1)) ? P_V : 0) |
            ((cpu.A & v & mask) ? 0 : P_Z);
}

template <class W = RunW>
static inline void op_adc(u16 v) {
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

template <class W = RunW>
static inline void op_sbc(u16 v) {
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

template <class W = RunW>
static inline void op_ldx(u16 v) {
    cpu.X = W::x8() ? (v & 0xFF) : v;
    nzx<W>(cpu.X);
}
template <class W = RunW>
static inline void op_ldy(u16 v) {
    cpu.Y = W::x8() ? (v & 0xFF) : v;
    nzx<W>(cpu.Y);
}

// ---- Stores (wrap: the second byte stays in the address's bank) ----

static inline void store_w(u32 a, u16 v, bool w8, int wrap) {
    cyc_write(a, v & 0xFF);
    if (!w8) cyc_write(addr_next(a, wrap), v >> 8);
}
template <class W = RunW>
static inline void op_sta(u32 a, int wrap) { store_w(a, cpu.A, W::m8(), wrap); }
template <class W = RunW>
static inline void op_stx(u32 a, int wrap) { store_w(a, cpu.X, W::x8(), wrap); }
template <class W = RunW>
static inline void op_sty(u32 a, int wrap) { store_w(a, cpu.Y, W::x8(), wrap); }
template <class W = RunW>
static inline void op_stz(u32 a, int wrap) { store_w(a, 0, W::m8(), wrap); }

// ---- Transfers ----

template <class W = RunW>
static inline void op_tax() {
    cyc_idle();
    op_ldx<W>(cpu.A);
}
template <class W = RunW>
static inline void op_tay() {
    cyc_idle();
    op_ldy<W>(cpu.A);
}
template <class W = RunW>
static inline void op_tsx() {
    cyc_idle();
    op_ldx<W>(cpu.S);
}
template <class W = RunW>
static inline void op_txy() {
    cyc_idle();
    op_ldy<W>(cpu.X);
}
template <class W = RunW>
static inline void op_tyx() {
    cyc_idle();
    op_ldx<W>(cpu.Y);
}
template <class W = RunW>
static inline void op_txa() {
    cyc_idle();
    op_lda<W>(cpu.X);
}
template <class W = RunW>
static inline void op_tya() {
    cyc_idle();
    op_lda<W>(cpu.Y);
}
static inline void op_tcs() {
    cyc_idle();
    cpu.S = cpu.E ? (0x100 | (cpu.A & 0xFF)) : cpu.A;
}
static inline void op_txs() {
    cyc_idle();
    cpu.S = cpu.E ? (0x100 | (cpu.X & 0xFF)) : cpu.X;
}
static inline void op_tsc() {
    cyc_idle();
    cpu.A = cpu.S;
    nz16(cpu.A);
}
static inline void op_tcd() {
    cyc_idle();
    cpu.D = cpu.A;
    nz16(cpu.D);
}
static inline void op_tdc() {
    cyc_idle();
    cpu.A = cpu.D;
    nz16(cpu.A);
}
static inline void op_xba() {
    cyc_idle();
    cyc_idle();
    cpu.A = (u16)(cpu.A << 8 | cpu.A >> 8);
    nz8(cpu.A);
}

// ---- Index increments ----

template <class W = RunW>
static inline u16 step_x(u16 r, int d) {
    r += d;
    if (W::x8()) r &= 0xFF;
    nzx<W>(r);
    return r;
}
template <class W = RunW>
static inline void op_inx() {
    cyc_idle();
    cpu.X = step_x<W>(cpu.X, 1);
}
template <class W = RunW>
static inline void op_iny() {
    cyc_idle();
    cpu.Y = step_x<W>(cpu.Y, 1);
}
template <class W = RunW>
static inline void op_dex() {
    cyc_idle();
    cpu.X = step_x<W>(cpu.X, -1);
}
template <class W = RunW>
static inline void op_dey() {
    cyc_idle();
    cpu.Y = step_x<W>(cpu.Y, -1);
}

// ---- Pushes and pulls ----

static inline void push_w(u16 v, bool w8) { w8 ? push8(v & 0xFF) : push16(v); }
template <class W = RunW>
static inline void op_pha() {
    cyc_idle();
    push_w(cpu.A, W::m8());
}
template <class W = RunW>
static inline void op_phx() {
    cyc_idle();
    push_w(cpu.X, W::x8());
}
template <class W = RunW>
static inline void op_phy() {
    cyc_idle();
    push_w(cpu.Y, W::x8());
}
static inline void op_phb() {
    cyc_idle();
    push8(cpu.DB);
}
static inline void op_phk() {
    cyc_idle();
    push8(cpu.PB);
}
static inline void op_phd() {
    cyc_idle();
    push16(cpu.D);
}
static inline void op_php() {
    cyc_idle();
    push8(cpu.P);
}

template <class W = RunW>
static inline void op_pla() {
    cyc_idle();
    cyc_idle();
    op_lda<W>(W::m8() ? pull8() : pull16());
}
template <class W = RunW>
static inline void op_plx() {
    cyc_idle();
    cyc_idle();
    op_ldx<W>(W::x8() ? pull8() : pull16());
}
template <class W = RunW>
static inline void op_ply() {
    cyc_idle();
    cyc_idle();
    op_ldy<W>(W::x8() ? pull8() : pull16());
}
static inline void op_plb() {
    cyc_idle();
    cyc_idle();
    cpu.DB = pull8();
    nz8(cpu.DB);
}
static inline void op_pld() {
    cyc_idle();
    cyc_idle();
    cpu.D = pull16();
    nz16(cpu.D);
}
static inline void op_plp() {
    cyc_idle();
    cyc_idle();
    cpu.P = pull8();
    fix_mode();
}

// ---- Status ----

static inline void op_rep(u8 v) {
    cyc_idle();
    cpu.P &= ~v;
    fix_mode();
}
static inline void op_sep(u8 v) {
    cyc_idle();
    cpu.P |= v;
    fix_mode();
}
static inline void op_xce() {
    cyc_idle();
    u8 c = cpu.P & P_C;
    set_flag(P_C, cpu.E);
    cpu.E = c;
    fix_mode();
}

// ---- Read-modify-write ----

template <class W = RunW>
static inline u16 rmw_val(int kind, u16 v) {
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

template <class W = RunW>
static inline void op_rmw_a(int kind) {
    cyc_idle();
    if (W::m8())
        cpu.A = (cpu.A & 0xFF00) | rmw_val<W>(kind, cpu.A & 0xFF);
    else
        cpu.A = rmw_val<W>(kind, cpu.A);
}

template <class W = RunW>
static inline void op_rmw(int kind, u32 a, int wrap) {
    if (W::m8()) {
        u8 v = cyc_read(a);
        cyc_idle();
        cyc_write(a, rmw_val<W>(kind, v));
    } else {
        u32 a2 = addr_next(a, wrap);
        u16 v = cyc_read(a);
        v |= cyc_read(a2) << 8;
        cyc_idle();
        v = rmw_val<W>(kind, v);
        cyc_write(a2, v >> 8);
        cyc_write(a, v & 0xFF);
    }
}

// ---- Block move: one byte per call; 1 when the instruction must run again ----

template <class W = RunW>
static inline int op_mv(int mvn, u8 dst, u8 src) {
    cpu.DB = dst;
    u8 v = cyc_read((u32)src << 16 | cpu.X);
    cyc_write((u32)dst << 16 | cpu.Y, v);
    cyc_idle();
    cyc_idle();
    int d = mvn ? 1 : -1;
    cpu.X += d;
    cpu.Y += d;
    if (W::x8()) {
        cpu.X &= 0xFF;
        cpu.Y &= 0xFF;
    }
    return cpu.A-- != 0;
}
