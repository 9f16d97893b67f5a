/*
 * Tests of the sound CPU core and its I/O page. A table of single instructions runs each one once
 * from $0200 with preset registers and memory, then checks registers, flags, cycle count, memory
 * and PC. Further tests cover the return paths, boot ROM mapping, sleep, reset, the $F0-$FF
 * registers and the three timers. Every test starts from apu_power_on and sets apu state directly:
 * spc_step runs one instruction and returns its cycles, while run_spc_cycles advances time and the
 * timers.
 */
#include "tests/apu/apu_fixture.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

// One byte of sound RAM, either set before the instruction runs or expected after it.
struct Mem {
    u16 addr;
    u8 val;
};

// Flags use the bit values listed above the table. adc_imm_overflow adds $7F to A $01: the result
// $80 is negative, overflows as signed and carries out of bit 3, so PSW becomes $C8. div divides
// YA $0234 by X $10, giving A $23 and Y 4. With P set, direct page addresses fall in page 1, and
// incw at $FF wraps to $100.
struct OpCase {
    const char *name;
    std::vector<u8> code; // placed at $0200
    // Register values loaded before the step; ea, ex, ey and epsw are their expected values after
    // it.
    u8 a, x, y, psw;
    std::vector<Mem> mem;
    u8 ea, ex, ey, epsw;
    // Cycles that spc_step must return for the one instruction.
    int cycles;
    // Checked after the step; addresses not listed here are not compared.
    std::vector<Mem> expect;
    int pc; // -1: not checked
};

// Flags: N $80, V $40, P $20, B $10, H $08, I $04, Z $02, C $01.
const OpCase kOps[] = {
    {"adc_imm_overflow", {0x88, 0x7F}, 0x01, 0, 0, 0x00, {}, 0x80, 0, 0, 0xC8, 2, {}, 0x202},
    {"adc_imm_carry_out", {0x88, 0x01}, 0xFF, 0, 0, 0x00, {}, 0x00, 0, 0, 0x0B, 2, {}, -1},
    {"sbc_no_borrow", {0xA8, 0x01}, 0x10, 0, 0, 0x01, {}, 0x0F, 0, 0, 0x01, 2, {}, -1},
    {"sbc_borrow", {0xA8, 0x01}, 0x00, 0, 0, 0x00, {}, 0xFE, 0, 0, 0x80, 2, {}, -1},
    {"cmp_imm_keeps_a", {0x68, 0x41}, 0x40, 0, 0, 0x00, {}, 0x40, 0, 0, 0x80, 2, {}, -1},
    {"cmp_dp_imm_no_write",
     {0x78, 0x05, 0x10},
     0,
     0,
     0,
     0,
     {{0x10, 5}},
     0,
     0,
     0,
     0x03,
     5,
     {{0x10, 5}},
     0x203},
    {"mul", {0xCF}, 0x34, 0, 0x12, 0, {}, 0xA8, 0, 0x03, 0x00, 9, {}, -1},
    {"div", {0x9E}, 0x34, 0x10, 0x02, 0, {}, 0x23, 0x10, 0x04, 0x08, 12, {}, -1},
    {"div_by_zero", {0x9E}, 0x34, 0x00, 0x12, 0, {}, 0xED, 0x00, 0x34, 0xC8, 12, {}, -1},
    {"div_overflow", {0x9E}, 0x00, 0x10, 0x40, 0, {}, 0xDD, 0x10, 0x30, 0xC8, 12, {}, -1},
    {"daa_both_digits", {0xDF}, 0x9A, 0, 0, 0x00, {}, 0x00, 0, 0, 0x03, 3, {}, -1},
    {"daa_half_carry", {0xDF}, 0x15, 0, 0, 0x08, {}, 0x1B, 0, 0, 0x08, 3, {}, -1},
    {"das_low_digit", {0xBE}, 0x25, 0, 0, 0x01, {}, 0x1F, 0, 0, 0x01, 3, {}, -1},
    {"das_borrow", {0xBE}, 0x50, 0, 0, 0x08, {}, 0xF0, 0, 0, 0x88, 3, {}, -1},
    {"xcn", {0x9F}, 0x12, 0, 0, 0, {}, 0x21, 0, 0, 0x00, 5, {}, -1},
    {"ror_a_carry_in", {0x7C}, 0x01, 0, 0, 0x01, {}, 0x80, 0, 0, 0x81, 2, {}, -1},
    {"addw",
     {0x7A, 0x20},
     0xFF,
     0,
     0x7F,
     0,
     {{0x20, 0x01}, {0x21, 0x00}},
     0x00,
     0,
     0x80,
     0xC8,
     5,
     {},
     -1},
    {"subw_borrow", {0x9A, 0x20}, 0x00, 0, 0x00, 0, {{0x20, 0x01}}, 0xFF, 0, 0xFF, 0x80, 5, {}, -1},
    {"cmpw_equal",
     {0x5A, 0x20},
     0x34,
     0,
     0x12,
     0,
     {{0x20, 0x34}, {0x21, 0x12}},
     0x34,
     0,
     0x12,
     0x03,
     4,
     {},
     -1},
    // Page 1 ($FF of page 0 is a timer counter); $0200 holds the opcode.
    {"incw_wraps_in_page",
     {0x3A, 0xFF},
     0,
     0,
     0,
     0x20,
     {{0x1FF, 0xFF}, {0x100, 0x12}},
     0,
     0,
     0,
     0x20,
     6,
     {{0x1FF, 0x00}, {0x100, 0x13}, {0x200, 0x3A}},
     -1},
    {"movw_ya_wraps_in_page",
     {0xBA, 0xFF},
     0,
     0,
     0,
     0x20,
     {{0x1FF, 0x34}, {0x100, 0x12}},
     0x34,
     0,
     0x12,
     0x20,
     5,
     {},
     -1},
    {"dp_page_one", {0xE4, 0x10}, 0, 0, 0, 0x20, {{0x110, 0x42}}, 0x42, 0, 0, 0x20, 3, {}, -1},
    {"bne_taken", {0xD0, 0x02}, 0, 0, 0, 0x00, {}, 0, 0, 0, 0x00, 4, {}, 0x204},
    {"bne_not_taken", {0xD0, 0x02}, 0, 0, 0, 0x02, {}, 0, 0, 0, 0x02, 2, {}, 0x202},
    {"bra", {0x2F, 0xFE}, 0, 0, 0, 0, {}, 0, 0, 0, 0, 4, {}, 0x200},
    {"bbs_taken", {0x03, 0x10, 0x05}, 0, 0, 0, 0, {{0x10, 0x01}}, 0, 0, 0, 0, 7, {}, 0x208},
    {"bbc_not_taken", {0x13, 0x10, 0x05}, 0, 0, 0, 0, {{0x10, 0x01}}, 0, 0, 0, 0, 5, {}, 0x203},
    {"cbne_taken", {0x2E, 0x10, 0x05}, 1, 0, 0, 0, {{0x10, 2}}, 1, 0, 0, 0, 7, {}, 0x208},
    {"cbne_dpx_not_taken", {0xDE, 0x10, 0x05}, 2, 1, 0, 0, {{0x11, 2}}, 2, 1, 0, 0, 6, {}, 0x203},
    {"dbnz_y_falls_through", {0xFE, 0x03}, 0, 0, 1, 0, {}, 0, 0, 0, 0, 4, {}, 0x202},
    {"dbnz_y_taken", {0xFE, 0x03}, 0, 0, 2, 0, {}, 0, 0, 1, 0, 6, {}, 0x205},
    {"dbnz_dp_taken",
     {0x6E, 0x10, 0x03},
     0,
     0,
     0,
     0,
     {{0x10, 0}},
     0,
     0,
     0,
     0,
     7,
     {{0x10, 0xFF}},
     0x206},
    {"tset1",
     {0x0E, 0x00, 0x03},
     0xF0,
     0,
     0,
     0,
     {{0x300, 0x0F}},
     0xF0,
     0,
     0,
     0x80,
     6,
     {{0x300, 0xFF}},
     -1},
    {"tclr1",
     {0x4E, 0x00, 0x03},
     0x0F,
     0,
     0,
     0,
     {{0x300, 0xFF}},
     0x0F,
     0,
     0,
     0x00,
     6,
     {{0x300, 0xF0}},
     -1},
    {"set1", {0xE2, 0x10}, 0, 0, 0, 0, {{0x10, 0x01}}, 0, 0, 0, 0, 4, {{0x10, 0x81}}, -1},
    {"clr1", {0x12, 0x10}, 0, 0, 0, 0, {{0x10, 0x81}}, 0, 0, 0, 0, 4, {{0x10, 0x80}}, -1},
    // Absolute bit address $0300 bit 3 = word $6300.
    {"or1_not", {0x2A, 0x00, 0x63}, 0, 0, 0, 0, {}, 0, 0, 0, 0x01, 5, {}, -1},
    {"and1", {0x4A, 0x00, 0x63}, 0, 0, 0, 0x01, {}, 0, 0, 0, 0x00, 4, {}, -1},
    {"eor1", {0x8A, 0x00, 0x63}, 0, 0, 0, 0x01, {{0x300, 0x08}}, 0, 0, 0, 0x00, 5, {}, -1},
    {"mov1_c_from_bit", {0xAA, 0x00, 0x63}, 0, 0, 0, 0, {{0x300, 0x08}}, 0, 0, 0, 0x01, 4, {}, -1},
    {"mov1_bit_from_c",
     {0xCA, 0x00, 0x63},
     0,
     0,
     0,
     0x01,
     {},
     0,
     0,
     0,
     0x01,
     6,
     {{0x300, 0x08}},
     -1},
    {"not1", {0xEA, 0x00, 0x63}, 0, 0, 0, 0, {{0x300, 0x0C}}, 0, 0, 0, 0, 5, {{0x300, 0x04}}, -1},
    {"tcall_1",
     {0x11},
     0,
     0,
     0,
     0,
     {{0xFFDC, 0x00}, {0xFFDD, 0x40}},
     0,
     0,
     0,
     0,
     8,
     {{0x1EF, 0x02}, {0x1EE, 0x01}},
     0x4000},
    {"tcall_15_reads_ffc0",
     {0xF1},
     0,
     0,
     0,
     0,
     {{0xFFC0, 0x34}, {0xFFC1, 0x12}},
     0,
     0,
     0,
     0,
     8,
     {},
     0x1234},
    {"brk",
     {0x0F},
     0,
     0,
     0,
     0x04,
     {{0xFFDE, 0x00}, {0xFFDF, 0x50}},
     0,
     0,
     0,
     0x10,
     8,
     {{0x1EF, 0x02}, {0x1EE, 0x01}, {0x1ED, 0x04}},
     0x5000},
    {"pcall", {0x4F, 0x20}, 0, 0, 0, 0, {}, 0, 0, 0, 0, 6, {{0x1EF, 0x02}, {0x1EE, 0x02}}, 0xFF20},
    {"call",
     {0x3F, 0x34, 0x12},
     0,
     0,
     0,
     0,
     {},
     0,
     0,
     0,
     0,
     8,
     {{0x1EF, 0x02}, {0x1EE, 0x03}},
     0x1234},
    {"jmp_indexed_indirect",
     {0x1F, 0x00, 0x03},
     0,
     2,
     0,
     0,
     {{0x302, 0x34}, {0x303, 0x12}},
     0,
     2,
     0,
     0,
     6,
     {},
     0x1234},
    {"mov_a_x_inc", {0xBF}, 0, 0x10, 0, 0, {{0x10, 0x80}}, 0x80, 0x11, 0, 0x80, 4, {}, -1},
    {"mov_x_inc_a", {0xAF}, 0x55, 0x10, 0, 0, {}, 0x55, 0x11, 0, 0, 4, {{0x10, 0x55}}, -1},
    {"adc_x_y",
     {0x99},
     0,
     0x10,
     0x11,
     0,
     {{0x10, 1}, {0x11, 2}},
     0,
     0x10,
     0x11,
     0,
     5,
     {{0x10, 3}},
     -1},
    {"or_dp_dp",
     {0x09, 0x11, 0x10},
     0,
     0,
     0,
     0,
     {{0x10, 1}, {0x11, 2}},
     0,
     0,
     0,
     0,
     6,
     {{0x10, 3}, {0x11, 2}},
     -1},
    {"mov_dp_dp_no_flags",
     {0xFA, 0x11, 0x10},
     0,
     0,
     0,
     0,
     {{0x11, 0x00}},
     0,
     0,
     0,
     0,
     5,
     {{0x10, 0x00}},
     -1},
    {"mov_idx_indirect",
     {0xC7, 0x10},
     0x99,
     2,
     0,
     0,
     {{0x12, 0x00}, {0x13, 0x03}},
     0x99,
     2,
     0,
     0,
     7,
     {{0x300, 0x99}},
     -1},
    {"mov_indirect_idy",
     {0xD7, 0x10},
     0x99,
     0,
     3,
     0,
     {{0x10, 0x00}, {0x11, 0x03}},
     0x99,
     0,
     3,
     0,
     7,
     {{0x303, 0x99}},
     -1},
    {"eor_abs_y", {0x56, 0x00, 0x03}, 0xFF, 0, 1, 0, {{0x301, 0x0F}}, 0xF0, 0, 1, 0x80, 5, {}, -1},
    {"inc_dp_x", {0xBB, 0x10}, 0, 1, 0, 0, {{0x11, 0xFF}}, 0, 1, 0, 0x02, 5, {{0x11, 0x00}}, -1},
    {"lsr_abs",
     {0x4C, 0x00, 0x03},
     0,
     0,
     0,
     0,
     {{0x300, 0x01}},
     0,
     0,
     0,
     0x03,
     5,
     {{0x300, 0}},
     -1},
    {"mov_x_sp", {0x9D}, 0, 0, 0, 0, {}, 0, 0xEF, 0, 0x80, 2, {}, -1},
    {"mov_sp_x_no_flags", {0xBD}, 0, 0x00, 0, 0, {}, 0, 0, 0, 0x00, 2, {}, -1},
    {"cmp_y_dp", {0x7E, 0x10}, 0, 0, 5, 0, {{0x10, 6}}, 0, 0, 5, 0x80, 3, {}, -1},
    {"clrv_clears_h", {0xE0}, 0, 0, 0, 0x48, {}, 0, 0, 0, 0x00, 2, {}, -1},
    {"push_a", {0x2D}, 0x5A, 0, 0, 0, {}, 0x5A, 0, 0, 0, 4, {{0x1EF, 0x5A}}, 0x201},
    {"pop_psw_sets_every_flag", {0x8E}, 0, 0, 0, 0, {{0x1F0, 0xFF}}, 0, 0, 0, 0xFF, 4, {}, -1},
    {"pop_a_keeps_flags", {0xAE}, 0, 0, 0, 0x02, {{0x1F0, 0x80}}, 0x80, 0, 0, 0x02, 4, {}, -1},
    {"notc", {0xED}, 0, 0, 0, 0x01, {}, 0, 0, 0, 0x00, 3, {}, -1},
    {"ei", {0xA0}, 0, 0, 0, 0x00, {}, 0, 0, 0, 0x04, 3, {}, -1},
    {"rol_dp_carry_in",
     {0x2B, 0x10},
     0,
     0,
     0,
     0x01,
     {{0x10, 0x80}},
     0,
     0,
     0,
     0x01,
     4,
     {{0x10, 0x01}},
     -1},
    {"mov_dp_y_x", {0xD9, 0x10}, 0, 0x77, 0x02, 0, {}, 0, 0x77, 0x02, 0, 5, {{0x12, 0x77}}, -1},
    {"mov_x_dp_y", {0xF9, 0x10}, 0, 0, 0x02, 0, {{0x12, 0x80}}, 0, 0x80, 0x02, 0x80, 4, {}, -1},
    {"mov_dp_x_y", {0xDB, 0x10}, 0, 0x01, 0x66, 0, {}, 0, 0x01, 0x66, 0, 5, {{0x11, 0x66}}, -1},
    {"subw_overflow_half_carry",
     {0x9A, 0x20},
     0x00,
     0,
     0x80,
     0,
     {{0x20, 0x00}, {0x21, 0x10}},
     0x00,
     0,
     0x70,
     0x49,
     5,
     {},
     -1},
    {"sleep_stays", {0xEF}, 0, 0, 0, 0, {}, 0, 0, 0, 0, 3, {}, 0x200},
};

class SpcOps : public ::testing::TestWithParam<OpCase> {};

TEST_P(SpcOps, RegistersFlagsCyclesAndMemory) {
    const OpCase &c = GetParam();
    apu_power_on();
    apu.control = 0; // boot ROM unmapped, so vectors come from RAM
    for (size_t i = 0; i < c.code.size(); i++)
        apu.aram[0x200 + i] = c.code[i];
    for (const Mem &m : c.mem)
        apu.aram[m.addr] = m.val;
    apu.s.PC = 0x200;
    apu.s.A = c.a;
    apu.s.X = c.x;
    apu.s.Y = c.y;
    apu.s.PSW = c.psw;
    // Exactly one instruction runs, and its cycle count and every register, PSW included, must
    // match.
    int n = spc_step();
    EXPECT_EQ(n, c.cycles);
    EXPECT_EQ(apu.s.A, c.ea);
    EXPECT_EQ(apu.s.X, c.ex);
    EXPECT_EQ(apu.s.Y, c.ey);
    EXPECT_EQ(apu.s.PSW, c.epsw);
    for (const Mem &m : c.expect)
        EXPECT_EQ(apu.aram[m.addr], m.val) << std::hex << m.addr;
    if (c.pc >= 0) {
        EXPECT_EQ(apu.s.PC, c.pc);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SpcOps, ::testing::ValuesIn(kOps),
                         [](const ::testing::TestParamInfo<OpCase> &i) { return i.param.name; });

TEST(SpcCpu, RetAndRetiRestoreWhatCallAndBrkPushed) {
    apu_power_on();
    apu.control = 0;
    // $0200: brk ; vector -> $0300: reti
    apu.aram[0x200] = 0x0F;
    apu.aram[0xFFDE] = 0x00;
    apu.aram[0xFFDF] = 0x03;
    apu.aram[0x300] = 0x7F;
    apu.s.PC = 0x200;
    apu.s.PSW = 0x85;
    spc_step();
    EXPECT_EQ(apu.s.PC, 0x300);
    EXPECT_EQ(spc_step(), 6);
    EXPECT_EQ(apu.s.PC, 0x201);
    EXPECT_EQ(apu.s.PSW, 0x85);
    EXPECT_EQ(apu.s.SP, 0xEF);
    // call $0400 ; $0400: ret
    apu.aram[0x201] = 0x3F;
    apu.aram[0x202] = 0x00;
    apu.aram[0x203] = 0x04;
    apu.aram[0x400] = 0x6F;
    // This step runs the call. The next runs ret at $0400, which takes 5 cycles and returns past
    // the 3-byte call to $0204.
    spc_step();
    EXPECT_EQ(spc_step(), 5);
    EXPECT_EQ(apu.s.PC, 0x204);
}

TEST(SpcCpu, BootRomVectorsWhileMapped) {
    apu_power_on();
    // control bit 7 set after reset: TCALL 0 reads its vector from the boot ROM,
    // which holds the reset address in its last two bytes.
    apu.aram[0x200] = 0x01;
    apu.s.PC = 0x200;
    // The same instruction runs twice. With bit 7 set the vector is ipl[$1E] and ipl[$1F]; with it
    // clear, the RAM bytes at $FFDE give $2211.
    apu.control = 0x80;
    apu.aram[0xFFDE] = 0x11;
    apu.aram[0xFFDF] = 0x22;
    spc_step();
    EXPECT_EQ(apu.s.PC, ipl[0x1E] | ipl[0x1F] << 8);
    apu.s.PC = 0x200;
    apu.control = 0;
    spc_step();
    EXPECT_EQ(apu.s.PC, 0x2211);
}

TEST(SpcCpu, SleepHaltsAndTimePassesInTwoCycleSteps) {
    apu_power_on();
    park_spc();
    // Runs well past the SLEEP: PC stays on it and the halted flag is set.
    run_spc_cycles(100);
    EXPECT_TRUE(apu.s.halted);
    EXPECT_EQ(apu.s.PC, 0x200);
    EXPECT_EQ(apu.spc_cycles % 2, 1u); // SLEEP's 3 cycles, then 2-cycle steps
}

TEST(SpcCpu, ResetState) {
    apu_power_on();
    apu.aram[5] = 1;
    apu.s.A = apu.s.X = apu.s.Y = 9;
    apu.s.halted = 1;
    apu.tmr[0].counter = 7;
    apu.in_port[2] = 3;
    // apu_reset clears RAM and the CPU registers, puts PC at $FFC0 and SP at $EF, sets control to
    // $B0 and $6C to $E0, and keeps timer counters and input ports.
    apu_reset();
    EXPECT_EQ(apu.aram[5], 0);
    EXPECT_EQ(apu.s.PC, 0xFFC0);
    EXPECT_EQ(apu.s.SP, 0xEF);
    EXPECT_EQ(apu.s.A | apu.s.X | apu.s.Y | apu.s.PSW | apu.s.halted, 0);
    EXPECT_EQ(apu.control, 0xB0);
    EXPECT_EQ(apu.tmr[0].counter, 7); // timers and ports survive a reset
    EXPECT_EQ(apu.in_port[2], 3);
    EXPECT_EQ(apu.dsp[0x6C], 0xE0);
}

// ---- I/O page ----

TEST(SpcIo, TimerCounterReadClears) {
    apu_power_on();
    apu.tmr[0].counter = 0x1B;
    // A counter read returns only the low 4 bits, $1B as $0B, and zeroes the counter, so a second
    // read gives 0.
    EXPECT_EQ(spc_read(0xFD), 0x0B);
    EXPECT_EQ(spc_read(0xFD), 0);
}

TEST(SpcIo, OpcodeFetchFromTimerCounterClearsIt) {
    apu_power_on();
    apu.control = 0;
    apu.tmr[0].counter = 5; // fetched as $05: OR A,!abs with operands from $FE/$FF
    apu.tmr[1].counter = 0;
    apu.tmr[2].counter = 3;
    apu.aram[0x0300] = 0x40;
    // Running from $FD fetches the opcode and both operand bytes from the three counters: $05, 0
    // and 3 form OR A with $0300. A becomes $01 | $40 = $41, and each counter that was fetched is
    // cleared.
    apu.s.PC = 0xFD;
    apu.s.A = 0x01;
    EXPECT_EQ(spc_step(), 4);
    EXPECT_EQ(apu.tmr[0].counter, 0);
    EXPECT_EQ(apu.tmr[2].counter, 0);
    EXPECT_EQ(apu.s.A, 0x41);
}

TEST(SpcIo, RegisterWindow) {
    apu_power_on();
    // $F1 reads RAM, not control.
    EXPECT_EQ(spc_read(0xF1), 0);
    spc_write(0xF1, 0x07);
    EXPECT_EQ(apu.control, 0x07);
    EXPECT_EQ(spc_read(0xF1), 0);
    // Port clears by control bits 4 and 5.
    for (int i = 0; i < 4; i++)
        apu.in_port[i] = static_cast<u8>(0x10 + i);
    // Bit 4 clears input ports 0 and 1 but leaves port 2; bit 5 clears port 3.
    spc_write(0xF1, 0x10);
    EXPECT_EQ(apu.in_port[0] | apu.in_port[1], 0);
    EXPECT_EQ(apu.in_port[2], 0x12);
    spc_write(0xF1, 0x20);
    EXPECT_EQ(apu.in_port[3], 0);
    // Ports in and out are separate.
    apu.in_port[1] = 0xAB;
    // Reading $F5 gives what the main CPU wrote to in_port[1], while the sound CPU's write there
    // is what apu_read(1) returns.
    spc_write(0xF5, 0xCD);
    EXPECT_EQ(spc_read(0xF5), 0xAB);
    EXPECT_EQ(apu_read(1), 0xCD);
    apu_write(6, 0x66); // port index taken & 3
    EXPECT_EQ(spc_read(0xF6), 0x66);
    // DSP window: addresses $80-$FF read the low registers, writes there are ignored.
    spc_write(0xF2, 0x0C);
    spc_write(0xF3, 0x55);
    spc_write(0xF2, 0x8C);
    EXPECT_EQ(spc_read(0xF3), 0x55);
    spc_write(0xF3, 0x11);
    EXPECT_EQ(apu.dsp[0x0C], 0x55);
    EXPECT_EQ(spc_read(0xF2), 0x8C);
    // Timer targets are write-only: RAM reads back.
    spc_write(0xFA, 0x20);
    EXPECT_EQ(apu.tmr[0].target, 0x20);
    EXPECT_EQ(spc_read(0xFA), 0);
}

TEST(SpcIo, BootRomMapping) {
    apu_power_on();
    EXPECT_EQ(spc_read(0xFFC0), ipl[0]);
    spc_write(0xFFC0, 0x12); // writes reach RAM under the boot ROM
    EXPECT_EQ(spc_read(0xFFC0), ipl[0]);
    // Clearing control bit 7 unmaps the boot ROM and exposes the RAM byte written under it.
    spc_write(0xF1, 0x00);
    EXPECT_EQ(spc_read(0xFFC0), 0x12);
}

// ---- Timers ----

TEST(SpcTimers, TicksAndTargets) {
    apu_power_on();
    park_spc();
    apu.tmr[2].target = 4; // 4 ticks of 16 cycles per count
    apu.tmr[0].target = 0; // 256 ticks of 128 cycles per count
    // Control $05 starts timers 0 and 2. 200 cycles give timer 2 twelve ticks of 16 cycles, three
    // counts of 4. Timer 0's first count comes at 32768 cycles: not 300 cycles before, but right
    // at it.
    spc_write(0xF1, 0x05);
    run_spc_cycles(16 * 4 * 3 + 8);
    EXPECT_EQ(apu.tmr[2].counter, 3);
    run_spc_cycles(128 * 256 - 300);
    EXPECT_EQ(apu.tmr[0].counter, 0);
    run_spc_cycles(300);
    EXPECT_EQ(apu.tmr[0].counter, 1);
    EXPECT_EQ(apu.tmr[1].counter, 0); // disabled
}

TEST(SpcTimers, CounterWrapsAtSixteen) {
    // The counter has 4 bits: with target 1 every tick counts, and 17 counts wrap to 1.
    SpcTimer t{};
    t.target = 1;
    t.enabled = 1;
    for (int i = 0; i < 17; i++)
        spc_timer_tick(&t);
    EXPECT_EQ(t.counter, 1);
}

TEST(SpcTimers, EnableKeepsARunningTimerAndClearsAStoppedOne) {
    apu_power_on();
    park_spc();
    // With target 10 and ticks of 128 cycles, 15 ticks give one count and leave stage at 5.
    apu.tmr[0].target = 10;
    spc_write(0xF1, 0x01);
    run_spc_cycles(128 * 15);
    EXPECT_EQ(apu.tmr[0].counter, 1);
    EXPECT_EQ(apu.tmr[0].stage, 5);
    spc_write(0xF1, 0x01); // already running: untouched
    EXPECT_EQ(apu.tmr[0].stage, 5);
    EXPECT_EQ(apu.tmr[0].counter, 1);
    // Clearing the enable bit stops the ticks while the cycle accumulator keeps running below 128;
    // enabling a stopped timer zeroes its stage and counter.
    spc_write(0xF1, 0x00);
    run_spc_cycles(128 * 20); // stopped: no ticks, the accumulator still runs
    EXPECT_EQ(apu.tmr[0].stage, 5);
    EXPECT_LT(apu.tmr[0].accumulator, 128);
    spc_write(0xF1, 0x01);
    EXPECT_EQ(apu.tmr[0].stage, 0);
    EXPECT_EQ(apu.tmr[0].counter, 0);
}

} // namespace
