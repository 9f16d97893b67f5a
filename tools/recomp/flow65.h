// How 65816 code flows, read from the opcode table's rows and flags: an instruction's
// length, whether it goes on to the next one, where its branch, jump or call goes, and
// the M/X state it leaves. The recompiler's flow analysis and its check of the manifests
// both ask these, so that the two follow code one way.
#pragma once
#include "core/cpu/opcodes.h"

// Length in bytes at the given M and X widths.
constexpr int flow_length(u8 op, bool m8, bool x8) { return cpu_op_length(op, m8, x8); }

// Never goes on to the next instruction: a return, a jump, BRA, BRL or STP.
constexpr bool flow_stops(u8 op) { return cpu_ops[op].flags & OP_NO_NEXT; }
// Goes to the address its operand names (flow_target).
constexpr bool flow_has_target(u8 op) { return cpu_ops[op].flags & OP_TARGET; }
// A call of its target: comes back after it.
constexpr bool flow_calls(u8 op) { return cpu_ops[op].flags & OP_CALL; }
// Comes back to where a call noted.
constexpr bool flow_returns(u8 op) { return cpu_ops[op].flags & OP_RETURN; }
// A short branch (conditional or BRA): its target goes on with the code around it.
constexpr bool flow_short_branch(u8 op) {
    return (cpu_ops[op].flags & OP_TARGET) && cpu_ops[op].mode == AM_REL8;
}
// A conditional branch (not BRA or BRL).
constexpr bool flow_cond_branch(u8 op) { return cpu_ops[op].fn == F_BRANCH; }
// A branch or jump that stays in its bank (a long one may not).
constexpr bool flow_bank_jump(u8 op) {
    const CpuOp &r = cpu_ops[op];
    return (r.flags & OP_TARGET) && !(r.flags & OP_CALL) && r.mode != AM_ADDR24;
}
// BRK, COP or WDM: what zero bytes and code read at the wrong widths decode to; the
// game's own code paths never run into them.
constexpr bool flow_trap(u8 op) { return cpu_ops[op].fn == F_INTERRUPT || cpu_ops[op].fn == F_WDM; }
constexpr const char *flow_trap_name(u8 op) {
    return cpu_ops[op].fn == F_WDM ? "WDM" : cpu_ops[op].arg ? "BRK" : "COP";
}

// The address n bytes on from addr: the program counter wraps within its bank.
constexpr u32 flow_step(u32 addr, int n) {
    return (addr & 0xFF0000) | static_cast<u16>(addr + static_cast<u32>(n));
}
// Where a flow_has_target instruction of len bytes b at addr goes, by its mode: relative
// to the next instruction, in its bank, or long.
constexpr u32 flow_target(u32 addr, const u8 *b, int len) {
    const u16 o16 = static_cast<u16>(b[1] | b[2] << 8);
    switch (cpu_ops[b[0]].mode) {
    case AM_REL8: return flow_step(addr, len + static_cast<int8_t>(b[1]));
    case AM_REL16: return flow_step(addr, len + o16);
    case AM_ADDR16: return (addr & 0xFF0000) | o16;
    default: return o16 | static_cast<u32>(b[3]) << 16; // long
    }
}

// What an instruction does to the M/X state (M * 2 + X).
struct MxEffect {
    enum Kind : u8 {
        KEEPS,     // leaves it as it was
        SETS,      // REP or SEP: the bits its operand names cleared or set
        PULLS,     // PLP: what the stack held
        EXCHANGES, // XCE: 8-bit after leaving emulation mode, else unchanged
    } kind = KEEPS;
    u8 bits = 0;     // SETS: the M/X bits named
    bool on = false; // SETS: set (SEP), else cleared (REP)

    // The state after it, where its bytes tell (KEEPS, SETS).
    constexpr int after(int mx) const { return kind != SETS ? mx : on ? mx | bits : mx & ~bits; }
    // The bits known for sure after it, from those known before: REP and SEP add theirs;
    // after PLP or XCE none is known.
    constexpr u8 known(u8 before) const {
        return kind == SETS ? static_cast<u8>(before | bits) : kind == KEEPS ? before : 0;
    }
};
constexpr MxEffect flow_mx(const u8 *b) {
    switch (cpu_ops[b[0]].fn) {
    case F_REP:
    case F_SEP: return {MxEffect::SETS, static_cast<u8>(cpu_mx(b[1])), cpu_ops[b[0]].fn == F_SEP};
    case F_PLP: return {MxEffect::PULLS};
    case F_XCE: return {MxEffect::EXCHANGES};
    default: return {};
    }
}
