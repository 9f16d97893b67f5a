// Translated coprocessor programs against the interpreter: the same start, run in
// slices of master clocks, must leave the same state, RAM and clock after every slice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "port/pace.h"
#include "core/timing/timing.h"
#include "tests/recomp/vxg_cases.h"
#include "tests/vxg/fixture.h"

namespace {

struct Snap {
    VxgState g;
    std::vector<u8> ram;
};

std::vector<u8> &cart() {
    static std::vector<u8> img = vcases::image();
    return img;
}

// Variants: flags clear, fast memory; all flags set, slow memory; S and CY with R3 = 1
// (so DEC R3 gives zero).
// hooked: vertices the polygon hook looked at (it reads a three-vertex record at $0100).
// entered: when set, the coprocessor starts with the instruction at addr already in the
// pipe and this prefix state (SFR's ALT1/ALT2/B bits, Sreg, Dreg), as after a jump whose
// delay slot was a prefix; else it starts as the CPU starts it.
struct Entered {
    u16 sfr;
    u8 sreg, dreg;
};

std::vector<Snap> run(u16 addr, int variant, bool translated, u64 slice, u64 *hits,
                      long long *hooked = nullptr, const Entered *entered = nullptr) {
    rom = cart().data();
    rom_size = (u32)cart().size();
    vxg_mul = vxg_base_mul = 256;
    vxg_skip_run = 0;
    vxg_hooks_enabled = 1;
    hd_game = HD_LAYOUT;
    timing.master_clock = 1000;
    vxg_reset();
    for (u32 i = 0; i < 0x10000; i++)
        vxg_ram[i] = (u8)(i * 7 + (i >> 8));
    vxg_ram[0x5C] = 0x00, vxg_ram[0x5D] = 0x01, vxg_ram[0x100] = 3;
    long long v0 = hd_stat_vtx;
    vrc_enabled = translated;
    vxg_write(0x3034, 1);
    vxg_write(0x301E, (u8)addr);
    vxg_write(0x301F, (u8)(addr >> 8));
    for (int n = 0; n < 14; n++)
        g.R[n] = (u16)(0x9000 + 2 * n);
    g.R[12] = 3;
    if (variant == 1) g.SFR |= SFR_Z | SFR_CY | SFR_S | SFR_OV;
    if (variant == 2) g.SFR |= SFR_S | SFR_CY, g.R[3] = 1;
    g.CLSR = variant == 1 ? 0 : 1;
    if (entered) {
        g.pipe_byte = cart()[vcases::off(addr)];
        g.pipe_addr = 0x010000u | addr;
        g.R[15] = (u16)(addr + 1);
        g.SFR |= entered->sfr;
        g.Sreg = entered->sreg;
        g.Dreg = entered->dreg;
    }
    u64 h0 = vrc_hits;
    std::vector<Snap> out;
    for (int i = 0; i < 20000 && vxg_running(); i++) {
        timing.master_clock += slice;
        vxg_catchup();
        out.push_back({g, {}});
    }
    // RAM is compared once, at the end.
    if (!out.empty()) out.back().ram.assign(vxg_ram, vxg_ram + 0x10000);
    *hits = vrc_hits - h0;
    if (hooked) *hooked = hd_stat_vtx - v0;
    return out;
}

std::string differ(const std::vector<Snap> &a, const std::vector<Snap> &b) {
    if (a.size() != b.size())
        return "slices " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); i++) {
        if (std::memcmp(&a[i].g, &b[i].g, sizeof(VxgState))) {
            char m[200];
            std::snprintf(m, sizeof m,
                          "slice %zu: R15 %04x/%04x R0 %04x/%04x SFR %04x/%04x "
                          "clock %llu/%llu",
                          i, a[i].g.R[15], b[i].g.R[15], a[i].g.R[0], b[i].g.R[0], a[i].g.SFR,
                          b[i].g.SFR, (unsigned long long)a[i].g.clock,
                          (unsigned long long)b[i].g.clock);
            return m;
        }
        if (a[i].ram != b[i].ram) return "RAM differs";
    }
    return "";
}

struct VrcTest : ::testing::Test {
    static void SetUpTestSuite() { vrc_init(); }
};

// Slices of 3 master clocks end every call after one instruction (and inside delay
// slots); 997 lets blocks run on.
const u64 slices[] = {3, 997};

TEST_F(VrcTest, EveryOpcodeUnderEveryPrefixMatchesTheInterpreter) {
    int failures = 0;
    for (const vcases::Prog &p : vcases::opcode_progs()) {
        for (int v = 0; v < 3; v++) {
            for (u64 s : slices) {
                // Every tenth program is started through its mirror in $01:0000-$7FFF.
                u16 at = (p.addr & 0x70) == 0x10 ? (u16)(p.addr & 0x7FFF) : p.addr;
                u64 hi, ht;
                auto in = run(at, v, false, s, &hi);
                auto tr = run(at, v, true, s, &ht);
                std::string why = differ(in, tr);
                if (why.empty() && ht == 0) why = "no translated program ran";
                if (!why.empty() && ++failures <= 20)
                    ADD_FAILURE() << "opcode " << std::hex << int(p.bytes[1]) << " prefix "
                                  << int(p.bytes[0]) << " variant " << v << " slice " << std::dec
                                  << s << ": " << why;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(VrcTest, DelaySlotsUnitEndsMirrorsAndHooksMatchTheInterpreter) {
    for (const vcases::Prog &p : vcases::programs()) {
        if (std::string(p.name) == "mirror_target") continue;
        for (int v = 0; v < 3; v++) {
            for (u64 s : slices) {
                u64 hi, ht;
                long long ki, kt;
                auto in = run(p.addr, v, false, s, &hi, &ki);
                auto tr = run(p.addr, v, true, s, &ht, &kt);
                EXPECT_EQ(differ(in, tr), "") << p.name << " variant " << v << " slice " << s;
                EXPECT_GT(ht, 0u) << p.name;
                // The HD hook runs as often on both paths, in line or in a delay slot.
                EXPECT_EQ(ki, kt) << p.name;
                if (std::string(p.name) == "hook_c4b2") {
                    EXPECT_GT(kt, 0) << p.name;
                }
            }
        }
    }
}

// A program expects the prefix state an instruction has in ROM order; entered with
// another one, it must still do what the interpreter does, at the prefix byte and at the
// opcode after it.
TEST_F(VrcTest, EntriesWithAnotherPrefixStateMatchTheInterpreter) {
    const Entered states[] = {
        {SFR_B, 3, 3},               // after WITH R3
        {SFR_ALT1, 0, 5},            // ALT1, TO R5
        {SFR_ALT1 | SFR_ALT2, 2, 0}, // ALT3, FROM R2
        {SFR_B | SFR_ALT2, 7, 7},    // ALT2 after WITH R7
        {SFR_ALT1, 15, 14},          // ALT1, FROM R15, TO R14
    };
    int failures = 0;
    for (const vcases::Prog &p : vcases::opcode_progs()) {
        for (u16 at : {p.addr, (u16)(p.addr + 1)}) {
            for (const Entered &st : states) {
                for (u64 s : slices) {
                    u64 hi, ht;
                    auto in = run(at, 0, false, s, &hi, nullptr, &st);
                    auto tr = run(at, 0, true, s, &ht, nullptr, &st);
                    std::string why = differ(in, tr);
                    if (why.empty() && ht == 0) why = "no translated program ran";
                    if (!why.empty() && ++failures <= 20)
                        ADD_FAILURE() << "opcode " << std::hex << int(p.bytes[1]) << " prefix "
                                      << int(p.bytes[0]) << " entered at " << at << " with SFR "
                                      << st.sfr << " S " << int(st.sreg) << " D " << int(st.dreg)
                                      << " slice " << std::dec << s << ": " << why;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Entries in the middle of the programs: the LOOP of loop_delay entered after its IWT R13
// jumps where R13 points (not where the IWT would have pointed it), and the branches and
// the hooks are met from every instruction on.
TEST_F(VrcTest, EntriesAtEveryInstructionMatchTheInterpreter) {
    for (const vcases::Prog &p : vcases::programs()) {
        if (std::string(p.name) == "mirror_target") continue;
        for (size_t i = 0; i < p.bytes.size(); i += vcases::vlen(p.bytes[i])) {
            u16 at = (u16)(p.addr + i);
            for (int v = 0; v < 3; v++) {
                for (u64 s : slices) {
                    u64 hi, ht;
                    long long ki, kt;
                    auto in = run(at, v, false, s, &hi, &ki);
                    auto tr = run(at, v, true, s, &ht, &kt);
                    EXPECT_EQ(differ(in, tr), "")
                        << p.name << " entered at +" << i << " variant " << v << " slice " << s;
                    // Past a program's 256th instruction an address may be no entry.
                    if (vrc_lookup(vcases::off(at))) {
                        EXPECT_GT(ht, 0u) << p.name << " +" << i;
                    }
                    EXPECT_EQ(ki, kt) << p.name << " +" << i;
                }
            }
        }
    }
}

} // namespace
