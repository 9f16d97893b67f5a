// What each opcode does, one body a row, built from the helpers of ops.h and ops_cycles.h.
// Each 65816 instruction's body, by its row of cpu_ops: what it does after its opcode
// and operand were fetched (PC already past them), at the widths W, charging its further
// cycles to the clock k. The interpreter calls cpu_op with the operand it fetched;
// translated code with the operand as a constant. Part of ops.h.
#pragma once
#include "core/cpu/vectors.h"

#define CPU_INLINE static inline __attribute__((always_inline))

// The effective address of a memory operand o in mode M; st: a store or a
// read-modify-write (an indexed one always takes the extra cycle).
template <int M, class W = RunW> CPU_INLINE u32 cpu_ea(Clk &k, u32 o, int st) {
    if constexpr (M == AM_DP)
        return ea_dp(k, o);
    else if constexpr (M == AM_DPX)
        return ea_dpx(k, o);
    else if constexpr (M == AM_DPY)
        return ea_dpy(k, o);
    else if constexpr (M == AM_DPI)
        return (u32)cpu.DB << 16 | rd16(k, ea_dp(k, o), 1);
    else if constexpr (M == AM_DPIX)
        return (u32)cpu.DB << 16 | rd16(k, ea_dpx(k, o), 1);
    else if constexpr (M == AM_DPIY)
        return ea_absi<W>(k, rd16(k, ea_dp(k, o), 1), cpu.Y, st);
    else if constexpr (M == AM_DPL)
        return rd24(k, ea_dp(k, o));
    else if constexpr (M == AM_DPLY)
        return (rd24(k, ea_dp(k, o)) + cpu.Y) & 0xFFFFFF;
    else if constexpr (M == AM_SR) {
        cyc_idle(k);
        return (cpu.S + o) & 0xFFFF;
    } else if constexpr (M == AM_SRIY) {
        cyc_idle(k);
        u16 p = rd16(k, (cpu.S + o) & 0xFFFF, 1);
        cyc_idle(k);
        return (((u32)cpu.DB << 16) + p + cpu.Y) & 0xFFFFFF;
    } else if constexpr (M == AM_ABS)
        return (u32)cpu.DB << 16 | o;
    else if constexpr (M == AM_ABSX)
        return ea_absi<W>(k, o, cpu.X, st);
    else if constexpr (M == AM_ABSY)
        return ea_absi<W>(k, o, cpu.Y, st);
    else if constexpr (M == AM_LONG)
        return o;
    else {
        static_assert(M == AM_LONGX, "not a memory operand");
        return (o + cpu.X) & 0xFFFFFF;
    }
}

// Whether the second byte of a 16-bit access stays in bank 0 (the direct page and stack
// modes) or carries into the next bank.
constexpr int cpu_wrap(int m) { return m == AM_DP || m == AM_DPX || m == AM_DPY || m == AM_SR; }

// The accumulator operations by their row's helper.
template <int F, class W> CPU_INLINE void cpu_acc(u16 v) {
    if constexpr (F == F_ORA)
        op_ora<W>(v);
    else if constexpr (F == F_AND)
        op_and<W>(v);
    else if constexpr (F == F_EOR)
        op_eor<W>(v);
    else if constexpr (F == F_ADC)
        op_adc<W>(v);
    else if constexpr (F == F_LDA)
        op_lda<W>(v);
    else if constexpr (F == F_CMP)
        op_cmp<W>(v);
    else if constexpr (F == F_SBC)
        op_sbc<W>(v);
    else if constexpr (F == F_BIT)
        op_bit<W>(v);
    else if constexpr (F == F_LDX)
        op_ldx<W>(v);
    else if constexpr (F == F_LDY)
        op_ldy<W>(v);
    else if constexpr (F == F_CPX)
        op_cpx<W>(v);
    else
        op_cpy<W>(v);
}

// o: the operand bytes after the opcode, little-endian (JSL: the address word; translated
// code adds the bank byte in bits 16-23 and whether it is ROM in bit 24).
template <int OP, class W = RunW> CPU_INLINE void cpu_op(Clk &k, u32 o) {
    constexpr CpuOp r = cpu_ops[OP];
    constexpr int F = r.fn, M = r.mode;
    constexpr bool xread = F == F_LDX || F == F_LDY || F == F_CPX || F == F_CPY;
    if constexpr (F <= F_CPY && F != F_STA) {
        // Reads: an immediate, or the operand at the accumulator's or the index width.
        if constexpr (M == AM_IMM_M || M == AM_IMM_X) {
            if constexpr (F == F_BIT_IMM)
                set_flag(P_Z, !(cpu.A & o & (W::m8() ? 0xFF : 0xFFFF)));
            else
                cpu_acc<F, W>(o);
        } else {
            u32 ea = cpu_ea<M, W>(k, o, 0);
            if constexpr (xread)
                cpu_acc<F, W>(rdX<W>(k, ea, cpu_wrap(M)));
            else
                cpu_acc<F, W>(rdM<W>(k, ea, cpu_wrap(M)));
        }
    } else if constexpr (F == F_STA || F == F_STX || F == F_STY || F == F_STZ) {
        u32 ea = cpu_ea<M, W>(k, o, 1);
        if constexpr (F == F_STA)
            op_sta<W>(k, ea, cpu_wrap(M));
        else if constexpr (F == F_STX)
            op_stx<W>(k, ea, cpu_wrap(M));
        else if constexpr (F == F_STY)
            op_sty<W>(k, ea, cpu_wrap(M));
        else
            op_stz<W>(k, ea, cpu_wrap(M));
    } else if constexpr (F == F_RMW) {
        op_rmw<W>(k, r.arg, cpu_ea<M, W>(k, o, 1), cpu_wrap(M));
    } else if constexpr (F == F_RMW_A) {
        op_rmw_a<W>(k, r.arg);
    } else if constexpr (F == F_TCS) {
        op_tcs(k);
    } else if constexpr (F == F_TXS) {
        op_txs(k);
    } else if constexpr (F == F_TSC) {
        op_tsc(k);
    } else if constexpr (F == F_TCD) {
        op_tcd(k);
    } else if constexpr (F == F_TDC) {
        op_tdc(k);
    } else if constexpr (F == F_TAX) {
        op_tax<W>(k);
    } else if constexpr (F == F_TAY) {
        op_tay<W>(k);
    } else if constexpr (F == F_TSX) {
        op_tsx<W>(k);
    } else if constexpr (F == F_TXA) {
        op_txa<W>(k);
    } else if constexpr (F == F_TYA) {
        op_tya<W>(k);
    } else if constexpr (F == F_TXY) {
        op_txy<W>(k);
    } else if constexpr (F == F_TYX) {
        op_tyx<W>(k);
    } else if constexpr (F == F_XBA) {
        op_xba(k);
    } else if constexpr (F == F_INX) {
        op_inx<W>(k);
    } else if constexpr (F == F_INY) {
        op_iny<W>(k);
    } else if constexpr (F == F_DEX) {
        op_dex<W>(k);
    } else if constexpr (F == F_DEY) {
        op_dey<W>(k);
    } else if constexpr (F == F_PHA) {
        op_pha<W>(k);
    } else if constexpr (F == F_PHX) {
        op_phx<W>(k);
    } else if constexpr (F == F_PHY) {
        op_phy<W>(k);
    } else if constexpr (F == F_PHB) {
        op_phb(k);
    } else if constexpr (F == F_PHK) {
        op_phk(k);
    } else if constexpr (F == F_PHD) {
        op_phd(k);
    } else if constexpr (F == F_PHP) {
        op_php(k);
    } else if constexpr (F == F_PLA) {
        op_pla<W>(k);
    } else if constexpr (F == F_PLX) {
        op_plx<W>(k);
    } else if constexpr (F == F_PLY) {
        op_ply<W>(k);
    } else if constexpr (F == F_PLB) {
        op_plb(k);
    } else if constexpr (F == F_PLD) {
        op_pld(k);
    } else if constexpr (F == F_PLP) {
        op_plp(k);
    } else if constexpr (F == F_PEA) {
        push16(k, o);
    } else if constexpr (F == F_PEI) {
        push16(k, rd16(k, ea_dp(k, o), 1));
    } else if constexpr (F == F_PER) {
        cyc_idle(k);
        push16(k, (u16)(cpu.PC + o));
    } else if constexpr (F == F_REP) {
        op_rep(k, o);
    } else if constexpr (F == F_SEP) {
        op_sep(k, o);
    } else if constexpr (F == F_XCE) {
        op_xce(k);
    } else if constexpr (F == F_CLEAR) {
        cyc_idle(k);
        cpu.P &= ~r.arg;
    } else if constexpr (F == F_SET) {
        cyc_idle(k);
        cpu.P |= r.arg;
    } else if constexpr (F == F_NOP) {
        cyc_idle(k);
    } else if constexpr (F == F_WDM) {
        // the signature byte is all
    } else if constexpr (F == F_WAI) {
        cyc_idle(k);
        cyc_idle(k);
        cpu.waiting = 1;
    } else if constexpr (F == F_STP) {
        cyc_idle(k);
        cyc_idle(k);
        cpu.stopped = 1;
    } else if constexpr (F == F_INTERRUPT) {
        // BRK and COP: the signature byte is read and ignored.
        constexpr CpuVector v = r.arg ? CPU_VEC_BRK : CPU_VEC_COP;
        op_interrupt(k, v.native, v.emu, r.arg);
    } else if constexpr (F == F_BRANCH) {
        op_branch(k, !(cpu.P & r.arg) == !(OP & 0x20), (i8)o);
    } else if constexpr (F == F_BRA) {
        op_branch(k, true, (i8)o);
    } else if constexpr (F == F_BRL) {
        cyc_idle(k);
        cpu.PC = (u16)(cpu.PC + o);
    } else if constexpr (F == F_JMP) {
        cpu.PC = o;
    } else if constexpr (F == F_JML) {
        cpu.PC = o & 0xFFFF;
        cpu.PB = o >> 16;
    } else if constexpr (F == F_JMP_IND) {
        cpu.PC = rd16(k, o, 1);
    } else if constexpr (F == F_JMP_INDX) {
        cyc_idle(k);
        cpu.PC = rd16(k, (u32)cpu.PB << 16 | (u16)(o + cpu.X), 1);
    } else if constexpr (F == F_JML_IND) {
        u32 t = rd24(k, o);
        cpu.PC = t & 0xFFFF;
        cpu.PB = t >> 16;
    } else if constexpr (F == F_JSR) {
        cyc_idle(k);
        push16(k, (u16)(cpu.PC - 1));
        cpu.PC = o;
    } else if constexpr (F == F_JSR_INDX) {
        push16(k, (u16)(cpu.PC - 1));
        cyc_idle(k);
        cpu.PC = rd16(k, (u32)cpu.PB << 16 | (u16)(o + cpu.X), 1);
    } else if constexpr (F == F_JSL) {
        push8(k, cpu.PB);
        cyc_idle(k);
        u8 bank = cyc_fetch_more(k, (u16)(cpu.PC - 1), o >> 16);
        push16(k, (u16)(cpu.PC - 1));
        cpu.PC = o & 0xFFFF;
        cpu.PB = bank;
    } else if constexpr (F == F_RTS) {
        cyc_idle(k);
        cyc_idle(k);
        cpu.PC = (u16)(pull16(k) + 1);
        cyc_idle(k);
    } else if constexpr (F == F_RTL) {
        cyc_idle(k);
        cyc_idle(k);
        u16 w = pull16(k);
        cpu.PB = pull8(k);
        cpu.PC = (u16)(w + 1);
    } else if constexpr (F == F_RTI) {
        cyc_idle(k);
        cyc_idle(k);
        cpu.P = pull8(k);
        fix_mode();
        cpu.PC = pull16(k);
        if (!cpu.E) cpu.PB = pull8(k);
    } else {
        // Block moves: one byte per step; the instruction repeats until A runs out.
        static_assert(F == F_MOVE);
        if (op_mv<W>(k, r.arg, o & 0xFF, o >> 8)) cpu.PC = (u16)(cpu.PC - 3);
    }
}
