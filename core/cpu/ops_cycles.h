// The helpers that take bus cycles (reads, writes, stack, idle), for the bodies to call.
// 65816 instruction helpers that take bus cycles, through cyc_idle, cyc_read and
// cyc_write on the clock k: the bus itself for the interpreter (BusClk), a line clock
// kept in registers for translated code (RcClock, core/rc/clock.h). Part of ops.h, which
// defines Clk and everything these use.
#pragma once

// Reads the low byte, then the high byte at addr_next(a, wrap), as two read cycles in that order;
// wrap picks how the second address is formed.
CPU_HOT u16 rd16(Clk &k, u32 a, int wrap) {
    u16 lo = cyc_read(k, a);
    return lo | (u16)(cyc_read(k, addr_next(a, wrap)) << 8);
}
// W decides the width at compile time: one read cycle when the accumulator is 8-bit, two through
// rd16 when it is 16-bit.
template <class W = RunW> CPU_HOT u16 rdM(Clk &k, u32 a, int wrap) {
    return W::m8() ? cyc_read(k, a) : rd16(k, a, wrap);
}
template <class W = RunW> CPU_HOT u16 rdX(Clk &k, u32 a, int wrap) {
    return W::x8() ? cyc_read(k, a) : rd16(k, a, wrap);
}
// The bank byte's address stays in a's bank: for a = $12FFFE the third read is at $120000, since
// only the low 16 bits of a + 2 are kept.
CPU_HOT u32 rd24(Clk &k, u32 a) {
    u32 lo = rd16(k, a, 1);
    return lo | (u32)cyc_read(k, (a & 0xFF0000) | ((a + 2) & 0xFFFF)) << 16;
}

// dp: one idle cycle when D's low byte is non-zero.
CPU_HOT u32 ea_dp(Clk &k, u8 op) {
    if (cpu.D & 0xFF) cyc_idle(k);
    // The sum wraps to 16 bits with no bank: D = $FFF0 and op = $20 give $0010.
    return (cpu.D + op) & 0xFFFF;
}
CPU_HOT u32 ea_dpx(Clk &k, u8 op) {
    // Same as ea_dp plus one idle cycle that is always taken for the index; the full X or Y value
    // is added before the 16-bit wrap.
    if (cpu.D & 0xFF) cyc_idle(k);
    cyc_idle(k);
    return (cpu.D + op + cpu.X) & 0xFFFF;
}
CPU_HOT u32 ea_dpy(Clk &k, u8 op) {
    if (cpu.D & 0xFF) cyc_idle(k);
    cyc_idle(k);
    return (cpu.D + op + cpu.Y) & 0xFFFF;
}
template <class W = RunW> CPU_HOT u32 ea_absi(Clk &k, u16 op, u16 idx, int always) {
    u32 a = (u32)op + idx;
    // The extra idle cycle comes when always is set, when X and Y are 16-bit, or when the index
    // crosses a page: op = $12F0 and idx = $20 give a = $1310, whose high byte differs. A sum
    // above $FFFF carries into the bank after DB, and the result is masked to 24 bits.
    if (always || !W::x8() || ((a ^ op) & 0xFF00)) cyc_idle(k);
    return (((u32)cpu.DB << 16) + a) & 0xFFFFFF;
}

// Translated code runs in native mode only (Clk::native): no emulation-mode cycles.
CPU_HOT void op_branch(Clk &k, bool taken, i8 off) {
    // A branch not taken adds no cycle here. A taken one costs one idle cycle, and in emulation
    // mode one more when the target is on another page than PC: PC = $80FE with off = +4 gives
    // $8102.
    if (!taken) return;
    cyc_idle(k);
    u16 to = cpu.PC + off;
    if (!Clk::native && cpu.E && ((to ^ cpu.PC) & 0xFF00)) cyc_idle(k);
    cpu.PC = to;
}

// ---- Stack ----

CPU_HOT void push8(Clk &k, u8 v) {
    cyc_write(k, cpu.S, v);
    // Writes at S, then decrements. In emulation mode S stays in page $01: S = $0100 becomes
    // $01FF.
    cpu.S = cpu.E ? (0x100 | ((cpu.S - 1) & 0xFF)) : (u16)(cpu.S - 1);
}
CPU_HOT void push16(Clk &k, u16 v) {
    // The high byte goes first, so the low byte ends at the lower address, which is the one pull16
    // reads first.
    push8(k, v >> 8);
    push8(k, v & 0xFF);
}
CPU_HOT u8 pull8(Clk &k) {
    // Increments before reading, the reverse of push8, with the same page-$01 rule in emulation
    // mode.
    cpu.S = cpu.E ? (0x100 | ((cpu.S + 1) & 0xFF)) : (u16)(cpu.S + 1);
    return cyc_read(k, cpu.S);
}
CPU_HOT u16 pull16(Clk &k) {
    u16 lo = pull8(k);
    return lo | (u16)(pull8(k) << 8);
}

// Interrupts, by instruction (BRK, COP) or by signal.
CPU_HOT void op_interrupt(Clk &k, u16 native_vector, u16 emu_vector, u8 brk) {
    const bool e = !Clk::native && cpu.E;
    // The program bank is pushed only when e is false, so the frame is four bytes in native mode
    // and three in emulation mode.
    if (!e) push8(k, cpu.PB);
    push16(k, cpu.PC);
    // The emulation-mode B bit tells BRK from IRQ on the shared vector.
    push8(k, e ? (cpu.P & ~P_X) | (brk ? P_X : 0) : cpu.P);
    cpu.P = (cpu.P | P_I) & ~P_D;
    cpu.PB = 0;
    // The vector is a 16-bit address, so it is read from bank $00 with PB already cleared.
    cpu.PC = rd16(k, e ? emu_vector : native_vector, 1);
}

// ---- Stores (wrap: the second byte stays in the address's bank) ----

CPU_HOT void store_w(Clk &k, u32 a, u16 v, bool w8, int wrap) {
    cyc_write(k, a, v & 0xFF);
    // Writes the low byte first; the high byte is written only when the width is 16 bits.
    if (!w8) cyc_write(k, addr_next(a, wrap), v >> 8);
}
template <class W = RunW> CPU_HOT void op_sta(Clk &k, u32 a, int wrap) {
    store_w(k, a, cpu.A, W::m8(), wrap);
}
template <class W = RunW> CPU_HOT void op_stx(Clk &k, u32 a, int wrap) {
    store_w(k, a, cpu.X, W::x8(), wrap);
}
template <class W = RunW> CPU_HOT void op_sty(Clk &k, u32 a, int wrap) {
    store_w(k, a, cpu.Y, W::x8(), wrap);
}
template <class W = RunW> CPU_HOT void op_stz(Clk &k, u32 a, int wrap) {
    // STZ stores zero at the accumulator's width (M), not the index width.
    store_w(k, a, 0, W::m8(), wrap);
}

// ---- Transfers ----

template <class W = RunW> CPU_HOT void op_tax(Clk &k) {
    // One idle cycle, then op_ldx<W> receives the whole 16-bit A.
    cyc_idle(k);
    op_ldx<W>(cpu.A);
}
template <class W = RunW> CPU_HOT void op_tay(Clk &k) {
    cyc_idle(k);
    op_ldy<W>(cpu.A);
}
template <class W = RunW> CPU_HOT void op_tsx(Clk &k) {
    cyc_idle(k);
    op_ldx<W>(cpu.S);
}
template <class W = RunW> CPU_HOT void op_txy(Clk &k) {
    cyc_idle(k);
    op_ldy<W>(cpu.X);
}
template <class W = RunW> CPU_HOT void op_tyx(Clk &k) {
    cyc_idle(k);
    op_ldx<W>(cpu.Y);
}
template <class W = RunW> CPU_HOT void op_txa(Clk &k) {
    cyc_idle(k);
    op_lda<W>(cpu.X);
}
template <class W = RunW> CPU_HOT void op_tya(Clk &k) {
    cyc_idle(k);
    op_lda<W>(cpu.Y);
}
CPU_HOT void op_tcs(Clk &k) {
    cyc_idle(k);
    // No flags change. In emulation mode only A's low byte is used, and S stays in page $01.
    cpu.S = cpu.E ? (0x100 | (cpu.A & 0xFF)) : cpu.A;
}
CPU_HOT void op_txs(Clk &k) {
    cyc_idle(k);
    cpu.S = cpu.E ? (0x100 | (cpu.X & 0xFF)) : cpu.X;
}
CPU_HOT void op_tsc(Clk &k) {
    cyc_idle(k);
    // Copies all 16 bits whatever M is, and takes N and Z from the 16-bit value.
    cpu.A = cpu.S;
    nz16(cpu.A);
}
CPU_HOT void op_tcd(Clk &k) {
    cyc_idle(k);
    cpu.D = cpu.A;
    nz16(cpu.D);
}
CPU_HOT void op_tdc(Clk &k) {
    cyc_idle(k);
    cpu.A = cpu.D;
    nz16(cpu.A);
}
CPU_HOT void op_xba(Clk &k) {
    cyc_idle(k);
    cyc_idle(k);
    // Takes two idle cycles. N and Z come from the new low byte only: A = $12FF becomes $FF12, and
    // the flags are set from $12.
    cpu.A = (u16)(cpu.A << 8 | cpu.A >> 8);
    nz8(cpu.A);
}

template <class W = RunW> CPU_HOT void op_inx(Clk &k) {
    cyc_idle(k);
    // The width comes from step_x<W>, given the step +1 or -1.
    cpu.X = step_x<W>(cpu.X, 1);
}
template <class W = RunW> CPU_HOT void op_iny(Clk &k) {
    cyc_idle(k);
    cpu.Y = step_x<W>(cpu.Y, 1);
}
template <class W = RunW> CPU_HOT void op_dex(Clk &k) {
    cyc_idle(k);
    cpu.X = step_x<W>(cpu.X, -1);
}
template <class W = RunW> CPU_HOT void op_dey(Clk &k) {
    cyc_idle(k);
    cpu.Y = step_x<W>(cpu.Y, -1);
}

// ---- Pushes and pulls ----

CPU_HOT void push_w(Clk &k, u16 v, bool w8) { w8 ? push8(k, v & 0xFF) : push16(k, v); }
template <class W = RunW> CPU_HOT void op_pha(Clk &k) {
    cyc_idle(k);
    push_w(k, cpu.A, W::m8());
}
template <class W = RunW> CPU_HOT void op_phx(Clk &k) {
    cyc_idle(k);
    push_w(k, cpu.X, W::x8());
}
template <class W = RunW> CPU_HOT void op_phy(Clk &k) {
    cyc_idle(k);
    push_w(k, cpu.Y, W::x8());
}
CPU_HOT void op_phb(Clk &k) {
    cyc_idle(k);
    push8(k, cpu.DB);
}
CPU_HOT void op_phk(Clk &k) {
    cyc_idle(k);
    push8(k, cpu.PB);
}
CPU_HOT void op_phd(Clk &k) {
    cyc_idle(k);
    // Always pushes 16 bits, whatever M and X are.
    push16(k, cpu.D);
}
CPU_HOT void op_php(Clk &k) {
    cyc_idle(k);
    push8(k, cpu.P);
}

template <class W = RunW> CPU_HOT void op_pla(Clk &k) {
    // Pulls take two idle cycles before the bytes, then one or two bytes by width.
    cyc_idle(k);
    cyc_idle(k);
    op_lda<W>(W::m8() ? pull8(k) : pull16(k));
}
template <class W = RunW> CPU_HOT void op_plx(Clk &k) {
    cyc_idle(k);
    cyc_idle(k);
    op_ldx<W>(W::x8() ? pull8(k) : pull16(k));
}
template <class W = RunW> CPU_HOT void op_ply(Clk &k) {
    cyc_idle(k);
    cyc_idle(k);
    op_ldy<W>(W::x8() ? pull8(k) : pull16(k));
}
CPU_HOT void op_plb(Clk &k) {
    cyc_idle(k);
    cyc_idle(k);
    cpu.DB = pull8(k);
    nz8(cpu.DB);
}
CPU_HOT void op_pld(Clk &k) {
    cyc_idle(k);
    cyc_idle(k);
    cpu.D = pull16(k);
    nz16(cpu.D);
}
CPU_HOT void op_plp(Clk &k) {
    cyc_idle(k);
    cyc_idle(k);
    // PLP, REP, SEP and XCE each call fix_mode after changing P or E, since they may change M, X
    // or E.
    cpu.P = pull8(k);
    fix_mode();
}

// ---- Status ----

CPU_HOT void op_rep(Clk &k, u8 v) {
    cyc_idle(k);
    // Clears each bit set in v: v = $30 clears both M and X.
    cpu.P &= ~v;
    fix_mode();
}
CPU_HOT void op_sep(Clk &k, u8 v) {
    cyc_idle(k);
    cpu.P |= v;
    fix_mode();
}
CPU_HOT void op_xce(Clk &k) {
    cyc_idle(k);
    // The old C is saved before set_flag overwrites it with E, so the two are swapped.
    u8 c = cpu.P & P_C;
    set_flag(P_C, cpu.E);
    cpu.E = c;
    fix_mode();
}

template <class W = RunW> CPU_HOT void op_rmw_a(Clk &k, int kind) {
    cyc_idle(k);
    // At 8-bit width the high byte of A is kept unchanged.
    if (W::m8())
        cpu.A = (cpu.A & 0xFF00) | rmw_val<W>(kind, cpu.A & 0xFF);
    else
        cpu.A = rmw_val<W>(kind, cpu.A);
}

template <class W = RunW> CPU_HOT void op_rmw(Clk &k, int kind, u32 a, int wrap) {
    if (W::m8()) {
        u8 v = cyc_read(k, a);
        cyc_idle(k);
        cyc_write(k, a, rmw_val<W>(kind, v));
    } else {
        // 16-bit order: read low, read high, one idle cycle, then write the high byte before the
        // low byte.
        u32 a2 = addr_next(a, wrap);
        u16 v = cyc_read(k, a);
        v |= cyc_read(k, a2) << 8;
        cyc_idle(k);
        v = rmw_val<W>(kind, v);
        cyc_write(k, a2, v >> 8);
        cyc_write(k, a, v & 0xFF);
    }
}

// ---- Block move: one byte per call; 1 when the instruction must run again ----

template <class W = RunW> CPU_HOT int op_mv(Clk &k, int mvn, u8 dst, u8 src) {
    // DB becomes the destination bank on every call. Each byte costs a read at src:X, a write at
    // dst:Y and two idle cycles.
    cpu.DB = dst;
    u8 v = cyc_read(k, (u32)src << 16 | cpu.X);
    cyc_write(k, (u32)dst << 16 | cpu.Y, v);
    cyc_idle(k);
    cyc_idle(k);
    int d = mvn ? 1 : -1;
    cpu.X += d;
    cpu.Y += d;
    // With 8-bit index registers, X and Y wrap within $00-$FF.
    if (W::x8()) {
        cpu.X &= 0xFF;
        cpu.Y &= 0xFF;
    }
    // A is decremented after the test, so A + 1 bytes are moved: with A = 0 one byte moves, A
    // becomes $FFFF and the call returns 0.
    return cpu.A-- != 0;
}
