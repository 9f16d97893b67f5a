// The flow analysis that decodes the code to translate and the check of the manifests
// against the ROM follow code one way: for every opcode, over the same bytes, what the
// check says of a line agrees with what the analysis decoded. Three things are compared:
// whether the instruction goes on to the next one, whether its branch, jump or call
// target is reached, and which M/X bits are known after it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tools/recomp/recomp.h"

namespace {

constexpr u32 START = 0x018000;  // SEP #$30, then the instruction under test
constexpr u32 AT = 0x018002;     // the instruction under test
constexpr u32 TARGET = 0x018040; // where its operand points: NOP, RTS
constexpr u32 ON = 0x018050;     // where the instruction after it jumps: NOP, RTS

std::string addr(u32 a) { return hex(a >> 16, 2) + ":" + hex(a & 0xFFFF, 4); }
std::string mxs(int mx) { return std::to_string(mx >> 1) + std::to_string(mx & 1); }

// The instruction as decoded at one M/X, with an operand that points at TARGET where it
// names an address.
struct Case {
    u8 op, imm;
    std::vector<u8> bytes(int mx = 3) const {
        const int len = flow_length(op, mx & 2, mx & 1);
        std::vector<u8> b{op};
        switch (cpu_ops[op].mode) {
        case AM_REL8: b.push_back((u8)(TARGET - (AT + 2))); break;
        case AM_REL16: b.insert(b.end(), {(u8)(TARGET - (AT + 3)), 0x00}); break;
        case AM_ADDR16: b.insert(b.end(), {0x40, 0x80}); break;
        case AM_ADDR24:
        case AM_JSL: b.insert(b.end(), {0x40, 0x80, 0x01}); break;
        default: b.resize((size_t)len, imm);
        }
        return b;
    }
    u32 after(int mx = 3) const { return AT + (u32)flow_length(op, mx & 2, mx & 1); }
    std::string name() const { return "opcode " + hex(op, 2) + " #" + hex(imm, 2); }
};

// Every opcode; REP, SEP and the other one-byte operands with each M/X mask.
std::vector<Case> cases() {
    std::vector<Case> out;
    for (int op = 0; op < 256; op++) {
        if (cpu_ops[op].mode != AM_IMM8) {
            out.push_back({(u8)op, 0x30});
            continue;
        }
        for (u8 imm : {0x00, 0x10, 0x20, 0x30})
            out.push_back({(u8)op, imm});
    }
    return out;
}

// START: SEP #$30; AT: the instruction, laid out for mx, then JMP ON.
Rom image(const Case &c, int mx = 3) {
    Rom rom;
    rom.bytes.assign(0x40000, 0xDB); // STP: nothing runs on past what is placed
    auto put = [&](u32 a, std::vector<u8> b) {
        for (size_t i = 0; i < b.size(); i++)
            rom.bytes[map_rom_at(a) + i] = b[i];
    };
    put(START, {0xE2, 0x30});
    put(AT, c.bytes(mx));
    put(c.after(mx), {0x4C, (u8)ON, (u8)(ON >> 8)}); // JMP ON
    put(TARGET, {0xEA, 0x60});
    put(ON, {0xEA, 0x60});
    return rom;
}

// The analysis and the check over one image with the given lines.
struct Pass {
    Manifest man;
    CpuResult cpu;
    Report rep;
    u32 mask;
    Pass(const Rom &rom, const std::string &lines) : mask(rom.size() - 1) {
        std::string errors;
        EXPECT_TRUE(manifest_read({{"f.map", "# test\n" + lines}}, man, errors)) << errors;
        std::map<std::string, std::string> files;
        VxgResult vxg;
        cpu_translate(rom, man, {}, "", files, 8, 8, cpu);
        vxg_translate(rom, man, {}, "", files, 8, vxg);
        rep = confirm(rom, man, cpu, vxg);
    }
    // The M/X states the analysis decoded a at.
    std::set<int> decoded(u32 a) const {
        std::set<int> s;
        for (int m = 0; m < 4; m++)
            if (cpu.insns.count(cpu_key(cpu_locate(man, mask, a), m))) s.insert(m);
        return s;
    }
    // The check's word on line n of f.map, "" when it confirms it.
    std::string outcome(int n) const {
        for (const Outcome &o : rep.outcomes)
            if (man.decls[o.decl].line == n) return o.what;
        ADD_FAILURE() << "line " << n << " not checked";
        return "?";
    }
    // Its M/X warnings on line n.
    std::vector<std::string> warnings(int n) const {
        std::vector<std::string> w;
        for (const Outcome &o : rep.mx_warnings)
            if (man.decls[o.decl].line == n) w.push_back(o.what);
        return w;
    }
};

// Line 2: at M/X 00, so that code after the SEP is not at the M/X the line names.
const std::string ENTRY = "entry " + addr(START) + " 00\n";

// Whether the instruction goes on: the analysis decodes the byte after it; the check
// confirms a stretch left to the interpreter right after it only when it does not.
TEST(FlowAgreement, WhatStops) {
    for (const Case &c : cases()) {
        const Rom rom = image(c);
        const bool goes_on = !Pass(rom, ENTRY).decoded(c.after()).empty();
        const std::string x = addr(c.after());
        Pass check(rom, ENTRY + "data " + x + " " + x + "\ninterp .. " + x + "\n");
        const std::string why = check.outcome(4);
        EXPECT_EQ(why.empty(), !goes_on) << c.name() << ": " << why;
        if (goes_on) {
            EXPECT_NE(why.find("goes on into it"), std::string::npos) << c.name();
        }
    }
}

// Where a branch, jump or call goes: the analysis reaches TARGET at M/X 11 from it only;
// the check follows it there, both where it looks for blocks reached at another M/X after
// the SEP and where it looks for the line that code inside a stretch left to the
// interpreter comes from.
TEST(FlowAgreement, WhereJumpsAndBranchesGo) {
    const std::string t = addr(TARGET);
    for (const Case &c : cases()) {
        const Rom rom = image(c);
        const bool reached = Pass(rom, ENTRY).decoded(TARGET).count(3);

        Pass other_mx(rom, ENTRY + "block " + t + " 00\n");
        std::vector<std::string> w = other_mx.warnings(3);
        ASSERT_EQ(w.size(), reached ? 1u : 0u) << c.name();
        if (reached) {
            EXPECT_EQ(w[0], "the flow reaches it at M/X 11 from " + addr(AT) +
                                ", after the REP/SEP at " + addr(START))
                << c.name();
        }

        Pass stretch(rom, ENTRY + "interp " + t + " " + t + " 00\n");
        w = stretch.warnings(3);
        ASSERT_EQ(w.size(), reached ? 1u : 0u) << c.name();
        if (reached) {
            EXPECT_NE(w[0].find("from f.map:2: " + ENTRY.substr(0, ENTRY.size() - 1)),
                      std::string::npos)
                << c.name() << ": " << w[0];
        }

        // The byte after it, where a call comes back to, the same way (after PLP the
        // analysis only guesses the M/X, and the check names no line for a guess).
        const std::string x = addr(c.after());
        Pass after(rom, ENTRY + "interp " + x + " " + x + " 00\n");
        const std::set<int> at = after.decoded(c.after());
        const std::vector<u8> b = c.bytes();
        const bool sure = !at.empty() && flow_mx(b.data()).kind != MxEffect::PULLS;
        w = after.warnings(3);
        ASSERT_EQ(w.size(), at.empty() ? 0u : 1u) << c.name();
        if (!w.empty()) {
            EXPECT_EQ(w[0].find("from f.map:2: ") != std::string::npos, sure)
                << c.name() << ": " << w[0];
        }
    }
}

// What sets M/X: from each M/X it starts at, the analysis decodes the instruction after it
// at the M/X it leaves. The bits that come out the same whatever the start (those REP or
// SEP set) are the bits the check is sure of: a block declared at an M/X that differs from
// the one reached in those bits only is reached elsewhere.
TEST(FlowAgreement, WhatSetsMx) {
    for (const Case &c : cases()) {
        auto entry = [&](int mx) { return "entry " + addr(AT) + " " + mxs(mx) + "\n"; };
        std::set<int> next[4];
        u8 fixed = 3; // bits equal in every M/X decoded after it, from every start
        int value = -1;
        for (int e = 0; e < 4; e++) {
            next[e] = Pass(image(c, e), entry(e)).decoded(c.after(e));
            for (int m : next[e]) {
                if (value >= 0) fixed &= (u8) ~(m ^ value);
                value = m;
            }
        }
        if (value < 0) fixed = 0;
        for (int e = 0; e < 4; e++) {
            const Rom rom = image(c, e);
            for (int d = 0; d < 4; d++) {
                Pass check(rom, entry(e) + "block " + addr(ON) + " " + mxs(d) + "\n");
                const int m = next[e].size() == 1 ? *next[e].begin() : -1;
                const bool expect = m >= 0 && d != m && ((d ^ m) & ~fixed) == 0;
                EXPECT_EQ(check.warnings(3).size(), expect ? 1u : 0u)
                    << c.name() << " from M/X " << mxs(e) << ", block at " << mxs(d);
            }
        }
    }
}

} // namespace
