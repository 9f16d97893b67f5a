// Whole instructions and small programs through cpu_step.
#include <algorithm>
#include <cstring>

#include "core/cpu/cov.h"
#include "core/cpu/ops.h"
#include "core/machine/serial.h"

#include "cpu_fixture.h"

#include <cstdlib>
#include <utility>

// The coverage run's callbacks store into the two sets; read them back sorted.
template <typename V> static std::vector<std::pair<u32, V>> noted(const CovSlot *set) {
    std::vector<std::pair<u32, V>> v;
    for (u32 i = 0; i < COV_SLOTS; i++)
        if (set[i].key) v.emplace_back(set[i].key & 0x7FFFFFFF, static_cast<V>(set[i].value));
    std::sort(v.begin(), v.end());
    return v;
}
static void clear_notes() {
    std::memset(ramx, 0, sizeof ramx);
    std::memset(jumps, 0, sizeof jumps);
}

TEST_F(CpuTest, ResetTakesTheVectorWithoutTime) {
    poke(0x00FFFC, {0x34, 0x92});
    cpu.A = cpu.X = cpu.Y = cpu.D = 0x1234;
    cpu.DB = cpu.PB = 0x7E;
    cpu.waiting = cpu.stopped = 1;
    u64 clock = timing.master_clock;
    cpu_reset();
    EXPECT_EQ(take(), "");
    EXPECT_EQ(timing.master_clock, clock);
    EXPECT_EQ(cpu.P, 0x34);
    EXPECT_EQ(cpu.E, 1);
    EXPECT_EQ(cpu.S, 0x01FF);
    EXPECT_EQ(cpu.PC, 0x9234);
    EXPECT_EQ(cpu.PB | cpu.DB | cpu.A | cpu.X | cpu.Y | cpu.D | cpu.waiting | cpu.stopped, 0);
}

TEST_F(CpuTest, EveryOpcodeIsDecoded) {
    for (int op = 0; op < 256; op++) {
        SetUp();
        image[0] = (u8)op;
        testing::internal::CaptureStderr();
        cpu_step();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "") << std::hex << op;
        EXPECT_NE(trace.find(' '), std::string::npos)
            << "opcode " << std::hex << op << " took only its fetch";
    }
}

TEST_F(CpuTest, WaitAndStop) {
    code({0xCB, 0xEA}); // WAI; NOP
    cpu_step();
    EXPECT_EQ(cpu.waiting, 1);
    u32 id = cpu_instr_id;
    EXPECT_EQ(step(), "I"); // waiting: one idle cycle, nothing executed
    EXPECT_EQ(cpu.PC, 0x8001);
    EXPECT_EQ(cpu_instr_id, id);
    // A masked IRQ request only ends the wait; the next step runs the NOP.
    cpu.waiting = 0;
    EXPECT_EQ(step(), "I");
    EXPECT_EQ(cpu.PC, 0x8002);

    // A stopped CPU stays stopped through an interrupt.
    SetUp();
    poke(0x00FFEA, {0x00, 0x80});
    code({0xDB});
    cpu_step();
    EXPECT_EQ(cpu.stopped, 1);
    cpu_nmi();
    EXPECT_EQ(cpu.stopped, 1);
    EXPECT_EQ(step(), "I");
    EXPECT_EQ(cpu.PC, 0x8000);
}

TEST_F(CpuTest, BlockMoveRepeatsUntilAUnderflows) {
    // MVN $7F,$7E with A = 2 moves three bytes in three steps.
    poke(0x7E1000, {0x11, 0x22, 0x33, 0x44});
    code({0x54, 0x7F, 0x7E});
    cpu.P = 0x00;
    cpu.A = 2;
    cpu.X = 0x1000;
    cpu.Y = 0x2000;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(cpu.PC, 0x8000);
        cpu_step();
    }
    EXPECT_EQ(cpu.PC, 0x8003);
    EXPECT_EQ(cpu.A, 0xFFFF);
    EXPECT_EQ(cpu.X, 0x1003);
    EXPECT_EQ(cpu.Y, 0x2003);
    EXPECT_EQ(cpu.DB, 0x7F);
    EXPECT_EQ(wram[0x12000], 0x11);
    EXPECT_EQ(wram[0x12002], 0x33);
    EXPECT_EQ(wram[0x12003], 0);

    // MVP counts down; with 8-bit index registers the indexes wrap in their low byte.
    SetUp();
    poke(0x7E0000, {0xAB});
    code({0x44, 0x7E, 0x7E});
    cpu.A = 0;
    cpu.X = 0x00;
    cpu.Y = 0x80;
    cpu_step();
    EXPECT_EQ(cpu.PC, 0x8003);
    EXPECT_EQ(cpu.X, 0xFF);
    EXPECT_EQ(cpu.Y, 0x7F);
    EXPECT_EQ(wram[0x80], 0xAB);
}

TEST_F(CpuTest, ReturnsWrapInTheBank) {
    // RTS that pulls $FFFF continues at $0000 of the same bank.
    poke(0x0001F1, {0xFF, 0xFF});
    cpu.PB = 0x01;
    poke(0x018000, {0x60});
    cpu_step();
    EXPECT_EQ(cpu.PB, 0x01);
    EXPECT_EQ(cpu.PC, 0x0000);
}

TEST_F(CpuTest, EmulationStackStaysInPageOne) {
    // JSR at S = $0100 writes $0100 then $01FF; RTS reads them back.
    cpu.E = 1;
    cpu.S = 0x0100;
    code({0x20, 0x00, 0x90});
    poke(0x009000, {0x60});
    EXPECT_EQ(step(), "F F I W000100=80 W0001FF=02");
    EXPECT_EQ(cpu.S, 0x01FE);
    EXPECT_EQ(step(), "I I R0001FF R000100 I");
    EXPECT_EQ(cpu.S, 0x0100);
    EXPECT_EQ(cpu.PC, 0x8003);
}

// Sums the 16-bit words of a table with a subroutine, in 16-bit mode with decimal off:
// exercises REP/SEP, indexed loads, JSR/RTS, compares and branches together.
TEST_F(CpuTest, SmallProgramRunsToItsResult) {
    const u8 prog[] = {
        0x18, 0xFB,             // CLC; XCE        native
        0xC2, 0x30,             // REP #$30
        0xA9, 0x00, 0x00,       // LDA #0
        0xA2, 0x00, 0x00,       // LDX #0
        0x20, 0x20, 0x80,       // loop: JSR add
        0xE8, 0xE8,             // INX; INX
        0xE0, 0x08, 0x00,       // CPX #8
        0xD0, 0xF6,             // BNE loop
        0x8F, 0x00, 0x00, 0x7F, // STA $7F:0000
        0xDB,                   // STP
    };
    for (size_t i = 0; i < sizeof prog; i++)
        image[i] = prog[i];
    poke(0x008020, {0x18, 0x7D, 0x00, 0x90, 0x60}); // add: CLC; ADC $9000,X; RTS
    poke(0x009000, {0x01, 0x10, 0x02, 0x20, 0x03, 0x30, 0xFF, 0x0F});
    cpu.E = 1;
    cpu.P = 0x34;
    cpu.S = 0x01FF;
    cpu.DB = 0;
    for (int i = 0; i < 200 && !cpu.stopped; i++)
        cpu_step();
    EXPECT_EQ(cpu.stopped, 1);
    EXPECT_EQ(cpu.A, 0x1001 + 0x2002 + 0x3003 + 0x0FFF);
    EXPECT_EQ(wram[0x10000] | wram[0x10001] << 8, 0x1001 + 0x2002 + 0x3003 + 0x0FFF);
    EXPECT_EQ(cpu.S, 0x01FF);
}

TEST_F(CpuTest, CoverageMarksAndProvenance) {
    std::vector<u8> cpu_marks(1 << 24), rom_marks(image.size());
    std::vector<u32> src(sizeof wram / sizeof wram[0]);
    cov_cpu = cpu_marks.data();
    cov_rom = rom_marks.data();
    wram_src = src.data();

    // From ROM: both maps, with M = 1 and X = 0.
    clear_notes();
    cpu.P = P_M;
    code({0xEA});
    cpu_step();
    EXPECT_EQ(cpu_marks[0x008000], 1 | 2 | 16);
    EXPECT_EQ(rom_marks[0], 1 | 2 | 16);
    EXPECT_TRUE(noted<i32>(ramx).empty());

    // From work RAM copied out of ROM offset $12345: credited to that ROM byte.
    cpu.P = P_X;
    cpu.DB = 0x7E;
    cpu.PB = 0x7E;
    cpu.PC = 0x0100;
    wram[0x100] = 0xEA;
    src[0x100] = 1 + 0x12345;
    cpu_step();
    EXPECT_EQ(cpu_marks[0x7E0100], 1 | 4 | 8);
    EXPECT_EQ(rom_marks[0x12345], 1 | 4 | 8);
    // The next byte has no known source: reported as -1.
    wram[0x101] = 0xEA;
    cpu_step();
    EXPECT_EQ(cpu_marks[0x7E0101], 1 | 4 | 8);
    EXPECT_EQ(noted<i32>(ramx),
              (std::vector<std::pair<u32, i32>>{{0x7E0100, 0x12345}, {0x7E0101, -1}}));

    // A copy loop carries the provenance that the next execution credits:
    // LDA $02:8005 / STA $7F:0005 records 1 + ROM offset $10005.
    cov_cpu = nullptr;
    cpu.PB = 0;
    cpu.PC = 0x8000;
    cpu.P = 0x30;
    code({0xAF, 0x05, 0x80, 0x02, 0x8F, 0x05, 0x00, 0x7F});
    image[0x10005] = 0x5A;
    cpu_step();
    cpu_step();
    EXPECT_EQ(wram[0x10005], 0x5A);
    EXPECT_EQ(src[0x10005], 1u + 0x10005);

    cov_cpu = nullptr;
    cov_rom = nullptr;
    wram_src = nullptr;
}

TEST_F(CpuTest, SerializeMovesTheEighteenBytes) {
    cpu = CpuRegs{0x1122, 0x3344, 0x5566, 0x01FF, 0x7788, 0x99AA, 0x7E, 0x03, 0x24, 1, 1, 0};
    SerialBuffer b{};
    cpu_serialize(&b);
    ASSERT_EQ(b.pos, 18u);
    EXPECT_EQ(b.data[0], 0x22);
    EXPECT_EQ(b.data[10], 0xAA);
    EXPECT_EQ(b.data[12], 0x7E);
    EXPECT_EQ(b.data[16], 1);
    CpuRegs saved = cpu;
    cpu = CpuRegs{};
    b.pos = 0;
    b.loading = 1;
    cpu_serialize(&b);
    EXPECT_EQ(std::memcmp(&cpu, &saved, sizeof cpu), 0);
    ser_free(&b);
}

TEST_F(CpuTest, BitImmediateSetsOnlyZ) {
    code({0x89, 0xC0, 0x89, 0x01});
    cpu.P = P_N | P_V | P_M | P_X;
    cpu.A = 0x3F;
    cpu_step();
    EXPECT_EQ(cpu.P, P_N | P_V | P_M | P_X | P_Z);
    cpu_step();
    EXPECT_EQ(cpu.P, P_N | P_V | P_M | P_X);
    EXPECT_EQ(cpu.A, 0x3F);
}

// Only indirect transfers and returns are noted, from the opcode's address to where the
// instruction left PB:PC.
TEST_F(CpuTest, CoverageNotesIndirectTransfers) {
    std::vector<u8> cpu_marks(1 << 24);
    struct {
        std::vector<u8> code;
        u32 to; // 0: not noted
    } cases[] = {
        {{0x60}, 0x000031},             // RTS
        {{0x6B}, 0x900031},             // RTL
        {{0x40}, 0x029000},             // RTI (native)
        {{0x6C, 0x34, 0x12}, 0x00A300}, // JMP (abs)
        {{0x7C, 0x00, 0x90}, 0x005678}, // JMP (abs,X)
        {{0xFC, 0x00, 0x90}, 0x005678}, // JSR (abs,X)
        {{0xDC, 0x34, 0x12}, 0x05A300}, // JML [abs]
        {{0x4C, 0x00, 0x90}, 0},        // JMP abs
        {{0x5C, 0x00, 0x90, 0x05}, 0},  // JML long
        {{0x20, 0x00, 0x90}, 0},        // JSR abs
        {{0x22, 0x00, 0x90, 0x05}, 0},  // JSL
        {{0x80, 0x10}, 0},              // BRA
        {{0x82, 0x00, 0x10}, 0},        // BRL
    };
    for (auto &c : cases) {
        SetUp();
        cov_cpu = cpu_marks.data();
        poke(0x0001F1, {0x30, 0x00, 0x90, 0x02});
        poke(0x001234, {0x00, 0xA3, 0x05});
        poke(0x009004, {0x78, 0x56});
        cpu.P = 0x00;
        cpu.X = 4;
        for (size_t i = 0; i < c.code.size(); i++)
            image[i] = c.code[i];
        clear_notes();
        cpu_step();
        std::vector<std::pair<u32, u32>> want;
        if (c.to) want.emplace_back(0x008000, c.to);
        EXPECT_EQ(noted<u32>(jumps), want) << std::hex << int(c.code[0]);
    }
    // Without coverage nothing is noted.
    SetUp();
    poke(0x0001F1, {0x30, 0x00});
    code({0x60});
    clear_notes();
    cpu_step();
    EXPECT_TRUE(noted<u32>(jumps).empty());
    cov_cpu = nullptr;
}
