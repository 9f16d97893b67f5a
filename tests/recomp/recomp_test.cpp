// Translated 65816 code against the interpreter: for every opcode, M/X state and
// operand kind of the synthetic cartridge, both paths start from the same machine and
// must make the same bus cycles at the same master clocks and end in the same state.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/cpu/ops.h"
#include "core/rc/rc.h"
#include "port/pace.h"
#include "port/smooth.h"
#include "core/timing/timing.h"
#include "game/rom_check.h"
#include "game/sha1.h"
#include "tests/port/port_rig.h"
#include "tests/recomp/cases.h"

namespace {

// One bus cycle. The interpreter reads the bytes of an instruction one by one; translated
// code charges them with one bus_fetch. Consecutive fetch reads within one interpreted
// step are folded into one record (address of the first byte, count, clock and open-bus
// byte after the last) so that both forms compare equal exactly when they agree in
// count, cost and mdr.
struct Rec {
    int kind;
    u32 addr;
    u32 value;
    u64 clock;
    u8 mdr;
    bool operator==(const Rec &) const = default;
};

std::vector<Rec> trace;
bool boundary, open_fetch;

void record(int kind, u32 addr, u8 v) {
    if (kind == BUS_READ && cpu_fetching) {
        if (open_fetch && !boundary) {
            Rec &r = trace.back();
            r.value++;
            r.clock = timing.master_clock;
            r.mdr = mdr;
        } else {
            trace.push_back({BUS_FETCH, addr, 1, timing.master_clock, mdr});
            open_fetch = true;
        }
    } else {
        trace.push_back({kind, addr, v, timing.master_clock, mdr});
        open_fetch = false;
    }
    boundary = false;
}

std::string show(const Rec &r) {
    static const char *k[] = {"read", "write", "idle", "fetch"};
    char b[80];
    std::snprintf(b, sizeof b, "%s %06x %x @%llu mdr %02x", k[r.kind], r.addr, r.value,
                  (unsigned long long)r.clock, r.mdr);
    return b;
}

struct Start {
    u16 A, X, Y, D;
    u8 DB, P;
};

// Three starts per snippet: plain; direct page with a non-zero low byte, page-crossing
// indexes, decimal mode; direct page near the bank end, bank-crossing indexes.
Start start_state(int which, int mx, u32 seed) {
    bool x8 = mx & 1;
    u8 flags = (u8)((seed * 0x9E37u >> 8) & 0xC3); // N V Z C from the seed
    u8 P = (u8)(flags | P_I | (mx & 2 ? P_M : 0) | (mx & 1 ? P_X : 0));
    Start s{};
    switch (which) {
    case 0: s = {(u16)(0x1234 ^ seed), 2, 3, 0x0000, 0x7E, P}; break;
    case 1:
        s = {(u16)(0x8001 + seed), (u16)(x8 ? 0xF0 : 0xFFF0), 0xFF, 0x0123, 0x7F,
             (u8)(P | P_D | P_C)};
        break;
    default:
        s = {(u16)(0x0999 + seed), 0x20, (u16)(x8 ? 0xFF : 0xFFF8), 0xFF10, 0x7E, (u8)(P | P_D)};
        break;
    }
    return s;
}

struct Outcome {
    std::vector<Rec> trace;
    CpuRegs cpu;
    u64 clock;
    u8 mdr;
    std::vector<u8> wram;
    u64 hits;
};

std::vector<u8> &cart() {
    static std::vector<u8> img = rcases::image();
    return img;
}

// Powers the machine with the test cartridge and a work RAM of harmless bytes: any
// pointer built from them lands in work RAM, ROM, coprocessor RAM or open bus, never on
// a register with side effects.
void power(u32 seed) {
    port_rig_power(rcases::ROM_BYTES);
    std::memcpy(rig_rom_image(), cart().data(), cart().size());
    static const u8 pool[] = {0x7E, 0x7F, 0x00, 0x01, 0x80, 0xFF, 0x99, 0x55, 0x12, 0xF0};
    u32 r = seed * 2654435761u + 1;
    for (u32 i = 0; i < sizeof wram; i++) {
        r = r * 1103515245u + 12345u;
        wram[i] = pool[(r >> 16) % sizeof pool];
    }
    // Indirect jumps through $00:0100 and the stack's return addresses lead to STP.
    wram[0x100] = rcases::FILL, wram[0x101] = rcases::FILL, wram[0x102] = 0;
}

void set_cpu(u32 pc, const Start &s) {
    cpu = CpuRegs{};
    cpu.A = s.A;
    cpu.X = (s.P & P_X) ? s.X & 0xFF : s.X;
    cpu.Y = (s.P & P_X) ? s.Y & 0xFF : s.Y;
    cpu.D = s.D;
    cpu.DB = s.DB;
    cpu.P = s.P;
    cpu.S = 0x01F0;
    cpu.PB = (u8)(pc >> 16);
    cpu.PC = (u16)pc;
}

// Runs until STP or WAI (or the step limit), translated blocks first when asked.
Outcome finish(bool translated, int limit = 400, bool traced = true) {
    trace.clear();
    open_fetch = false;
    bus_trace = traced ? record : nullptr;
    u64 hits0 = rc_hits;
    for (int n = 0; n < limit && !cpu.stopped && !cpu.waiting; n++) {
        boundary = true;
        if (translated && rc_try()) continue;
        cpu_step();
    }
    bus_trace = nullptr;
    return {
        trace,          cpu, timing.master_clock, mdr, std::vector<u8>(wram, wram + sizeof wram),
        rc_hits - hits0};
}

// Empty when both outcomes agree, else where they first differ.
std::string compare(const Outcome &a, const Outcome &b) {
    size_t n = std::min(a.trace.size(), b.trace.size());
    for (size_t i = 0; i < n; i++)
        if (!(a.trace[i] == b.trace[i]))
            return "cycle " + std::to_string(i) + ": interpreted " + show(a.trace[i]) +
                   ", translated " + show(b.trace[i]);
    if (a.trace.size() != b.trace.size())
        return "trace lengths " + std::to_string(a.trace.size()) + " and " +
               std::to_string(b.trace.size());
    if (std::memcmp(&a.cpu, &b.cpu, sizeof a.cpu)) {
        char m[160];
        std::snprintf(m, sizeof m,
                      "registers: A %04x/%04x X %04x/%04x Y %04x/%04x P %02x/%02x "
                      "PC %02x:%04x/%02x:%04x S %04x/%04x",
                      a.cpu.A, b.cpu.A, a.cpu.X, b.cpu.X, a.cpu.Y, b.cpu.Y, a.cpu.P, b.cpu.P,
                      a.cpu.PB, a.cpu.PC, b.cpu.PB, b.cpu.PC, a.cpu.S, b.cpu.S);
        return m;
    }
    if (a.clock != b.clock) return "master clocks differ";
    if (a.mdr != b.mdr) return "open-bus bytes differ";
    if (a.wram != b.wram) return "work RAM differs";
    return "";
}

struct RecompTest : ::testing::Test {
    static void SetUpTestSuite() { rc_init(); }
};

// Powers the machine and starts one snippet: block moves get a short count, returns pull
// an address that leads to STP.
void start_snippet(const rcases::Snippet &s, const Start &st, u32 seed) {
    u8 op = s.bytes[0];
    power(seed);
    set_cpu(s.addr, st);
    if (op == 0x44 || op == 0x54) cpu.A = 3;
    if (op == 0x60 || op == 0x6B) wram[0x1F1] = 0xDA, wram[0x1F2] = 0xDB, wram[0x1F3] = 0;
    if (op == 0x40) wram[0x1F1] = 0x34, wram[0x1F2] = 0xDB, wram[0x1F3] = 0xDB, wram[0x1F4] = 0;
}

TEST_F(RecompTest, EveryOpcodeMatchesTheInterpreterAtEveryWidth) {
    int failures = 0;
    u32 seed = 0;
    for (const rcases::Snippet &s : rcases::snippets()) {
        for (int which = 0; which < 3; which++, seed++) {
            u8 op = s.bytes[0];
            Start st = start_state(which, s.mx, seed);
            auto prepare = [&] { start_snippet(s, st, seed); };
            prepare();
            Outcome in = finish(false);
            prepare();
            Outcome tr = finish(true);
            std::string why = compare(in, tr);
            if (why.empty() && tr.hits == 0) why = "no translated block ran";
            if (!why.empty() && ++failures <= 20)
                ADD_FAILURE() << "opcode " << std::hex << int(op) << " at " << s.addr << " mx "
                              << s.mx << " start " << which << ": " << why;
        }
    }
    EXPECT_EQ(failures, 0);
}

// Untraced, translated code takes its own fast path for work RAM, code bytes and idle
// cycles. Started at clocks where line events fall inside the snippets, with and without
// the pace boost (a quarter of each cycle, the fraction carried), both paths must still
// end in the same registers, clock, open-bus byte and work RAM.
TEST_F(RecompTest, UntracedRunsMatchTheInterpreterAcrossLineEvents) {
    int failures = 0;
    u32 seed = 0;
    const int starts[] = {0, 1000, 1017, 1090, 1101, 1340, 1357, 1363};
    for (const rcases::Snippet &s : rcases::snippets()) {
        u8 op = s.bytes[0];
        for (int h : starts) {
            seed++;
            u8 boost = seed % 2;
            Start st = start_state(seed % 3, s.mx, seed);
            auto prepare = [&] {
                start_snippet(s, st, seed);
                timing.hcount = h;
                timing_changed();
                pace_boost = boost;
                pace_cfrac = seed * 37 & 0xFF;
            };
            prepare();
            Outcome in = finish(false, 400, false);
            u32 in_frac = pace_cfrac;
            prepare();
            Outcome tr = finish(true, 400, false);
            std::string why = compare(in, tr);
            if (why.empty() && pace_cfrac != in_frac) why = "pace fractions differ";
            pace_boost = 0;
            if (!why.empty() && ++failures <= 20)
                ADD_FAILURE() << "opcode " << std::hex << int(op) << " at " << s.addr << " mx "
                              << s.mx << std::dec << " from hcount " << h << ": " << why;
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(RecompTest, SequencesMatchTheInterpreter) {
    for (const rcases::Program &p : rcases::programs()) {
        auto prepare = [&] {
            power(7);
            set_cpu(p.addr, start_state(0, p.mx, 7));
            auto rc = rcases::ram_code();
            std::memcpy(wram + 0x10000, cart().data() + rcases::rom_off(rcases::RAM_SRC),
                        rc.size());
        };
        prepare();
        Outcome in = finish(false);
        prepare();
        u64 miss0 = rc_misses;
        Outcome tr = finish(true);
        EXPECT_EQ(compare(in, tr), "") << p.name;
        EXPECT_GT(tr.hits, 0u) << p.name;
        // Untraced, translated code charges plain cycles its own way.
        prepare();
        Outcome in_fast = finish(false, 400, false);
        prepare();
        EXPECT_EQ(compare(in_fast, finish(true, 400, false)), "") << p.name << " untraced";
        EXPECT_TRUE(tr.cpu.stopped) << p.name;
        // Code reached only through a manifest's jump table or past a call's inline data
        // was found and translated: no lookup missed.
        std::string n = p.name;
        if (n == "table" || n == "inline_data" || n == "call" || n == "loop") {
            EXPECT_EQ(rc_misses, miss0) << p.name;
        }
    }
}

// Smooth snapshots the machine right after the instruction that marks a finished game
// frame: a translated block must stop there as the interpreter's frame loop does.
TEST_F(RecompTest, StopsWhereSmoothSnapshots) {
    rcases::Program p;
    for (const rcases::Program &q : rcases::programs())
        if (std::string(q.name) == "frame_ready") p = q;
    u32 at[2];
    u64 clock[2];
    for (int translated = 0; translated < 2; translated++) {
        power(5);
        set_cpu(p.addr, start_state(0, p.mx, 5));
        wram[0x1B68] = 1; // the game's main mode: play
        smooth_on = 1;
        smooth_snap_due = 0;
        for (int n = 0; n < 20 && !smooth_snap_due && !cpu.stopped; n++)
            if (!translated || !rc_try()) cpu_step();
        at[translated] = (u32)cpu.PB << 16 | cpu.PC;
        clock[translated] = timing.master_clock;
        EXPECT_TRUE(smooth_snap_due) << translated;
        smooth_on = smooth_snap_due = 0;
    }
    EXPECT_EQ(at[0], p.addr + 6); // after the store
    EXPECT_EQ(at[1], at[0]);
    EXPECT_EQ(clock[1], clock[0]);
}

// With an interrupt pending, every block returns after one instruction and the next
// lookup re-enters it at the following instruction's entry.
TEST_F(RecompTest, ResumesAtEveryInstructionWhenInterruptsArePending) {
    const rcases::Program p = rcases::programs()[1]; // a copy: programs() returns a temporary
    power(3);
    set_cpu(p.addr, start_state(0, p.mx, 3));
    Outcome in = finish(false);
    power(3);
    set_cpu(p.addr, start_state(0, p.mx, 3));
    timing.nmi_pending = 1;
    Outcome tr = finish(true);
    timing.nmi_pending = 0;
    EXPECT_EQ(compare(in, tr), "");
    EXPECT_EQ(tr.hits, 21u); // every instruction of the block, STP included
}

// Work-RAM code runs translated only while its bytes match the ROM it came from: a
// changed byte (by the game before the call, or by the block itself) hands the rest to
// the interpreter.
TEST_F(RecompTest, ChangedWorkRamCodeFallsBackToTheInterpreter) {
    const rcases::Program p = rcases::programs()[4]; // a copy: programs() returns a temporary
    for (int patched = 0; patched < 2; patched++) {
        auto prepare = [&] {
            power(5);
            set_cpu(p.addr, start_state(0, p.mx, 5));
            auto rc = rcases::ram_code();
            std::memcpy(wram + 0x10000, rc.data(), rc.size());
            if (patched) wram[0x10008] = 0xCA; // INX -> DEX
        };
        prepare();
        Outcome in = finish(false);
        u64 miss0 = rc_misses;
        prepare();
        Outcome tr = finish(true);
        EXPECT_EQ(compare(in, tr), "") << "patched " << patched;
        EXPECT_GT(rc_misses, miss0) << "patched " << patched;
        EXPECT_EQ(tr.cpu.X, patched ? 1 : 3); // from 2: the stored NOP, then INX or DEX
    }
}

TEST_F(RecompTest, TablesFromAnotherRomStayOff) {
    power(1);
    testing::internal::CaptureStderr();
    rc_enabled = 1;
    EXPECT_EQ(game_tables_check(), 1);
    EXPECT_EQ(rc_enabled, 1);
    rig_rom_image()[0x1234] ^= 1;
    EXPECT_EQ(game_tables_check(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc_enabled, 0);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("another ROM"), std::string::npos) << err;
    rc_enabled = 1;
}

} // namespace
