#include "app/osd.h"
#include "app/platform.h"
#include "app/settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

u32 fake_now;
u32 fake_clock() { return fake_now; }

TEST(Osd, NoticeShowsFor2500Ms) {
    osd_clock = fake_clock;
    // Includes a notice sent just before the millisecond counter wraps.
    for (u32 t : {1000u, 0u}) {
        fake_now = t;
        osd_message("State slot %d", 3);
        EXPECT_STREQ(osd_text, "State slot 3");
        EXPECT_TRUE(osd_notice_due(t));
        EXPECT_TRUE(osd_notice_due(t + 2499));
        EXPECT_FALSE(osd_notice_due(t + 2500));
    }
    // A new notice replaces the old one and restarts the time.
    fake_now = 5000;
    osd_message("first");
    fake_now = 6000;
    osd_message("second");
    EXPECT_STREQ(osd_text, "second");
    EXPECT_TRUE(osd_notice_due(8499));
    EXPECT_FALSE(osd_notice_due(8500));
    osd_clock = GetTickCount;
}

TEST(Osd, LongNoticeIsCut) {
    std::string s(400, 'x');
    osd_message("%s", s.c_str());
    EXPECT_EQ(std::string(osd_text), std::string(159, 'x'));
}

TEST(Osd, StripLayout) {
    struct Case {
        int w, h, px, cw, ch, ow;
    };
    const Case cases[] = {
        {1280, 800, 3, 427, 267, 213},  {640, 479, 1, 640, 479, 320}, {640, 480, 2, 320, 240, 160},
        {1920, 1080, 4, 480, 270, 240}, {1, 1, 1, 1, 1, 0},
    };
    for (const Case &c : cases) {
        OsdLayout l = osd_layout(c.w, c.h);
        EXPECT_EQ(l.px, c.px) << c.w << "x" << c.h;
        EXPECT_EQ(l.cw, c.cw) << c.w << "x" << c.h;
        EXPECT_EQ(l.ch, c.ch) << c.w << "x" << c.h;
        EXPECT_EQ(l.ow, c.ow) << c.w << "x" << c.h;
    }
}

TEST(Osd, AlphaFromRedAndGreen) {
    struct Case {
        u32 in, out;
    };
    const Case cases[] = {
        {0x00000000, 0x00000000},                           // black background: transparent
        {0x000000FF, 0x000000FF},                           // blue alone does not count
        {0x00F8C838, 0xFBF8C838},                           // amber notice
        {0x0040E040, 0xEE40E040},                           // green counter
        {0x00FFFFFF, 0xFFFFFFFF}, {0x00010000, 0x78010000}, // faintest red: 120
        {0xAB000000, 0x00000000}, // whatever the canvas left in the top byte
    };
    for (const Case &c : cases)
        EXPECT_EQ(osd_alpha_pixel(c.in), c.out) << std::hex << c.in;
}

TEST(Osd, NothingDueDrawsNothing) {
    cfg_defaults(cfg);
    osd_clock = fake_clock;
    fake_now = 100000;
    osd_until = 0;
    osd_draw(59.9); // no GL context here: must return before touching anything
    osd_clock = GetTickCount;
}

} // namespace
