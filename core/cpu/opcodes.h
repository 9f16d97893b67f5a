// What each opcode is, as data (mode, length, flags); what it does is instructions.h.
// The 65816's opcodes, one row each: the helper that performs it, its addressing mode
// (which gives its length), and what the translator needs to know of it. The
// interpreter, the length decoder and the translator all read this table; the bodies are
// cpu_op (instructions.h), shared by the interpreter and translated code.
#pragma once
#include "core/types.h"

// Addressing modes, by the operand they fetch after the opcode.
enum CpuMode : u8 {
    AM_IMP,    // none
    AM_IMM8,   // one byte: REP and SEP's mask, BRK, COP and WDM's signature
    AM_IMM_M,  // #, at the accumulator's width
    AM_IMM_X,  // #, at the index registers' width
    AM_REL8,   // branch offset
    AM_REL16,  // long branch offset (BRL, PER)
    AM_DP,     // dp
    AM_DPX,    // dp,X
    AM_DPY,    // dp,Y
    AM_DPI,    // (dp)
    AM_DPIX,   // (dp,X)
    AM_DPIY,   // (dp),Y
    AM_DPL,    // [dp]
    AM_DPLY,   // [dp],Y
    AM_SR,     // sr,S
    AM_SRIY,   // (sr,S),Y
    AM_ABS,    // abs, in the data bank
    AM_ABSX,   // abs,X
    AM_ABSY,   // abs,Y
    AM_LONG,   // long
    AM_LONGX,  // long,X
    AM_ADDR16, // a word used as it stands: jump and call targets, PEA
    AM_ADDR24, // JML long
    AM_JSL,    // JSL: the address word, then the bank byte after the pushes
    AM_MOVE,   // MVN, MVP: destination bank, source bank
};

// What an opcode does: the helper it calls (op_lda ...), or its own body for the rest.
// clang-format off
enum CpuFn : u8 {
    F_ORA, F_AND, F_EOR, F_ADC, F_STA, F_LDA, F_CMP, F_SBC, F_BIT, F_BIT_IMM,
    F_LDX, F_LDY, F_CPX, F_CPY, F_STX, F_STY, F_STZ, F_RMW, F_RMW_A,
    F_TCS, F_TXS, F_TSC, F_TCD, F_TDC, F_TAX, F_TAY, F_TSX, F_TXA, F_TYA, F_TXY, F_TYX, F_XBA,
    F_INX, F_INY, F_DEX, F_DEY,
    F_PHA, F_PHX, F_PHY, F_PHB, F_PHK, F_PHD, F_PHP, F_PLA, F_PLX, F_PLY, F_PLB, F_PLD, F_PLP,
    F_PEA, F_PEI, F_PER,
    F_REP, F_SEP, F_XCE, F_CLEAR, F_SET, F_NOP, F_WDM, F_WAI, F_STP, F_INTERRUPT,
    F_BRANCH, F_BRA, F_BRL, F_JMP, F_JML, F_JMP_IND, F_JMP_INDX, F_JML_IND, F_JSR, F_JSR_INDX,
    F_JSL, F_RTS, F_RTL, F_RTI, F_MOVE,
};
// clang-format on

enum : u8 {
    OP_ENDS = 1,      // a translated block returns after it: a control transfer, a mode
                      // change the translator cannot follow (PLP, XCE), or a wait
    OP_WRITES = 2,    // writes memory
    OP_NOTE_JUMP = 4, // a return or an indirect jump: a coverage run notes where it went
    // The translator's flow analysis:
    OP_TARGET = 8,   // goes to the address its operand names (relative, in the bank, or long)
    OP_NO_NEXT = 16, // never goes on to the next instruction
    OP_CALL = 32,    // a call to its target: comes back after it
    OP_RETURN = 64,  // comes back to where a call noted
};

struct CpuOp {
    u8 fn;    // CpuFn
    u8 mode;  // CpuMode
    u8 arg;   // the helper's constant: a read-modify-write kind, a P bit, BRK (1) or COP
              // (0), MVN (1) or MVP (0); a branch is taken when that P bit equals bit 5 of
              // the opcode
    u8 flags; // OP_ENDS, OP_WRITES, OP_NOTE_JUMP, and the flow's OP_TARGET ... OP_RETURN
};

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
// The M/X state as translated code is made for and keyed by: M in bit 1, X in bit 0.
// P keeps M and X side by side in that order, so the pair is one shift: every translated
// block's entry and return takes it.
static_assert(P_M == P_X << 1);
constexpr u32 cpu_mx(u8 p) { return static_cast<u32>(p / P_X) & 3u; }

// Read-modify-write kinds.
constexpr int RMW_ASL = 0, RMW_LSR = 1, RMW_ROL = 2, RMW_ROR = 3, RMW_INC = 4, RMW_DEC = 5,
              RMW_TSB = 6, RMW_TRB = 7;

// clang-format off
constexpr CpuOp cpu_ops[256] = {
    {F_INTERRUPT, AM_IMM8, 1, OP_ENDS | OP_WRITES}, // 00 BRK #
    {F_ORA, AM_DPIX, 0, 0}, // 01 ORA (dp,X)
    {F_INTERRUPT, AM_IMM8, 0, OP_ENDS | OP_WRITES}, // 02 COP #
    {F_ORA, AM_SR, 0, 0}, // 03 ORA sr,S
    {F_RMW, AM_DP, RMW_TSB, OP_WRITES}, // 04 TSB dp
    {F_ORA, AM_DP, 0, 0}, // 05 ORA dp
    {F_RMW, AM_DP, RMW_ASL, OP_WRITES}, // 06 ASL dp
    {F_ORA, AM_DPL, 0, 0}, // 07 ORA [dp]
    {F_PHP, AM_IMP, 0, OP_WRITES}, // 08 PHP
    {F_ORA, AM_IMM_M, 0, 0}, // 09 ORA #
    {F_RMW_A, AM_IMP, RMW_ASL, 0}, // 0A ASL A
    {F_PHD, AM_IMP, 0, OP_WRITES}, // 0B PHD
    {F_RMW, AM_ABS, RMW_TSB, OP_WRITES}, // 0C TSB abs
    {F_ORA, AM_ABS, 0, 0}, // 0D ORA abs
    {F_RMW, AM_ABS, RMW_ASL, OP_WRITES}, // 0E ASL abs
    {F_ORA, AM_LONG, 0, 0}, // 0F ORA long
    {F_BRANCH, AM_REL8, P_N, OP_ENDS | OP_TARGET}, // 10 BPL rel
    {F_ORA, AM_DPIY, 0, 0}, // 11 ORA (dp),Y
    {F_ORA, AM_DPI, 0, 0}, // 12 ORA (dp)
    {F_ORA, AM_SRIY, 0, 0}, // 13 ORA (sr,S),Y
    {F_RMW, AM_DP, RMW_TRB, OP_WRITES}, // 14 TRB dp
    {F_ORA, AM_DPX, 0, 0}, // 15 ORA dp,X
    {F_RMW, AM_DPX, RMW_ASL, OP_WRITES}, // 16 ASL dp,X
    {F_ORA, AM_DPLY, 0, 0}, // 17 ORA [dp],Y
    {F_CLEAR, AM_IMP, P_C, 0}, // 18 CLC
    {F_ORA, AM_ABSY, 0, 0}, // 19 ORA abs,Y
    {F_RMW_A, AM_IMP, RMW_INC, 0}, // 1A INC A
    {F_TCS, AM_IMP, 0, 0}, // 1B TCS
    {F_RMW, AM_ABS, RMW_TRB, OP_WRITES}, // 1C TRB abs
    {F_ORA, AM_ABSX, 0, 0}, // 1D ORA abs,X
    {F_RMW, AM_ABSX, RMW_ASL, OP_WRITES}, // 1E ASL abs,X
    {F_ORA, AM_LONGX, 0, 0}, // 1F ORA long,X
    {F_JSR, AM_ADDR16, 0, OP_ENDS | OP_WRITES | OP_TARGET | OP_CALL}, // 20 JSR abs
    {F_AND, AM_DPIX, 0, 0}, // 21 AND (dp,X)
    {F_JSL, AM_JSL, 0, OP_ENDS | OP_WRITES | OP_TARGET | OP_CALL}, // 22 JSL long
    {F_AND, AM_SR, 0, 0}, // 23 AND sr,S
    {F_BIT, AM_DP, 0, 0}, // 24 BIT dp
    {F_AND, AM_DP, 0, 0}, // 25 AND dp
    {F_RMW, AM_DP, RMW_ROL, OP_WRITES}, // 26 ROL dp
    {F_AND, AM_DPL, 0, 0}, // 27 AND [dp]
    {F_PLP, AM_IMP, 0, OP_ENDS}, // 28 PLP
    {F_AND, AM_IMM_M, 0, 0}, // 29 AND #
    {F_RMW_A, AM_IMP, RMW_ROL, 0}, // 2A ROL A
    {F_PLD, AM_IMP, 0, 0}, // 2B PLD
    {F_BIT, AM_ABS, 0, 0}, // 2C BIT abs
    {F_AND, AM_ABS, 0, 0}, // 2D AND abs
    {F_RMW, AM_ABS, RMW_ROL, OP_WRITES}, // 2E ROL abs
    {F_AND, AM_LONG, 0, 0}, // 2F AND long
    {F_BRANCH, AM_REL8, P_N, OP_ENDS | OP_TARGET}, // 30 BMI rel
    {F_AND, AM_DPIY, 0, 0}, // 31 AND (dp),Y
    {F_AND, AM_DPI, 0, 0}, // 32 AND (dp)
    {F_AND, AM_SRIY, 0, 0}, // 33 AND (sr,S),Y
    {F_BIT, AM_DPX, 0, 0}, // 34 BIT dp,X
    {F_AND, AM_DPX, 0, 0}, // 35 AND dp,X
    {F_RMW, AM_DPX, RMW_ROL, OP_WRITES}, // 36 ROL dp,X
    {F_AND, AM_DPLY, 0, 0}, // 37 AND [dp],Y
    {F_SET, AM_IMP, P_C, 0}, // 38 SEC
    {F_AND, AM_ABSY, 0, 0}, // 39 AND abs,Y
    {F_RMW_A, AM_IMP, RMW_DEC, 0}, // 3A DEC A
    {F_TSC, AM_IMP, 0, 0}, // 3B TSC
    {F_BIT, AM_ABSX, 0, 0}, // 3C BIT abs,X
    {F_AND, AM_ABSX, 0, 0}, // 3D AND abs,X
    {F_RMW, AM_ABSX, RMW_ROL, OP_WRITES}, // 3E ROL abs,X
    {F_AND, AM_LONGX, 0, 0}, // 3F AND long,X
    {F_RTI, AM_IMP, 0, OP_ENDS | OP_NOTE_JUMP | OP_NO_NEXT}, // 40 RTI
    {F_EOR, AM_DPIX, 0, 0}, // 41 EOR (dp,X)
    {F_WDM, AM_IMM8, 0, 0}, // 42 WDM #
    {F_EOR, AM_SR, 0, 0}, // 43 EOR sr,S
    {F_MOVE, AM_MOVE, 0, OP_ENDS | OP_WRITES}, // 44 MVP src,dst
    {F_EOR, AM_DP, 0, 0}, // 45 EOR dp
    {F_RMW, AM_DP, RMW_LSR, OP_WRITES}, // 46 LSR dp
    {F_EOR, AM_DPL, 0, 0}, // 47 EOR [dp]
    {F_PHA, AM_IMP, 0, OP_WRITES}, // 48 PHA
    {F_EOR, AM_IMM_M, 0, 0}, // 49 EOR #
    {F_RMW_A, AM_IMP, RMW_LSR, 0}, // 4A LSR A
    {F_PHK, AM_IMP, 0, OP_WRITES}, // 4B PHK
    {F_JMP, AM_ADDR16, 0, OP_ENDS | OP_TARGET | OP_NO_NEXT}, // 4C JMP abs
    {F_EOR, AM_ABS, 0, 0}, // 4D EOR abs
    {F_RMW, AM_ABS, RMW_LSR, OP_WRITES}, // 4E LSR abs
    {F_EOR, AM_LONG, 0, 0}, // 4F EOR long
    {F_BRANCH, AM_REL8, P_V, OP_ENDS | OP_TARGET}, // 50 BVC rel
    {F_EOR, AM_DPIY, 0, 0}, // 51 EOR (dp),Y
    {F_EOR, AM_DPI, 0, 0}, // 52 EOR (dp)
    {F_EOR, AM_SRIY, 0, 0}, // 53 EOR (sr,S),Y
    {F_MOVE, AM_MOVE, 1, OP_ENDS | OP_WRITES}, // 54 MVN src,dst
    {F_EOR, AM_DPX, 0, 0}, // 55 EOR dp,X
    {F_RMW, AM_DPX, RMW_LSR, OP_WRITES}, // 56 LSR dp,X
    {F_EOR, AM_DPLY, 0, 0}, // 57 EOR [dp],Y
    {F_CLEAR, AM_IMP, P_I, 0}, // 58 CLI
    {F_EOR, AM_ABSY, 0, 0}, // 59 EOR abs,Y
    {F_PHY, AM_IMP, 0, OP_WRITES}, // 5A PHY
    {F_TCD, AM_IMP, 0, 0}, // 5B TCD
    {F_JML, AM_ADDR24, 0, OP_ENDS | OP_TARGET | OP_NO_NEXT}, // 5C JML long
    {F_EOR, AM_ABSX, 0, 0}, // 5D EOR abs,X
    {F_RMW, AM_ABSX, RMW_LSR, OP_WRITES}, // 5E LSR abs,X
    {F_EOR, AM_LONGX, 0, 0}, // 5F EOR long,X
    {F_RTS, AM_IMP, 0, OP_ENDS | OP_NOTE_JUMP | OP_NO_NEXT | OP_RETURN}, // 60 RTS
    {F_ADC, AM_DPIX, 0, 0}, // 61 ADC (dp,X)
    {F_PER, AM_REL16, 0, OP_WRITES}, // 62 PER rel16
    {F_ADC, AM_SR, 0, 0}, // 63 ADC sr,S
    {F_STZ, AM_DP, 0, OP_WRITES}, // 64 STZ dp
    {F_ADC, AM_DP, 0, 0}, // 65 ADC dp
    {F_RMW, AM_DP, RMW_ROR, OP_WRITES}, // 66 ROR dp
    {F_ADC, AM_DPL, 0, 0}, // 67 ADC [dp]
    {F_PLA, AM_IMP, 0, 0}, // 68 PLA
    {F_ADC, AM_IMM_M, 0, 0}, // 69 ADC #
    {F_RMW_A, AM_IMP, RMW_ROR, 0}, // 6A ROR A
    {F_RTL, AM_IMP, 0, OP_ENDS | OP_NOTE_JUMP | OP_NO_NEXT | OP_RETURN}, // 6B RTL
    {F_JMP_IND, AM_ADDR16, 0, OP_ENDS | OP_NOTE_JUMP | OP_NO_NEXT}, // 6C JMP (abs)
    {F_ADC, AM_ABS, 0, 0}, // 6D ADC abs
    {F_RMW, AM_ABS, RMW_ROR, OP_WRITES}, // 6E ROR abs
    {F_ADC, AM_LONG, 0, 0}, // 6F ADC long
    {F_BRANCH, AM_REL8, P_V, OP_ENDS | OP_TARGET}, // 70 BVS rel
    {F_ADC, AM_DPIY, 0, 0}, // 71 ADC (dp),Y
    {F_ADC, AM_DPI, 0, 0}, // 72 ADC (dp)
    {F_ADC, AM_SRIY, 0, 0}, // 73 ADC (sr,S),Y
    {F_STZ, AM_DPX, 0, OP_WRITES}, // 74 STZ dp,X
    {F_ADC, AM_DPX, 0, 0}, // 75 ADC dp,X
    {F_RMW, AM_DPX, RMW_ROR, OP_WRITES}, // 76 ROR dp,X
    {F_ADC, AM_DPLY, 0, 0}, // 77 ADC [dp],Y
    {F_SET, AM_IMP, P_I, 0}, // 78 SEI
    {F_ADC, AM_ABSY, 0, 0}, // 79 ADC abs,Y
    {F_PLY, AM_IMP, 0, 0}, // 7A PLY
    {F_TDC, AM_IMP, 0, 0}, // 7B TDC
    {F_JMP_INDX, AM_ADDR16, 0, OP_ENDS | OP_NOTE_JUMP | OP_NO_NEXT}, // 7C JMP (abs,X)
    {F_ADC, AM_ABSX, 0, 0}, // 7D ADC abs,X
    {F_RMW, AM_ABSX, RMW_ROR, OP_WRITES}, // 7E ROR abs,X
    {F_ADC, AM_LONGX, 0, 0}, // 7F ADC long,X
    {F_BRA, AM_REL8, 0, OP_ENDS | OP_TARGET | OP_NO_NEXT}, // 80 BRA rel
    {F_STA, AM_DPIX, 0, OP_WRITES}, // 81 STA (dp,X)
    {F_BRL, AM_REL16, 0, OP_ENDS | OP_TARGET | OP_NO_NEXT}, // 82 BRL rel16
    {F_STA, AM_SR, 0, OP_WRITES}, // 83 STA sr,S
    {F_STY, AM_DP, 0, OP_WRITES}, // 84 STY dp
    {F_STA, AM_DP, 0, OP_WRITES}, // 85 STA dp
    {F_STX, AM_DP, 0, OP_WRITES}, // 86 STX dp
    {F_STA, AM_DPL, 0, OP_WRITES}, // 87 STA [dp]
    {F_DEY, AM_IMP, 0, 0}, // 88 DEY
    {F_BIT_IMM, AM_IMM_M, 0, 0}, // 89 BIT #
    {F_TXA, AM_IMP, 0, 0}, // 8A TXA
    {F_PHB, AM_IMP, 0, OP_WRITES}, // 8B PHB
    {F_STY, AM_ABS, 0, OP_WRITES}, // 8C STY abs
    {F_STA, AM_ABS, 0, OP_WRITES}, // 8D STA abs
    {F_STX, AM_ABS, 0, OP_WRITES}, // 8E STX abs
    {F_STA, AM_LONG, 0, OP_WRITES}, // 8F STA long
    {F_BRANCH, AM_REL8, P_C, OP_ENDS | OP_TARGET}, // 90 BCC rel
    {F_STA, AM_DPIY, 0, OP_WRITES}, // 91 STA (dp),Y
    {F_STA, AM_DPI, 0, OP_WRITES}, // 92 STA (dp)
    {F_STA, AM_SRIY, 0, OP_WRITES}, // 93 STA (sr,S),Y
    {F_STY, AM_DPX, 0, OP_WRITES}, // 94 STY dp,X
    {F_STA, AM_DPX, 0, OP_WRITES}, // 95 STA dp,X
    {F_STX, AM_DPY, 0, OP_WRITES}, // 96 STX dp,Y
    {F_STA, AM_DPLY, 0, OP_WRITES}, // 97 STA [dp],Y
    {F_TYA, AM_IMP, 0, 0}, // 98 TYA
    {F_STA, AM_ABSY, 0, OP_WRITES}, // 99 STA abs,Y
    {F_TXS, AM_IMP, 0, 0}, // 9A TXS
    {F_TXY, AM_IMP, 0, 0}, // 9B TXY
    {F_STZ, AM_ABS, 0, OP_WRITES}, // 9C STZ abs
    {F_STA, AM_ABSX, 0, OP_WRITES}, // 9D STA abs,X
    {F_STZ, AM_ABSX, 0, OP_WRITES}, // 9E STZ abs,X
    {F_STA, AM_LONGX, 0, OP_WRITES}, // 9F STA long,X
    {F_LDY, AM_IMM_X, 0, 0}, // A0 LDY #
    {F_LDA, AM_DPIX, 0, 0}, // A1 LDA (dp,X)
    {F_LDX, AM_IMM_X, 0, 0}, // A2 LDX #
    {F_LDA, AM_SR, 0, 0}, // A3 LDA sr,S
    {F_LDY, AM_DP, 0, 0}, // A4 LDY dp
    {F_LDA, AM_DP, 0, 0}, // A5 LDA dp
    {F_LDX, AM_DP, 0, 0}, // A6 LDX dp
    {F_LDA, AM_DPL, 0, 0}, // A7 LDA [dp]
    {F_TAY, AM_IMP, 0, 0}, // A8 TAY
    {F_LDA, AM_IMM_M, 0, 0}, // A9 LDA #
    {F_TAX, AM_IMP, 0, 0}, // AA TAX
    {F_PLB, AM_IMP, 0, 0}, // AB PLB
    {F_LDY, AM_ABS, 0, 0}, // AC LDY abs
    {F_LDA, AM_ABS, 0, 0}, // AD LDA abs
    {F_LDX, AM_ABS, 0, 0}, // AE LDX abs
    {F_LDA, AM_LONG, 0, 0}, // AF LDA long
    {F_BRANCH, AM_REL8, P_C, OP_ENDS | OP_TARGET}, // B0 BCS rel
    {F_LDA, AM_DPIY, 0, 0}, // B1 LDA (dp),Y
    {F_LDA, AM_DPI, 0, 0}, // B2 LDA (dp)
    {F_LDA, AM_SRIY, 0, 0}, // B3 LDA (sr,S),Y
    {F_LDY, AM_DPX, 0, 0}, // B4 LDY dp,X
    {F_LDA, AM_DPX, 0, 0}, // B5 LDA dp,X
    {F_LDX, AM_DPY, 0, 0}, // B6 LDX dp,Y
    {F_LDA, AM_DPLY, 0, 0}, // B7 LDA [dp],Y
    {F_CLEAR, AM_IMP, P_V, 0}, // B8 CLV
    {F_LDA, AM_ABSY, 0, 0}, // B9 LDA abs,Y
    {F_TSX, AM_IMP, 0, 0}, // BA TSX
    {F_TYX, AM_IMP, 0, 0}, // BB TYX
    {F_LDY, AM_ABSX, 0, 0}, // BC LDY abs,X
    {F_LDA, AM_ABSX, 0, 0}, // BD LDA abs,X
    {F_LDX, AM_ABSY, 0, 0}, // BE LDX abs,Y
    {F_LDA, AM_LONGX, 0, 0}, // BF LDA long,X
    {F_CPY, AM_IMM_X, 0, 0}, // C0 CPY #
    {F_CMP, AM_DPIX, 0, 0}, // C1 CMP (dp,X)
    {F_REP, AM_IMM8, 0, 0}, // C2 REP #
    {F_CMP, AM_SR, 0, 0}, // C3 CMP sr,S
    {F_CPY, AM_DP, 0, 0}, // C4 CPY dp
    {F_CMP, AM_DP, 0, 0}, // C5 CMP dp
    {F_RMW, AM_DP, RMW_DEC, OP_WRITES}, // C6 DEC dp
    {F_CMP, AM_DPL, 0, 0}, // C7 CMP [dp]
    {F_INY, AM_IMP, 0, 0}, // C8 INY
    {F_CMP, AM_IMM_M, 0, 0}, // C9 CMP #
    {F_DEX, AM_IMP, 0, 0}, // CA DEX
    {F_WAI, AM_IMP, 0, OP_ENDS}, // CB WAI
    {F_CPY, AM_ABS, 0, 0}, // CC CPY abs
    {F_CMP, AM_ABS, 0, 0}, // CD CMP abs
    {F_RMW, AM_ABS, RMW_DEC, OP_WRITES}, // CE DEC abs
    {F_CMP, AM_LONG, 0, 0}, // CF CMP long
    {F_BRANCH, AM_REL8, P_Z, OP_ENDS | OP_TARGET}, // D0 BNE rel
    {F_CMP, AM_DPIY, 0, 0}, // D1 CMP (dp),Y
    {F_CMP, AM_DPI, 0, 0}, // D2 CMP (dp)
    {F_CMP, AM_SRIY, 0, 0}, // D3 CMP (sr,S),Y
    {F_PEI, AM_DP, 0, OP_WRITES}, // D4 PEI dp
    {F_CMP, AM_DPX, 0, 0}, // D5 CMP dp,X
    {F_RMW, AM_DPX, RMW_DEC, OP_WRITES}, // D6 DEC dp,X
    {F_CMP, AM_DPLY, 0, 0}, // D7 CMP [dp],Y
    {F_CLEAR, AM_IMP, P_D, 0}, // D8 CLD
    {F_CMP, AM_ABSY, 0, 0}, // D9 CMP abs,Y
    {F_PHX, AM_IMP, 0, OP_WRITES}, // DA PHX
    {F_STP, AM_IMP, 0, OP_ENDS | OP_NO_NEXT}, // DB STP
    {F_JML_IND, AM_ADDR16, 0, OP_ENDS | OP_NOTE_JUMP | OP_NO_NEXT}, // DC JML [abs]
    {F_CMP, AM_ABSX, 0, 0}, // DD CMP abs,X
    {F_RMW, AM_ABSX, RMW_DEC, OP_WRITES}, // DE DEC abs,X
    {F_CMP, AM_LONGX, 0, 0}, // DF CMP long,X
    {F_CPX, AM_IMM_X, 0, 0}, // E0 CPX #
    {F_SBC, AM_DPIX, 0, 0}, // E1 SBC (dp,X)
    {F_SEP, AM_IMM8, 0, 0}, // E2 SEP #
    {F_SBC, AM_SR, 0, 0}, // E3 SBC sr,S
    {F_CPX, AM_DP, 0, 0}, // E4 CPX dp
    {F_SBC, AM_DP, 0, 0}, // E5 SBC dp
    {F_RMW, AM_DP, RMW_INC, OP_WRITES}, // E6 INC dp
    {F_SBC, AM_DPL, 0, 0}, // E7 SBC [dp]
    {F_INX, AM_IMP, 0, 0}, // E8 INX
    {F_SBC, AM_IMM_M, 0, 0}, // E9 SBC #
    {F_NOP, AM_IMP, 0, 0}, // EA NOP
    {F_XBA, AM_IMP, 0, 0}, // EB XBA
    {F_CPX, AM_ABS, 0, 0}, // EC CPX abs
    {F_SBC, AM_ABS, 0, 0}, // ED SBC abs
    {F_RMW, AM_ABS, RMW_INC, OP_WRITES}, // EE INC abs
    {F_SBC, AM_LONG, 0, 0}, // EF SBC long
    {F_BRANCH, AM_REL8, P_Z, OP_ENDS | OP_TARGET}, // F0 BEQ rel
    {F_SBC, AM_DPIY, 0, 0}, // F1 SBC (dp),Y
    {F_SBC, AM_DPI, 0, 0}, // F2 SBC (dp)
    {F_SBC, AM_SRIY, 0, 0}, // F3 SBC (sr,S),Y
    {F_PEA, AM_ADDR16, 0, OP_WRITES}, // F4 PEA abs
    {F_SBC, AM_DPX, 0, 0}, // F5 SBC dp,X
    {F_RMW, AM_DPX, RMW_INC, OP_WRITES}, // F6 INC dp,X
    {F_SBC, AM_DPLY, 0, 0}, // F7 SBC [dp],Y
    {F_SET, AM_IMP, P_D, 0}, // F8 SED
    {F_SBC, AM_ABSY, 0, 0}, // F9 SBC abs,Y
    {F_PLX, AM_IMP, 0, 0}, // FA PLX
    {F_XCE, AM_IMP, 0, OP_ENDS}, // FB XCE
    {F_JSR_INDX, AM_ADDR16, 0, OP_ENDS | OP_WRITES | OP_NOTE_JUMP}, // FC JSR (abs,X)
    {F_SBC, AM_ABSX, 0, 0}, // FD SBC abs,X
    {F_RMW, AM_ABSX, RMW_INC, OP_WRITES}, // FE INC abs,X
    {F_SBC, AM_LONGX, 0, 0}, // FF SBC long,X
};
// clang-format on

// Operand bytes after the opcode.
constexpr int cpu_operand_bytes(CpuMode m, bool m8, bool x8) {
    switch (m) {
    case AM_IMP: return 0;
    case AM_IMM_M: return m8 ? 1 : 2;
    case AM_IMM_X: return x8 ? 1 : 2;
    case AM_REL16:
    case AM_ABS:
    case AM_ABSX:
    case AM_ABSY:
    case AM_ADDR16:
    case AM_MOVE: return 2;
    case AM_LONG:
    case AM_LONGX:
    case AM_ADDR24:
    case AM_JSL: return 3;
    default: return 1;
    }
}

// Length in bytes of an instruction at the given M and X widths.
constexpr int cpu_op_length(u8 op, bool m8, bool x8) {
    return 1 + cpu_operand_bytes(static_cast<CpuMode>(cpu_ops[op].mode), m8, x8);
}

// Whether what an opcode does depends on M or X (beyond its length): then translated code
// is made for the widths it runs at.
constexpr bool cpu_op_widths(u8 op) {
    const CpuOp &r = cpu_ops[op];
    switch (r.mode) {
    case AM_IMM_M:
    case AM_IMM_X:
    case AM_ABSX: // the page-crossing cycle of an indexed read
    case AM_ABSY:
    case AM_DPIY: return true;
    }
    switch (r.fn) {
    // clang-format off
    case F_ORA: case F_AND: case F_EOR: case F_ADC: case F_STA: case F_LDA: case F_CMP:
    case F_SBC: case F_BIT: case F_BIT_IMM: case F_LDX: case F_LDY: case F_CPX: case F_CPY:
    case F_STX: case F_STY: case F_STZ: case F_RMW: case F_RMW_A: case F_TAX: case F_TAY:
    case F_TSX: case F_TXA: case F_TYA: case F_TXY: case F_TYX: case F_INX: case F_INY:
    case F_DEX: case F_DEY: case F_PHA: case F_PHX: case F_PHY: case F_PLA: case F_PLX:
    case F_PLY: case F_MOVE: return true;
    // clang-format on
    default: return false;
    }
}
