/*
 * Tests the picture unit's register ports through the fixture's w, w16 and ppu_read helpers. The
 * cases cover VRAM address translation, stepping and read prefetch, OAM and CGRAM byte pairing,
 * the shared scroll latch, the signed mode-7 multiply and centre, the counter latch and open bus,
 * fixed-colour selection and reset. Table cases call ppu_clean before each row so no register
 * carries over.
 */
#include "ppu_fixture.h"

#include "core/timing/timing.h"

using Ports = PpuTest;

// This writes the VRAM word address low byte first, then high.
static void vaddr(u16 a) {
    w(0x2116, u8(a));
    w(0x2117, u8(a >> 8));
}

// Bits 2-3 of VMAIN rotate the low address bits. With 0x04, 0x1234 keeps 0x12 and turns its low
// byte 001 10100 into 10100 001, giving 0x12A1.
TEST_F(Ports, VramAddressTranslationPicksTheWordWritten) {
    struct Case {
        u8 vmain;
        u16 addr;
        u16 word;
    } cases[] = {
        {0x00, 0x1234, 0x1234}, {0x00, 0x9234, 0x1234}, // word address masked to 15 bits
        {0x04, 0x1234, 0x12A1}, {0x08, 0x1234, 0x13A0}, {0x0C, 0x1234, 0x11A4},
    };
    for (const Case &c : cases) {
        ppu_clean();
        w(0x2115, c.vmain);
        vaddr(c.addr);
        w(0x2118, 0xAB);
        EXPECT_EQ(vram[c.word], 0x00AB) << "vmain " << int(c.vmain) << " addr " << c.addr;
    }
}

// VMAIN bit 7 chooses whether the low ($2118) or high ($2119) write steps the address. Bits 0-1
// choose a step of 1, 32 or 128, and both 2 and 3 give 128. With 0x01 the low write steps by 32
// and the high write leaves it.
TEST_F(Ports, VramStepFollowsTheByteChosenByVmain) {
    struct Case {
        u8 vmain;
        u16 after_low, after_high;
    } cases[] = {
        {0x00, 0x101, 0x101}, {0x80, 0x100, 0x101}, {0x01, 0x120, 0x120},
        {0x82, 0x100, 0x180}, {0x83, 0x100, 0x180},
    };
    for (const Case &c : cases) {
        ppu_clean();
        w(0x2115, c.vmain);
        vaddr(0x100);
        w(0x2118, 0x11);
        EXPECT_EQ(ppu.vmadd, c.after_low) << int(c.vmain);
        w(0x2119, 0x22);
        EXPECT_EQ(ppu.vmadd, c.after_high) << int(c.vmain);
    }
}

TEST_F(Ports, VramReadsReturnThePrefetchThenReloadBeforeAdvancing) {
    vram[0x100] = 0x1122;
    vram[0x101] = 0x3344;
    w(0x2115, 0x80);
    vaddr(0x100);
    EXPECT_EQ(ppu_read(0x2139), 0x22);
    // With VMAIN bit 7 set, only the high-byte read steps the address.
    EXPECT_EQ(ppu.vmadd, 0x100);
    EXPECT_EQ(ppu_read(0x213A), 0x11);
    // The reload reads the address before the step, so the same word comes again.
    EXPECT_EQ(ppu_read(0x2139), 0x22);
    EXPECT_EQ(ppu_read(0x213A), 0x11);
    EXPECT_EQ(ppu_read(0x2139), 0x44);
    EXPECT_EQ(ppu.vmadd, 0x102);

    // A data write leaves the prefetch as it was.
    vaddr(0x200);
    w(0x2118, 0x77);
    // The write left the prefetch stale, so rewriting the address reloads it with the new word.
    vaddr(0x200); // refreshes
    EXPECT_EQ(ppu_read(0x2139), 0x77);
    vram[0x300] = 0x5566;
    vaddr(0x300);
    // This high write steps the address but still leaves 0x5566 in the prefetch.
    w(0x2119, 0x99);
    EXPECT_EQ(ppu_read(0x213A), 0x55);
}

// A low-table even byte is held until its odd partner arrives, and then both are stored together.
// The high table at $200 takes each byte directly.
TEST_F(Ports, OamCommitsOnOddBytesAndCyclesTheHighTable) {
    w(0x2102, 0x00);
    w(0x2103, 0x00);
    w(0x2104, 0x12);
    EXPECT_EQ(oam[0], 0);
    w(0x2104, 0x34);
    EXPECT_EQ(oam[0], 0x12);
    EXPECT_EQ(oam[1], 0x34);

    w(0x2102, 0x00);
    w(0x2103, 0x01); // byte address $200
    for (int i = 0; i < 33; i++)
        w(0x2104, u8(i + 1));
    EXPECT_EQ(oam[0x200], 33); // the 33rd write wrapped onto byte $200
    EXPECT_EQ(oam[0x21F], 32);
    // The address counts on past the 32-byte high table: 0x200 plus 33 writes gives 0x221.
    EXPECT_EQ(ppu.oamadd, 0x221);

    w(0x2102, 0x00);
    w(0x2103, 0x00);
    EXPECT_EQ(ppu_read(0x2138), 0x12);
    EXPECT_EQ(ppu_read(0x2138), 0x34);
    EXPECT_EQ(ppu.oamadd, 2);
}

// $2103 bit 0 is the word address's top bit and bit 7 is the priority bit. The byte address is
// twice the word address, so 0x17F gives 0x2FE. Rewriting $2103 keeps the low half 0x7F.
TEST_F(Ports, OamAddressKeepsTheOtherHalfAndPriorityBit) {
    w(0x2103, 0x81);
    w(0x2102, 0x7F);
    EXPECT_EQ(ppu.oam_reload, 0x2FE);
    EXPECT_EQ(ppu.oamadd, 0x2FE);
    EXPECT_EQ(ppu.oam_prio, 1);
    w(0x2103, 0x00);
    EXPECT_EQ(ppu.oamadd, 0x0FE);
    EXPECT_EQ(ppu.oam_prio, 0);
}

// Bit 15 is dropped on store. Reads come back low byte then high, and the pair advances cgadd by
// one.
TEST_F(Ports, CgramNeverStoresBit15AndReadsBackInTwoBytes) {
    set_colour(5, 0xFFFF);
    EXPECT_EQ(cgram[5], 0x7FFF);
    EXPECT_EQ(ppu.cgadd, 6);
    set_colour(7, 0x1234);
    w(0x2121, 7);
    EXPECT_EQ(ppu_read(0x213B), 0x34);
    ppu.ppu2_mdr = 0x80; // bit 7 of the high byte is open bus
    EXPECT_EQ(ppu_read(0x213B), 0x92);
    EXPECT_EQ(ppu.cgadd, 8);
}

TEST_F(Ports, ScrollWritesShareOneLatchButHorizontalKeepsItsFineBits) {
    w16(0x210D, 0x0123);
    EXPECT_EQ(ppu.bghofs[0], 0x123);
    w(0x2110, 0x34);
    w(0x2110, 0x01);
    EXPECT_EQ(ppu.bgvofs[1], 0x134);

    // BG2HOFS: coarse bits from the shared latch (last BG2VOFS byte), fine bits its own.
    w(0x210F, 0x05);
    w(0x2110, 0x13);
    w(0x210F, 0x02);
    // The value is 0x02 shifted up, OR'd with the latch 0x13 minus its fine bits (0x10), OR'd with
    // the earlier BG2HOFS byte's fine bits (5), giving 0x215.
    EXPECT_EQ(ppu.bghofs[1], 0x215);

    // $210D/$210E also feed the 13-bit mode-7 scroll through the mode-7 latch.
    w(0x210D, 0xF8);
    w(0x210D, 0x1F);
    EXPECT_EQ(ppu.m7hofs, 0x1FF8);
}

// M7A is multiplied as a signed 16-bit value by the last M7B byte as a signed 8-bit value, and the
// product is read as 24 bits. For example, 0xFFFF times 0x80 is -1 times -128, which is 0x000080.
TEST_F(Ports, ModeSevenMultiplyIsSigned) {
    struct Case {
        u16 a;
        u16 b;
        u32 product; // 24 bits read at $2134-$2136
    } cases[] = {
        {0xFFFF, 0x8000, 0x000080}, {0x8000, 0x8000, 0x400000}, {0x1234, 0x02AA, 0x002468},
        {0x0100, 0xFF00, 0xFFFF00}, {0x7FFF, 0x7F00, 0x3F7F81},
    };
    for (const Case &c : cases) {
        ppu_clean();
        w16(0x211B, c.a);
        w16(0x211C, c.b);
        u32 got = ppu_read(0x2134) | (ppu_read(0x2135) << 8) | (ppu_read(0x2136) << 16);
        EXPECT_EQ(got, c.product) << std::hex << c.a << " x " << c.b;
    }
    // Writing M7A multiplies by the high byte of the M7B already there.
    ppu_clean();
    w16(0x211C, 0xFE00);
    w16(0x211B, 0x0003);
    // 3 times 0xFE (-2) gives -6.
    EXPECT_EQ(ppu.mpy, -6);
}

TEST_F(Ports, ModeSevenCentreIsThirteenBitSigned) {
    w(0x211F, 0x00);
    w(0x211F, 0x10);
    // The two bytes form 0x1000, and sign-extending from 13 bits gives -4096.
    EXPECT_EQ(ppu.m7x, -4096);
    w(0x2120, 0xFF);
    w(0x2120, 0x0F);
    EXPECT_EQ(ppu.m7y, 4095);
}

TEST_F(Ports, CounterLatchReadsAndResets) {
    timing.hcount = 1360; // dot 340 = $154
    timing.vcount = 200;
    // Bit 6 of $213F stays clear until a latch happens.
    EXPECT_EQ(ppu_read(0x213F) & 0x40, 0);
    EXPECT_EQ(ppu_read(0x2137), 0);
    // The horizontal counter reads low byte first, then its top bit on the second read.
    EXPECT_EQ(ppu_read(0x213C), 0x54);
    EXPECT_EQ(ppu_read(0x213C), 0x01);
    EXPECT_EQ(ppu_read(0x213D), 200);
    // The first read shows the latch flag in bit 6, and that read clears it.
    EXPECT_EQ(ppu_read(0x213F), 0x43);
    EXPECT_EQ(ppu_read(0x213F), 0x03);
    EXPECT_EQ(ppu_read(0x213C), 0x54); // the flip-flop started over
    // The shared timing counters are put back for later tests.
    timing.hcount = timing.vcount = 0;
}

TEST_F(Ports, OpenBusGroups) {
    w16(0x211B, 0x0102);
    w16(0x211C, 0x0300);
    // The read latches 0x06, the low byte of 0x0102 times 3 = 0x306, as the open-bus value. The
    // write-only $2100 and $2133 then return it.
    EXPECT_EQ(ppu_read(0x2134), 0x06);
    EXPECT_EQ(ppu_read(0x2100), 0x06);
    EXPECT_EQ(ppu_read(0x2133), 0x06);
    EXPECT_EQ(ppu_read(0x2137), 0); // leaves both open-bus values
    EXPECT_EQ(ppu_read(0x2100), 0x06);
    ppu_read(0x213F);
    EXPECT_EQ(ppu.ppu2_mdr, 0x43); // the $2137 read above latched
    EXPECT_EQ(ppu.ppu1_mdr, 0x06);
    // A write to the read-only product port leaves the product as it was.
    ppu_write(0x2134, 0xFF);
    EXPECT_EQ(ppu.mpy, 0x306);
    EXPECT_EQ(ppu_read(0x213E), 1);
}

TEST_F(Ports, FixedColourChannelsBySelectBits) {
    // Bits 5, 6 and 7 select red, green and blue, and only the selected channels take the low five
    // bits. 0x43 sets green to 3, so 0x7FFF becomes 0x7C1F | 0x60 = 0x7C7F. 0xA0 then zeroes red
    // and blue, leaving 0x0060.
    w(0x2132, 0xE0 | 0x1F);
    EXPECT_EQ(ppu.fixed_color, 0x7FFF);
    w(0x2132, 0x40 | 0x03);
    EXPECT_EQ(ppu.fixed_color, 0x7C7F);
    w(0x2132, 0xA0);
    EXPECT_EQ(ppu.fixed_color, 0x0060);
}

TEST_F(Ports, ResetClearsMemoriesAndBlanks) {
    vram[7] = cgram[7] = oam[7] = 1;
    ppu_reset();
    EXPECT_EQ(vram[7], 0);
    EXPECT_EQ(cgram[7], 0);
    EXPECT_EQ(oam[7], 0);
    // Reset leaves the display in forced blank.
    EXPECT_EQ(ppu.ppu_inidisp, 0x80);
}
