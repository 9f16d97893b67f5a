// 65816 interpreter: one instruction per cpu_step, every bus cycle in order.
//
// Decoding is one indexed call per opcode. The table is built at compile time from
// exec<OP>: the accumulator group and the read-modify-write group are decoded from the
// opcode's bits (operation from the top three, addressing mode from the low five); every
// other opcode has its own row below.
#include <array>
#include <cstdio>
#include <utility>

#include "core/cpu/cov.h"
#include "core/cpu/ops.h"

namespace {

// ORA AND EOR ADC STA LDA CMP SBC: low bits 01, or low five bits 03 07 0F 12 13 17 1F.
constexpr bool acc_group(int op) {
    int lo = op & 0x1F;
    return (op & 3) == 1 || lo == 0x03 || lo == 0x07 || lo == 0x0F || lo == 0x12 || lo == 0x13 ||
           lo == 0x17 || lo == 0x1F;
}

// TSB/TRB dp and abs, and the $x6/$xE shifts, rotates, INC and DEC on memory.
constexpr bool rmw_group(int op) {
    if (op == 0x04 || op == 0x0C || op == 0x14 || op == 0x1C) return true;
    int hi = op >> 4;
    return (op & 7) == 6 && (hi < 8 || hi >= 0xC);
}

// Read-modify-write kind by the top three bits of the $x6/$xE group.
constexpr i8 kind[8] = {RMW_ASL, RMW_ROL, RMW_LSR, RMW_ROR, -1, -1, RMW_DEC, RMW_INC};

u32 a_dp() { return ea_dp(bk, f8()); }
u32 a_abs() { return (u32)cpu.DB << 16 | f16(); }

void note_jump(u32 from) {
    if (cov_cpu) cov_note_jump(from, (u32)cpu.PB << 16 | cpu.PC);
}

template <int FN> void acc_op(u16 v) {
    if constexpr (FN == 0)
        op_ora(v);
    else if constexpr (FN == 1)
        op_and(v);
    else if constexpr (FN == 2)
        op_eor(v);
    else if constexpr (FN == 3)
        op_adc(v);
    else if constexpr (FN == 5)
        op_lda(v);
    else if constexpr (FN == 6)
        op_cmp(v);
    else if constexpr (FN == 7)
        op_sbc(v);
}

template <int OP> void acc() {
    constexpr int mode = OP & 0x1F, fn = OP >> 5;
    constexpr bool sta = fn == 4;
    if constexpr (mode == 0x09) {
        u16 v = m8() ? f8() : f16();
        // The STA position with an immediate is BIT #: Z only.
        if constexpr (sta)
            set_flag(P_Z, !(cpu.A & v & (m8() ? 0xFF : 0xFFFF)));
        else
            acc_op<fn>(v);
    } else {
        // Bank-0 modes keep the second byte in bank 0; the rest carry into the next bank.
        constexpr int wrap = mode == 0x03 || mode == 0x05 || mode == 0x15;
        u32 ea;
        if constexpr (mode == 0x01) { // (dp,X)
            ea = (u32)cpu.DB << 16 | rd16(bk, ea_dpx(bk, f8()), 1);
        } else if constexpr (mode == 0x03) { // sr,S
            u8 o = f8();
            bus_idle();
            ea = (cpu.S + o) & 0xFFFF;
        } else if constexpr (mode == 0x05) { // dp
            ea = a_dp();
        } else if constexpr (mode == 0x07) { // [dp]
            ea = rd24(bk, a_dp());
        } else if constexpr (mode == 0x0D) { // abs
            ea = a_abs();
        } else if constexpr (mode == 0x0F) { // long
            ea = f24();
        } else if constexpr (mode == 0x11) { // (dp),Y
            u16 p = rd16(bk, a_dp(), 1);
            ea = ea_absi(bk, p, cpu.Y, sta);
        } else if constexpr (mode == 0x12) { // (dp)
            ea = (u32)cpu.DB << 16 | rd16(bk, a_dp(), 1);
        } else if constexpr (mode == 0x13) { // (sr,S),Y
            u8 o = f8();
            bus_idle();
            u16 p = rd16(bk, (cpu.S + o) & 0xFFFF, 1);
            bus_idle();
            ea = (((u32)cpu.DB << 16) + p + cpu.Y) & 0xFFFFFF;
        } else if constexpr (mode == 0x15) { // dp,X
            ea = ea_dpx(bk, f8());
        } else if constexpr (mode == 0x17) { // [dp],Y
            ea = (rd24(bk, a_dp()) + cpu.Y) & 0xFFFFFF;
        } else if constexpr (mode == 0x19) { // abs,Y
            ea = ea_absi(bk, f16(), cpu.Y, sta);
        } else if constexpr (mode == 0x1D) { // abs,X
            ea = ea_absi(bk, f16(), cpu.X, sta);
        } else { // long,X
            static_assert(mode == 0x1F);
            ea = (f24() + cpu.X) & 0xFFFFFF;
        }
        if constexpr (sta)
            op_sta(bk, ea, wrap);
        else
            acc_op<fn>(rdM(bk, ea, wrap));
    }
}

template <int OP> void rmw() {
    constexpr int mode = OP & 0x1F;
    constexpr int k = (OP == 0x04 || OP == 0x0C)   ? RMW_TSB
                      : (OP == 0x14 || OP == 0x1C) ? RMW_TRB
                                                   : kind[OP >> 5];
    static_assert(k >= 0);
    if constexpr (mode == 0x04 || mode == 0x06 || mode == 0x14)
        op_rmw(bk, k, a_dp(), 1);
    else if constexpr (mode == 0x0C || mode == 0x0E || mode == 0x1C)
        op_rmw(bk, k, a_abs(), 0);
    else if constexpr (mode == 0x16)
        op_rmw(bk, k, ea_dpx(bk, f8()), 1);
    else
        op_rmw(bk, k, ea_absi(bk, f16(), cpu.X, 1), 0);
}

// at = the opcode's 24-bit address.
template <int OP> void exec(u32 at) {
    if constexpr (acc_group(OP))
        acc<OP>();
    else if constexpr (rmw_group(OP))
        rmw<OP>();
    else
        std::fprintf(stderr, "bad opcode %02x at %06x\n", OP, at);
}

#define OPC(n) template <> void exec<n>(u32 at)

// Interrupts by instruction: the signature byte is read and ignored.
OPC(0x00) { f8(), cpu_interrupt(0xFFE6, 0xFFFE, 1); } // BRK
OPC(0x02) { f8(), cpu_interrupt(0xFFE4, 0xFFF4, 0); } // COP

// Flags.
OPC(0x18) { bus_idle(), cpu.P &= ~P_C; } // CLC
OPC(0x38) { bus_idle(), cpu.P |= P_C; }  // SEC
OPC(0x58) { bus_idle(), cpu.P &= ~P_I; } // CLI
OPC(0x78) { bus_idle(), cpu.P |= P_I; }  // SEI
OPC(0xB8) { bus_idle(), cpu.P &= ~P_V; } // CLV
OPC(0xD8) { bus_idle(), cpu.P &= ~P_D; } // CLD
OPC(0xF8) { bus_idle(), cpu.P |= P_D; }  // SED

OPC(0xEA) { bus_idle(); }                              // NOP
OPC(0x42) { f8(); }                                    // WDM
OPC(0xCB) { bus_idle(), bus_idle(), cpu.waiting = 1; } // WAI
OPC(0xDB) { bus_idle(), bus_idle(), cpu.stopped = 1; } // STP
OPC(0xC2) { op_rep(bk, f8()); }                        // REP
OPC(0xE2) { op_sep(bk, f8()); }                        // SEP
OPC(0xFB) { op_xce(bk); }                              // XCE

// Transfers.
OPC(0x1B) { op_tcs(bk); }
OPC(0x9A) { op_txs(bk); }
OPC(0x3B) { op_tsc(bk); }
OPC(0x5B) { op_tcd(bk); }
OPC(0x7B) { op_tdc(bk); }
OPC(0xAA) { op_tax(bk); }
OPC(0xA8) { op_tay(bk); }
OPC(0xBA) { op_tsx(bk); }
OPC(0x8A) { op_txa(bk); }
OPC(0x98) { op_tya(bk); }
OPC(0x9B) { op_txy(bk); }
OPC(0xBB) { op_tyx(bk); }
OPC(0xEB) { op_xba(bk); }

OPC(0xE8) { op_inx(bk); }
OPC(0xC8) { op_iny(bk); }
OPC(0xCA) { op_dex(bk); }
OPC(0x88) { op_dey(bk); }

// Accumulator shifts, rotates, INC and DEC.
OPC(0x0A) { op_rmw_a(bk, RMW_ASL); }
OPC(0x4A) { op_rmw_a(bk, RMW_LSR); }
OPC(0x2A) { op_rmw_a(bk, RMW_ROL); }
OPC(0x6A) { op_rmw_a(bk, RMW_ROR); }
OPC(0x1A) { op_rmw_a(bk, RMW_INC); }
OPC(0x3A) { op_rmw_a(bk, RMW_DEC); }

// Stack.
OPC(0x48) { op_pha(bk); }
OPC(0xDA) { op_phx(bk); }
OPC(0x5A) { op_phy(bk); }
OPC(0x8B) { op_phb(bk); }
OPC(0x4B) { op_phk(bk); }
OPC(0x0B) { op_phd(bk); }
OPC(0x08) { op_php(bk); }
OPC(0x68) { op_pla(bk); }
OPC(0xFA) { op_plx(bk); }
OPC(0x7A) { op_ply(bk); }
OPC(0xAB) { op_plb(bk); }
OPC(0x2B) { op_pld(bk); }
OPC(0x28) { op_plp(bk); }
OPC(0xF4) { push16(bk, f16()); }               // PEA
OPC(0xD4) { push16(bk, rd16(bk, a_dp(), 1)); } // PEI
OPC(0x62) {                                    // PER
    u16 o = f16();
    bus_idle();
    push16(bk, cpu.PC + o);
}

// Index loads, compares and stores; STZ and BIT.
OPC(0xA0) { op_ldy(fX()); }
OPC(0xA2) { op_ldx(fX()); }
OPC(0xC0) { op_cpy(fX()); }
OPC(0xE0) { op_cpx(fX()); }

OPC(0xA4) { op_ldy(rdX(bk, a_dp(), 1)); }
OPC(0xA6) { op_ldx(rdX(bk, a_dp(), 1)); }
OPC(0xC4) { op_cpy(rdX(bk, a_dp(), 1)); }
OPC(0xE4) { op_cpx(rdX(bk, a_dp(), 1)); }
OPC(0x84) { op_sty(bk, a_dp(), 1); }
OPC(0x86) { op_stx(bk, a_dp(), 1); }
OPC(0x64) { op_stz(bk, a_dp(), 1); }
OPC(0x24) { op_bit(rdM(bk, a_dp(), 1)); }

OPC(0xAC) { op_ldy(rdX(bk, a_abs(), 0)); }
OPC(0xAE) { op_ldx(rdX(bk, a_abs(), 0)); }
OPC(0xCC) { op_cpy(rdX(bk, a_abs(), 0)); }
OPC(0xEC) { op_cpx(rdX(bk, a_abs(), 0)); }
OPC(0x8C) { op_sty(bk, a_abs(), 0); }
OPC(0x8E) { op_stx(bk, a_abs(), 0); }
OPC(0x9C) { op_stz(bk, a_abs(), 0); }
OPC(0x2C) { op_bit(rdM(bk, a_abs(), 0)); }

OPC(0xB4) { op_ldy(rdX(bk, ea_dpx(bk, f8()), 1)); }
OPC(0x94) { op_sty(bk, ea_dpx(bk, f8()), 1); }
OPC(0xB6) { op_ldx(rdX(bk, ea_dpy(bk, f8()), 1)); }
OPC(0x96) { op_stx(bk, ea_dpy(bk, f8()), 1); }
OPC(0x74) { op_stz(bk, ea_dpx(bk, f8()), 1); }
OPC(0x34) { op_bit(rdM(bk, ea_dpx(bk, f8()), 1)); }

OPC(0xBC) { op_ldy(rdX(bk, ea_absi(bk, f16(), cpu.X, 0), 0)); }
OPC(0xBE) { op_ldx(rdX(bk, ea_absi(bk, f16(), cpu.Y, 0), 0)); }
OPC(0x3C) { op_bit(rdM(bk, ea_absi(bk, f16(), cpu.X, 0), 0)); }
OPC(0x9E) { op_stz(bk, ea_absi(bk, f16(), cpu.X, 1), 0); }

// Branches.
OPC(0x10) { branch(bk, !(cpu.P & P_N)); } // BPL
OPC(0x30) { branch(bk, cpu.P & P_N); }    // BMI
OPC(0x50) { branch(bk, !(cpu.P & P_V)); } // BVC
OPC(0x70) { branch(bk, cpu.P & P_V); }    // BVS
OPC(0x90) { branch(bk, !(cpu.P & P_C)); } // BCC
OPC(0xB0) { branch(bk, cpu.P & P_C); }    // BCS
OPC(0xD0) { branch(bk, !(cpu.P & P_Z)); } // BNE
OPC(0xF0) { branch(bk, cpu.P & P_Z); }    // BEQ
OPC(0x80) { branch(bk, true); }           // BRA
OPC(0x82) {                               // BRL
    u16 o = f16();
    bus_idle();
    cpu.PC += o;
}

// Jumps, calls and returns.
OPC(0x4C) { cpu.PC = f16(); } // JMP abs
OPC(0x5C) {                   // JML long
    u32 t = f24();
    cpu.PC = t & 0xFFFF;
    cpu.PB = t >> 16;
}
OPC(0x6C) { // JMP (abs)
    cpu.PC = rd16(bk, f16(), 1);
    note_jump(at);
}
OPC(0x7C) { // JMP (abs,X)
    u16 o = f16();
    bus_idle();
    cpu.PC = rd16(bk, (u32)cpu.PB << 16 | (u16)(o + cpu.X), 1);
    note_jump(at);
}
OPC(0xDC) { // JML [abs]
    u32 t = rd24(bk, f16());
    cpu.PC = t & 0xFFFF;
    cpu.PB = t >> 16;
    note_jump(at);
}
OPC(0x20) { // JSR abs
    u16 t = f16();
    bus_idle();
    push16(bk, cpu.PC - 1);
    cpu.PC = t;
}
OPC(0xFC) { // JSR (abs,X)
    u16 o = f16();
    push16(bk, cpu.PC - 1);
    bus_idle();
    cpu.PC = rd16(bk, (u32)cpu.PB << 16 | (u16)(o + cpu.X), 1);
    note_jump(at);
}
OPC(0x22) { // JSL
    u16 t = f16();
    push8(bk, cpu.PB);
    bus_idle();
    u8 bank = f8();
    push16(bk, cpu.PC - 1);
    cpu.PC = t;
    cpu.PB = bank;
}
OPC(0x60) { // RTS
    bus_idle();
    bus_idle();
    cpu.PC = pull16(bk) + 1;
    bus_idle();
    note_jump(at);
}
OPC(0x6B) { // RTL
    bus_idle();
    bus_idle();
    u16 w = pull16(bk);
    cpu.PB = pull8(bk);
    cpu.PC = w + 1;
    note_jump(at);
}
OPC(0x40) { // RTI
    bus_idle();
    bus_idle();
    cpu.P = pull8(bk);
    fix_mode();
    cpu.PC = pull16(bk);
    if (!cpu.E) cpu.PB = pull8(bk);
    note_jump(at);
}

// Block moves: one byte per step; the instruction repeats until A runs out.
OPC(0x44) { // MVP
    u8 dst = f8(), src = f8();
    if (op_mv(bk, 0, dst, src)) cpu.PC -= 3;
}
OPC(0x54) { // MVN
    u8 dst = f8(), src = f8();
    if (op_mv(bk, 1, dst, src)) cpu.PC -= 3;
}

#undef OPC

template <std::size_t... I> constexpr auto make_ops(std::index_sequence<I...>) {
    return std::array<void (*)(u32), 256>{exec<(int)I>...};
}
constexpr auto cpu_ops = make_ops(std::make_index_sequence<256>{});

// Coverage marks of the instruction at addr (coverage runs only).
[[gnu::noinline, gnu::cold]] void cov_mark(u32 addr) {
    u8 bits = 1 | (m8() ? 2 : 4) | (x8() ? 8 : 16);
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
    cpu_ops[f8()](at);
}
