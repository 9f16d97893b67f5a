/*
 * Tests the port's pacing. While work RAM $1B68 holds 1, each vertical blank without a write to
 * $1604 raises pace_vbl. Once it reaches pace_cap, pace_boost comes on and vxg_mul drops from 256
 * to 8. A tick write, leaving that mode, pace_reset, power-on or a loaded state ends the boost.
 * pace_clone(1) saves and freezes this state for a clone run, and pace_clone(0) puts it back.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/bus/bus.h"
#include "core/machine/machine.h"
#include "coprocessor/vxg/vxg.h"
#include "port/pace.h"
#include "core/timing/timing.h"
#include "tests/port/port_rig.h"

namespace {

// Runs the clock to the next start of vertical blank, as a frame of CPU work would.
void video_frame() {
    // The limit covers two frames of 262 lines at 1364 clocks each, which bounds the wait if
    // vertical blank never comes.
    timing.frame_done = 0;
    rig_tick_until([] { return timing.frame_done != 0; }, 2 * 262 * 1364, 64);
}

// The expected strings follow pace_vbl counting frames since the last tick. With cap 3 and one
// tick it reaches 3 after index 2, and the boost holds for three frames. Ticks every 2 frames keep
// it below 3, so no boost appears.
TEST(Pace, BoostFollowsTheGamesLag) {
    struct {
        const char *name;
        i32 cap;
        int tick_every; // video frames between tick writes; 0 = only once at the start
        u8 mode;
        const char *boost; // boost after each of the video frames
    } cases[] = {
        {"no cap", 0, 0, 1, "0000000000"},
        {"cap 3, one tick", 3, 0, 1, "0011100000"},
        {"cap 3, every 2 frames", 3, 2, 1, "0000000000"},
        {"cap 3, every 4 frames", 3, 4, 1, "0011001100"},
        {"cap 1, one tick", 1, 0, 1, "1110000000"},
        {"not in play", 3, 0, 2, "0000000000"},
    };
    for (auto &c : cases) {
        port_rig_power();
        pace_cap = c.cap;
        wram[0x1B68] = c.mode;
        // This tick zeroes pace_vbl before the first frame.
        bus_write(0x7E1604, 0);
        std::string seen;
        for (int f = 0; f < 10; f++) {
            // Bank $00's mirror of $1604 counts as a tick too.
            if (c.tick_every && f > 0 && f % c.tick_every == 0) bus_write(0x001604, 0);
            video_frame();
            seen += pace_boost ? '1' : '0';
            EXPECT_EQ(vxg_mul, pace_boost ? 8 : 256) << c.name;
        }
        EXPECT_EQ(seen, c.boost) << c.name;
    }
}

TEST(Pace, BoostEndsWhenPlayEnds) {
    port_rig_power();
    pace_cap = 2;
    wram[0x1B68] = 1;
    bus_write(0x7E1604, 0);
    video_frame();
    video_frame();
    ASSERT_EQ(pace_boost, 1);
    // A mode other than 1 drops the boost, though pace_vbl goes on counting.
    wram[0x1B68] = 3;
    video_frame();
    EXPECT_EQ(pace_boost, 0);
    EXPECT_EQ(pace_vbl, 3);

    // pace_vbl saturates, so a long pause never wraps into a boost.
    for (int f = 0; f < 260; f++)
        video_frame();
    EXPECT_EQ(pace_vbl, 255);
}

TEST(Pace, CloneRunSavesAndFreezes) {
    port_rig_power();
    pace_boost = 1;
    pace_cfrac = 77;
    vxg_mul = 8;
    pace_vbl = 4;
    pace_clone(1);
    EXPECT_EQ(pace_boost, 0);
    EXPECT_EQ(pace_off, 1);
    vxg_mul = vxg_base_mul; // what Smooth does for its clone
    // While pace_off is set, neither a tick write nor idle bus time touches pace_vbl.
    bus_write(0x7E1604, 1);
    bus_idle();
    EXPECT_EQ(pace_vbl, 4);
    pace_clone(0);
    EXPECT_EQ(pace_boost, 1);
    EXPECT_EQ(pace_cfrac, 77u);
    EXPECT_EQ(vxg_mul, 8);
    EXPECT_EQ(pace_off, 0);
    EXPECT_EQ(pace_vbl, 4);

    pace_reset();
    EXPECT_EQ(pace_vbl, 255);
    EXPECT_EQ(pace_boost, 0);
    EXPECT_EQ(vxg_mul, 256);
}

TEST(Pace, GameTickWritesEndTheBoost) {
    // Each of the three banks mapping work RAM $1604 resets every pacing value.
    for (u32 addr : {0x7E1604u, 0x001604u, 0x801604u}) {
        port_rig_power();
        pace_vbl = 7;
        pace_boost = 1;
        pace_cfrac = 99;
        vxg_mul = 8;
        bus_write(addr, 1);
        EXPECT_EQ(pace_vbl, 0) << std::hex << addr;
        EXPECT_EQ(pace_boost, 0);
        EXPECT_EQ(pace_cfrac, 0u);
        EXPECT_EQ(vxg_mul, 256);
    }
    // Not through the work-RAM port, and not while pacing is frozen.
    port_rig_power();
    pace_vbl = 7;
    // These set the work-RAM port address to $001604 through $2181/$2182 and write the byte
    // through $2180.
    bus_write(0x002181, 0x04);
    bus_write(0x002182, 0x16);
    bus_write(0x002180, 0x01);
    EXPECT_EQ(wram[0x1604], 0x01);
    EXPECT_EQ(pace_vbl, 7);
    pace_off = 1;
    bus_write(0x7E1604, 2);
    EXPECT_EQ(pace_vbl, 7);
    // Neither of these is the tick byte, and pacing is frozen as well.
    bus_write(0x7E1605, 2);
    bus_write(0x7F1604, 2);
    pace_off = 0;
    bus_write(0x7F1604, 2); // $7F:1604 is another byte
    EXPECT_EQ(pace_vbl, 7);
}

TEST(Pace, PowerOnAndALoadedStateResetIt) {
    pace_vbl = 4;
    port_rig_power();
    EXPECT_EQ(pace_vbl, 255);
    pace_vbl = 4;
    pace_boost = 1;
    pace_cfrac = 10;
    vxg_mul = 8;
    // A loaded state restores vxg_mul to vxg_base_mul, not to a fixed 256.
    kovix_state_loaded();
    EXPECT_EQ(pace_vbl, 255);
    EXPECT_EQ(pace_boost, 0);
    EXPECT_EQ(pace_cfrac, 0u);
    EXPECT_EQ(vxg_mul, vxg_base_mul);
}

} // namespace
