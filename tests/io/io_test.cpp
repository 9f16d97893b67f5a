/*
 * Tests the CPU-side I/O registers through io_read, io_write and bus and B-bus accesses: the
 * multiplier and divider, the NMI, timer and status flags, the serial and automatic pad reads, the
 * DMA channel registers, the work-RAM port and the sound ports. Every test powers the machine up
 * with rig_power, then either sets fields of io and timing directly or writes registers, and reads
 * the results back. Many registers fill their undriven bits from mdr, so tests set mdr to 0 and to
 * $FF to tell driven bits from open bus.
 */
#include <gtest/gtest.h>

#include "core/apu/apu.h"
#include "core/bus/bus.h"
#include "core/io/io.h"
#include "core/machine/machine.h"
#include "core/timing/timing.h"
#include "tests/machine/rig.h"

namespace {

// Combines two byte reads, the lower address as the low byte: $4216 = $01 and $4217 = $FE give
// $FE01.
u16 rd16(u16 addr) { return static_cast<u16>(io_read(addr) | io_read(addr + 1) << 8); }

TEST(Io, MultiplyAndDivideAreReadyAtOnce) {
    struct {
        u8 a, b;
        u16 product;
    } mul[] = {{0xFF, 0xFF, 0xFE01}, {0x00, 0x12, 0}, {0x10, 0x10, 0x100}, {0x01, 0x80, 0x80}};
    for (auto &m : mul) {
        rig_power();
        // No cycles run between writing the second operand and reading, so the product must
        // already be complete when the write returns.
        bus_write(0x004202, m.a);
        bus_write(0x004203, m.b);
        EXPECT_EQ(rd16(0x4216), m.product) << int(m.a) << "x" << int(m.b);
        // After a multiply the quotient register reads back the second operand, e.g. $0080 for $01
        // x $80.
        EXPECT_EQ(rd16(0x4214), m.b);
    }
    struct {
        u16 dividend;
        u8 divisor;
        u16 quotient, remainder;
    } div[] = {{0x1234, 0x10, 0x0123, 0x0004},
               {0x1234, 0x00, 0xFFFF, 0x1234},
               {0xFFFF, 0xFF, 0x0101, 0x0000},
               {0x0005, 0x07, 0x0000, 0x0005}};
    // A zero divisor gives quotient $FFFF and leaves the dividend as the remainder; $1234 / $10
    // gives $0123 remainder 4.
    for (auto &d : div) {
        rig_power();
        bus_write(0x004204, static_cast<u8>(d.dividend));
        bus_write(0x004205, static_cast<u8>(d.dividend >> 8));
        bus_write(0x004206, d.divisor);
        EXPECT_EQ(rd16(0x4214), d.quotient) << d.dividend << "/" << int(d.divisor);
        EXPECT_EQ(rd16(0x4216), d.remainder) << d.dividend << "/" << int(d.divisor);
    }
}

TEST(Io, NmiFlagAndTimerFlag) {
    rig_power();
    io.rdnmi = 1;
    mdr = 0xFF;
    // Bit 7 is the NMI flag and bits 4-6 come from mdr, hence the added $70; $02 is driven either
    // way. The read clears bit 7, so the second read lacks $80.
    EXPECT_EQ(io_read(0x4210), 0x82 | 0x70);
    EXPECT_EQ(io_read(0x4210), 0x02 | 0x70);
    mdr = 0x00;
    EXPECT_EQ(io_read(0x4210), 0x02);

    // Enabling the NMI inside vertical blank requests one, once.
    rig_power();
    io.rdnmi = 1;
    io_write(0x4200, 0x81);
    EXPECT_EQ(timing.nmi_pending, 1);
    timing.nmi_pending = 0;
    // Writing $81 again while the enable is already on requests nothing new, and enabling while
    // rdnmi is clear requests nothing either.
    io_write(0x4200, 0x81);
    EXPECT_EQ(timing.nmi_pending, 0);
    io_write(0x4200, 0x00);
    io.rdnmi = 0;
    io_write(0x4200, 0x80);
    EXPECT_EQ(timing.nmi_pending, 0);

    // A write that turns the timer off drops its flag; reading $4211 clears it too.
    rig_power();
    timing.timeup = 1;
    // $11 keeps bit 4 set, so the timer stays on and its flag survives; $01 turns the timer off.
    io_write(0x4200, 0x11);
    EXPECT_EQ(timing.timeup, 1);
    io_write(0x4200, 0x01);
    EXPECT_EQ(timing.timeup, 0);
    timing.timeup = 1;
    mdr = 0x0F;
    // Bit 7 reports timeup, the other bits are mdr's $0F, and the read clears the flag.
    EXPECT_EQ(io_read(0x4211), 0x8F);
    EXPECT_EQ(io_read(0x4211), 0x0F);
}

TEST(Io, StatusRegister) {
    struct {
        u8 nmitimen;
        i32 vcount, hcount;
        u8 vblank;
        u8 want;
    } cases[] = {
        {0x00, 10, 0, 0, 0x40},    {0x00, 10, 3, 0, 0x40},    {0x00, 10, 4, 0, 0x00},
        {0x00, 10, 1095, 0, 0x00}, {0x00, 10, 1096, 0, 0x40}, {0x00, 10, 1363, 0, 0x40},
        {0x01, 224, 500, 0, 0x00}, {0x01, 225, 500, 1, 0x81}, {0x01, 227, 500, 1, 0x81},
        {0x01, 228, 500, 1, 0x80}, {0x00, 226, 500, 1, 0x80},
    };
    for (auto &c : cases) {
        rig_power();
        io.nmitimen = c.nmitimen;
        timing.vcount = c.vcount;
        timing.hcount = c.hcount;
        timing.vblank = c.vblank;
        mdr = 0x00;
        EXPECT_EQ(io_read(0x4212), c.want) << c.vcount << ":" << c.hcount;
        mdr = 0xFF;
        EXPECT_EQ(io_read(0x4212), c.want | 0x3E) << c.vcount << ":" << c.hcount;
    }
}

TEST(Io, SerialPadShiftsOutBFirst) {
    rig_power();
    kovix_set_pad(0, 0x8000); // B
    kovix_set_pad(3, 0x0010); // port index is taken modulo 2: R on pad 2
    EXPECT_EQ(pad_state[1], 0x0010);
    io_write(0x4016, 1);
    io_write(0x4016, 0);
    mdr = 0;
    std::string p1, p2;
    // Each read shifts out one button, bit 15 (B) first. After 16 reads bit 0 stays 1, hence the
    // trailing 11. Pad 2's bit 4 comes out twelfth.
    for (int i = 0; i < 18; i++) {
        p1 += char('0' + (io_read(0x4016) & 3));
        p2 += char('0' + (io_read(0x4017) & 1));
    }
    EXPECT_EQ(p1, "100000000000000011");
    EXPECT_EQ(p2, "000000000001000011");
    mdr = 0xFF;
    // With mdr $FF both ports read $FD: bit 1 is 0 and bit 0 is the emptied register's 1. $4017
    // drives bits 2-4 high itself, so with mdr 0 it still reads $1D.
    EXPECT_EQ(io_read(0x4016), 0xFD);
    EXPECT_EQ(io_read(0x4017), 0xFD);
    mdr = 0x00;
    EXPECT_EQ(io_read(0x4017), 0x1D);

    // Only a falling strobe reloads the shift registers.
    io_write(0x4016, 0);
    // A 0 written with no 1 before it does not reload, so the emptied register still gives 1.
    // After the 1-then-0 edge, B (1) shifts out again, then a 0 for the unpressed next button.
    EXPECT_EQ(io_read(0x4016) & 1, 1);
    io_write(0x4016, 1);
    EXPECT_EQ(io_read(0x4016) & 1, 1);
    io_write(0x4016, 0);
    EXPECT_EQ(io_read(0x4016) & 1, 1);
    EXPECT_EQ(io_read(0x4016) & 1, 0);
}

TEST(Io, AutoJoypadResultsAndTimers) {
    rig_power();
    io.joy_auto[0] = 0x1234;
    io.joy_auto[1] = 0xABCD;
    io.joy_auto[2] = 0xFFFF;
    EXPECT_EQ(rd16(0x4218), 0x1234);
    EXPECT_EQ(rd16(0x421A), 0xABCD);
    // These read 0 even though joy_auto[2] holds $FFFF.
    EXPECT_EQ(rd16(0x421C), 0);
    EXPECT_EQ(rd16(0x421E), 0);

    io_write(0x4207, 0x34);
    EXPECT_EQ(io.htime, 0x134); // power-on $1FF keeps bit 8
    io_write(0x4208, 0x02);
    // Only bit 0 of $4208 reaches htime, so writing $02 clears bit 8.
    EXPECT_EQ(io.htime, 0x034);
    io_write(0x420A, 0x01);
    io_write(0x4209, 0x05);
    EXPECT_EQ(io.vtime, 0x105);
    io_write(0x420C, 0x81);
    EXPECT_EQ(timing.hdmaen, 0x81);
    io_write(0x420D, 0x01);
    EXPECT_EQ(io.memsel, 0x01);
    io_write(0x4201, 0x7F);
    // $4213 reads back the byte written to $4201.
    EXPECT_EQ(io_read(0x4213), 0x7F);
}

TEST(Io, DmaChannelRegisters) {
    rig_power();
    for (u16 ch = 0; ch < 8; ch++)
        for (u16 r = 0; r < 16; r++)
            io_write(static_cast<u16>(0x4300 | ch << 4 | r), static_cast<u8>(ch * 16 + r + 1));
    const DmaChannel &c = timing.dma[3];
    // Channel 3 got $31-$40 in register order, and two-byte fields are little-endian, e.g. a_addr
    // from $4332/$4333 is $3433.
    EXPECT_EQ(c.params, 0x31);
    EXPECT_EQ(c.bbad, 0x32);
    EXPECT_EQ(c.a_addr, 0x3433);
    EXPECT_EQ(c.a_bank, 0x35);
    EXPECT_EQ(c.count, 0x3736);
    EXPECT_EQ(c.ind_bank, 0x38);
    EXPECT_EQ(c.table_addr, 0x3A39);
    EXPECT_EQ(c.line_counter, 0x3B);
    EXPECT_EQ(c.spare, 0x40); // $43xF written last
    mdr = 0xEE;
    for (u16 r = 0; r < 16; r++) {
        // $43xC-$43xE read open bus. $43xB and $43xF both read spare, which holds $40 because
        // $43xF was written after $43xB.
        u8 want = r >= 0xC && r <= 0xE   ? 0xEE
                  : r == 0xB || r == 0xF ? 0x40
                                         : static_cast<u8>(0x31 + r);
        EXPECT_EQ(io_read(static_cast<u16>(0x4330 | r)), want) << r;
    }
    // Past the eight channels and in unassigned rows: open bus, writes ignored.
    io_write(0x4380, 0x12);
    EXPECT_EQ(io_read(0x4380), 0xEE);
    EXPECT_EQ(io_read(0x4000), 0xEE);
    EXPECT_EQ(io_read(0x420E), 0xEE);
}

TEST(Io, WorkRamPort) {
    rig_power();
    bbus_write(0x81, 0xFE);
    bbus_write(0x82, 0xFF);
    bbus_write(0x83, 0x03); // bit 0 only: upper 64 KiB
    // The address has 17 bits: $FE, $FF and bit 0 of $03 give $1FFFE.
    EXPECT_EQ(io.wmadd, 0x1FFFEu);
    bbus_write(0x80, 0xA1);
    bbus_write(0x80, 0xA2);
    bbus_write(0x80, 0xA3); // wraps to 0
    EXPECT_EQ(wram[0x1FFFE], 0xA1);
    EXPECT_EQ(wram[0x1FFFF], 0xA2);
    EXPECT_EQ(wram[0x00000], 0xA3);
    EXPECT_EQ(io.wmadd, 1u);
    wram[1] = 0x5C;
    // Reading $2180 advances the address like a write does. The other B-bus addresses tried read
    // open bus and leave the address alone.
    EXPECT_EQ(bbus_read(0x80), 0x5C);
    EXPECT_EQ(io.wmadd, 2u);
    mdr = 0x66;
    for (u8 b : {0x81, 0x82, 0x83, 0x84, 0xFF})
        EXPECT_EQ(bbus_read(b), 0x66) << int(b);
    EXPECT_EQ(io.wmadd, 2u);
    // Through the CPU's address space, as the game does it.
    bus_write(0x002181, 0x00);
    bus_write(0x002182, 0x20);
    bus_write(0x002183, 0x00);
    bus_write(0x002180, 0x99);
    EXPECT_EQ(wram[0x2000], 0x99);
}

// A sound-port access first brings the sound CPU up to the master clock, so it sees
// the port as the main CPU leaves it at this moment; the mirrors up to $217F count too.
TEST(Io, SoundPortsCatchTheSoundUnitUp) {
    for (u32 addr : {0x002140u, 0x002143u, 0x00217Du}) {
        for (bool write : {true, false}) {
            rig_power();
            ASSERT_TRUE(rig_tick_until([] { return timing.vcount == 3 && timing.hcount >= 700; },
                                       10000, 2));
            // The access alone must raise spc_cycles, and a later apu_catchup must find nothing
            // left to run.
            u64 before = apu.spc_cycles;
            if (write)
                bus_write(addr, 0x12);
            else
                bus_read(addr);
            u64 after = apu.spc_cycles;
            EXPECT_GT(after, before) << std::hex << addr << " write " << write;
            apu_catchup(); // nothing left to do
            EXPECT_EQ(apu.spc_cycles, after) << std::hex << addr << " write " << write;
        }
    }
}

} // namespace
