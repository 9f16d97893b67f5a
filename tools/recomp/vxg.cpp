// Coprocessor side: runs of at most 256 consecutive instructions from the program
// starts, branch targets and run logs, each instruction an entry.
//
// Each instruction is written out with the effects and costs the interpreter gives it,
// specialised for the prefix state (ALT1, ALT2, B, Sreg, Dreg) it has when reached in
// ROM order; an entry whose state differs runs its instructions through the interpreter's
// own step until the state is the one expected. The clock is a local (helpers.h), charged
// per fetch from the cost of the fetch's cache line, and checked after every instruction.
// An instruction that writes R15 runs a one-byte delay slot in line and then continues at
// the target when it is an entry of the same program; a longer delay slot is left to the
// interpreter, which fetches its operands from the jump target.
#include <algorithm>
#include <cstdio>

#include "tools/recomp/recomp.h"

namespace {

constexpr int MAX_UNIT = 256;

int vlen(u8 op) { return vxg_length(op); }

// The prefix state an instruction starts with: ALT1/ALT2 bits, B, Sreg and Dreg.
struct Pfx {
    int alt = 0; // bit 0 ALT1, bit 1 ALT2
    bool b = false;
    int s = 0, d = 0;
    // Packed as vrc_prefix() reads it at run time.
    unsigned key() const {
        return ((alt & 1) ? 0x100 : 0) | ((alt & 2) ? 0x200 : 0) | (b ? 0x1000 : 0) | s << 4 | d;
    }
};

// One instruction's effect after its fetches, for a known prefix state.
struct Eff {
    enum Kind { NORMAL, JUMP, COND, GENERIC } kind = NORMAL;
    std::string code; // JUMP: leaves the target in nt
    std::string cond; // COND: taken when true, the target is then target
    std::string target;
    Pfx after;            // the prefix state after it
    bool refetch = false; // the cache window may have changed
};

std::string h16(u32 v) { return "0x" + hex(v & 0xFFFF, 4); }

// r15: the expression of R15 while the instruction runs (the address of its last byte
// fetched); exec: the expression of its own address, for the plotter's HD path.
Eff effect(u8 op, u8 b1, u8 b2, const Pfx &S, const std::string &r15, const std::string &exec) {
    Eff e;
    int n = op & 15;
    bool a1 = S.alt & 1, a2 = S.alt & 2;
    auto R = [&](int r) { return r == 15 ? r15 : "g.R[" + std::to_string(r) + "]"; };
    std::string rs = R(S.s);
    auto W = [&](int r, const std::string &v) -> std::string {
        if (r == 15) {
            e.kind = Eff::JUMP;
            return "nt = " + v + "; ";
        }
        if (r == 14) return "vrc_wr14(" + v + ", t, mem); ";
        return "g.R[" + std::to_string(r) + "] = " + v + "; ";
    };
    auto Wd = [&](const std::string &v) { return W(S.d, v); };
    auto imm = [&](bool immediate) { return immediate ? std::to_string(n) : R(n); };
    std::string N = std::to_string(n);
    // Written from the interpreter's rows (helpers.h), with the ALT tests made here.
    switch (op >> 4) {
    case 0x0:
        switch (n) {
        case 0: e.kind = Eff::GENERIC, e.code = "g_stop();"; return e;
        case 1: return e;
        case 2:
            e.code = "{ u16 base = (u16)(" + r15 +
                     " & 0xFFF0); if (base != g.CBR) { g.CBR = base; vxg_invalidate_cache(); } }";
            e.refetch = true;
            return e;
        case 3:
            e.code = "{ u16 a = " + rs +
                     ", r = a >> 1; vrc_setf(f, SFR_CY, a & 1); vrc_sz(f, r); " + Wd("r") + "}";
            return e;
        case 4:
            e.code = "{ u16 a = " + rs +
                     "; u16 r = (u16)(a << 1 | ((f & SFR_CY) ? 1 : 0)); vrc_setf(f, SFR_CY, a & "
                     "0x8000); vrc_sz(f, r); " +
                     Wd("r") + "}";
            return e;
        default: {
            e.after = S; // branches keep the prefix
            std::string t = "(u16)(" + r15 + " + " + std::to_string((int)(int8_t)b1) + ")";
            // clang-format off
            static const char *c[16] = {"", "", "", "", "", "true",
                "!(f & SFR_S) == !(f & SFR_OV)", "!(f & SFR_S) != !(f & SFR_OV)",
                "!(f & SFR_Z)", "(f & SFR_Z)", "!(f & SFR_S)", "(f & SFR_S)",
                "!(f & SFR_CY)", "(f & SFR_CY)", "!(f & SFR_OV)", "(f & SFR_OV)"};
            // clang-format on
            if (n == 5) {
                e.kind = Eff::JUMP;
                e.code = "nt = " + t + ";";
            } else {
                e.kind = Eff::COND;
                e.cond = c[n];
                e.target = t;
            }
            return e;
        }
        }
    case 0x1:
        if (!S.b) {
            e.after = S;
            e.after.d = n;
            return e;
        }
        e.code = W(n, rs);
        return e;
    case 0x2:
        e.after = S;
        e.after.b = true;
        e.after.s = e.after.d = n;
        return e;
    case 0x3:
        if (n < 12) {
            e.code = "{ u16 a = g.R[" + N + "]; g.ram_addr = a; " +
                     (a1 ? "vrc_wr8(a, (u8)" + rs + ", t, mem); }"
                         : "vrc_wr16(a, " + rs + ", t, mem); }");
            return e;
        }
        if (n == 12) {
            e.kind = Eff::COND;
            e.code = "{ u16 v = (u16)(g.R[12] - 1); g.R[12] = v; vrc_sz(f, v); }";
            e.cond = "g.R[12]";
            e.target = "g.R[13]";
            return e;
        }
        e.after = S;
        e.after.alt |= n == 13 ? 1 : n == 14 ? 2 : 3;
        e.after.b = false;
        return e;
    case 0x4:
        switch (n) {
        case 12:
            if (!a1) {
                e.code = "g.exec_addr = (u32)g.PBR << 16 | " + exec +
                         "; vrc_put_clock(t); vxg_plot(g.R[1] & 255, g.R[2] & 255); t = "
                         "vrc_clock(); g.R[1]++;";
                return e;
            }
            e.code = "{ vrc_put_clock(t); u8 c = vxg_rpix(g.R[1] & 255, g.R[2] & 255); t = "
                     "vrc_clock(); f &= ~SFR_S; vrc_setf(f, SFR_Z, c == 0); " +
                     Wd("c") + "}";
            return e;
        case 13:
            e.code = "{ u16 a = " + rs +
                     "; vrc_setf(f, SFR_S, a & 0x80); vrc_setf(f, SFR_Z, a == 0); " +
                     Wd("(u16)(a << 8 | a >> 8)") + "}";
            return e;
        case 14:
            e.code = a1 ? "g.POR = (u8)" + rs + ";" : "g_set_colour((u8)" + rs + ");";
            return e;
        case 15: e.code = "{ u16 r = (u16)~" + rs + "; vrc_sz(f, r); " + Wd("r") + "}"; return e;
        default:
            e.code = "{ u16 a = g.R[" + N + "]; g.ram_addr = a; " +
                     Wd(a1 ? "vrc_rd8(a, t, mem)" : "vrc_rd16(a, t, mem)") + "}";
            return e;
        }
    case 0x5:
        e.code =
            "{ u32 a = " + rs + ", b = " + imm(a2) + "; u32 r = a + b" +
            (a1 ? " + ((f & SFR_CY) ? 1 : 0)" : "") +
            "; u16 r16 = (u16)r; vrc_setf(f, SFR_CY, r > 0xFFFF); vrc_setf(f, SFR_OV, (~(a ^ b) "
            "& (a ^ r16)) & 0x8000); vrc_sz(f, r16); " +
            Wd("r16") + "}";
        return e;
    case 0x6:
        e.code =
            "{ u32 a = " + rs + ", b = " + imm(a2 && !a1) + "; i32 r = (i32)a - (i32)b" +
            (a1 && !a2 ? " - ((f & SFR_CY) ? 0 : 1)" : "") +
            "; u16 r16 = (u16)r; vrc_setf(f, SFR_CY, r >= 0); vrc_setf(f, SFR_OV, ((a ^ b) & (a "
            "^ r16)) & 0x8000); vrc_sz(f, r16); " +
            (a1 && a2 ? "" : Wd("r16")) + "}";
        return e;
    case 0x7:
        if (n == 0) {
            e.code = "{ u16 r = (u16)((g.R[7] & 0xFF00) | g.R[8] >> 8); vrc_setf(f, SFR_S, r & "
                     "0x8080); vrc_setf(f, SFR_OV, r & 0xC0C0); vrc_setf(f, SFR_CY, r & 0xE0E0); "
                     "vrc_setf(f, SFR_Z, r & 0xF0F0); " +
                     Wd("r") + "}";
            return e;
        }
        e.code = "{ u16 b = " + imm(a2) + "; u16 r = (u16)(" + rs + (a1 ? " & ~b" : " & b") +
                 "); vrc_sz(f, r); " + Wd("r") + "}";
        return e;
    case 0x8:
        e.code = "{ u16 b = " + imm(a2) + ", a = " + rs +
                 "; u16 r = " + (a1 ? "(u16)((a & 0xFF) * (b & 0xFF))" : "(u16)((i8)a * (i8)b)") +
                 "; if (!(g.CFGR & 0x20)) t += fast; vrc_sz(f, r); " + Wd("r") + "}";
        return e;
    case 0x9:
        switch (n) {
        case 0: e.code = "vrc_wr16(g.ram_addr, " + rs + ", t, mem);"; return e;
        case 1:
        case 2:
        case 3:
        case 4: e.code = "g.R[11] = (u16)(" + r15 + " + " + N + ");"; return e;
        case 5:
            e.code = "{ u16 a = " + rs +
                     "; vrc_setf(f, SFR_S, a & 0x80); vrc_setf(f, SFR_Z, (a & 0xFF) == 0); " +
                     Wd("(u16)(i8)a") + "}";
            return e;
        case 6:
            e.code = "{ u16 a = " + rs + "; u16 r = (u16)((i16)a >> 1); " +
                     (a1 ? "if (a == 0xFFFF) r = 0; " : "") +
                     "vrc_setf(f, SFR_CY, a & 1); vrc_sz(f, r); " + Wd("r") + "}";
            return e;
        case 7:
            e.code = "{ u16 a = " + rs +
                     "; u16 r = (u16)(((f & SFR_CY) ? 0x8000 : 0) | a >> 1); vrc_setf(f, SFR_CY, "
                     "a & 1); vrc_sz(f, r); " +
                     Wd("r") + "}";
            return e;
        case 14:
            e.code = "{ u16 a = " + rs +
                     "; vrc_setf(f, SFR_S, a & 0x80); vrc_setf(f, SFR_Z, (a & 0xFF) == 0); " +
                     Wd("(u16)(a & 0xFF)") + "}";
            return e;
        case 15:
            e.code = "{ i32 p = (i32)(i16)" + rs + " * (i16)g.R[6]; u32 up = (u32)p; " +
                     (a1 ? W(4, "(u16)up") : "") + Wd("(u16)(up >> 16)") +
                     "vrc_setf(f, SFR_CY, up & 0x8000); vrc_setf(f, SFR_S, up & 0x80000000u); "
                     "vrc_setf(f, SFR_Z, up < 0x10000); t += ((g.CFGR & 0x20) ? 3 : 7) * fast; }";
            return e;
        default:
            if (a1) {
                e.kind = Eff::GENERIC;
                e.code = "g_jmp(" + N + ");";
                return e;
            }
            e.kind = Eff::JUMP;
            e.code = "nt = g.R[" + N + "];";
            return e;
        }
    case 0xA: {
        std::string ad = h16(b1 << 1);
        if (a1)
            e.code = "{ g.ram_addr = " + ad + "; " + W(n, "vrc_rd16(" + ad + ", t, mem)") + "}";
        else if (a2)
            e.code = "{ g.ram_addr = " + ad + "; vrc_wr16(" + ad + ", " + R(n) + ", t, mem); }";
        else
            e.code = W(n, h16((u16)(int16_t)(int8_t)b1));
        return e;
    }
    case 0xB:
        if (!S.b) {
            e.after = S;
            e.after.s = n;
            return e;
        }
        e.code =
            "{ u16 v = " + R(n) + "; vrc_setf(f, SFR_OV, v & 0x80); vrc_sz(f, v); " + Wd("v") + "}";
        return e;
    case 0xC:
        if (n == 0) {
            e.code = "{ u16 a = " + rs +
                     "; vrc_setf(f, SFR_S, a & 0x8000); vrc_setf(f, SFR_Z, a < 256); " +
                     Wd("(u16)(a >> 8)") + "}";
            return e;
        }
        e.code = "{ u16 b = " + imm(a2) + "; u16 r = (u16)(" + rs + (a1 ? " ^ b" : " | b") +
                 "); vrc_sz(f, r); " + Wd("r") + "}";
        return e;
    case 0xD:
        if (n == 15) {
            e.code = a1 && a2 ? "g.ROMBR = " + rs + " & 0x7F;"
                     : a2     ? "g.RAMBR = " + rs + " & 1;"
                              : "g_set_colour(g.rom_buffer);";
            return e;
        }
        e.code = "{ u16 r = (u16)(g.R[" + N + "] + 1); vrc_sz(f, r); " + W(n, "r") + "}";
        return e;
    case 0xE:
        if (n == 15) {
            std::string v = a1 && a2 ? "(u16)(i8)g.rom_buffer"
                            : a1     ? "(u16)(g.rom_buffer << 8 | (" + rs + " & 0xFF))"
                            : a2     ? "(u16)((" + rs + " & 0xFF00) | g.rom_buffer)"
                                     : "(u16)g.rom_buffer";
            e.code = Wd(v);
            return e;
        }
        e.code = "{ u16 r = (u16)(g.R[" + N + "] - 1); vrc_sz(f, r); " + W(n, "r") + "}";
        return e;
    default: {
        std::string v = h16(b1 | b2 << 8);
        if (a1)
            e.code = "{ g.ram_addr = " + v + "; " + W(n, "vrc_rd16(" + v + ", t, mem)") + "}";
        else if (a2)
            e.code = "{ g.ram_addr = " + v + "; vrc_wr16(" + v + ", " + R(n) + ", t, mem); }";
        else
            e.code = W(n, v);
        return e;
    }
    }
}

long long vxg_off(u32 addr) { return vxg_offset(addr); }

// Instruction boundaries a run may not cross: the end of a LoROM bank half (R15 wraps
// within the bank's mirror) or a 64 KiB HiROM bank.
u32 region_end(u32 off) { return off < 0x200000 ? (off | 0x7FFF) + 1 : (off | 0xFFFF) + 1; }

} // namespace

int vxg_length(u8 op) {
    if (op >= 0x05 && op <= 0x0F) return 2;
    if ((op >> 4) == 0xA) return 2;
    if ((op >> 4) == 0xF) return 3;
    return 1;
}

long long vxg_offset(u32 addr) {
    u32 bank = (addr >> 16) & 0x7F, a = addr & 0xFFFF;
    if (bank < 0x40) return (long long)(bank << 15 | (a & 0x7FFF));
    if (bank < 0x60) return (long long)((bank & 0x1F) << 16 | a);
    return -1;
}

void vxg_translate(const Rom &rom, const Manifest &man, const RunSeeds &seeds,
                   const std::string &digest, std::map<std::string, std::string> &files,
                   int rom_banks, VxgResult &result) {
    u32 mask = rom.size() - 1;
    auto at = [&](u32 off) { return rom.bytes[off & mask]; };
    std::vector<std::pair<u32, u32>> interp; // ROM offset ranges
    for (auto &r : man.vxg_interp) {
        long long a = vxg_off(r.first), b = vxg_off(r.second);
        if (a >= 0 && b >= a) interp.push_back({(u32)a, (u32)b});
    }
    auto excluded = [&](u32 off) {
        for (auto &r : interp)
            if (off >= r.first && off <= r.second) return true;
        return false;
    };

    // Seeds, then the targets of branches and IWT R15 found along the runs.
    std::set<u32> seeds_off;
    for (u32 a : man.vxg_entries)
        if (vxg_off(a) >= 0) seeds_off.insert((u32)vxg_off(a));
    for (u32 a : seeds.vxg)
        if (vxg_off(a) >= 0) seeds_off.insert((u32)vxg_off(a));
    // A declared function is a function of its own: runs stop at its start.
    std::set<u32> declared;
    for (u32 a : man.vxg_funcs)
        if (vxg_off(a) >= 0) declared.insert((u32)vxg_off(a));
    seeds_off.insert(declared.begin(), declared.end());

    std::map<u32, std::pair<u32, int>> owner; // offset -> (unit start, entry)
    std::map<u32, std::vector<u32>> units;    // start offset -> instruction offsets
    std::set<u32> todo = seeds_off;
    while (!todo.empty()) {
        u32 start = *todo.begin();
        todo.erase(todo.begin());
        if (owner.count(start) || excluded(start) || (start & ~mask)) continue;
        std::vector<u32> run;
        u32 off = start, end = region_end(start);
        while ((int)run.size() < MAX_UNIT && off < end && !owner.count(off) && !excluded(off) &&
               (run.empty() || !declared.count(off))) {
            u8 op = at(off);
            int len = vlen(op);
            if (off + len > end) break;
            owner[off] = {start, (int)run.size()};
            run.push_back(off);
            if (op >= 0x05 && op <= 0x0F) {
                u32 t = off + 2 + (u32)(int)(int8_t)at(off + 1);
                if (t >= end - (off < 0x200000 ? 0x8000 : 0x10000) && t < end) todo.insert(t);
            }
            // IWT R15,#a: a jump (or, after LINK, a call) within the program bank.
            if (op == 0xFF && off < 0x200000) {
                u32 a = at(off + 1) | at(off + 2) << 8;
                todo.insert((off & ~0x7FFFu) | (a & 0x7FFF));
            }
            off += len;
        }
        if (!run.empty()) units[start] = run;
    }

    std::map<int, std::string> out;
    std::string decls, table;
    u64 records = 0;
    for (auto &unit_entry : units) {
        // Plain names, not structured bindings: the lambdas below capture them.
        const u32 start = unit_entry.first;
        auto &run = unit_entry.second;
        // Named by the program address in the upper half of a LoROM bank.
        u32 bank = start < 0x200000 ? start >> 15 : 0x40 | (start >> 16);
        u32 addr = start < 0x200000 ? 0x8000 | (start & 0x7FFF) : start & 0xFFFF;
        std::string name = "vrc_" + hex(bank, 2) + hex(addr, 4);
        std::string &u = out[(int)(start >> 15)];
        const size_t count = run.size();
        const std::string K = std::to_string(count);
        // Program address of an offset (in the upper half of a LoROM bank).
        auto sa = [](u32 off) { return off < 0x200000 ? 0x8000 | (off & 0x7FFF) : off & 0xFFFF; };
        auto at_delta = [&](u32 off, u32 k) { return "(u16)(" + h16(sa(off) + k) + " + delta)"; };
        // Prefix states in ROM order: an instruction reached only by a jump or an entry is
        // expected with none.
        std::vector<Pfx> before(count);
        std::vector<Eff> effs(count);
        for (size_t i = 0; i < count; i++) {
            u32 off = run[i];
            u8 op = at(off);
            effs[i] = effect(op, at(off + 1), at(off + 2), before[i], at_delta(off, vlen(op)),
                             at_delta(off, 0));
            if (i + 1 < count)
                before[i + 1] = (effs[i].kind == Eff::NORMAL || effs[i].kind == Eff::COND)
                                    ? effs[i].after
                                    : Pfx{};
        }
        std::string hooks; // the entry's HD hook for the interpreter's step
        for (size_t i = 0; i < count; i++)
            if (man.vxg_hooks.count(run[i]))
                hooks += "e == " + std::to_string(i) + " ? 0x" + hex(run[i], 6) + "u : ";
        u += "void " + name + "(u32 e) {\n    static const VrcInsn tab[" + K + "] = {\n";
        for (size_t i = 0; i < count; i++) {
            u32 off = run[i];
            u8 op = at(off);
            u += "        {" + h16(sa(off)) + ", " + std::to_string(vlen(op)) + ", 0x" +
                 hex(before[i].key(), 4) + ", 0x" + hex(effs[i].after.key(), 4) + "},\n";
        }
        u += "    };\n    if (e >= " + K + ") return;\n";
        u += "    const u64 lim = timing.master_clock << 8, mul = (u32)vxg_mul;\n"
             "    const u64 mem = ((g.CLSR & 1) ? 5 : 6) * mul;\n"
             "    const u64 fast = ((g.CLSR & 1) ? 1 : 2) * mul;\n"
             "    u64 t, unit;\n"
             "    u16 delta, nt = 0, cur = 0, pc = (u16)g.pipe_addr;\n"
             "    u32 x = 0;\n";
        // An entry with another prefix state: the interpreter's step until it matches.
        u += "    while (vrc_prefix() != tab[e].pfx) {\n";
        u += "        vrc_step(" + hooks + "VRC_NO_HOOK);\n";
        u += "        if (!(g.SFR & SFR_GO) || g.r15_written || g.clock >= timing.master_clock)\n"
             "            return;\n";
        u += "        if (++e >= " + K + ") return;\n";
        u += "        pc = (u16)g.pipe_addr;\n"
             "    }\n"
             "    t = vrc_clock();\n"
             "    u16 f = g.SFR;\n"
             "dispatch:\n"
             "    delta = (u16)(pc - tab[e].addr);\n"
             "    vrc_line((u16)(pc + 1), t, unit, mem, fast);\n"
             "    switch (e) {\n";
        for (size_t i = 0; i < count; i++) {
            u += "    case " + std::to_string(i) + ": ";
            if (man.vxg_hooks.count(run[i])) u += "vrc_hook(0x" + hex(run[i], 6) + "); ";
            u += "goto j" + std::to_string(i) + ";\n";
        }
        u += "    default: return;\n    }\n";
        // A fetch at the byte k on from off: a line's first byte, or one more of its line.
        auto fetch = [&](u32 off, u32 k, bool first) {
            if (first || ((sa(off) + k) & 15) == 0)
                return "    vrc_line(" + at_delta(off, k) + ", t, unit, mem, fast);\n";
            return std::string("    t += unit;\n");
        };
        // Where a jump most likely lands: a branch's target, IWT R15's operand, or for
        // LOOP the operand of the last IWT R13 before it. When that is an instruction of
        // this program expecting the prefix state the delay slot leaves, the jump goes
        // straight to it (counted as the lookup's hit it replaces).
        std::set<size_t> landings;
        auto known_target = [&](size_t i, const Pfx &after) -> std::string {
            u32 off = run[i];
            u8 op = at(off);
            const Pfx &S = before[i];
            long long toff = -1;
            std::string test, set_delta;
            if (op >= 0x05 && op <= 0x0F) {
                // A target within the bank half keeps the run's delta whatever the mapping.
                u32 m = off < 0x200000 ? 0x7FFF : 0xFFFF;
                long long ta = (long long)sa(off) + 2 + (int8_t)at(off + 1);
                if (ta >= (0xFFFF & ~m) && ta <= 0xFFFF) toff = (off & ~m) | ((u32)ta & m);
            } else {
                long long c = -1;
                if (op == 0xFF && S.alt == 0) c = at(off + 1) | at(off + 2) << 8;
                if (op == 0x3C)
                    for (size_t j = i; j-- > 0;)
                        if (at(run[j]) == 0xFD && before[j].alt == 0) {
                            c = at(run[j] + 1) | at(run[j] + 2) << 8;
                            break;
                        }
                if (c >= 0) {
                    long long o = vxg_offset(bank << 16 | (u32)c);
                    if (o >= 0) {
                        toff = o;
                        test = "nt == " + h16((u32)c) + " && g.PBR == 0x" + hex(bank, 2);
                        set_delta =
                            "delta = (u16)(" + h16((u32)c) + " - " + h16(sa((u32)o)) + "); ";
                    }
                }
            }
            if (toff < 0) return "";
            auto it = owner.find((u32)toff);
            if (it == owner.end() || it->second.first != start) return "";
            size_t k = (size_t)it->second.second;
            if (before[k].key() != after.key()) return "";
            landings.insert(k);
            std::string go = "{ vrc_hits++; " + set_delta + "goto d" + std::to_string(k) + "; }";
            return test.empty() ? "        " + go + "\n" : "        if (" + test + ") " + go + "\n";
        };
        bool refetch = true;
        for (size_t i = 0; i < count; i++) {
            u32 off = run[i];
            u8 op = at(off);
            int len = vlen(op);
            const Eff &f = effs[i];
            std::string I = std::to_string(i);
            u += "i" + I + ": // " + hex(bank, 2) + ":" + hex(sa(off), 4) + " " + hex(op, 2) + "\n";
            if (man.vxg_hooks.count(off)) u += "    vrc_hook(0x" + hex(off, 6) + ");\n";
            u += fetch(off, 1, refetch);
            u += "j" + I + ":\n";
            for (int k = 2; k <= len; k++)
                u += fetch(off, k, false);
            refetch = f.refetch;
            if (f.kind == Eff::GENERIC) {
                u += "    vrc_sync(t, f, 0x" + hex(before[i].key(), 4) + ", " + at_delta(off, 0) +
                     ", " + std::to_string(len) + ");\n";
                u += "    " + f.code + "\n    vxg_step_r15();\n    return;\n";
                refetch = true;
                continue;
            }
            if (!f.code.empty()) u += "    " + f.code + "\n";
            if (f.kind != Eff::NORMAL) {
                // The jump: the delay slot (the byte already in the pipe) in line when it
                // is one byte, then on at the target.
                std::string js;
                js += "        if (t >= lim) { x = " + I + "; goto out_jump; }\n";
                u32 next = off + len;
                bool slot = next < region_end(off) && vlen(at(next)) == 1;
                Eff d;
                if (slot) {
                    d = effect(at(next), 0, 0, f.after, "nt", at_delta(next, 0));
                    slot = d.kind == Eff::NORMAL && !d.refetch;
                }
                if (slot) {
                    if (man.vxg_hooks.count(next))
                        js += "        vrc_hook(0x" + hex(next, 6) + ");\n";
                    js += "        vrc_line(nt, t, unit, mem, fast);\n";
                    if (!d.code.empty()) js += "        " + d.code + "\n";
                    js += "        x = " + I + ";\n        cur = 0x" + hex(d.after.key(), 4) +
                          ";\n        if (t >= lim) goto out_slot;\n";
                    js += known_target(i, d.after);
                    js += "        goto next;\n";
                } else {
                    js += "        x = " + I + ";\n        goto out_jump;\n";
                }
                if (f.kind == Eff::JUMP) {
                    u += "    {\n" + js + "    }\n";
                    refetch = true;
                    continue;
                }
                u += "    if (" + f.cond + ") {\n        nt = " + f.target + ";\n" + js + "    }\n";
            }
            if (i + 1 < count)
                u += "    if (t >= lim) { x = " + I + "; goto out; }\n";
            else
                u += "    x = " + I + ";\n    goto out;\n";
        }
        for (size_t k : landings) {
            u += "d" + std::to_string(k) + ":\n";
            if (man.vxg_hooks.count(run[k])) u += "    vrc_hook(0x" + hex(run[k], 6) + ");\n";
            // The delay slot fetched the target itself, so unit is its line's.
            u += fetch(run[k], 1, false);
            u += "    goto j" + std::to_string(k) + ";\n";
        }
        // After a delay slot: the next instruction is the target's, with the pipe holding
        // it; an entry of this program with the prefix state it expects goes on here.
        u += "next:\n"
             "    if (g.PBR <= 0x5F) {\n"
             "        u32 off = vxg_rom_offset(g.PBR, nt);\n"
             "        if (vrc_may_begin(off)) {\n"
             "            const VrcEntry *n = vrc_lookup(off);\n";
        u += "            if (n && n->function == " + name + " && tab[n->entry].pfx == cur) {\n";
        u += "                vrc_hits++;\n"
             "                e = n->entry;\n"
             "                pc = nt;\n"
             "                goto dispatch;\n"
             "            }\n"
             "        }\n"
             "    }\n"
             "out_slot: {\n"
             "    const VrcInsn &s = tab[x];\n"
             "    vrc_leave(t, f, cur, (u16)(s.addr + s.len + delta), nt, (u16)(nt + 1), 0);\n"
             "    return;\n"
             "}\n"
             "out_jump: {\n"
             "    const VrcInsn &s = tab[x];\n"
             "    u16 p = (u16)(s.addr + s.len + delta);\n"
             "    vrc_leave(t, f, s.after, (u16)(s.addr + delta), p, nt, 1);\n"
             "    return;\n"
             "}\n"
             "out: {\n"
             "    const VrcInsn &s = tab[x];\n"
             "    u16 p = (u16)(s.addr + s.len + delta);\n"
             "    vrc_leave(t, f, s.after, (u16)(s.addr + delta), p, (u16)(p + 1), 0);\n"
             "    return;\n"
             "}\n";
        u += "}\n\n";
        decls += "void " + name + "(u32);\n";
        for (size_t i = 0; i < run.size(); i++) {
            table +=
                "    {0x" + hex(run[i], 6) + ", 0, " + name + ", " + std::to_string(i) + ", 0},\n";
            records++;
        }
    }
    // Sorted by key, as the table is defined.
    std::vector<std::string> rows;
    {
        size_t p = 0;
        while (p < table.size()) {
            size_t q = table.find('\n', p);
            rows.push_back(table.substr(p, q - p + 1));
            p = q + 1;
        }
        std::sort(rows.begin(), rows.end());
    }
    const std::string head = "// Generated by tools/recomp from the ROM image. Do not edit.\n";
    const std::string inc = "#include \"coprocessor/vxg/helpers.h\"\n\n";
    for (int b = 0; b < rom_banks; b++) {
        auto it = out.find(b);
        files["vrc_bank_" + hex(b, 2) + ".cpp"] = head + (it == out.end() ? "" : inc + it->second);
    }
    std::string t = head + "#include \"coprocessor/vxg/vxg.h\"\n\n" + decls + "\n";
    t += "extern const VrcEntry vrc_entries[] = {\n";
    if (rows.empty()) t += "    {},\n";
    for (auto &r : rows)
        t += r;
    t += "};\nextern const u32 vrc_count = " + std::to_string(records) + ";\n";
    t += "extern const char vrc_rom_sha1[] = \"" + digest + "\";\n";
    files["vrc_table.cpp"] = t;
    result.records = records;
    result.functions = units.size();
    result.owner = std::move(owner);
}
