// The boot program's upload handshake, driven from the main CPU's side through
// the four ports exactly as the game's upload routine does it.
#include "tests/apu/apu_fixture.h"

#include <gtest/gtest.h>

namespace {

struct Uploader {
    int step; // master clocks per CPU bus access
    std::vector<u8> stream;
    size_t pos = 0;
    std::vector<u8> markers;
    bool stuck = false;

    explicit Uploader(int st) : step(st) {}

    void bus() {
        master_clock += static_cast<u64>(step);
        apu_catchup();
    }
    u8 rd(int p) {
        bus();
        return apu_read(p);
    }
    void wr(int p, u8 v) {
        bus();
        apu_write(p, v);
    }
    u8 next() { return stream[pos++]; }
    // A port wait: read, compare, branch.
    template <typename F> void wait(F done) {
        for (int i = 0; i < 200000; i++) {
            if (done()) return;
            master_clock += static_cast<u64>(step); // compare and branch
        }
        stuck = true;
    }

    void upload() {
        wait([&] {
            u8 p0 = rd(0);
            u8 p1 = rd(1);
            return p0 == 0xAA && p1 == 0xBB;
        });
        u8 marker = 0xCC;
        while (!stuck) {
            u16 len = next();
            len |= static_cast<u16>(next() << 8);
            wr(2, next());
            wr(3, next());
            wr(1, len ? 1 : 0);
            wr(0, marker);
            markers.push_back(marker);
            wait([&] { return rd(0) == marker; });
            if (len == 0) return;
            u8 counter = 0;
            u8 b = next();
            wr(0, counter); // one 16-bit store: port 0, then port 1
            wr(1, b);
            for (u32 x = len - 1u; x != 0 && !stuck; x--) {
                b = next(); // read before waiting for the previous echo
                wait([&] { return rd(0) == counter; });
                counter++;
                wr(0, counter);
                wr(1, b);
            }
            wait([&] { return rd(0) == counter; });
            marker = static_cast<u8>(counter + 4);
            if (marker == 0) marker = 4;
        }
    }
};

void add_block(std::vector<u8> *st, u16 dest, const std::vector<u8> &data) {
    u16 len = static_cast<u16>(data.size());
    st->insert(st->end(), {static_cast<u8>(len), static_cast<u8>(len >> 8), static_cast<u8>(dest),
                           static_cast<u8>(dest >> 8)});
    st->insert(st->end(), data.begin(), data.end());
}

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
    EXPECT_TRUE(std::equal(a.begin(), a.end(), aram + 0x0300));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), aram + 0x1000));
    EXPECT_EQ(aram[0x1000 + 300], 0);
    run_spc_cycles(64);
    EXPECT_EQ(apu_read(3), 0x77);
    EXPECT_EQ(s.PC, 0x0503);
}

INSTANTIATE_TEST_SUITE_P(BusSpeeds, BootUpload, ::testing::Values(6, 8, 13, 40));

TEST(Boot, EmptyFirstBlockJumpsAtOnce) {
    apu_power_on();
    aram[0x0400] = 0xEF; // sleep
    Uploader u(8);
    add_block(&u.stream, 0x0400, {});
    u.upload();
    ASSERT_FALSE(u.stuck);
    EXPECT_EQ(u.markers, std::vector<u8>{0xCC});
    run_spc_cycles(32);
    EXPECT_TRUE(s.halted);
    EXPECT_EQ(s.PC, 0x0400);
}

} // namespace
