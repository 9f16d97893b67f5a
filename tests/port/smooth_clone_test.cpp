// Smooth's clone run on a real machine: in-between frames are made and the real
// machine comes back byte for byte.
#include "coprocessor/hd/hd.h"
#include "core/apu/apu.h"
#include "core/bus/bus.h"
#include "core/machine/machine.h"
#include "core/ppu/ppu.h"
#include "port/port.h"
#include "port/smooth.h"
#include "tests/port/port_rig.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <vector>

namespace {

// A game that finishes a frame every second display frame: in vertical blank it
// counts the tick, marks the frame finished and swaps the display buffer through $210B.
// Its picture is the backdrop colour.
void load_game(u16 backdrop = 0) {
    rig_rom(0x008000, {
                          0x78,                                      // SEI
                          0x18, 0xFB,                                // CLC, XCE: native mode
                          0xE2, 0x30,                                // SEP #$30
                          0xA9, 0x0F,                                // LDA #$0F
                          0x8D, 0x00, 0x21,                          // STA $2100: display on
                          0xA9, 0x01,                                // LDA #$01
                          0x8D, 0x68, 0x1B,                          // STA $1B68: play mode
                          0x8D, 0x2C, 0x21,                          // STA $212C
                          0x9C, 0x21, 0x21,                          // STZ $2121: colour 0
                          0xA9, u8(backdrop), 0x8D, 0x22, 0x21,      // LDA, STA $2122
                          0xA9, u8(backdrop >> 8), 0x8D, 0x22, 0x21, // LDA, STA $2122
                          // $801F: two vertical blanks
                          0x2C, 0x12, 0x42, 0x30, 0xFB, // BIT $4212, BMI
                          0x2C, 0x12, 0x42, 0x10, 0xFB, // BIT $4212, BPL
                          0x2C, 0x12, 0x42, 0x30, 0xFB, // BIT $4212, BMI
                          0x2C, 0x12, 0x42, 0x10, 0xFB, // BIT $4212, BPL
                          0xEE, 0x04, 0x16,             // INC $1604: game tick
                          0xA9, 0x20,                   // LDA #$20
                          0x8D, 0x00, 0x00,             // STA $0000: frame finished
                          0xAD, 0x04, 0x16,             // LDA $1604
                          0x8D, 0x0B, 0x21,             // STA $210B: display swap
                          0x80, 0xDC,                   // BRA $8012
                      });
    rig_rom(0x009000, {0x40}); // RTI
    rig_rom(0x009100, {0x40});
}

} // namespace

TEST(SmoothClone, InBetweenFramesLeaveTheRealMachineUntouched) {
    port_rig_power();
    load_game();
    port_attach();
    kovix_init();
    if (kovix_save().empty()) GTEST_SKIP() << "no machine core linked";

    smooth = SmoothState{};
    smooth.period = 3;
    smooth.fade_keep = -1;
    smooth_reset();
    smooth_on = 1;

    int made = 0, captured = 0;
    u32 samples[4096];
    for (int f = 0; f < 30; f++) {
        port_run_frame(PortFrame::HOLD);
        if (!smooth.cur_interp) continue;
        while (apu_take_samples(samples, 4096) > 0) {
        }
        std::vector<u8> before = kovix_save();
        u16 tick = smooth.tick_ctr;
        u8 nba = smooth.last_nba;
        smooth_present();
        made++;
        if (smooth.cl_done) captured++;
        ASSERT_EQ(kovix_save(), before) << "frame " << f;
        EXPECT_EQ(smooth.tick_ctr, tick);
        EXPECT_EQ(smooth.last_nba, nba);
        EXPECT_EQ(emu_clone, 0);
        EXPECT_EQ(ppu_skip, 0);
        EXPECT_EQ(apu_take_samples(samples, 4096), 0) << "the clone's sound leaked";
    }
    EXPECT_GT(made, 5);
    EXPECT_EQ(captured, made);
    EXPECT_EQ(smooth.period, 2);

    smooth_on = 0;
    smooth_reset();
}

// The in-between picture is drawn over the shown one: lines the clone does not draw keep
// the shown picture's dots in both pictures, and a black clone picture gives the shown
// picture back whole.
TEST(SmoothClone, InBetweenPictureOverTheShownOne) {
    const int N = 4, WIDE = 256 * N;
    auto shown = [](u32 row, u32 x) { return 0xFF000000u | row << 12 | x; };
    for (u16 backdrop : {0x0000, 0x001F}) {
        SCOPED_TRACE(backdrop);
        port_rig_power();
        load_game(backdrop);
        port_attach();
        kovix_init();
        hd_scale = N;
        hd_reset();
        ASSERT_NE(hd_framebuf, nullptr);
        smooth = SmoothState{};
        smooth.period = 3;
        smooth.fade_keep = -1;
        smooth_reset();
        smooth_on = 1;
        for (int f = 0; f < 30 && !smooth.cur_interp; f++)
            port_run_frame(PortFrame::HOLD);
        ASSERT_TRUE(smooth.cur_interp);
        for (u32 y = 0; y < 239; y++)
            for (u32 x = 0; x < 256; x++)
                framebuf[y * 256 + x] = shown(y, x);
        for (u32 y = 0; y < 239u * N; y++)
            for (u32 x = 0; x < u32(WIDE); x++)
                hd_framebuf[y * WIDE + x] = shown(y, x);
        smooth_present();
        ASSERT_EQ(smooth.cl_done, 1);
        u32 drawn = backdrop ? 224 : 0; // lines 1-224 of the red clone picture
        u32 red = framebuf[0];
        if (backdrop) {
            EXPECT_NE(red & 0xFFFFFF, 0u);
        }
        for (u32 y = 0; y < 239; y++)
            for (u32 x = 0; x < 256; x++)
                ASSERT_EQ(framebuf[y * 256 + x], y < drawn ? red : shown(y, x)) << y << "," << x;
        for (u32 y = 0; y < 239u * N; y++)
            for (u32 x = 0; x < u32(WIDE); x++)
                ASSERT_EQ(hd_framebuf[y * WIDE + x], y < drawn * N ? red : shown(y, x))
                    << "HD " << y << "," << x;
        smooth_on = 0;
        smooth_reset();
        hd_scale = 0;
        hd_reset();
    }
}
