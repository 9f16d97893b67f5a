#include "app/osd.h"
#include "app/canvas.h"
#include "app/menu.h"
#include "app/platform.h"
#include "app/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// At a steady 60.1 frames a second, passes every 16 ms run one frame or, now and then,
// two: the figure stays within a frame of the speed and changes once a second.
TEST(Osd, FpsAveragedOverASecond) {
    FpsMeter m;
    double t = 10.0, due = 10.0;
    m.since = t;
    double lo = 1e9, hi = 0;
    int changes = 0;
    double last = m.value;
    for (int pass = 0; pass < 600; pass++) {
        t += 0.016;
        int n = 0;
        while (due <= t) {
            n++;
            due += 1 / 60.0985;
        }
        fps_count(m, n, t);
        if (m.value != last) {
            changes++;
            last = m.value;
            lo = std::min(lo, m.value);
            hi = std::max(hi, m.value);
        }
    }
    EXPECT_GE(lo, 59.0);
    EXPECT_LE(hi, 61.2);
    EXPECT_GE(changes, 8);
    EXPECT_LE(changes, 10) << "once a second";
}

// A notice naming a whole path is kept whole; only one past the buffer is cut.
TEST(Osd, LongNoticeIsCut) {
    std::string s(400, 'x');
    osd_message("%s", s.c_str());
    EXPECT_EQ(std::string(osd_text), s);
    std::string huge(sizeof osd_text + 100, 'y');
    osd_message("%s", huge.c_str());
    EXPECT_EQ(std::string(osd_text), std::string(sizeof osd_text - 1, 'y'));
}

// The strip sits on the menu's canvas, at the menu's pixel size; its least width is half
// the canvas.
TEST(Osd, StripLayout) {
    const int sizes[][2] = {{1280, 800}, {1184, 740}, {640, 480}, {1920, 1080}, {1, 1}};
    for (auto &sz : sizes) {
        OsdLayout l = osd_layout(sz[0], sz[1]);
        int p, w, h;
        ui_layout(sz[0], sz[1], &p, &w, &h);
        EXPECT_EQ(l.px, p) << sz[0] << "x" << sz[1];
        EXPECT_EQ(l.cw, w) << sz[0] << "x" << sz[1];
        EXPECT_EQ(l.ch, h) << sz[0] << "x" << sz[1];
        EXPECT_EQ(l.ow, w / 2) << sz[0] << "x" << sz[1];
    }
}

// A notice is shown whole: split at spaces where it can, inside a word too long for a
// line, never a line wider than asked, nothing lost but the spaces at the breaks.
TEST(Osd, NoticeLinesHoldTheWholeText) {
    gfx_fonts();
    const char *texts[] = {"State slot 3", "Screenshot saved: screenshots/vtr2_20261217_012345.bmp",
                           "Controller connected: A very long controller name from the device",
                           "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"};
    for (const char *t : texts)
        for (int w : {60, 150, 400}) {
            std::vector<std::string> lines = osd_lines(t, w);
            ASSERT_FALSE(lines.empty());
            std::string joined, want;
            for (const std::string &l : lines) {
                EXPECT_LE(text_w(f_item, l.c_str()), w) << t << " at " << w << ": " << l;
                joined += l;
            }
            for (const char *c = t; *c; c++)
                if (*c != ' ') want += *c;
            joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
            EXPECT_EQ(joined, want) << t << " at " << w;
            if (text_w(f_item, t) <= w) {
                EXPECT_EQ(lines.size(), 1u) << t << " at " << w;
            }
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
