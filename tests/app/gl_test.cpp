// The window, context and shader programs for real, under Xvfb with software GL. Each
// program's picture is saved into the build folder's artifacts for a look by eye.
#include "app/app.h"
#include "app/input.h"
#include "app/osd.h"
#include "app/platform.h"
#include "app/settings.h"
#include "app/video.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr u32 RED = 0xFFFF0000, GREEN = 0xFF00FF00, BLUE = 0xFF0000FF, WHITE = 0xFFFFFFFF;

struct Rgb {
    int r, g, b;
};
Rgb rgb(u32 p) { return {(int)(p >> 16 & 255), (int)(p >> 8 & 255), (int)(p & 255)}; }

// Quadrants of four colours: shows orientation as well as position.
std::vector<u32> quadrants() {
    std::vector<u32> p(256 * 224);
    for (int y = 0; y < 224; y++)
        for (int x = 0; x < 256; x++)
            p[y * 256 + x] = y < 112 ? (x < 128 ? RED : GREEN) : (x < 128 ? BLUE : WHITE);
    return p;
}

void save_bmp(const std::string &name, const std::vector<u32> &px, int w, int h) {
    std::string dir = std::string(VTR2_BINARY_DIR) + "/artifacts";
    mkdir(dir.c_str(), 0755);
    FILE *f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return;
    u32 size = 54 + (u32)w * h * 4;
    u8 hdr[54] = {'B', 'M'};
    auto put32 = [&](int at, u32 v) {
        for (int i = 0; i < 4; i++)
            hdr[at + i] = (u8)(v >> (8 * i));
    };
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, (u32)w);
    put32(22, (u32)-h); // top-down rows
    hdr[26] = 1;
    hdr[28] = 32;
    put32(34, (u32)w * h * 4);
    std::fwrite(hdr, 1, 54, f);
    std::fwrite(px.data(), 4, px.size(), f);
    std::fclose(f);
}

struct Box {
    int x0, y0, x1, y1; // inclusive; x0 > x1 when empty
};
Box lit_box(const std::vector<u32> &px, int w, int h) {
    Box b{w, h, -1, -1};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (px[(size_t)y * w + x] & 0xFFFFFF) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

class Gl : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        cfg_defaults(cfg);
        cfg.vsync = 0;
        ASSERT_TRUE(plat_open(0, 0)) << SDL_GetError();
    }
    // Resizes the real window and waits until the drawable follows.
    static void resize(int w, int h) {
        SDL_SetWindowSize(plat_win, w, h);
        for (int i = 0; i < 200; i++) {
            plat_events();
            int dw, dh;
            SDL_GL_GetDrawableSize(plat_win, &dw, &dh);
            if (dw == w && dh == h) break;
            SDL_Delay(10);
        }
        video_resize(w, h);
    }
    static std::vector<u32> draw(const Config &s, const std::vector<u32> &pic, int pw, int ph) {
        video_clear(0, 0, 0);
        video_upload_game(pic.data(), pw, ph);
        video_draw_game(s, 0, 0, video_width(), video_height(), 0, 0, 1, 1);
        std::vector<u32> out((size_t)video_width() * video_height());
        video_read(out.data());
        return out;
    }
};

TEST_F(Gl, ContextAndProgramsBuild) {
    EXPECT_TRUE(video_have_shaders());
    EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);
    // A broken program is reported and gives 0.
    testing::internal::CaptureStderr();
    EXPECT_EQ(video_compile("#version 120\nvoid main() { nonsense; }\n"), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("shader: ", 0), 0u);
}

TEST_F(Gl, SharpPictureLiesWhereTheFitSaysForSeveralWindows) {
    struct Case {
        int w, h, aspect, integer;
    };
    const Case cases[] = {
        {1280, 800, 1, 0}, {1280, 800, 1, 1}, {1280, 800, 0, 0}, {1280, 800, 3, 0},
        {640, 480, 1, 0},  {900, 300, 1, 1},  {500, 700, 3, 0},
    };
    std::vector<u32> pic = quadrants();
    for (const Case &c : cases) {
        resize(c.w, c.h);
        ASSERT_EQ(video_width(), c.w);
        ASSERT_EQ(video_height(), c.h);
        Config s = cfg;
        s.filter = 0;
        s.aspect = c.aspect;
        s.integer_scale = c.integer;
        std::vector<u32> out = draw(s, pic, 256, 224);
        VideoFit f = video_fit(s, 0, 0, c.w, c.h, 0, 0, 1, 1);
        Box b = lit_box(out, c.w, c.h);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " aspect " +
                     std::to_string(c.aspect) + " integer " + std::to_string(c.integer));
        EXPECT_EQ(b.x0, f.ox);
        EXPECT_EQ(b.y0, f.oy);
        EXPECT_EQ(b.x1, f.ox + f.outw - 1);
        EXPECT_EQ(b.y1, f.oy + f.outh - 1);
        auto at = [&](double fx, double fy) {
            return out[(size_t)(f.oy + (int)(fy * f.outh)) * c.w + f.ox + (int)(fx * f.outw)] |
                   0xFF000000;
        };
        EXPECT_EQ(at(0.25, 0.25), RED);
        EXPECT_EQ(at(0.75, 0.25), GREEN);
        EXPECT_EQ(at(0.25, 0.75), BLUE);
        EXPECT_EQ(at(0.75, 0.75), WHITE);
        if (c.w == 1280 && c.aspect == 1 && !c.integer) save_bmp("video_sharp.bmp", out, c.w, c.h);
    }
    resize(1280, 800);
}

TEST_F(Gl, SmoothEdgesAreOnePixelWide) {
    // 933 pixels for 256 texels: the red/green border falls on the centre of pixel 499.
    resize(1000, 700);
    Config s = cfg;
    s.filter = 1;
    s.aspect = 1;
    std::vector<u32> out = draw(s, quadrants(), 256, 224);
    int y = 150, blended = 0;
    for (int x = 300; x < 700; x++) {
        Rgb p = rgb(out[(size_t)y * 1000 + x]);
        EXPECT_EQ(p.b, 0);
        if (p.r != 0 && p.g != 0) blended++;
    }
    EXPECT_GE(blended, 1);
    EXPECT_LE(blended, 2);
    resize(1280, 800);
}

TEST_F(Gl, CrtProgramDrawsCurvedScanlines) {
    resize(1280, 800);
    Config s = cfg;
    s.filter = 3;
    s.aspect = 1;
    s.crt_curvature = 1;
    std::vector<u32> out = draw(s, quadrants(), 256, 224);
    save_bmp("video_crt.bmp", out, 1280, 800);
    VideoFit f = video_fit(s, 0, 0, 1280, 800, 0, 0, 1, 1);
    Box b = lit_box(out, 1280, 800);
    EXPECT_GE(b.x0, f.ox);
    EXPECT_LE(b.x1, f.ox + f.outw - 1);
    // Curvature darkens the corners of the picture to black.
    EXPECT_EQ(out[(size_t)(f.oy + 1) * 1280 + f.ox + 1] & 0xFFFFFF, 0u);
    // Quadrant colours survive the tube.
    auto at = [&](int x, int y) { return rgb(out[(size_t)y * 1280 + x]); };
    Rgb tl = at(f.ox + f.outw / 4, f.oy + f.outh / 4);
    EXPECT_GT(tl.r, 100);
    EXPECT_LT(tl.g, tl.r / 2);
    Rgb br = at(f.ox + 3 * f.outw / 4, f.oy + 3 * f.outh / 4);
    EXPECT_GT(br.r + br.g + br.b, 300);
    // Without curvature or scan lines the picture fills its rectangle.
    s.crt_curvature = 0;
    s.crt_scanlines = 0;
    out = draw(s, quadrants(), 256, 224);
    b = lit_box(out, 1280, 800);
    EXPECT_EQ(b.x0, f.ox);
    EXPECT_EQ(b.x1, f.ox + f.outw - 1);
    EXPECT_EQ(b.y0, f.oy);
    EXPECT_EQ(b.y1, f.oy + f.outh - 1);

    // Scan lines on a mid grey: down one column the brightness rises and falls with the
    // console lines (800 / 224 pixels each); at strength 0 it stays flat.
    std::vector<u32> grey(256 * 224, 0xFF606060);
    s.crt_glow = 0;
    for (int scan : {100, 0}) {
        s.crt_scanlines = scan;
        out = draw(s, grey, 256, 224);
        int lo = 255, hi = 0;
        for (int y = 400; y < 408; y++) {
            int g = rgb(out[(size_t)y * 1280 + 640]).g;
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
        if (scan)
            EXPECT_GE(hi - lo, 10);
        else
            EXPECT_LE(hi - lo, 2);
    }
}

// The phosphor masks on a flat grey, placed from the lower-left corner of the picture. The
// picture is drawn into the upper 698 rows of the window so that a corner taken from the
// top of the window (instead of from the bottom in GL's terms) shifts the mask rows.
TEST_F(Gl, CrtMasksFollowTheOutputRectangle) {
    resize(1280, 800);
    Config s = cfg;
    s.filter = 3;
    s.aspect = 1;
    s.crt_curvature = 0;
    s.crt_scanlines = 0;
    s.crt_glow = 0;
    std::vector<u32> grey(256 * 224, 0xFF808080);
    VideoFit f = video_fit(s, 0, 0, 1280, 698, 0, 0, 1, 1);
    ASSERT_EQ(f.oy, 0);
    ASSERT_EQ(f.outh, 698);
    // The raised channel (0 red, 1 green, 2 blue) at a pixel, or -1 in a slot gap.
    auto raised = [&](int mask, int wx, int wy) {
        double px = wx + 0.5 - f.ox, py = (800 - wy - 0.5) - (800 - f.oy - f.outh);
        double x = px;
        if (mask == 1) x = px + std::fmod(std::floor(py), 2.0) * 1.5;
        if (mask == 2 && std::fmod(py + std::floor(x / 3) * 2, 4.0) >= 3) return -1;
        return (int)std::fmod(x, 3.0);
    };
    for (int mask : {0, 1, 2}) {
        s.crt_mask = mask;
        video_clear(0, 0, 0);
        video_upload_game(grey.data(), 256, 224);
        video_draw_game(s, 0, 0, 1280, 698, 0, 0, 1, 1);
        std::vector<u32> out(1280 * 800);
        video_read(out.data());
        int gaps = 0;
        for (int wy = 300; wy < 312; wy++)
            for (int wx = f.ox + 300; wx < f.ox + 312; wx++) {
                Rgb p = rgb(out[(size_t)wy * 1280 + wx]);
                int c[3] = {p.r, p.g, p.b};
                int want = raised(mask, wx, wy);
                SCOPED_TRACE("mask " + std::to_string(mask) + " at " + std::to_string(wx) + "," +
                             std::to_string(wy));
                if (want < 0) {
                    gaps++;
                    EXPECT_LE(std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}), 3);
                    continue;
                }
                for (int k = (want + 1) % 3; k != want; k = (k + 1) % 3)
                    EXPECT_GE(c[want] - c[k], 12);
            }
        EXPECT_EQ(gaps > 0, mask == 2);
    }
}

TEST_F(Gl, AmbientPanelsFillTheSides) {
    resize(1280, 800);
    Config s = cfg;
    s.filter = 0;
    s.aspect = 2;
    std::vector<u32> out = draw(s, quadrants(), 256, 224);
    save_bmp("video_ambient.bmp", out, 1280, 800);
    VideoFit f = video_fit(s, 0, 0, 1280, 800, 0, 0, 1, 1);
    ASSERT_TRUE(f.panels);
    Box b = lit_box(out, 1280, 800);
    EXPECT_EQ(b.x0, 0);
    EXPECT_EQ(b.x1, 1279);
    // Dark, blurred copies of the picture's outer strips: reddish top left, white-ish
    // bottom right, never brighter than 45 %.
    auto at = [&](int x, int y) { return rgb(out[(size_t)y * 1280 + x]); };
    Rgb l = at(f.ox / 2, 100);
    EXPECT_GT(l.r, 20);
    EXPECT_LE(l.r, 116);
    EXPECT_LT(l.g, l.r);
    Rgb r = at(1279 - f.ox / 2, 700);
    EXPECT_GT(r.g, 20);
    EXPECT_LE(r.g, 116);
    // The picture itself is untouched by the panels.
    EXPECT_EQ(out[(size_t)100 * 1280 + f.ox + 10] | 0xFF000000, RED);
}

TEST_F(Gl, ZoomRegionAndLargeSources) {
    resize(1280, 800);
    Config s = cfg;
    s.filter = 0;
    // The top-left quadrant magnified into a 200 x 100 inset: all red.
    std::vector<u32> pic = quadrants();
    video_clear(0, 0, 0);
    video_upload_game(pic.data(), 256, 224);
    video_draw_game(s, 300, 200, 200, 100, 0, 0, 0.5f, 0.5f);
    std::vector<u32> out(1280 * 800);
    video_read(out.data());
    Box b = lit_box(out, 1280, 800);
    EXPECT_EQ(b.x0, 300);
    EXPECT_EQ(b.y0, 200);
    EXPECT_EQ(b.x1, 499);
    EXPECT_EQ(b.y1, 299);
    for (int y = 200; y < 300; y += 9)
        for (int x = 300; x < 500; x += 9)
            ASSERT_EQ(out[(size_t)y * 1280 + x] | 0xFF000000, RED);

    // A Scale4x-sized source and the CRT program on it.
    std::vector<u32> big(1024 * 896);
    for (int y = 0; y < 896; y++)
        for (int x = 0; x < 1024; x++)
            big[y * 1024 + x] = pic[(y / 4) * 256 + x / 4];
    s.filter = 3;
    out = draw(s, big, 1024, 896);
    VideoFit f = video_fit(s, 0, 0, 1280, 800, 0, 0, 1, 1);
    Rgb tl = rgb(out[(size_t)(f.oy + f.outh / 4) * 1280 + f.ox + f.outw / 4]);
    EXPECT_GT(tl.r, 100);
}

u32 osd_test_now;
u32 osd_test_clock() { return osd_test_now; }

// Amber (notice) and green (counter) glyph pixels of a drawn strip, by row.
struct StripInk {
    Box box;
    int amber = 0, green = 0, amber_y1 = -1, green_y0 = 1 << 30;
};
StripInk strip_ink(const std::vector<u32> &out, int w, int h) {
    StripInk k;
    k.box = lit_box(out, w, h);
    for (int y = k.box.y0; y <= k.box.y1; y++)
        for (int x = k.box.x0; x <= k.box.x1; x++) {
            Rgb p = rgb(out[(size_t)y * w + x]);
            if (p.r == 0 && p.g == 0 && p.b == 0) continue;
            bool is_amber =
                std::abs(p.r - 244) <= 1 && std::abs(p.g - 197) <= 1 && std::abs(p.b - 55) <= 1;
            bool is_green =
                std::abs(p.r - 60) <= 1 && std::abs(p.g - 209) <= 1 && std::abs(p.b - 60) <= 1;
            EXPECT_TRUE(is_amber || is_green)
                << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
            if (is_amber) k.amber++, k.amber_y1 = std::max(k.amber_y1, y);
            if (is_green) k.green++, k.green_y0 = std::min(k.green_y0, y);
        }
    return k;
}

// The notice and the counter on a 1280 x 800 drawable: a strip at the menu's canvas pixel
// size, 4 canvas pixels from the corner, the counter on the line under the notice. A
// notice too wide for half the canvas widens the strip and wraps: it is shown whole.
TEST_F(Gl, MessageStripAndCounter) {
    resize(1280, 800);
    OsdLayout l = osd_layout(1280, 800);
    int p = l.px, m = 4 * p;
    osd_clock = osd_test_clock;
    osd_test_now = 1000;
    cfg.show_fps = 1;
    osd_message("State slot 3");
    video_clear(0, 0, 0);
    osd_draw(59.94);
    std::vector<u32> out(1280 * 800);
    video_read(out.data());
    StripInk k = strip_ink(out, 1280, 800);
    EXPECT_GE(k.box.x0, m + 2 * p); // the text starts 2 canvas pixels in, after its bearing
    EXPECT_LE(k.box.x0, m + 4 * p);
    EXPECT_LT(k.box.x1, m + l.ow * p);
    EXPECT_GE(k.box.y0, m + 2 * p);
    EXPECT_LT(k.box.y1, m + 30 * p);
    EXPECT_GT(k.amber, 0);
    EXPECT_GT(k.green, 0);
    EXPECT_LT(k.amber_y1, m + 16 * p) << "the notice on the first line";
    EXPECT_GE(k.green_y0, m + 16 * p) << "the counter on the second";

    // A notice far wider than the strip: several lines, all inside the window, the
    // counter under the last of them.
    osd_message("%s", std::string(300, 'W').c_str());
    video_clear(0, 0, 0);
    osd_draw(59.94);
    video_read(out.data());
    k = strip_ink(out, 1280, 800);
    EXPECT_LE(k.box.x1, 1280 - m) << "inside the window's right margin";
    EXPECT_GT(k.box.x1, m + l.ow * p) << "wider than the least strip";
    EXPECT_GT(k.amber_y1, m + 30 * p) << "wrapped onto more lines";
    EXPECT_GT(k.green_y0, k.amber_y1);
    EXPECT_LT(k.box.y1, 800);

    // The notice has run out: only the counter line, the upper one stays transparent.
    osd_test_now = 1000 + 2500;
    video_clear(0, 0, 0);
    osd_draw(59.94);
    video_read(out.data());
    Box b = lit_box(out, 1280, 800);
    EXPECT_GE(b.y0, m + 16 * p);
    EXPECT_LT(b.y1, m + 30 * p);
    EXPECT_LT(b.x1, m + 60 * p);

    // Paused: the mark stays on the first line once the notice has gone.
    cfg.show_fps = 0;
    video_clear(0, 0, 0);
    osd_draw(59.94, true);
    video_read(out.data());
    k = strip_ink(out, 1280, 800);
    EXPECT_GT(k.amber, 0) << "the pause mark";
    EXPECT_EQ(k.green, 0);
    EXPECT_LT(k.amber_y1, m + 16 * p);
    video_clear(0, 0, 0);
    osd_draw(59.94, false);
    video_read(out.data());
    EXPECT_LT(lit_box(out, 1280, 800).x1, 0) << "nothing once the game runs again";
    osd_clock = GetTickCount;
}

TEST_F(Gl, CanvasBlendingAndReadBack) {
    resize(1280, 800);
    video_clear(0, 0, 0);
    // Two transparent and two opaque pixels, scaled ten times with nearest sampling.
    const u32 canvas[4] = {0x00FFFFFF, 0xFF00FF00, 0xFFFF0000, 0x00000000};
    video_draw_rgba(canvas, 2, 2, 12, 12, 20, 20, true);
    std::vector<u32> out(1280 * 800);
    video_read(out.data());
    auto at = [&](int x, int y) { return out[(size_t)y * 1280 + x] & 0xFFFFFF; };
    EXPECT_EQ(at(15, 15), 0u);
    EXPECT_EQ(at(25, 15), 0x00FF00u);
    EXPECT_EQ(at(15, 25), 0xFF0000u);
    EXPECT_EQ(at(25, 25), 0u);
    EXPECT_EQ(at(11, 11), 0u);
    EXPECT_EQ(at(32, 32), 0u);

    // A one-row read gives the window's bottom row as it is.
    std::vector<u32> row(1280);
    video_draw_rgba(canvas, 2, 2, 0, 790, 20, 10, false);
    video_read(out.data());
    video_resize(1280, 1);
    video_read(row.data());
    video_resize(1280, 800);
    for (int x = 0; x < 1280; x++)
        ASSERT_EQ(row[x], out[(size_t)799 * 1280 + x]) << x;
    EXPECT_EQ(row[5] & 0xFFFFFF, 0xFF0000u);
}

TEST_F(Gl, PresentAndVsyncSwitch) {
    if (SDL_GL_SetSwapInterval(1) != 0) GTEST_SKIP() << "no swap control here";
    SDL_GL_SetSwapInterval(0);
    cfg.vsync = 1;
    video_clear(0, 0, 0);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 1);
    cfg.vsync = 0;
    video_clear(0, 0, 0);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    video_present();
}

// Quit and window close end the loop; every event also reaches the input layer.
TEST_F(Gl, EventsQuitAndFeedInput) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = 'q';
    e.key.keysym.scancode = SDL_SCANCODE_Q;
    SDL_PushEvent(&e);
    for (int kind : {0, 1}) {
        app_quit = 0;
        SDL_Event q{};
        if (kind == 0) {
            q.type = SDL_QUIT;
        } else {
            q.type = SDL_WINDOWEVENT;
            q.window.event = SDL_WINDOWEVENT_CLOSE;
            q.window.windowID = SDL_GetWindowID(plat_win);
        }
        SDL_PushEvent(&q);
        plat_events();
        EXPECT_EQ(app_quit, 1) << kind;
    }
    EXPECT_TRUE(input_key(0x51));
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
    plat_events();
    EXPECT_FALSE(input_key(0x51));
    app_quit = 0;
}

TEST_F(Gl, DesktopFullscreenFollowsTheScreen) {
    plat_fullscreen(true);
    for (int i = 0; i < 100 && video_width() != 1600; i++) {
        SDL_Delay(10);
        plat_events();
    }
    EXPECT_EQ(video_width(), 1600);
    EXPECT_EQ(video_height(), 1200);
    plat_fullscreen(false);
    resize(1280, 800);
}

} // namespace
