// Flag and arithmetic rules of the shared instruction helpers.
#include "coprocessor/cart.h"
#include "core/cpu/ops.h"
#include "core/rc/rc.h"
#include "core/machine/face.h"

#include "cpu_fixture.h"

namespace {

struct ArithCase {
    const char *name;
    bool sbc;
    u8 p; // flags before: D, M, C as needed
    u16 a, operand;
    u16 result;
    u8 flags; // N V Z C afterwards
};

constexpr u8 NVZC = P_N | P_V | P_Z | P_C;

const ArithCase arith[] = {
    {"dec8 58+46+1", false, P_D | P_M | P_X | P_C, 0x58, 0x46, 0x05, P_V | P_C},
    {"dec8 99+01", false, P_D | P_M | P_X, 0x99, 0x01, 0x00, P_Z | P_C},
    {"dec8 79+00+1", false, P_D | P_M | P_X | P_C, 0x79, 0x00, 0x80, P_N | P_V},
    {"dec8 keeps A high byte", false, P_D | P_M | P_X, 0x1215, 0x27, 0x1242, 0},
    {"dec8 00-01", true, P_D | P_M | P_X | P_C, 0x00, 0x01, 0x99, P_N},
    {"dec8 46-12", true, P_D | P_M | P_X | P_C, 0x46, 0x12, 0x34, P_C},
    {"dec8 40-13 borrow in", true, P_D | P_M | P_X, 0x40, 0x13, 0x26, P_C},
    {"dec16 1999+0001", false, P_D, 0x1999, 0x0001, 0x2000, 0},
    {"dec16 9999+0001", false, P_D, 0x9999, 0x0001, 0x0000, P_Z | P_C},
    {"dec16 1000-0001", true, P_D | P_C, 0x1000, 0x0001, 0x0999, P_C},
    {"dec16 0000-0001", true, P_D | P_C, 0x0000, 0x0001, 0x9999, P_N},
    {"bin8 7F+01 overflow", false, P_M | P_X, 0x7F, 0x01, 0x80, P_N | P_V},
    {"bin8 FF+01 carry", false, P_M | P_X, 0xFF, 0x01, 0x00, P_Z | P_C},
    {"bin16 7FFF+0001", false, 0, 0x7FFF, 0x0001, 0x8000, P_N | P_V},
    {"bin8 80-01 overflow", true, P_M | P_X | P_C, 0x80, 0x01, 0x7F, P_V | P_C},
    {"bin16 0000-0001 borrow", true, P_C, 0x0000, 0x0001, 0xFFFF, P_N},
};

} // namespace

TEST_F(CpuTest, AdcSbcBinaryAndDecimal) {
    for (const ArithCase &c : arith) {
        SCOPED_TRACE(c.name);
        cpu.P = c.p;
        cpu.A = c.a;
        c.sbc ? op_sbc(c.operand) : op_adc(c.operand);
        EXPECT_EQ(cpu.A, c.result);
        EXPECT_EQ(cpu.P & NVZC, c.flags);
    }
}

TEST_F(CpuTest, CompareBitAndTransferFlags) {
    // CMP at 8 bits ignores A's high byte.
    cpu.P = P_M | P_X;
    cpu.A = 0x1280;
    op_cmp(0x80);
    EXPECT_EQ(cpu.P & (P_Z | P_C | P_N), P_Z | P_C);
    op_cmp(0x81);
    EXPECT_EQ(cpu.P & (P_Z | P_C | P_N), P_N);

    // XBA takes N and Z from the new low byte whatever M is.
    cpu.P = 0;
    cpu.A = 0x12FF;
    op_xba(bk);
    EXPECT_EQ(cpu.A, 0xFF12);
    EXPECT_EQ(cpu.P & (P_N | P_Z), 0);
    cpu.A = 0x00FF;
    op_xba(bk);
    EXPECT_EQ(cpu.P & (P_N | P_Z), P_Z);

    // TSC, TCD and TDC move 16 bits even with M = 1; TCS keeps page 1 in emulation.
    cpu.P = P_M | P_X;
    cpu.S = 0x1FF0;
    op_tsc(bk);
    EXPECT_EQ(cpu.A, 0x1FF0);
    cpu.A = 0x8001;
    op_tcd(bk);
    EXPECT_EQ(cpu.D, 0x8001);
    EXPECT_EQ(cpu.P & P_N, P_N);
    cpu.D = 0x4321;
    op_tdc(bk);
    EXPECT_EQ(cpu.A, 0x4321);
    cpu.E = 1;
    op_tcs(bk);
    EXPECT_EQ(cpu.S, 0x0121);

    // BIT takes N and V from the operand at the M width, Z from A AND operand.
    cpu.E = 0;
    cpu.P = 0;
    cpu.A = 0x0001;
    op_bit(0xC000);
    EXPECT_EQ(cpu.P & (P_N | P_V | P_Z), P_N | P_V | P_Z);
    cpu.P = P_M;
    op_bit(0x41);
    EXPECT_EQ(cpu.P & (P_N | P_V | P_Z), P_V);

    // 8-bit index loads and transfers clear the high byte.
    cpu.P = P_X;
    cpu.A = 0xABCD;
    op_tax(bk);
    EXPECT_EQ(cpu.X, 0x00CD);
    EXPECT_EQ(cpu.P & P_N, P_N);
    cpu.X = 0x00FF;
    op_inx(bk);
    EXPECT_EQ(cpu.X, 0);
    EXPECT_EQ(cpu.P & P_Z, P_Z);
}

TEST_F(CpuTest, ReadModifyWriteKinds) {
    struct Rmw {
        int kind;
        u8 p;
        u16 a, in, out;
        u8 flags; // N Z C afterwards
    };
    const Rmw rows[] = {
        {RMW_ASL, P_M, 0, 0x81, 0x02, P_C},
        {RMW_LSR, P_M, 0, 0x01, 0x00, P_Z | P_C},
        {RMW_ROL, P_M | P_C, 0, 0x80, 0x01, P_C},
        {RMW_ROR, P_M | P_C, 0, 0x02, 0x81, P_N},
        {RMW_ROR, P_C, 0, 0x0002, 0x8001, P_N},
        {RMW_INC, P_M, 0, 0xFF, 0x00, P_Z},
        {RMW_DEC, 0, 0, 0x0000, 0xFFFF, P_N},
        // TSB/TRB: Z from value AND A only; N and C untouched (C stays set here).
        {RMW_TSB, P_M | P_C | P_N, 0x0F, 0xF0, 0xFF, P_Z | P_C | P_N},
        {RMW_TRB, P_M | P_C, 0x0F, 0xFF, 0xF0, P_C},
    };
    for (const Rmw &r : rows) {
        SCOPED_TRACE(r.kind);
        cpu.P = r.p;
        cpu.A = r.a;
        EXPECT_EQ(rmw_val(r.kind, r.in), r.out);
        EXPECT_EQ(cpu.P & (P_N | P_Z | P_C), r.flags);
    }

    // ROL A at 8 bits keeps A's high byte.
    cpu.P = P_M | P_C;
    cpu.A = 0x1280;
    op_rmw_a(bk, RMW_ROL);
    EXPECT_EQ(cpu.A, 0x1201);
    EXPECT_EQ(cpu.P & P_C, P_C);
}

TEST_F(CpuTest, ModeFixUp) {
    // SEP #$10 clears the index registers' high bytes.
    cpu.P = 0;
    cpu.X = 0x1234;
    cpu.Y = 0xABCD;
    op_sep(bk, 0x10);
    EXPECT_EQ(cpu.X, 0x34);
    EXPECT_EQ(cpu.Y, 0xCD);

    // REP #$30 in emulation mode leaves M and X set.
    cpu.E = 1;
    cpu.P = 0x30;
    op_rep(bk, 0x30);
    EXPECT_EQ(cpu.P & 0x30, 0x30);

    // XCE from native with C = 1 enters emulation.
    cpu.E = 0;
    cpu.P = P_C;
    cpu.S = 0x1FAB;
    cpu.X = 0x1234;
    cpu.Y = 0x5678;
    op_xce(bk);
    EXPECT_EQ(cpu.E, 1);
    EXPECT_EQ(cpu.P & (P_M | P_X | P_C), P_M | P_X);
    EXPECT_EQ(cpu.S, 0x01AB);
    EXPECT_EQ(cpu.X, 0x34);
    EXPECT_EQ(cpu.Y, 0x78);

    // And back: C gets the old E, the widths stay 8-bit until REP.
    op_xce(bk);
    EXPECT_EQ(cpu.E, 0);
    EXPECT_EQ(cpu.P & (P_M | P_X | P_C), P_M | P_X | P_C);
}

TEST_F(CpuTest, PullFlags) {
    poke(0x0001F1, {0x00, 0x00, 0x80});
    op_plb(bk);
    EXPECT_EQ(cpu.DB, 0);
    EXPECT_EQ(cpu.P & (P_Z | P_N), P_Z);
    op_pld(bk);
    EXPECT_EQ(cpu.D, 0x8000);
    EXPECT_EQ(cpu.P & (P_Z | P_N), P_N);

    // PLP in emulation mode keeps M and X set.
    cpu.E = 1;
    cpu.S = 0x01FF;
    poke(0x000100, {0x00});
    op_plp(bk);
    EXPECT_EQ(cpu.S, 0x0100);
    EXPECT_EQ(cpu.P, P_M | P_X);
}

TEST_F(CpuTest, PendingTest) {
    struct Pending {
        u8 nmi, done, timeup, i;
        int want;
        u8 vxg_line = 0; // the coprocessor's interrupt request
        u8 snap = 0;     // Smooth's snapshot
    };
    const Pending rows[] = {
        {1, 0, 0, 1, 1},    {0, 1, 0, 1, 1},    {0, 0, 1, 0, 1},
        {0, 0, 1, 1, 0},    {0, 0, 0, 0, 0},    {0, 0, 0, 0, 1, 1},
        {0, 0, 0, 1, 0, 1}, {0, 0, 1, 1, 0, 1}, {0, 0, 0, 1, 1, 0, 1},
    };
    for (const Pending &r : rows) {
        timing.nmi_pending = r.nmi;
        timing.frame_done = r.done;
        timing.timeup = r.timeup;
        g.SFR = r.vxg_line ? SFR_IRQ : 0;
        smooth_snap_due = r.snap;
        cpu.P = r.i ? P_I : 0;
        EXPECT_EQ(rc_due(), r.want);
    }
    timing.nmi_pending = timing.frame_done = timing.timeup = smooth_snap_due = 0;
    g.SFR = 0;
}
