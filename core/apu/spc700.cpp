// SPC700 sound CPU: memory decode with the $F0-$FF I/O page, timers and the
// instruction interpreter.
#include "core/apu/apu.h"

ApuRegs apu;

// Cost of each opcode before a taken branch's extra 2 cycles.
const u8 cyc[256] = {
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 6,  8, // 0x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 4,  6, // 1x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 5,  4, // 2x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 3,  8, // 3x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 6,  6, // 4x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 4, 5, 2, 2, 4,  3, // 5x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 5,  5, // 6x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3,  6, // 7x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 2, 4,  5, // 8x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 12, 5, // 9x
    3, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 2, 4,  4, // Ax
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3,  4, // Bx
    3, 8, 4, 5, 4, 5, 4, 7, 2, 5, 6, 4, 5, 2, 4,  9, // Cx
    2, 8, 4, 5, 5, 6, 6, 7, 4, 5, 5, 5, 2, 2, 6,  3, // Dx
    2, 8, 4, 5, 3, 4, 3, 6, 2, 4, 5, 3, 4, 3, 4,  3, // Ex
    2, 8, 4, 5, 4, 5, 5, 6, 3, 4, 5, 4, 2, 2, 4,  3, // Fx
};

// Boot program, mapped at $FFC0 while control bit 7 is set. It announces itself
// with $AA/$BB on ports 0/1, then takes blocks: the main CPU puts the destination
// on ports 2/3, a transfer flag on port 1 (0 = run from the destination) and a
// marker on port 0 ($CC first); each data byte arrives on port 1 with a counter on
// port 0 (0, 1, 2 ...) and is acknowledged by echoing the counter. After a block's
// data the next marker is any value 1 to 128 ahead of the next counter (the game
// sends the last counter + 4), so one compare of port 0 against the next counter
// Y tells all three cases apart: equal, a byte; Y - port 0 positive, still the
// last echo; negative, a marker. Port 0 is read once per decision, so a byte is
// never taken from a half-seen update. Before a block's first byte the last echo
// is the marker itself, compared from one sample in $F8 (plain RAM in the I/O page).
// Cycles in the receive loop: 25 per byte when it is already waiting (cmp 3, bne 2,
// mov 3, mov 4, mov 7, inc 2, bne 4), 11 per poll that finds nothing new.
// Scratch: $00/$01 destination pointer.
const u8 ipl[64] = {
    0x8F, 0xAA, 0xF4, // FFC0        mov  $F4,#$AA      ready word
    0x8F, 0xBB, 0xF5, // FFC3        mov  $F5,#$BB
    0x78, 0xCC, 0xF4, // FFC6 kick:  cmp  $F4,#$CC      wait for the first marker
    0xD0, 0xFB,       // FFC9        bne  kick
    0xBA, 0xF6,       // FFCB head:  movw ya,$F6        destination from ports 2/3
    0xDA, 0x00,       // FFCD        movw $00,ya
    0xE4, 0xF4,       // FFCF        mov  a,$F4         the marker: it stays until echoed
    0xF8, 0xF5,       // FFD1        mov  x,$F5         transfer flag
    0xC4, 0xF4,       // FFD3        mov  $F4,a         echo the marker
    0xD0, 0x03,       // FFD5        bne  data
    0x1F, 0x00, 0x00, // FFD7        jmp  [$0000+x]     X = 0: run the uploaded code
    0x8D, 0x00,       // FFDA data:  mov  y,#0          Y := next counter
    0xFA, 0xF4, 0xF8, // FFDC first: mov  $F8,$F4       sample port 0 once
    0x7E, 0xF8,       // FFDF        cmp  y,$F8
    0xF0, 0x0A,       // FFE1        beq  byte          counter 0: the block's first byte
    0x64, 0xF8,       // FFE3        cmp  a,$F8
    0xF0, 0xF5,       // FFE5        beq  first         still our marker echo
    0x2F, 0xE2,       // FFE7        bra  head          an empty block's marker: a new header
    0x7E, 0xF4,       // FFE9 wait:  cmp  y,$F4         one read of port 0 decides
    0xD0, 0x0D,       // FFEB        bne  other
    0xE4, 0xF5,       // FFED byte:  mov  a,$F5
    0xCB, 0xF4,       // FFEF        mov  $F4,y         echo the counter
    0xD7, 0x00,       // FFF1        mov  [$00]+y,a
    0xFC,             // FFF3        inc  y
    0xD0, 0xF3,       // FFF4        bne  wait
    0xAB, 0x01,       // FFF6        inc  $01           next page after 256 bytes
    0x2F, 0xEF,       // FFF8        bra  wait
    0x10, 0xED,       // FFFA other: bpl  wait          the last echo (Y - 1): not yet
    0x2F, 0xCD,       // FFFC        bra  head          ahead of Y: a block marker
    0xC0, 0xFF,       // FFFE        reset vector
};

// ---- Memory decode ----

u8 spc_read(u16 addr) {
    if ((addr & 0xFFF0) == 0x00F0) {
        switch (addr) {
        case 0xF2: return apu.dspaddr;
        case 0xF3: return apu.dsp[apu.dspaddr & 0x7F];
        case 0xF4:
        case 0xF5:
        case 0xF6:
        case 0xF7: return apu.in_port[addr - 0xF4];
        case 0xFD:
        case 0xFE:
        case 0xFF: {
            SpcTimer *t = &apu.tmr[addr - 0xFD];
            u8 v = t->counter & 15;
            t->counter = 0;
            return v;
        }
        default: return apu.aram[addr];
        }
    }
    if (addr >= 0xFFC0 && (apu.control & 0x80)) return ipl[addr - 0xFFC0];
    return apu.aram[addr];
}

void spc_write(u16 addr, u8 v) {
    if ((addr & 0xFFF0) == 0x00F0) {
        switch (addr) {
        case 0xF1:
            for (int t = 0; t < 3; t++)
                if (((v >> t) & 1) != apu.tmr[t].enabled) {
                    apu_timers_changing();
                    break;
                }
            for (int t = 0; t < 3; t++) {
                u8 on = (v >> t) & 1;
                if (on && !apu.tmr[t].enabled) apu.tmr[t].stage = apu.tmr[t].counter = 0;
                apu.tmr[t].enabled = on;
            }
            if (v & 0x10) apu.in_port[0] = apu.in_port[1] = 0;
            if (v & 0x20) apu.in_port[2] = apu.in_port[3] = 0;
            apu.control = v;
            return;
        case 0xF2: apu.dspaddr = v; return;
        case 0xF3:
            if (apu.dspaddr < 0x80) apu_dsp_write(apu.dspaddr, v);
            return;
        case 0xF4:
        case 0xF5:
        case 0xF6:
        case 0xF7: apu.out_port[addr - 0xF4] = v; return;
        case 0xFA:
        case 0xFB:
        case 0xFC: apu.tmr[addr - 0xFA].target = v; return;
        default: break;
        }
    }
    apu.aram[addr] = v;
}

void spc_timer_tick(SpcTimer *t) {
    t->stage++; // a target of 0 matches when the stage wraps, giving 256
    if (t->stage == t->target) {
        t->stage = 0;
        t->counter = (t->counter + 1) & 15;
    }
}

// ---- Interpreter helpers ----

namespace {

// The helpers are a few instructions each and run for every access; the compiler's
// size limits would otherwise leave some of them as calls in the big switch.
#define SPC_INLINE inline __attribute__((always_inline))

// Plain RAM is most accesses. The boot ROM, the ports and the timer outputs (which
// a waiting program polls) are read here too; the rest of the I/O page takes the
// decode.
SPC_INLINE u8 bus_rd(u16 a) {
    if (static_cast<u16>(a - 0xF0) < 0x10) {
        if ((a & 0xFC) == 0xF4) return apu.in_port[a & 3];
        if (a >= 0xFD) {
            SpcTimer *t = &apu.tmr[a - 0xFD];
            const u8 v = t->counter & 15;
            t->counter = 0;
            return v;
        }
        return spc_read(a);
    }
    if (a >= 0xFFC0 && (apu.control & 0x80)) return ipl[a - 0xFFC0];
    return apu.aram[a];
}
SPC_INLINE void bus_wr(u16 a, u8 v) {
    if (static_cast<u16>(a - 0xF0) < 0x10) {
        if (a == 0xF2)
            apu.dspaddr = v;
        else
            spc_write(a, v);
        return;
    }
    apu.aram[a] = v;
}

SPC_INLINE u16 dp(u8 a) { return ((apu.s.PSW & SPC_P) ? 0x100 : 0) | a; }

SPC_INLINE void setf(u8 f, bool on) { apu.s.PSW = on ? (apu.s.PSW | f) : (apu.s.PSW & ~f); }
SPC_INLINE u8 nz(u8 v) {
    setf(SPC_N, v & 0x80);
    setf(SPC_Z, v == 0);
    return v;
}
SPC_INLINE void nz16(u16 v) {
    setf(SPC_N, v & 0x8000);
    setf(SPC_Z, v == 0);
}

SPC_INLINE u8 op_or(u8 a, u8 b) { return nz(a | b); }
SPC_INLINE u8 op_and(u8 a, u8 b) { return nz(a & b); }
SPC_INLINE u8 op_eor(u8 a, u8 b) { return nz(a ^ b); }
SPC_INLINE u8 op_adc(u8 a, u8 b) {
    int r = a + b + (apu.s.PSW & SPC_C);
    setf(SPC_C, r > 0xFF);
    setf(SPC_H, (a ^ b ^ r) & 0x10);
    setf(SPC_V, ~(a ^ b) & (a ^ r) & 0x80);
    return nz(static_cast<u8>(r));
}
SPC_INLINE u8 op_sbc(u8 a, u8 b) { return op_adc(a, static_cast<u8>(~b)); }
SPC_INLINE u8 op_cmp(u8 a, u8 b) {
    int r = a - b;
    setf(SPC_C, r >= 0);
    nz(static_cast<u8>(r));
    return a; // compare writes nothing back
}
SPC_INLINE u8 op_asl(u8 v) {
    setf(SPC_C, v & 0x80);
    return nz(static_cast<u8>(v << 1));
}
SPC_INLINE u8 op_lsr(u8 v) {
    setf(SPC_C, v & 1);
    return nz(v >> 1);
}
SPC_INLINE u8 op_rol(u8 v) {
    u8 c = apu.s.PSW & SPC_C;
    setf(SPC_C, v & 0x80);
    return nz(static_cast<u8>((v << 1) | c));
}
SPC_INLINE u8 op_ror(u8 v) {
    u8 c = (apu.s.PSW & SPC_C) << 7;
    setf(SPC_C, v & 1);
    return nz((v >> 1) | c);
}
SPC_INLINE u8 op_inc(u8 v) { return nz(v + 1); }
SPC_INLINE u8 op_dec(u8 v) { return nz(v - 1); }

// The eight-way ALU rows in pairs: OR, AND, EOR, CMP, ADC, SBC.
template <int ROW> SPC_INLINE u8 alu(u8 a, u8 b) {
    if constexpr (ROW == 0) return op_or(a, b);
    if constexpr (ROW == 1) return op_and(a, b);
    if constexpr (ROW == 2) return op_eor(a, b);
    if constexpr (ROW == 3) return op_cmp(a, b);
    if constexpr (ROW == 4) return op_adc(a, b);
    if constexpr (ROW == 5) return op_sbc(a, b);
}

SPC_INLINE u16 ya() { return static_cast<u16>(apu.s.Y << 8 | apu.s.A); }
SPC_INLINE void set_ya(u16 v) {
    apu.s.A = static_cast<u8>(v);
    apu.s.Y = static_cast<u8>(v >> 8);
}

// 13-bit absolute bit address with the bit number in the top 3 bits.
SPC_INLINE u16 bit_addr(u16 w) { return w & 0x1FFF; }
SPC_INLINE int bit_num(u16 w) { return w >> 13; }

#define ALU_ROW(h)                                                                                 \
    case h##4: return alu_op<h##4>();                                                              \
    case h##5: return alu_op<h##5>();                                                              \
    case h##6: return alu_op<h##6>();                                                              \
    case h##7: return alu_op<h##7>();                                                              \
    case h##8: return alu_op<h##8>();                                                              \
    case h##9: return alu_op<h##9>();

// The interpreter twice: as it runs, and watched for the wait-loop fast-forward,
// which learns every address an instruction reads and whether it wrote at all.
template <bool WATCH> struct Cpu {
    static SPC_INLINE u8 rd(u16 a) {
        const u8 v = bus_rd(a);
        if constexpr (WATCH) spc_watch_read(a, v);
        return v;
    }
    static SPC_INLINE void wr(u16 a, u8 v) {
        if constexpr (WATCH) spc_watch_write();
        bus_wr(a, v);
    }

    static SPC_INLINE u8 fetch() { return rd(apu.s.PC++); }
    static SPC_INLINE u16 fetch16() {
        u16 lo = fetch();
        return lo | static_cast<u16>(fetch() << 8);
    }
    static SPC_INLINE u8 rd_dp(u8 a) { return rd(dp(a)); }
    static SPC_INLINE void wr_dp(u8 a, u8 v) { wr(dp(a), v); }
    // Direct-page words wrap within the page.
    static SPC_INLINE u16 rd_dp16(u8 a) {
        u16 lo = rd_dp(a);
        return lo | static_cast<u16>(rd_dp(static_cast<u8>(a + 1)) << 8);
    }
    static SPC_INLINE void wr_dp16(u8 a, u16 v) {
        wr_dp(a, static_cast<u8>(v));
        wr_dp(static_cast<u8>(a + 1), static_cast<u8>(v >> 8));
    }
    static SPC_INLINE u16 rd16(u16 a) {
        u16 lo = rd(a);
        return lo | static_cast<u16>(rd(static_cast<u16>(a + 1)) << 8);
    }

    static SPC_INLINE void push(u8 v) { wr(0x100 | apu.s.SP--, v); }
    static SPC_INLINE u8 pop() { return rd(0x100 | ++apu.s.SP); }
    static SPC_INLINE void push16(u16 v) {
        push(static_cast<u8>(v >> 8));
        push(static_cast<u8>(v));
    }
    static SPC_INLINE u16 pop16() {
        u16 lo = pop();
        return lo | static_cast<u16>(pop() << 8);
    }

    // Addressing of the eight-way ALU rows (columns 4-9 and 8).
    static SPC_INLINE u16 ea_dpx() { return dp(static_cast<u8>(fetch() + apu.s.X)); }
    static SPC_INLINE u16 ea_abs() { return fetch16(); }
    static SPC_INLINE u16 ea_absx() { return static_cast<u16>(fetch16() + apu.s.X); }
    static SPC_INLINE u16 ea_absy() { return static_cast<u16>(fetch16() + apu.s.Y); }
    static SPC_INLINE u16 ea_idx() { return rd_dp16(static_cast<u8>(fetch() + apu.s.X)); } // [dp+X]
    static SPC_INLINE u16 ea_idy() {
        return static_cast<u16>(rd_dp16(fetch()) + apu.s.Y);
    } // [dp]+Y

    // Relative branch: the taken branch adds 2 cycles.
    static SPC_INLINE int branch(bool take) {
        i8 rel = static_cast<i8>(fetch());
        if (!take) return 0;
        apu.s.PC = static_cast<u16>(apu.s.PC + rel);
        return 2;
    }

    static SPC_INLINE u16 tvector(int n) { return rd16(static_cast<u16>(0xFFDE - 2 * n)); }

    // Columns 1-3 of every row: TCALL n, SET1 / CLR1 dp.bit, BBS / BBC dp.bit,rel.
    template <int OP> static int bit_op() {
        constexpr int hi = OP >> 4;
        if constexpr ((OP & 0xF) == 1) {
            push16(apu.s.PC);
            apu.s.PC = tvector(hi);
            return cyc[OP];
        } else if constexpr ((OP & 0xF) == 2) {
            u8 d = fetch();
            constexpr u8 m = static_cast<u8>(1 << (hi >> 1));
            u8 v = rd_dp(d);
            wr_dp(d, (hi & 1) ? (v & ~m) : (v | m));
            return cyc[OP];
        } else {
            u8 v = rd_dp(fetch());
            bool set = v & (1 << (hi >> 1));
            return cyc[OP] + branch((hi & 1) ? !set : set);
        }
    }

#define BIT_ROW(h)                                                                                 \
    case h##1: return bit_op<h##1>();                                                              \
    case h##2: return bit_op<h##2>();                                                              \
    case h##3: return bit_op<h##3>();

    // The regular ALU block: rows 0-B of columns 4-9 and 8 share one shape; each
    // opcode gets its own copy with the row, column and addressing fixed.
    template <int OP> static int alu_op() {
        constexpr int hi = OP >> 4, col = OP & 0xF;
        constexpr int row = hi >> 1;
        constexpr bool cmp = row == 3;
        constexpr bool odd = hi & 1;
        if constexpr (col == 4) {
            u16 a = odd ? ea_dpx() : dp(fetch());
            apu.s.A = alu<row>(apu.s.A, rd(a));
        } else if constexpr (col == 5) {
            u16 a = odd ? ea_absx() : ea_abs();
            apu.s.A = alu<row>(apu.s.A, rd(a));
        } else if constexpr (col == 6) {
            u16 a = odd ? ea_absy() : dp(apu.s.X);
            apu.s.A = alu<row>(apu.s.A, rd(a));
        } else if constexpr (col == 7) {
            u16 a = odd ? ea_idy() : ea_idx();
            apu.s.A = alu<row>(apu.s.A, rd(a));
        } else if constexpr (col == 8) {
            if constexpr (!odd) {
                apu.s.A = alu<row>(apu.s.A, fetch());
            } else { // dp,#imm
                u8 imm = fetch();
                u8 d = fetch();
                u8 r = alu<row>(rd_dp(d), imm);
                if constexpr (!cmp) wr_dp(d, r);
            }
        } else if constexpr (col == 9) {
            if constexpr (!odd) { // dd,ds: encoded source first
                u8 src = rd_dp(fetch());
                u8 d = fetch();
                u8 r = alu<row>(rd_dp(d), src);
                if constexpr (!cmp) wr_dp(d, r);
            } else { // (X),(Y)
                u8 src = rd_dp(apu.s.Y);
                u8 r = alu<row>(rd_dp(apu.s.X), src);
                if constexpr (!cmp) wr_dp(apu.s.X, r);
            }
        }
        return cyc[OP];
    }

    static SPC_INLINE int step() {
        u8 op = fetch();
        int extra = 0;
        const int hi = op >> 4;

        switch (op) {
            BIT_ROW(0x0)
            BIT_ROW(0x1)
            BIT_ROW(0x2)
            BIT_ROW(0x3)
            BIT_ROW(0x4)
            BIT_ROW(0x5)
            BIT_ROW(0x6)
            BIT_ROW(0x7)
            BIT_ROW(0x8)
            BIT_ROW(0x9)
            BIT_ROW(0xA)
            BIT_ROW(0xB)
            BIT_ROW(0xC)
            BIT_ROW(0xD)
            BIT_ROW(0xE)
            BIT_ROW(0xF)

            ALU_ROW(0x0)
            ALU_ROW(0x1)
            ALU_ROW(0x2)
            ALU_ROW(0x3)
            ALU_ROW(0x4)
            ALU_ROW(0x5)
            ALU_ROW(0x6)
            ALU_ROW(0x7)
            ALU_ROW(0x8)
            ALU_ROW(0x9)
            ALU_ROW(0xA)
            ALU_ROW(0xB)

        // ---- column 0: branches and flag operations ----
        case 0x00: break; // NOP
        case 0x10: extra = branch(!(apu.s.PSW & SPC_N)); break;
        case 0x30: extra = branch(apu.s.PSW & SPC_N); break;
        case 0x50: extra = branch(!(apu.s.PSW & SPC_V)); break;
        case 0x70: extra = branch(apu.s.PSW & SPC_V); break;
        case 0x90: extra = branch(!(apu.s.PSW & SPC_C)); break;
        case 0xB0: extra = branch(apu.s.PSW & SPC_C); break;
        case 0xD0: extra = branch(!(apu.s.PSW & SPC_Z)); break;
        case 0xF0: extra = branch(apu.s.PSW & SPC_Z); break;
        case 0x20: apu.s.PSW &= ~SPC_P; break;
        case 0x40: apu.s.PSW |= SPC_P; break;
        case 0x60: apu.s.PSW &= ~SPC_C; break;
        case 0x80: apu.s.PSW |= SPC_C; break;
        case 0xA0: apu.s.PSW |= SPC_I; break;
        case 0xC0: apu.s.PSW &= ~SPC_I; break;
        case 0xE0: apu.s.PSW &= ~(SPC_V | SPC_H); break;

        // ---- rows C-F of columns 4-9: moves, compares of X/Y ----
        case 0xC4: wr_dp(fetch(), apu.s.A); break;
        case 0xD4: wr(ea_dpx(), apu.s.A); break;
        case 0xE4: apu.s.A = nz(rd_dp(fetch())); break;
        case 0xF4: apu.s.A = nz(rd(ea_dpx())); break;
        case 0xC5: wr(ea_abs(), apu.s.A); break;
        case 0xD5: wr(ea_absx(), apu.s.A); break;
        case 0xE5: apu.s.A = nz(rd(ea_abs())); break;
        case 0xF5: apu.s.A = nz(rd(ea_absx())); break;
        case 0xC6: wr_dp(apu.s.X, apu.s.A); break;
        case 0xD6: wr(ea_absy(), apu.s.A); break;
        case 0xE6: apu.s.A = nz(rd_dp(apu.s.X)); break;
        case 0xF6: apu.s.A = nz(rd(ea_absy())); break;
        case 0xC7: wr(ea_idx(), apu.s.A); break;
        case 0xD7: wr(ea_idy(), apu.s.A); break;
        case 0xE7: apu.s.A = nz(rd(ea_idx())); break;
        case 0xF7: apu.s.A = nz(rd(ea_idy())); break;
        case 0xC8: op_cmp(apu.s.X, fetch()); break;
        case 0xD8: wr_dp(fetch(), apu.s.X); break;
        case 0xE8: apu.s.A = nz(fetch()); break;
        case 0xF8: apu.s.X = nz(rd_dp(fetch())); break;
        case 0xC9: wr(ea_abs(), apu.s.X); break;
        case 0xD9: wr_dp(static_cast<u8>(fetch() + apu.s.Y), apu.s.X); break;
        case 0xE9: apu.s.X = nz(rd(ea_abs())); break;
        case 0xF9: apu.s.X = nz(rd_dp(static_cast<u8>(fetch() + apu.s.Y))); break;

        // ---- column A: bit operations and 16-bit words ----
        case 0x0A:
        case 0x2A:
        case 0x4A:
        case 0x6A:
        case 0x8A:
        case 0xAA: {
            u16 w = fetch16();
            bool b = (rd(bit_addr(w)) >> bit_num(w)) & 1;
            bool c = apu.s.PSW & SPC_C;
            switch (op) {
            case 0x0A: c = c || b; break;  // OR1 C,m.b
            case 0x2A: c = c || !b; break; // OR1 C,/m.b
            case 0x4A: c = c && b; break;  // AND1 C,m.b
            case 0x6A: c = c && !b; break; // AND1 C,/m.b
            case 0x8A: c = c != b; break;  // EOR1 C,m.b
            default: c = b; break;         // MOV1 C,m.b
            }
            setf(SPC_C, c);
            break;
        }
        case 0xCA: { // MOV1 m.b,C
            u16 w = fetch16();
            u8 m = static_cast<u8>(1 << bit_num(w));
            u8 v = rd(bit_addr(w));
            wr(bit_addr(w), (apu.s.PSW & SPC_C) ? (v | m) : (v & ~m));
            break;
        }
        case 0xEA: { // NOT1 m.b
            u16 w = fetch16();
            u8 v = rd(bit_addr(w));
            wr(bit_addr(w), v ^ static_cast<u8>(1 << bit_num(w)));
            break;
        }
        case 0x1A: { // DECW dp
            u8 d = fetch();
            u16 v = static_cast<u16>(rd_dp16(d) - 1);
            wr_dp16(d, v);
            nz16(v);
            break;
        }
        case 0x3A: { // INCW dp
            u8 d = fetch();
            u16 v = static_cast<u16>(rd_dp16(d) + 1);
            wr_dp16(d, v);
            nz16(v);
            break;
        }
        case 0x5A: { // CMPW YA,dp
            int r = ya() - rd_dp16(fetch());
            setf(SPC_C, r >= 0);
            nz16(static_cast<u16>(r));
            break;
        }
        case 0x7A: { // ADDW YA,dp
            u16 a = ya(), b = rd_dp16(fetch());
            int r = a + b;
            setf(SPC_C, r > 0xFFFF);
            setf(SPC_H, (a ^ b ^ r) & 0x1000);
            setf(SPC_V, ~(a ^ b) & (a ^ r) & 0x8000);
            set_ya(static_cast<u16>(r));
            nz16(static_cast<u16>(r));
            break;
        }
        case 0x9A: { // SUBW YA,dp
            u16 a = ya(), b = rd_dp16(fetch());
            int r = a - b;
            setf(SPC_C, r >= 0);
            setf(SPC_H, !((a ^ b ^ r) & 0x1000));
            setf(SPC_V, (a ^ b) & (a ^ r) & 0x8000);
            set_ya(static_cast<u16>(r));
            nz16(static_cast<u16>(r));
            break;
        }
        case 0xBA: { // MOVW YA,dp
            u16 v = rd_dp16(fetch());
            set_ya(v);
            nz16(v);
            break;
        }
        case 0xDA: wr_dp16(fetch(), ya()); break; // MOVW dp,YA
        case 0xFA: {                              // MOV dd,ds: encoded source first
            u8 v = rd_dp(fetch());
            wr_dp(fetch(), v);
            break;
        }

        // ---- column B: shifts, inc/dec and Y moves on the direct page ----
        case 0x0B:
        case 0x1B:
        case 0x2B:
        case 0x3B:
        case 0x4B:
        case 0x5B:
        case 0x6B:
        case 0x7B:
        case 0x8B:
        case 0x9B:
        case 0xAB:
        case 0xBB:
        case 0x0C:
        case 0x2C:
        case 0x4C:
        case 0x6C:
        case 0x8C:
        case 0xAC: {
            u16 a;
            if ((op & 0xF) == 0xB)
                a = (hi & 1) ? ea_dpx() : dp(fetch());
            else
                a = ea_abs();
            u8 v = rd(a);
            switch (hi >> 1) {
            case 0: v = op_asl(v); break;
            case 1: v = op_rol(v); break;
            case 2: v = op_lsr(v); break;
            case 3: v = op_ror(v); break;
            case 4: v = op_dec(v); break;
            default: v = op_inc(v); break;
            }
            wr(a, v);
            break;
        }
        case 0xCB: wr_dp(fetch(), apu.s.Y); break;
        case 0xDB: wr(ea_dpx(), apu.s.Y); break;
        case 0xEB: apu.s.Y = nz(rd_dp(fetch())); break;
        case 0xFB: apu.s.Y = nz(rd(ea_dpx())); break;

        // ---- column C: accumulator shifts, register inc/dec, Y stores ----
        case 0x1C: apu.s.A = op_asl(apu.s.A); break;
        case 0x3C: apu.s.A = op_rol(apu.s.A); break;
        case 0x5C: apu.s.A = op_lsr(apu.s.A); break;
        case 0x7C: apu.s.A = op_ror(apu.s.A); break;
        case 0x9C: apu.s.A = op_dec(apu.s.A); break;
        case 0xBC: apu.s.A = op_inc(apu.s.A); break;
        case 0xCC: wr(ea_abs(), apu.s.Y); break;
        case 0xDC: apu.s.Y = op_dec(apu.s.Y); break;
        case 0xEC: apu.s.Y = nz(rd(ea_abs())); break;
        case 0xFC: apu.s.Y = op_inc(apu.s.Y); break;

        // ---- column D: stack and register transfers ----
        case 0x0D: push(apu.s.PSW); break;
        case 0x2D: push(apu.s.A); break;
        case 0x4D: push(apu.s.X); break;
        case 0x6D: push(apu.s.Y); break;
        case 0x1D: apu.s.X = op_dec(apu.s.X); break;
        case 0x3D: apu.s.X = op_inc(apu.s.X); break;
        case 0x5D: apu.s.X = nz(apu.s.A); break;
        case 0x7D: apu.s.A = nz(apu.s.X); break;
        case 0x8D: apu.s.Y = nz(fetch()); break;
        case 0x9D: apu.s.X = nz(apu.s.SP); break;
        case 0xAD: op_cmp(apu.s.Y, fetch()); break;
        case 0xBD: apu.s.SP = apu.s.X; break;
        case 0xCD: apu.s.X = nz(fetch()); break;
        case 0xDD: apu.s.A = nz(apu.s.Y); break;
        case 0xED: apu.s.PSW ^= SPC_C; break;
        case 0xFD: apu.s.Y = nz(apu.s.A); break;

        // ---- column E ----
        case 0x0E:
        case 0x4E: { // TSET1 / TCLR1 !abs
            u16 a = ea_abs();
            u8 v = rd(a);
            nz(static_cast<u8>(apu.s.A - v));
            wr(a, op == 0x0E ? (v | apu.s.A) : (v & ~apu.s.A));
            break;
        }
        case 0x1E: op_cmp(apu.s.X, rd(ea_abs())); break;
        case 0x3E: op_cmp(apu.s.X, rd_dp(fetch())); break;
        case 0x5E: op_cmp(apu.s.Y, rd(ea_abs())); break;
        case 0x7E: op_cmp(apu.s.Y, rd_dp(fetch())); break;
        case 0x2E: { // CBNE dp,rel
            u8 v = rd_dp(fetch());
            extra = branch(apu.s.A != v);
            break;
        }
        case 0xDE: { // CBNE dp+X,rel
            u8 v = rd(ea_dpx());
            extra = branch(apu.s.A != v);
            break;
        }
        case 0x6E: { // DBNZ dp,rel
            u8 d = fetch();
            u8 v = static_cast<u8>(rd_dp(d) - 1);
            wr_dp(d, v);
            extra = branch(v != 0);
            break;
        }
        case 0xFE: // DBNZ Y,rel
            apu.s.Y--;
            extra = branch(apu.s.Y != 0);
            break;
        case 0x8E: apu.s.PSW = pop(); break;
        case 0xAE: apu.s.A = pop(); break;
        case 0xCE: apu.s.X = pop(); break;
        case 0xEE: apu.s.Y = pop(); break;
        case 0x9E: { // DIV YA,X
            u16 v = ya();
            u8 x = apu.s.X;
            setf(SPC_V, apu.s.Y >= x);
            setf(SPC_H, (apu.s.Y & 15) >= (x & 15));
            if (apu.s.Y < 2 * x) {
                apu.s.A = static_cast<u8>(v / x);
                apu.s.Y = static_cast<u8>(v % x);
            } else {
                int rem = v - x * 512;
                apu.s.A = static_cast<u8>(255 - rem / (256 - x));
                apu.s.Y = static_cast<u8>(x + rem % (256 - x));
            }
            nz(apu.s.A);
            break;
        }
        case 0xBE: { // DAS
            if (!(apu.s.PSW & SPC_C) || apu.s.A > 0x99) {
                apu.s.A -= 0x60;
                apu.s.PSW &= ~SPC_C;
            }
            if (!(apu.s.PSW & SPC_H) || (apu.s.A & 15) > 9) apu.s.A -= 6;
            nz(apu.s.A);
            break;
        }

        // ---- column F: calls, jumps and the rest ----
        case 0x0F: // BRK
            push16(apu.s.PC);
            push(apu.s.PSW);
            apu.s.PSW = (apu.s.PSW | SPC_B) & ~SPC_I;
            apu.s.PC = tvector(0);
            break;
        case 0x1F: apu.s.PC = rd16(static_cast<u16>(fetch16() + apu.s.X)); break;
        case 0x2F: branch(true); break; // BRA: its table cost covers the jump
        case 0x3F: {
            u16 t = fetch16();
            push16(apu.s.PC);
            apu.s.PC = t;
            break;
        }
        case 0x4F: {
            u8 n = fetch();
            push16(apu.s.PC);
            apu.s.PC = 0xFF00 | n;
            break;
        }
        case 0x5F: apu.s.PC = fetch16(); break;
        case 0x6F: apu.s.PC = pop16(); break;
        case 0x7F:
            apu.s.PSW = pop();
            apu.s.PC = pop16();
            break;
        case 0x8F: { // MOV dp,#imm
            u8 imm = fetch();
            wr_dp(fetch(), imm);
            break;
        }
        case 0x9F: apu.s.A = nz(static_cast<u8>(apu.s.A >> 4 | apu.s.A << 4)); break;
        case 0xAF: wr_dp(apu.s.X++, apu.s.A); break;
        case 0xBF: apu.s.A = nz(rd_dp(apu.s.X++)); break;
        case 0xCF: { // MUL YA
            set_ya(static_cast<u16>(apu.s.Y * apu.s.A));
            nz(apu.s.Y);
            break;
        }
        case 0xDF: { // DAA
            if ((apu.s.PSW & SPC_C) || apu.s.A > 0x99) {
                apu.s.A += 0x60;
                apu.s.PSW |= SPC_C;
            }
            if ((apu.s.PSW & SPC_H) || (apu.s.A & 15) > 9) apu.s.A += 6;
            nz(apu.s.A);
            break;
        }
        case 0xEF: // SLEEP
        case 0xFF: // STOP
            apu.s.halted = 1;
            apu.s.PC--;
            break;
        }
        return cyc[op] + extra;
    }
};

} // namespace

// ---- Interpreter ----

int spc_step() { return Cpu<false>::step(); }
int spc_step_watched() { return Cpu<true>::step(); }
