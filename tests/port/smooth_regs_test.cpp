// The picture unit's registers Smooth keeps from a real frame and puts back in the clone.
#include "port/smooth.h"
#include "tests/ppu/ppu_fixture.h"

using SmoothRegs = PpuTest;

TEST_F(SmoothRegs, LineRecordsPutBackRegistersWithBlendedScroll) {
    struct Case {
        u16 kept, live;
        int num, den;
        u16 want;
    } cases[] = {
        {0x3F0, 0x010, 1, 2, 0x000}, // the short way across the wrap
        {0x010, 0x3F0, 1, 2, 0x000}, {0x100, 0x200, 1, 4, 0x140},
        {0x100, 0x0FF, 1, 2, 0x100}, // -1/2 truncates toward zero
        {0x100, 0x2FF, 2, 3, 0x254}, // d = 511: 0x100 + 340
        {0x400, 0x000, 1, 2, 0x400}, // out of range: the kept value as it is
        {0x000, 0x200, 1, 2, 0x100}, // d = 512 stays positive
    };
    for (const Case &c : cases) {
        ppu_clean();
        ppu.bghofs[2] = c.kept;
        ppu.bgvofs[0] = c.kept;
        w(0x2105, 0x13);
        w(0x212C, 0x15);
        w(0x2132, 0x3F);
        ppu_regs_keep(50);
        ppu.bghofs[2] = c.live;
        ppu.bgvofs[0] = c.live;
        w(0x2105, 0x01);
        w(0x212C, 0x00);
        w(0x2132, 0x20);
        ppu_blend_num = c.num;
        ppu_blend_den = c.den;
        ppu_regs_use(50);
        EXPECT_EQ(ppu.bghofs[2], c.want) << std::hex << c.kept << " " << c.live;
        EXPECT_EQ(ppu.bgvofs[0], c.want);
        EXPECT_EQ(ppu.bgmode, 0x13);
        EXPECT_EQ(ppu.ppu_tm, 0x15);
        EXPECT_EQ(ppu.fixed_color, 0x1F);
    }
    ppu_blend_num = 0;
    ppu_blend_den = 1;
}

// The clone goes on writing through its own port addresses, and shows the blended frame by
// its own BG12NBA swap: neither comes from the kept line.
TEST_F(SmoothRegs, LineRecordsLeaveTheClonesPortState) {
    w(0x2116, 0x34);
    w(0x2117, 0x12);
    w(0x210B, 0x42);
    ppu_regs_keep(7);
    w(0x2116, 0x78);
    w(0x2117, 0x56);
    w(0x210B, 0x13);
    ppu_regs_use(7);
    EXPECT_EQ(ppu.vmadd, 0x5678);
    EXPECT_EQ(ppu_get_nba(), 0x13);
}

TEST_F(SmoothRegs, TwoDimensionalStateCopy) {
    cgram[3] = 0x1234;
    oam[100] = 7;
    ppu.obsel = 0x61;
    ppu.cgwsel = 0x02;
    ppu_keep_2d();
    cgram[3] = 0;
    oam[100] = 0;
    ppu.obsel = 0;
    ppu.cgwsel = 0;
    vram[3] = 0x4444;
    ppu_use_2d();
    EXPECT_EQ(cgram[3], 0x1234);
    EXPECT_EQ(oam[100], 7);
    EXPECT_EQ(ppu.obsel, 0x61);
    EXPECT_EQ(ppu.cgwsel, 0x02);
    EXPECT_EQ(vram[3], 0x4444);
    w(0x210B, 0x42);
    EXPECT_EQ(ppu_get_nba(), 0x42);
}
