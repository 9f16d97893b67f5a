/*
 * Tests for `video_fit`, which places the game picture inside a rectangle according to the aspect
 * setting, integer scaling and zoom, and for `video_resize`, which keeps the size at least one
 * pixel each way.
 */
#include "app/settings.h"
#include "app/video.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoFit, AspectAndIntegerScaling) {
    struct Case {
        int aspect, integer, w, h;
        int ox, oy, outw, outh;
        bool panels;
    };
    const Case cases[] = {
        {1, 0, 1280, 800, 107, 0, 1066, 800, false},
        {1, 1, 1280, 800, 192, 64, 896, 672, false},
        {0, 0, 1280, 800, 183, 0, 914, 800, false},
        {3, 0, 1280, 800, 0, 40, 1280, 720, false}, // narrower than 16:9: letterboxed
        {3, 0, 1600, 900, 0, 0, 1600, 900, false},  // exactly 16:9
        {2, 0, 1600, 900, 200, 0, 1200, 900, true},
        {2, 0, 1024, 768, 0, 0, 1024, 768, false}, // 4:3 window: nothing left for panels
        {2, 0, 800, 800, 0, 100, 800, 600, false},
        {1, 1, 300, 200, 17, 0, 266, 200, false}, // below 224 lines: no rounding
        {1, 1, 1920, 1080, 363, 92, 1194, 896, false},
        {1, 0, 1, 1, 0, 0, 1, 0, false},
    };
    for (const Case &c : cases) {
        Config s;
        cfg_defaults(s);
        s.aspect = c.aspect;
        s.integer_scale = c.integer;
        // The last four arguments 0, 0, 1, 1 give no zoom, as every case checks.
        VideoFit f = video_fit(s, 0, 0, c.w, c.h, 0, 0, 1, 1);
        EXPECT_EQ(f.ox, c.ox) << c.aspect << " " << c.w << "x" << c.h;
        EXPECT_EQ(f.oy, c.oy) << c.aspect << " " << c.w << "x" << c.h;
        EXPECT_EQ(f.outw, c.outw) << c.aspect << " " << c.w << "x" << c.h;
        EXPECT_EQ(f.outh, c.outh) << c.aspect << " " << c.w << "x" << c.h;
        EXPECT_EQ(f.panels, c.panels) << c.aspect << " " << c.w << "x" << c.h;
        EXPECT_FALSE(f.zoom);
    }
}

TEST(VideoFit, RectangleOffsetAndZoom) {
    Config s;
    cfg_defaults(s);
    s.aspect = 2;
    VideoFit f = video_fit(s, 100, 50, 640, 360, 0, 0, 1, 1);
    // 360 lines at 4:3 are 480 wide, so ox = 100 + (640−480)/2.
    EXPECT_EQ(f.ox, 100 + 80);
    EXPECT_EQ(f.oy, 50);
    EXPECT_EQ(f.outw, 480);
    EXPECT_EQ(f.outh, 360);
    EXPECT_TRUE(f.panels);
    // A zoom fills its rectangle: no panels, no integer rounding.
    s.integer_scale = 1;
    f = video_fit(s, 10, 20, 300, 250, 0.25f, 0.25f, 0.5f, 0.5f);
    EXPECT_TRUE(f.zoom);
    EXPECT_FALSE(f.panels);
    EXPECT_EQ(f.ox, 10);
    EXPECT_EQ(f.oy, 20);
    EXPECT_EQ(f.outw, 300);
    EXPECT_EQ(f.outh, 250);
}

TEST(VideoFit, ResizeKeepsAtLeastOnePixel) {
    video_resize(0, 0);
    EXPECT_EQ(video_width(), 1);
    EXPECT_EQ(video_height(), 1);
    video_resize(1, 2);
    EXPECT_EQ(video_width(), 1);
    EXPECT_EQ(video_height(), 2);
    video_resize(1280, 800);
    EXPECT_EQ(video_width(), 1280);
}

} // namespace
