/*
 * Checks the serial buffer: saving grows it to twice the need and stores values little-endian, and
 * a load past the end leaves the field as it was but still advances pos.
 */
#include "core/machine/serial.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>

TEST(Serial, SavingGrowsToTwiceTheNeed) {
    SerialBuffer b{};
    b.data = static_cast<u8 *>(std::malloc(10));
    b.size = 10;
    b.pos = 8;
    u32 v = 0x11223344;
    ser(&b, v);
    // 8 + 4 = 12 bytes needed, doubled to 24.
    EXPECT_EQ(b.size, 24u);
    EXPECT_EQ(b.pos, 12u);
    EXPECT_EQ(0, std::memcmp(b.data + 8, "\x44\x33\x22\x11", 4));
    ser_free(&b);
}

TEST(Serial, ShortLoadLeavesFieldAndAdvances) {
    u8 bytes[3] = {1, 2, 3};
    SerialBuffer b{bytes, 0, 3, 1};
    u16 a = 0, c = 0xBEEF;
    ser(&b, a);
    ser(&b, c);
    EXPECT_EQ(a, 0x0201);
    EXPECT_EQ(c, 0xBEEF);
    EXPECT_EQ(b.pos, 4u);
}
