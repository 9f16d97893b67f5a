// The boot program's upload handshake, driven from the main CPU's side through
// the four ports exactly as the game's upload routine does it.
#include "tests/apu/apu_fixture.h"
#include "tests/apu/boot_uploader.h"

#include <gtest/gtest.h>

namespace {

std::vector<u8> pattern(int n, int mul) {
    std::vector<u8> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        v[static_cast<size_t>(i)] = static_cast<u8>(i * mul + 1);
    return v;
}

class BootUpload : public ::testing::TestWithParam<int> {};

TEST_P(BootUpload, BlocksLandAndTheDriverStarts) {
    apu_power_on();
    Uploader u(GetParam());
    // 253 bytes end on counter $FC, so the next marker wraps to 4; 300 bytes run
    // the counter past 255 and the destination into the next page.
    std::vector<u8> a = pattern(253, 7), b = pattern(300, 13);
    std::vector<u8> driver = {0x8F, 0x77, 0xF7, // mov $F7,#$77
                              0x2F, 0xFE};      // bra $
    add_block(&u.stream, 0x0300, a);
    add_block(&u.stream, 0x1000, b);
    add_block(&u.stream, 0x0500, driver);
    add_block(&u.stream, 0x0500, {});
    u.upload();
    ASSERT_FALSE(u.stuck);
    EXPECT_EQ(u.pos, u.stream.size());
    EXPECT_EQ(u.markers, (std::vector<u8>{0xCC, 0x04, (300 - 1 + 4) & 0xFF, 0x08}));
    EXPECT_TRUE(std::equal(a.begin(), a.end(), apu.aram + 0x0300));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), apu.aram + 0x1000));
    EXPECT_EQ(apu.aram[0x1000 + 300], 0);
    run_spc_cycles(64);
    EXPECT_EQ(apu_read(3), 0x77);
    EXPECT_EQ(apu.s.PC, 0x0503);
}

INSTANTIATE_TEST_SUITE_P(BusSpeeds, BootUpload, ::testing::Values(6, 8, 13, 40));

TEST(Boot, EmptyFirstBlockJumpsAtOnce) {
    apu_power_on();
    apu.aram[0x0400] = 0xEF; // sleep
    Uploader u(8);
    add_block(&u.stream, 0x0400, {});
    u.upload();
    ASSERT_FALSE(u.stuck);
    EXPECT_EQ(u.markers, std::vector<u8>{0xCC});
    run_spc_cycles(32);
    EXPECT_TRUE(apu.s.halted);
    EXPECT_EQ(apu.s.PC, 0x0400);
}

// With the main CPU answering every echo at once, each byte is waiting when the
// receive loop looks: the loop's own cost per byte is what remains.
TEST(Boot, ReceiveLoopTakesAtMost25CyclesPerWaitingByte) {
    apu_power_on();
    u64 cycles = 0;
    auto run_until = [&](auto done) {
        for (int i = 0; i < 100000 && !done(); i++)
            cycles += static_cast<u64>(spc_step());
        return done();
    };
    ASSERT_TRUE(run_until([] { return apu.out_port[0] == 0xAA && apu.out_port[1] == 0xBB; }));
    apu.in_port[2] = 0x00;
    apu.in_port[3] = 0x20;
    apu.in_port[1] = 1;
    apu.in_port[0] = 0xCC;
    ASSERT_TRUE(run_until([] { return apu.out_port[0] == 0xCC; }));
    const int n = 600;
    std::vector<u64> echoed;
    apu.in_port[1] = 0x5A;
    apu.in_port[0] = 0;
    for (int i = 0; i < n; i++) {
        ASSERT_TRUE(run_until([&] { return apu.out_port[0] == static_cast<u8>(i); })) << i;
        echoed.push_back(cycles);
        apu.in_port[1] = static_cast<u8>(i * 3 + 1);
        apu.in_port[0] = static_cast<u8>(i + 1);
    }
    // Past the first few bytes, and averaged over the page changes.
    double per_byte = static_cast<double>(echoed[n - 1] - echoed[10]) / (n - 11);
    EXPECT_LE(per_byte, 25.2);
    EXPECT_EQ(apu.aram[0x2000 + 1], 1);
    EXPECT_EQ(apu.aram[0x2000 + 300], static_cast<u8>(299 * 3 + 1));
}

// A header right after a header (an empty block that does not end the transfer)
// is taken as the next block.
TEST(Boot, HeaderAfterHeaderStartsTheNextBlock) {
    apu_power_on();
    Uploader u(8);
    u.wait([&] { return u.rd(0) == 0xAA && u.rd(1) == 0xBB; });
    auto header = [&](u16 dest, u8 flag, u8 marker) {
        u.wr(2, static_cast<u8>(dest));
        u.wr(3, static_cast<u8>(dest >> 8));
        u.wr(1, flag);
        u.wr(0, marker);
        u.wait([&] { return u.rd(0) == marker; });
    };
    header(0x0900, 1, 0xCC); // announced, but no byte follows
    header(0x0600, 1, 0x51);
    u.wr(0, 0);
    u.wr(1, 0xEF); // sleep
    u.wait([&] { return u.rd(0) == 0; });
    header(0x0600, 0, 4);
    ASSERT_FALSE(u.stuck);
    run_spc_cycles(32);
    EXPECT_EQ(apu.aram[0x0900], 0);
    EXPECT_TRUE(apu.s.halted);
    EXPECT_EQ(apu.s.PC, 0x0600);
}

} // namespace
