// Each opcode group under each prefix, run as a tiny program from ROM.
#include "coprocessor/vxg/vxg.h"
#include "tests/vxg/fixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// What a case sets and checks: registers 0-15, a few state bytes, or a RAM word.
enum : int { COLR = 0x100, POR, ROMBR, RAMBR, PBR, CBR };
// Encodes a little-endian RAM word as a target id above every register and state id. For example,
// RAM16(0x100) is 0x10100, so set_target writes the low byte to vxg_ram[0x100] and the high byte
// to vxg_ram[0x101], because t - 0xFFFF is a + 1.
constexpr int RAM16(int a) { return 0x10000 + a; }

// Ids below 16 are registers R0-R15, and COLR, POR, ROMBR and RAMBR keep only the low byte of v.
// PBR, CBR and any other id below 0x10000 are ignored here, so cases can only read those.
void set_target(int t, u16 v) {
    if (t < 16)
        g.R[t] = v;
    else if (t == COLR)
        g.COLR = static_cast<u8>(v);
    else if (t == POR)
        g.POR = static_cast<u8>(v);
    else if (t == ROMBR)
        g.ROMBR = static_cast<u8>(v);
    else if (t == RAMBR)
        g.RAMBR = static_cast<u8>(v);
    else if (t >= 0x10000)
        vxg_ram[t - 0x10000] = static_cast<u8>(v), vxg_ram[t - 0xFFFF] = v >> 8;
}
// Mirrors set_target and also reads PBR and CBR. Any id that matches nothing falls through to the
// RAM word, so it must come from RAM16.
u16 get_target(int t) {
    if (t < 16) return g.R[t];
    if (t == COLR) return g.COLR;
    if (t == POR) return g.POR;
    if (t == ROMBR) return g.ROMBR;
    if (t == RAMBR) return g.RAMBR;
    if (t == PBR) return g.PBR;
    if (t == CBR) return g.CBR;
    return static_cast<u16>(vxg_ram[t - 0x10000] | vxg_ram[t - 0xFFFF] << 8);
}

// Only these four flags are compared against flags_out. The prefix bits and B are checked
// separately, and must all be clear after STOP.
constexpr u16 FLAGS = SFR_Z | SFR_CY | SFR_S | SFR_OV;
constexpr u16 Z = SFR_Z, CY = SFR_CY, S = SFR_S, OV = SFR_OV;

// One table row. The in pairs are applied in order through set_target before the run, and flags_in
// replaces the whole SFR, so ALT1, ALT2 and B start clear unless listed.
struct OpCase {
    const char *name;
    std::vector<std::pair<int, u16>> in;
    u16 flags_in;
    std::vector<u8> code; // STOP is appended
    std::vector<std::pair<int, u16>> out;
    u16 flags_out; // compared on Z, CY, S, OV
};

// clang-format off
const OpCase op_cases[] = {
    {"ADD R1 overflow", {{0, 0x7FFF}, {1, 1}}, 0, {0x51}, {{0, 0x8000}}, S | OV},
    {"ADC R1 (ALT1) carry in", {{0, 0xFFFF}, {1, 0}}, CY, {0x3D, 0x51}, {{0, 0}}, Z | CY},
    {"ADD #5 (ALT2)", {{0, 0x10}}, CY, {0x3E, 0x55}, {{0, 0x15}}, 0},
    {"ADC #5 (ALT3)", {{0, 0x10}}, CY, {0x3F, 0x55}, {{0, 0x16}}, 0},
    {"FROM R2 TO R5 ADD R3", {{2, 3}, {3, 4}}, 0, {0xB2, 0x15, 0x53}, {{5, 7}, {0, 0}, {2, 3}}, 0},
    {"SUB R1 borrow", {{0, 5}, {1, 7}}, 0, {0x61}, {{0, 0xFFFE}}, S},
    {"SUB R1 overflow", {{0, 0x8000}, {1, 1}}, 0, {0x61}, {{0, 0x7FFF}}, OV | CY},
    {"SBC 0-0 without carry", {{0, 0}, {1, 0}}, 0, {0x3D, 0x61}, {{0, 0xFFFF}}, S},
    {"SBC with carry", {{0, 5}, {1, 2}}, CY, {0x3D, 0x61}, {{0, 3}}, CY},
    {"SUB #3 (ALT2)", {{0, 3}}, 0, {0x3E, 0x63}, {{0, 0}}, Z | CY},
    {"CMP R1 (ALT3) writes nothing", {{0, 5}, {1, 5}, {2, 0x99}}, 0, {0x12, 0x3F, 0x61},
     {{0, 5}, {1, 5}, {2, 0x99}}, Z | CY},
    {"AND R1", {{0, 0xF0F0}, {1, 0xFF00}}, 0, {0x71}, {{0, 0xF000}}, S},
    {"BIC R1 (ALT1)", {{0, 0xF0F0}, {1, 0xFF00}}, 0, {0x3D, 0x71}, {{0, 0x00F0}}, 0},
    {"AND #6 (ALT2)", {{0, 0x0F}}, 0, {0x3E, 0x76}, {{0, 6}}, 0},
    {"BIC #6 (ALT3)", {{0, 0x0F}}, 0, {0x3F, 0x76}, {{0, 9}}, 0},
    {"OR R1", {{0, 0x00F0}, {1, 0x0F00}}, 0, {0xC1}, {{0, 0x0FF0}}, 0},
    {"XOR R1 (ALT1)", {{0, 0x0FF0}, {1, 0x0FF0}}, 0, {0x3D, 0xC1}, {{0, 0}}, Z},
    {"OR #9 (ALT2)", {{0, 0x10}}, 0, {0x3E, 0xC9}, {{0, 0x19}}, 0},
    {"XOR #9 (ALT3)", {{0, 0x0F}}, 0, {0x3F, 0xC9}, {{0, 6}}, 0},
    {"MULT R1 signed", {{0, 0x12FF}, {1, 2}}, 0, {0x81}, {{0, 0xFFFE}}, S},
    {"UMULT R1 (ALT1)", {{0, 0x12FF}, {1, 2}}, 0, {0x3D, 0x81}, {{0, 0x01FE}}, 0},
    {"MULT #3 (ALT2)", {{0, 0x00FF}}, 0, {0x3E, 0x83}, {{0, 0xFFFD}}, S},
    {"UMULT #3 (ALT3)", {{0, 0x00FF}}, 0, {0x3F, 0x83}, {{0, 0x02FD}}, 0},
    {"FMULT", {{0, 0x4000}, {6, 0x4000}}, CY | Z | OV, {0x9F}, {{0, 0x1000}}, OV},
    {"FMULT negative", {{0, 0xFFFF}, {6, 1}}, 0, {0x9F}, {{0, 0xFFFF}}, CY | S},
    {"FMULT small product sets Z", {{0, 0x0100}, {6, 0x0010}}, 0, {0x9F}, {{0, 0}}, Z},
    {"LMULT (ALT1)", {{0, 0x1234}, {6, 0x5678}}, 0, {0x3D, 0x9F}, {{0, 0x0626}, {4, 0x0060}}, 0},
    {"LMULT into R4 keeps the high word", {{0, 0x1234}, {6, 0x5678}}, 0, {0x14, 0x3D, 0x9F},
     {{0, 0x1234}, {4, 0x0626}}, 0},
    {"MERGE", {{7, 0x1000}, {8, 0}}, S | OV | CY, {0x70}, {{0, 0x1000}}, Z},
    {"MERGE all flags", {{7, 0x8000}, {8, 0x8000}}, 0, {0x70}, {{0, 0x8080}}, Z | CY | S | OV},
    {"LSR", {{0, 0x8001}}, S, {0x03}, {{0, 0x4000}}, CY},
    {"ROL", {{0, 0x8000}}, CY, {0x04}, {{0, 1}}, CY},
    {"ROR", {{0, 1}}, CY, {0x97}, {{0, 0x8000}}, CY | S},
    {"ASR of $FFFF", {{0, 0xFFFF}}, 0, {0x96}, {{0, 0xFFFF}}, CY | S},
    {"DIV2 of $FFFF (ALT1)", {{0, 0xFFFF}}, 0, {0x3D, 0x96}, {{0, 0}}, CY | Z},
    {"DIV2 of -3", {{0, 0xFFFD}}, 0, {0x3D, 0x96}, {{0, 0xFFFE}}, CY | S},
    {"SWAP", {{0, 0x1280}}, 0, {0x4D}, {{0, 0x8012}}, S},
    {"HIB", {{0, 0x80FF}}, 0, {0xC0}, {{0, 0x0080}}, S},
    {"HIB of a byte sets Z", {{0, 0x00FF}}, 0, {0xC0}, {{0, 0}}, Z},
    {"LOB", {{0, 0x1280}}, 0, {0x9E}, {{0, 0x0080}}, S},
    {"SEX", {{0, 0x1280}}, 0, {0x95}, {{0, 0xFF80}}, S},
    {"NOT", {{0, 0}}, 0, {0x4F}, {{0, 0xFFFF}}, S},
    {"INC R3 keeps carry", {{3, 0xFFFF}}, CY, {0xD3}, {{3, 0}}, Z | CY},
    {"DEC R3", {{3, 0}}, 0, {0xE3}, {{3, 0xFFFF}}, S},
    {"IBT sign-extends, no flags", {}, Z, {0xA3, 0x80}, {{3, 0xFF80}}, Z},
    {"IWT", {}, 0, {0xF3, 0x34, 0x12}, {{3, 0x1234}}, 0},
    {"WITH R3 TO R5 is MOVE", {{3, 0x4321}}, 0, {0x23, 0x15}, {{5, 0x4321}, {3, 0x4321}}, 0},
    {"WITH R5 FROM R3 is MOVES", {{3, 0x0080}}, 0, {0x25, 0xB3}, {{5, 0x0080}}, OV},
    {"MOVES of zero", {{3, 0}, {5, 7}}, S | OV, {0x25, 0xB3}, {{5, 0}}, Z},
    {"LINK #4", {}, 0, {0x94}, {{11, 0x8005}}, 0},
    {"STW (R3)", {{0, 0xBEEF}, {3, 0x100}}, 0, {0x33}, {{RAM16(0x100), 0xBEEF}}, 0},
    {"STB (R3) (ALT1)", {{0, 0xBEEF}, {3, 0x100}}, 0, {0x3D, 0x33}, {{RAM16(0x100), 0x00EF}}, 0},
    {"STW to an odd address", {{0, 0xBEEF}, {3, 0x101}}, 0, {0x33}, {{RAM16(0x100), 0xEFBE}}, 0},
    {"STW (ALT2)", {{0, 0xBEEF}, {3, 0x100}}, 0, {0x3E, 0x33}, {{RAM16(0x100), 0xBEEF}}, 0},
    {"LDW (R3)", {{RAM16(0x100), 0x1234}, {3, 0x100}}, 0, {0x43}, {{0, 0x1234}}, 0},
    {"LDB (R3) (ALT1)", {{RAM16(0x100), 0x1234}, {3, 0x100}}, 0, {0x3D, 0x43}, {{0, 0x34}}, 0},
    {"LDW from an odd address", {{RAM16(0x100), 0x1234}, {3, 0x101}}, 0, {0x43}, {{0, 0x3412}}, 0},
    {"LM (ALT1)", {{RAM16(0x100), 0x1234}}, 0, {0x3D, 0xF3, 0x00, 0x01}, {{3, 0x1234}}, 0},
    {"SM (ALT2)", {{3, 0x5678}}, 0, {0x3E, 0xF3, 0x00, 0x01}, {{RAM16(0x100), 0x5678}}, 0},
    {"LM wins over SM (ALT3)", {{RAM16(0x100), 0x1234}}, 0, {0x3F, 0xF3, 0x00, 0x01}, {{3, 0x1234}}, 0},
    {"LMS (ALT1)", {{RAM16(0x100), 0x1234}}, 0, {0x3D, 0xA3, 0x80}, {{3, 0x1234}}, 0},
    {"SMS (ALT2)", {{3, 0x5678}}, 0, {0x3E, 0xA3, 0x80}, {{RAM16(0x100), 0x5678}}, 0},
    {"SBK to the last address", {{RAM16(0x100), 0x1111}, {3, 0x100}}, 0, {0x43, 0xD0, 0x90},
     {{RAM16(0x100), 0x1112}}, 0},
    {"GETB", {{ROMBR, 1}}, 0, {0xFE, 0x00, 0x90, 0xEF}, {{0, 0x0085}}, 0},
    {"GETBH (ALT1)", {{ROMBR, 1}, {0, 0x3412}}, 0, {0xFE, 0x00, 0x90, 0x3D, 0xEF}, {{0, 0x8512}}, 0},
    {"GETBL (ALT2)", {{ROMBR, 1}, {0, 0x1234}}, 0, {0xFE, 0x00, 0x90, 0x3E, 0xEF}, {{0, 0x1285}}, 0},
    {"GETBS (ALT3)", {{ROMBR, 1}}, 0, {0xFE, 0x00, 0x90, 0x3F, 0xEF}, {{0, 0xFF85}}, 0},
    {"ROM buffer from the bank in force at the R14 write", {{ROMBR, 1}, {1, 2}}, 0,
     {0xFE, 0x00, 0x90, 0x21, 0x3F, 0xDF, 0xEF}, {{0, 0x0085}, {ROMBR, 2}}, 0},
    {"GETC", {{ROMBR, 1}}, 0, {0xFE, 0x00, 0x90, 0xDF}, {{COLR, 0x85}}, 0},
    {"GETC (ALT1) is GETC", {{ROMBR, 1}}, 0, {0xFE, 0x00, 0x90, 0x3D, 0xDF}, {{COLR, 0x85}}, 0},
    {"RAMB (ALT2)", {{0, 3}}, 0, {0x3E, 0xDF}, {{RAMBR, 1}}, 0},
    {"ROMB (ALT3)", {{0, 0x85}}, 0, {0x3F, 0xDF}, {{ROMBR, 0x05}}, 0},
    {"COLOR", {{0, 0x5A}}, 0, {0x4E}, {{COLR, 0x5A}}, 0},
    {"COLOR high nibble", {{0, 0x5A}, {COLR, 0x30}, {POR, 0x04}}, 0, {0x4E}, {{COLR, 0x35}}, 0},
    {"COLOR frozen high nibble", {{0, 0x5A}, {COLR, 0x30}, {POR, 0x08}}, 0, {0x4E}, {{COLR, 0x3A}}, 0},
    {"CMODE (ALT1)", {{0, 0x1A}}, 0, {0x3D, 0x4E}, {{POR, 0x1A}, {COLR, 0}}, 0},
    {"COLOR (ALT2)", {{0, 0x5A}}, 0, {0x3E, 0x4E}, {{COLR, 0x5A}}, 0},
    {"CMODE (ALT3)", {{0, 0x1A}}, 0, {0x3F, 0x4E}, {{POR, 0x1A}}, 0},
    // $8000 LOOP, $8001 NOP (delay slot), $8002 IBT R2,#1, $8004 STOP.
    {"LOOP with R12 = 1 falls through", {{12, 1}, {13, 0x8004}}, 0, {0x3C, 0x01, 0xA2, 1},
     {{12, 0}, {2, 1}}, Z},
    {"LOOP with R12 = 0 branches", {{12, 0}, {13, 0x8004}}, 0, {0x3C, 0x01, 0xA2, 1},
     {{12, 0xFFFF}, {2, 0}}, S},
    {"JMP R11 after its delay slot", {{11, 0x8003}}, 0, {0x9B, 0xD1, 0xD2}, {{1, 1}, {2, 0}}, 0},
    // A two-byte instruction in a delay slot takes its operand from the jump target.
    {"IBT in a delay slot", {{11, 0x8004}}, 0, {0x9B, 0xA1, 0x11, 0x00, 0x22, 0x00},
     {{1, 0x22}}, 0},
    // R0 = $8000 in bank R8 = 2 holds INC R3, STOP.
    {"LJMP (ALT1)", {{8, 2}, {0, 0x8000}}, 0, {0x3D, 0x98, 0xD1, 0xD2},
     {{1, 1}, {2, 0}, {3, 1}, {PBR, 2}, {CBR, 0x8000}}, 0},
    // BRA +0 lands on its own delay slot: WITH R3; BRA; TO R5 runs as MOVE (B kept), then
    // again as TO.
    {"a branch keeps the WITH prefix", {{3, 0x4321}}, 0, {0x23, 0x05, 0x00, 0x15},
     {{5, 0x4321}}, 0},
    {"a prefix before a branch applies in its delay slot", {{0, 0x10}, {5, 0x100}}, 0,
     {0x3E, 0x05, 0x00, 0x55}, {{0, 0x115}}, 0},
};
// clang-format on

void PrintTo(const OpCase &c, std::ostream *os) { *os << c.name; }

class Opcodes : public ::testing::TestWithParam<OpCase> {};

// Each case boots a clean coprocessor, places its code at bank $01 $8000, sets inputs, runs to
// STOP, then compares every out target and the four flags.
TEST_P(Opcodes, ResultAndFlags) {
    const OpCase &c = GetParam();
    vxg_boot();
    // The byte the GETB, GETC and ROM-buffer cases fetch. They load R14 = $9000 with 0xFE 0x00
    // 0x90 and set ROMBR = 1. For example, GETBS sign-extends 0x85 to 0xFF85, and GETBH with R0 =
    // 0x3412 gives 0x8512.
    test_rom[bank1(0x9000)] = 0x85;
    // With 32 KiB per bank, as bank1 maps bank $01 to offset 0x8000, bank 2's $8000 is offset
    // 0x10000. The LJMP case lands here, and the zeroed byte after it ends the run.
    test_rom[0x10000] = 0xD3; // bank 2, $8000: INC R3
    std::vector<u8> code = c.code;
    code.push_back(0x00);
    code.push_back(0x00);
    code.push_back(0x00);
    // The ROM around the program stays zero from vxg_boot.
    for (size_t i = 0; i < code.size(); i++)
        test_rom[bank1(0x8000 + i)] = code[i];
    for (auto [t, v] : c.in)
        set_target(t, v);
    g.SFR = c.flags_in;
    vxg_start(0x8000);
    vxg_finish();
    // Stops this case before comparing outputs when the program did not reach STOP within
    // vxg_finish's bound.
    ASSERT_FALSE(vxg_running());
    for (auto [t, v] : c.out)
        EXPECT_EQ(get_target(t), v) << "target " << std::hex << t;
    EXPECT_EQ(g.SFR & FLAGS, c.flags_out) << std::hex << g.SFR;
    // No prefix or B flag may outlive STOP. This includes the branch cases, where WITH survives
    // into a delay slot.
    EXPECT_EQ(g.SFR & (SFR_ALT1 | SFR_ALT2 | SFR_B), 0);
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// For example, "ADD #5 (ALT2)" becomes ADD__5__ALT2_.
INSTANTIATE_TEST_SUITE_P(Vxg, Opcodes, ::testing::ValuesIn(op_cases), [](const auto &test) {
    std::string s;
    for (const char *p = test.param.name; *p; p++)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
});

// taken_flags is an SFR value under which op branches, and not_taken_flags one under which it
// falls through. 0xFFFF marks a branch that always goes, so it gets no fall-through run.
struct BranchCase {
    u8 op;
    u16 taken_flags, not_taken_flags;
};

// $8000 branch +2 (to $8004), $8001 displacement, $8002 INC R1 (delay slot),
// $8003 INC R3 (only when not taken), $8004 STOP.
TEST(VxgBranches, EveryConditionBothWays) {
    // Traced from the rows: 0x06 branches with S and OV both set but not with S alone, so it needs
    // S equal to OV; 0x07 is the opposite. 0x08 to 0x0F pair up as Z, S, CY and OV clear, then
    // set.
    const BranchCase cases[] = {
        {0x05, 0, 0xFFFF}, {0x06, S | OV, S}, {0x07, OV, S | OV}, {0x08, 0, Z},
        {0x09, Z, 0},      {0x0A, 0, S},      {0x0B, S, 0},       {0x0C, 0, CY},
        {0x0D, CY, 0},     {0x0E, 0, OV},     {0x0F, OV, 0},
    };
    for (const BranchCase &c : cases) {
        for (int taken = 1; taken >= 0; taken--) {
            // BRA (0x05) has no flag setting that makes it fall through.
            if (!taken && c.not_taken_flags == 0xFFFF) continue;
            vxg_boot();
            put_code(0x8000, {c.op, 0x02, 0xD1, 0xD3, 0x00, 0x00});
            g.SFR = taken ? c.taken_flags : c.not_taken_flags;
            vxg_start(0x8000);
            vxg_finish();
            // The delay-slot INC R1 at $8002 runs either way. INC R3 at $8003 runs only on
            // fall-through, since the displacement 2, counted from $8002, lands on STOP at $8004.
            EXPECT_EQ(g.R[1], 1) << std::hex << int(c.op);
            EXPECT_EQ(g.R[3], taken ? 0 : 1) << std::hex << int(c.op) << " taken " << taken;
        }
    }
}

// Displacement 0xFE is -2 from $8002, so the branch targets itself, and the delay-slot INC R1
// counts the passes. exec_addr carries the bank above the 16-bit address, so bank $01 $8000 is
// 0x018000.
TEST(VxgBranches, BackwardBranchToItself) {
    vxg_boot();
    put_code(0x8000, {0x05, 0xFE, 0xD1});
    vxg_start(0x8000);
    vxg_step(); // the NOP left in the pipe
    vxg_step(); // BRA
    EXPECT_EQ(g.exec_addr, 0x018000u);
    vxg_step(); // delay slot
    EXPECT_EQ(g.exec_addr, 0x018002u);
    EXPECT_EQ(g.R[1], 1);
    // Back at the BRA; the next step runs its delay slot a second time, taking R1 to 2.
    vxg_step();
    EXPECT_EQ(g.exec_addr, 0x018000u);
    vxg_step();
    EXPECT_EQ(g.R[1], 2);
}

// vxg_start leaves a NOP in the pipe, so the first step executes it with no address while fetching
// $8000 into the pipe and advancing R15 to $8001. Only the second step runs INC R1.
TEST(VxgPipe, FirstInstructionAfterStartIsTheNopInThePipe) {
    vxg_boot();
    put_code(0x8000, {0xD1, 0x00});
    vxg_start(0x8000);
    EXPECT_TRUE(vxg_running());
    vxg_step();
    EXPECT_EQ(g.exec_addr, VXG_NO_ADDR);
    EXPECT_EQ(g.R[1], 0);
    EXPECT_EQ(g.pipe_addr, 0x018000u);
    EXPECT_EQ(g.R[15], 0x8001);
    vxg_step();
    EXPECT_EQ(g.R[1], 1);
}

// LOOP decrements R12 and branches to R13 while the result is nonzero, as the LOOP table rows
// show. With R12 = 2, the first LOOP leaves 1 and is taken, with PLOT in its delay slot. The
// second leaves 0 and falls through to PLOT again, so R1 ends at 2.
TEST(VxgPipe, PlotInALoopDelaySlotRunsAtItsOwnAddress) {
    vxg_boot();
    // $8000 LOOP, $8001 PLOT; R13 = $8000 so the loop repeats.
    put_code(0x8000, {0x3C, 0x4C, 0x00});
    g.R[12] = 2;
    g.R[13] = 0x8000;
    g.POR = 1; // colour 0 is plotted
    vxg_start(0x8000);
    vxg_step();
    vxg_step(); // LOOP taken
    vxg_step(); // PLOT in the delay slot
    // Although the pipe already holds the branch target $8000, the delay-slot PLOT reports its own
    // address $8001.
    EXPECT_EQ(g.exec_addr, 0x018001u);
    EXPECT_EQ(g.R[1], 1);
    EXPECT_EQ(g.pipe_addr, 0x018000u);
    vxg_finish();
    // The second PLOT is the one reached by falling through once R12 hits zero, before STOP at
    // $8002.
    EXPECT_EQ(g.R[1], 2);
}

} // namespace
