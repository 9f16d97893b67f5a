// Each coprocessor instruction's body, written once: what it does after its opcode left
// the pipe, over a policy C that says where the state lives and how the clock is charged.
// The interpreter's policy (VxgRun, helpers.h) keeps everything in g and reads the prefix
// state at run time; a translated program's (VrcOp, helpers.h) keeps the clock and the
// status word in locals and knows the prefix state and R15 at generation; the generator
// (tools/recomp) runs each body once with a policy of its own to learn where the
// instruction sends control and which prefix state it leaves.
//
// A policy C offers:
//   prefix_known, prefix     whether the prefix state is known at generation, and then
//                            its value (SFR's ALT1, ALT2 and B bits, Sreg << 4 | Dreg),
//                            a constant once the body is inlined
//   sfr() st()               the status word and the rest of the state, by reference
//   r(n)                     register n as the instruction sees it (R15: past its bytes)
//   jump(v) jump_if(t, v)    a write of R15, always or when t
//   operand()                the next operand byte
//   charge_mem(n) charge_fast(n)     n memory-byte or cached-fetch times
//   rd8 rd16 wr8 wr16 rom    RAM and ROM as the coprocessor sees them, charged
//   plot(x, y) rpix(x, y) cache_base(b)
//   stop() long_jump(bank, to)       the instructions a translated program leaves to the
//                                    interpreter: they change what it keeps in locals
// Only this file includes nothing but the state record, so the generator can use it.
#pragma once
#include "coprocessor/cart.h"

#define VXG_INLINE static inline __attribute__((always_inline))
// A policy's members, inlined into every body at any optimisation level.
#define VXG_MEMBER inline __attribute__((always_inline))

// The opcodes whose targets a program's flow follows (the recompiler asks these): the
// branches, with a signed byte after them; IWT, whose word R15 takes as a jump and R13 as
// LOOP's target; and LOOP.
constexpr bool vxg_is_branch(u8 op) { return op >= 0x05 && op <= 0x0F; }
constexpr bool vxg_is_iwt(u8 op, int reg) { return op == (0xF0 | reg); }
constexpr u8 VXG_OP_LOOP = 0x3C;

// Bytes of a line of the instruction cache, which a program's fetches are charged by.
constexpr u32 VXG_CACHE_LINE = 16;

// Bytes of an instruction: the opcode and its operands.
constexpr int vxg_length(u8 op) {
    if (vxg_is_branch(op)) return 2;
    if ((op >> 4) == 0xA) return 2;
    if ((op >> 4) == 0xF) return 3;
    return 1;
}

// ---- the prefix state --------------------------------------------------------------

constexpr u16 VXG_PREFIX_BITS = SFR_ALT1 | SFR_ALT2 | SFR_B;
// The prefix state in one word, as translated programs are given it and the generator
// writes it: the status word's ALT1, ALT2 and B bits, then Sreg << 4 | Dreg.
constexpr u16 vxg_prefix_pack(u16 sfr, u32 sreg, u32 dreg) {
    return static_cast<u16>((sfr & VXG_PREFIX_BITS) | sreg << 4 | dreg);
}
constexpr int vxg_prefix_sreg(u16 p) { return (p >> 4) & 15; }
constexpr int vxg_prefix_dreg(u16 p) { return p & 15; }

template <class C> VXG_INLINE bool vxg_flag(C &c, u16 bit) {
    if constexpr (C::prefix_known)
        return c.prefix & bit;
    else
        return c.sfr() & bit;
}
template <class C> VXG_INLINE bool vxg_alt1(C &c) { return vxg_flag(c, SFR_ALT1); }
template <class C> VXG_INLINE bool vxg_alt2(C &c) { return vxg_flag(c, SFR_ALT2); }
template <class C> VXG_INLINE int vxg_sreg(C &c) {
    if constexpr (C::prefix_known)
        return vxg_prefix_sreg(c.prefix);
    else
        return c.st().Sreg;
}
template <class C> VXG_INLINE int vxg_dreg(C &c) {
    if constexpr (C::prefix_known)
        return vxg_prefix_dreg(c.prefix);
    else
        return c.st().Dreg;
}
// The changes below leave a constant prefix state alone: it is the generator's to follow.
template <class C> VXG_INLINE void vxg_set_sreg(C &c, int n) {
    if constexpr (!C::prefix_known) c.st().Sreg = static_cast<u8>(n);
}
template <class C> VXG_INLINE void vxg_set_dreg(C &c, int n) {
    if constexpr (!C::prefix_known) c.st().Dreg = static_cast<u8>(n);
}
// Every instruction but the prefixes and the branches ends by dropping the prefix state.
template <class C> VXG_INLINE void vxg_done(C &c) {
    if constexpr (!C::prefix_known) {
        c.sfr() &= ~VXG_PREFIX_BITS;
        c.st().Sreg = c.st().Dreg = 0;
    }
}

// ---- registers and flags -----------------------------------------------------------

template <class C> VXG_INLINE void vxg_wr(C &c, int n, u16 v) {
    if (n == 15) {
        c.jump(v);
        return;
    }
    c.st().R[n] = v;
    if (n == 14) {
        c.charge_mem(1);
        c.st().rom_buffer = c.rom(c.st().ROMBR, v);
    }
}
template <class C> VXG_INLINE u16 vxg_rs(C &c) { return c.r(vxg_sreg(c)); }
template <class C> VXG_INLINE void vxg_wd(C &c, u16 v) { vxg_wr(c, vxg_dreg(c), v); }
template <class C> VXG_INLINE void vxg_setf(C &c, u16 bit, bool on) {
    u16 &f = c.sfr();
    f = on ? (f | bit) : (f & ~bit);
}
template <class C> VXG_INLINE void vxg_sz(C &c, u16 v) {
    u16 &f = c.sfr();
    f = static_cast<u16>((f & ~(SFR_S | SFR_Z)) | ((v & 0x8000) ? SFR_S : 0) |
                         (v == 0 ? SFR_Z : 0));
}

// ---- prefixes and control ----------------------------------------------------------

template <class C> VXG_INLINE void vxg_op_stop(C &c) {
    c.stop();
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_cache(C &c) {
    c.cache_base(static_cast<u16>(c.r(15) & ~(VXG_CACHE_LINE - 1)));
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_link(C &c, int n) {
    vxg_wr(c, 11, static_cast<u16>(c.r(15) + n));
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_with(C &c, int n) {
    vxg_set_sreg(c, n);
    vxg_set_dreg(c, n);
    if constexpr (!C::prefix_known) c.sfr() |= SFR_B;
}
template <class C> VXG_INLINE void vxg_op_alt(C &c, u16 bits) {
    if constexpr (!C::prefix_known) c.sfr() = static_cast<u16>((c.sfr() | bits) & ~SFR_B);
}
template <class C> VXG_INLINE void vxg_op_to(C &c, int n) {
    if (vxg_flag(c, SFR_B)) {
        vxg_wr(c, n, vxg_rs(c));
        vxg_done(c);
    } else {
        vxg_set_dreg(c, n);
    }
}
template <class C> VXG_INLINE void vxg_op_from(C &c, int n) {
    if (vxg_flag(c, SFR_B)) {
        u16 v = c.r(n);
        vxg_setf(c, SFR_OV, v & 0x80);
        vxg_sz(c, v);
        vxg_wd(c, v);
        vxg_done(c);
    } else {
        vxg_set_sreg(c, n);
    }
}

// Branch opcodes $05-$0F; they keep the prefix state.
template <class C> VXG_INLINE void vxg_op_branch(C &c, u8 op) {
    i8 disp = static_cast<i8>(c.operand());
    u16 f = c.sfr();
    bool s = f & SFR_S, ov = f & SFR_OV, z = f & SFR_Z, cy = f & SFR_CY;
    bool t;
    switch (op) {
    case 0x05: t = true; break;
    case 0x06: t = s == ov; break;
    case 0x07: t = s != ov; break;
    case 0x08: t = !z; break;
    case 0x09: t = z; break;
    case 0x0A: t = !s; break;
    case 0x0B: t = s; break;
    case 0x0C: t = !cy; break;
    case 0x0D: t = cy; break;
    case 0x0E: t = !ov; break;
    default: t = ov; break;
    }
    u16 to = static_cast<u16>(c.r(15) + disp);
    if (op == 0x05)
        c.jump(to); // BRA: always, which the generator needs to know
    else
        c.jump_if(t, to);
}
template <class C> VXG_INLINE void vxg_op_loop(C &c) {
    u16 v = static_cast<u16>(c.r(12) - 1);
    c.st().R[12] = v;
    vxg_sz(c, v);
    c.jump_if(v != 0, c.r(13));
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_jmp(C &c, int n) {
    if (vxg_alt1(c))
        c.long_jump(c.r(n) & 0x7F, vxg_rs(c));
    else
        c.jump(c.r(n));
    vxg_done(c);
}

// ---- memory ------------------------------------------------------------------------

template <class C> VXG_INLINE void vxg_op_iwt(C &c, int n) {
    u8 lo = c.operand();
    u8 hi = c.operand();
    u16 v = static_cast<u16>(lo | hi << 8);
    if (vxg_alt1(c)) {
        c.st().ram_addr = v;
        vxg_wr(c, n, c.rd16(v));
    } else if (vxg_alt2(c)) {
        c.st().ram_addr = v;
        c.wr16(v, c.r(n));
    } else {
        vxg_wr(c, n, v);
    }
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_ibt(C &c, int n) {
    u8 b = c.operand();
    if (vxg_alt1(c)) {
        u16 a = static_cast<u16>(b << 1);
        c.st().ram_addr = a;
        vxg_wr(c, n, c.rd16(a));
    } else if (vxg_alt2(c)) {
        u16 a = static_cast<u16>(b << 1);
        c.st().ram_addr = a;
        c.wr16(a, c.r(n));
    } else {
        vxg_wr(c, n, static_cast<u16>(static_cast<i8>(b)));
    }
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_ldw(C &c, int n) {
    u16 a = c.r(n);
    c.st().ram_addr = a;
    vxg_wd(c, vxg_alt1(c) ? c.rd8(a) : c.rd16(a));
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_stw(C &c, int n) {
    u16 a = c.r(n);
    c.st().ram_addr = a;
    if (vxg_alt1(c))
        c.wr8(a, static_cast<u8>(vxg_rs(c)));
    else
        c.wr16(a, vxg_rs(c));
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_sbk(C &c) {
    c.wr16(c.st().ram_addr, vxg_rs(c));
    vxg_done(c);
}

// ---- arithmetic and logic ----------------------------------------------------------

template <class C> VXG_INLINE void vxg_op_add(C &c, int n) {
    u32 a = vxg_rs(c), b = vxg_alt2(c) ? static_cast<u32>(n) : c.r(n);
    u32 cy = (vxg_alt1(c) && (c.sfr() & SFR_CY)) ? 1 : 0;
    u32 r = a + b + cy;
    u16 r16 = static_cast<u16>(r);
    vxg_setf(c, SFR_CY, r > 0xFFFF);
    vxg_setf(c, SFR_OV, (~(a ^ b) & (a ^ r16)) & 0x8000);
    vxg_sz(c, r16);
    vxg_wd(c, r16);
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_sub(C &c, int n) {
    bool a1 = vxg_alt1(c), a2 = vxg_alt2(c);
    u32 a = vxg_rs(c);
    u32 b = (a2 && !a1) ? static_cast<u32>(n) : c.r(n);
    i32 borrow = (a1 && !a2 && !(c.sfr() & SFR_CY)) ? 1 : 0;
    i32 r = static_cast<i32>(a) - static_cast<i32>(b) - borrow;
    u16 r16 = static_cast<u16>(r);
    vxg_setf(c, SFR_CY, r >= 0);
    vxg_setf(c, SFR_OV, ((a ^ b) & (a ^ r16)) & 0x8000);
    vxg_sz(c, r16);
    if (!(a1 && a2)) vxg_wd(c, r16);
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_and(C &c, int n) {
    u16 b = vxg_alt2(c) ? static_cast<u16>(n) : c.r(n);
    u16 r = vxg_alt1(c) ? (vxg_rs(c) & ~b) : (vxg_rs(c) & b);
    vxg_sz(c, r);
    vxg_wd(c, r);
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_or(C &c, int n) {
    u16 b = vxg_alt2(c) ? static_cast<u16>(n) : c.r(n);
    u16 r = vxg_alt1(c) ? (vxg_rs(c) ^ b) : (vxg_rs(c) | b);
    vxg_sz(c, r);
    vxg_wd(c, r);
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_mult(C &c, int n) {
    u16 b = vxg_alt2(c) ? static_cast<u16>(n) : c.r(n);
    u16 a = vxg_rs(c);
    u16 r;
    if (vxg_alt1(c))
        r = static_cast<u16>((a & 0xFF) * (b & 0xFF));
    else
        r = static_cast<u16>(static_cast<i8>(a) * static_cast<i8>(b));
    if (!(c.st().CFGR & 0x20)) c.charge_fast(1);
    vxg_sz(c, r);
    vxg_wd(c, r);
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_fmult(C &c) {
    i32 p = static_cast<i32>(static_cast<i16>(vxg_rs(c))) * static_cast<i16>(c.r(6));
    u32 up = static_cast<u32>(p);
    if (vxg_alt1(c)) vxg_wr(c, 4, static_cast<u16>(up));
    vxg_wd(c, static_cast<u16>(up >> 16));
    vxg_setf(c, SFR_CY, up & 0x8000);
    vxg_setf(c, SFR_S, up & 0x80000000u);
    vxg_setf(c, SFR_Z, up < 0x10000);
    c.charge_fast((c.st().CFGR & 0x20) ? 3 : 7);
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_inc(C &c, int n) {
    u16 r = static_cast<u16>(c.r(n) + 1);
    vxg_sz(c, r);
    vxg_wr(c, n, r);
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_dec(C &c, int n) {
    u16 r = static_cast<u16>(c.r(n) - 1);
    vxg_sz(c, r);
    vxg_wr(c, n, r);
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_not(C &c) {
    u16 r = static_cast<u16>(~vxg_rs(c));
    vxg_sz(c, r);
    vxg_wd(c, r);
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_lsr(C &c) {
    u16 a = vxg_rs(c), r = a >> 1;
    vxg_setf(c, SFR_CY, a & 1);
    vxg_sz(c, r);
    vxg_wd(c, r);
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_rol(C &c) {
    u16 a = vxg_rs(c);
    u16 r = static_cast<u16>(a << 1 | ((c.sfr() & SFR_CY) ? 1 : 0));
    vxg_setf(c, SFR_CY, a & 0x8000);
    vxg_sz(c, r);
    vxg_wd(c, r);
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_ror(C &c) {
    u16 a = vxg_rs(c);
    u16 r = static_cast<u16>(((c.sfr() & SFR_CY) ? 0x8000 : 0) | a >> 1);
    vxg_setf(c, SFR_CY, a & 1);
    vxg_sz(c, r);
    vxg_wd(c, r);
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_asr(C &c) {
    u16 a = vxg_rs(c);
    u16 r = static_cast<u16>(static_cast<i16>(a) >> 1);
    if (vxg_alt1(c) && a == 0xFFFF) r = 0;
    vxg_setf(c, SFR_CY, a & 1);
    vxg_sz(c, r);
    vxg_wd(c, r);
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_swap(C &c) {
    u16 a = vxg_rs(c);
    vxg_setf(c, SFR_S, a & 0x80);
    vxg_setf(c, SFR_Z, a == 0);
    vxg_wd(c, static_cast<u16>(a << 8 | a >> 8));
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_hib(C &c) {
    u16 a = vxg_rs(c);
    vxg_setf(c, SFR_S, a & 0x8000);
    vxg_setf(c, SFR_Z, a < 256);
    vxg_wd(c, a >> 8);
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_lob(C &c) {
    u16 a = vxg_rs(c);
    vxg_setf(c, SFR_S, a & 0x80);
    vxg_setf(c, SFR_Z, (a & 0xFF) == 0);
    vxg_wd(c, a & 0xFF);
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_sex(C &c) {
    u16 a = vxg_rs(c);
    vxg_setf(c, SFR_S, a & 0x80);
    vxg_setf(c, SFR_Z, (a & 0xFF) == 0);
    vxg_wd(c, static_cast<u16>(static_cast<i8>(a)));
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_merge(C &c) {
    u16 r = static_cast<u16>((c.r(7) & 0xFF00) | c.r(8) >> 8);
    vxg_setf(c, SFR_S, r & 0x8080);
    vxg_setf(c, SFR_OV, r & 0xC0C0);
    vxg_setf(c, SFR_CY, r & 0xE0E0);
    vxg_setf(c, SFR_Z, r & 0xF0F0);
    vxg_wd(c, r);
    vxg_done(c);
}

// ---- ROM buffer, colour and plotting -----------------------------------------------

template <class C> VXG_INLINE void vxg_set_colour(C &c, u8 v) {
    VxgState &s = c.st();
    if (s.POR & 0x04)
        s.COLR = static_cast<u8>((s.COLR & 0xF0) | v >> 4);
    else if (s.POR & 0x08)
        s.COLR = static_cast<u8>((s.COLR & 0xF0) | (v & 0x0F));
    else
        s.COLR = v;
}
template <class C> VXG_INLINE void vxg_op_getb(C &c) {
    u16 b = c.st().rom_buffer;
    bool a1 = vxg_alt1(c), a2 = vxg_alt2(c);
    u16 r;
    if (a1 && a2)
        r = static_cast<u16>(static_cast<i8>(b));
    else if (a1)
        r = static_cast<u16>(b << 8 | (vxg_rs(c) & 0xFF));
    else if (a2)
        r = static_cast<u16>((vxg_rs(c) & 0xFF00) | b);
    else
        r = b;
    vxg_wd(c, r);
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_getc(C &c) {
    bool a1 = vxg_alt1(c), a2 = vxg_alt2(c);
    if (a2 && a1)
        c.st().ROMBR = vxg_rs(c) & 0x7F;
    else if (a2)
        c.st().RAMBR = vxg_rs(c) & 1;
    else
        vxg_set_colour(c, c.st().rom_buffer);
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_color(C &c) {
    if (vxg_alt1(c))
        c.st().POR = static_cast<u8>(vxg_rs(c));
    else
        vxg_set_colour(c, static_cast<u8>(vxg_rs(c)));
    vxg_done(c);
}
template <class C> VXG_INLINE void vxg_op_plot(C &c) {
    if (vxg_alt1(c)) {
        u8 col = c.rpix(c.r(1) & 255, c.r(2) & 255);
        c.sfr() &= ~SFR_S;
        vxg_setf(c, SFR_Z, col == 0);
        vxg_wd(c, col);
    } else {
        c.plot(c.r(1) & 255, c.r(2) & 255);
        c.st().R[1]++;
    }
    vxg_done(c);
}

// ---- the opcode map ----------------------------------------------------------------

// Instruction OP after the pipe shift, by its row of the opcode map.
template <int OP, class C> VXG_INLINE void vxg_op(C &c) {
    constexpr int n = OP & 15, row = OP >> 4;
    // clang-format off
    if constexpr (OP == 0x00) vxg_op_stop(c);
    else if constexpr (OP == 0x01) vxg_done(c); // NOP
    else if constexpr (OP == 0x02) vxg_op_cache(c);
    else if constexpr (OP == 0x03) vxg_op_lsr(c);
    else if constexpr (OP == 0x04) vxg_op_rol(c);
    else if constexpr (row == 0x0) vxg_op_branch(c, OP);
    else if constexpr (row == 0x1) vxg_op_to(c, n);
    else if constexpr (row == 0x2) vxg_op_with(c, n);
    else if constexpr (row == 0x3 && n < 12) vxg_op_stw(c, n);
    else if constexpr (OP == VXG_OP_LOOP) vxg_op_loop(c);
    else if constexpr (OP == 0x3D) vxg_op_alt(c, SFR_ALT1);
    else if constexpr (OP == 0x3E) vxg_op_alt(c, SFR_ALT2);
    else if constexpr (OP == 0x3F) vxg_op_alt(c, SFR_ALT1 | SFR_ALT2);
    else if constexpr (OP == 0x4C) vxg_op_plot(c);
    else if constexpr (OP == 0x4D) vxg_op_swap(c);
    else if constexpr (OP == 0x4E) vxg_op_color(c);
    else if constexpr (OP == 0x4F) vxg_op_not(c);
    else if constexpr (row == 0x4) vxg_op_ldw(c, n);
    else if constexpr (row == 0x5) vxg_op_add(c, n);
    else if constexpr (row == 0x6) vxg_op_sub(c, n);
    else if constexpr (OP == 0x70) vxg_op_merge(c);
    else if constexpr (row == 0x7) vxg_op_and(c, n);
    else if constexpr (row == 0x8) vxg_op_mult(c, n);
    else if constexpr (OP == 0x90) vxg_op_sbk(c);
    else if constexpr (OP >= 0x91 && OP <= 0x94) vxg_op_link(c, n);
    else if constexpr (OP == 0x95) vxg_op_sex(c);
    else if constexpr (OP == 0x96) vxg_op_asr(c);
    else if constexpr (OP == 0x97) vxg_op_ror(c);
    else if constexpr (OP == 0x9E) vxg_op_lob(c);
    else if constexpr (OP == 0x9F) vxg_op_fmult(c);
    else if constexpr (row == 0x9) vxg_op_jmp(c, n);
    else if constexpr (row == 0xA) vxg_op_ibt(c, n);
    else if constexpr (row == 0xB) vxg_op_from(c, n);
    else if constexpr (OP == 0xC0) vxg_op_hib(c);
    else if constexpr (row == 0xC) vxg_op_or(c, n);
    else if constexpr (OP == 0xDF) vxg_op_getc(c);
    else if constexpr (row == 0xD) vxg_op_inc(c, n);
    else if constexpr (OP == 0xEF) vxg_op_getb(c);
    else if constexpr (row == 0xE) vxg_op_dec(c, n);
    else vxg_op_iwt(c, n);
    // clang-format on
}

// Instruction op at run time: one case per opcode, each its own specialised body.
// clang-format off
#define VXG_CASE(op) case op: vxg_op<op>(c); break;
#define VXG_ROW(r)                                                                         \
    VXG_CASE(r##0) VXG_CASE(r##1) VXG_CASE(r##2) VXG_CASE(r##3) VXG_CASE(r##4)           \
    VXG_CASE(r##5) VXG_CASE(r##6) VXG_CASE(r##7) VXG_CASE(r##8) VXG_CASE(r##9)           \
    VXG_CASE(r##A) VXG_CASE(r##B) VXG_CASE(r##C) VXG_CASE(r##D) VXG_CASE(r##E)           \
    VXG_CASE(r##F)
template <class C> VXG_INLINE void vxg_op_at(C &c, u8 op) {
    switch (op) {
    VXG_ROW(0x0) VXG_ROW(0x1) VXG_ROW(0x2) VXG_ROW(0x3) VXG_ROW(0x4) VXG_ROW(0x5) VXG_ROW(0x6)
    VXG_ROW(0x7) VXG_ROW(0x8) VXG_ROW(0x9) VXG_ROW(0xA) VXG_ROW(0xB) VXG_ROW(0xC) VXG_ROW(0xD)
    VXG_ROW(0xE) VXG_ROW(0xF)
    }
}
// clang-format on
#undef VXG_ROW
#undef VXG_CASE
