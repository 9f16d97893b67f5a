// The settings menu and the controls page, driven by synthetic keys and pointer reports
// on an injected clock (input only: the drawing needs a window).
#include "app/app.h"
#include "app/controls.h"
#include "app/input.h"
#include "app/loop.h"
#include "app/menu.h"
#include "app/platform.h"
#include "app/settings.h"
#include "app/video.h"
#include "tests/ui/fixture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

double now_s;
double fake_clock() { return now_s; }

// A press and its release, both in the event queue before the menu looks.
void quick_tap(int vk) {
    key(vk, true);
    key(vk, false);
}

TEST(KeyRepeat, FiresOnPressThenRepeats) {
    // (time, active, fires)
    struct Step {
        double t;
        bool active, fire;
    };
    struct {
        const char *what;
        std::vector<Step> steps;
    } cases[] = {
        {"hold: at once, after 0.4 s, then every 0.12 s",
         {{1.0, true, true},
          {1.39, true, false},
          {1.40, true, true},
          {1.51, true, false},
          {1.52, true, true},
          {1.65, true, true}}},
        {"a bounce shorter than 0.06 s continues the hold",
         {{1.0, true, true}, {1.1, false, false}, {1.15, false, false}, {1.16, true, false}}},
        {"released for more than 0.06 s: the next press fires",
         {{1.0, true, true}, {1.1, false, false}, {1.17, false, false}, {1.2, true, true}}},
    };
    for (auto &c : cases) {
        KeyRepeat r{};
        for (const Step &s : c.steps)
            EXPECT_EQ(kr_sample(r, s.active, s.t), s.fire) << c.what << " at " << s.t;
    }
    KeyRepeat armed;
    kr_arm(armed);
    EXPECT_FALSE(kr_sample(armed, true, 1.0)) << "an armed record ignores a key already down";
    EXPECT_FALSE(kr_sample(armed, true, 5.0));
}

// Presses counted from the event queue fire each, also when the key was already up again
// at the sample; a sample without presses behaves as before.
TEST(KeyRepeat, CountsQueuedPresses) {
    struct Step {
        double t;
        bool active;
        int presses, fires;
    };
    struct {
        const char *what;
        std::vector<Step> steps;
    } cases[] = {
        {"a tap that came and went between two samples", {{1.0, false, 1, 1}, {1.02, false, 0, 0}}},
        {"three taps between two samples", {{1.0, false, 3, 3}}},
        {"a press still down: once, then the hold repeats after 0.4 s",
         {{1.0, true, 1, 1}, {1.2, true, 0, 0}, {1.41, true, 0, 1}}},
        {"a re-press 20 ms after a release is a press, not a bounce",
         {{1.0, true, 1, 1}, {1.05, false, 0, 0}, {1.07, true, 1, 1}}},
        {"taps 12 ms apart, one at each sample",
         {{1.0, false, 1, 1}, {1.012, false, 1, 1}, {1.024, true, 1, 1}, {1.036, false, 1, 1}}},
    };
    for (auto &c : cases) {
        KeyRepeat r{};
        for (const Step &s : c.steps)
            EXPECT_EQ(kr_sample_presses(r, s.active, s.presses, s.t), s.fires)
                << c.what << " at " << s.t;
    }
}

// The canvas pixel is as large as leaves the canvas room for the layout; a window smaller
// than that room gets a canvas of the room's size (shown in part), never a squeezed one.
TEST(MenuLayout, CanvasPixelSize) {
    int mw, mh;
    ui_min_canvas(&mw, &mh);
    EXPECT_GT(mw, 300);
    EXPECT_GT(mh, 240);
    struct {
        int w, h;
    } cases[] = {{1184, 740},  {1280, 800}, {1920, 1080}, {640, 480},          {640, 479},
                 {3840, 2160}, {300, 200},  {mw, mh},     {2 * mw, 2 * mh - 1}};
    for (auto c : cases) {
        int p, w, h;
        ui_layout(c.w, c.h, &p, &w, &h);
        EXPECT_GE(w, mw) << c.w << "x" << c.h;
        EXPECT_GE(h, mh) << c.w << "x" << c.h;
        EXPECT_GE(w * p, c.w) << c.w << "x" << c.h << ": the canvas covers the window";
        EXPECT_GE(h * p, c.h) << c.w << "x" << c.h;
        EXPECT_TRUE(c.w / (p + 1) < mw || c.h / (p + 1) < mh)
            << c.w << "x" << c.h << ": px " << p << " is the largest that fits";
    }
    int p, w, h;
    ui_layout(2 * mw, 2 * mh - 1, &p, &w, &h);
    EXPECT_EQ(p, 1) << "one pixel short of twice the room";
    ui_layout(2 * mw, 2 * mh, &p, &w, &h);
    EXPECT_EQ(p, 2);
    EXPECT_EQ(w, mw);
    EXPECT_EQ(h, mh);
}

struct Menu : ::testing::Test {
    int W = 0, H = 0; // the canvas of a 1280 x 800 drawable
    bool in_game = false;

    void SetUp() override {
        cfg_defaults(cfg);
        now_s = 100;
        ui_clock = fake_clock;
        ui_layout(1280, 800, &ui_state.px, &W, &H);
        ui_state.scene = -1;
        ui_state.mouse_x = ui_state.mouse_y = -1;
        ui_set_preview_frames(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        audio_stop_clip();
        ui_init();
        frame();
        now_s += 0.1;
        frame(); // the armed records see every input up
    }
    void TearDown() override { ui_clock = plat_time; }

    int frame(double dt = 0.02) {
        now_s += dt;
        return ui_input(in_game, W, H);
    }
    // Press, one frame, release, and let the release count (seen up for over 0.06 s).
    int tap(int vk) {
        key(vk, true);
        int r = frame();
        key(vk, false);
        frame();
        frame(0.1);
        return r;
    }
    int tap_row(int row, int vk) {
        ui_state.sel = row;
        return tap(vk);
    }
    // A press and its release at canvas point (x, y), dt seconds after the last frame,
    // the clicks-th of its sequence as the system counts it; the menu's result of the
    // frame that saw the press.
    int press(int x, int y, double dt, int clicks) {
        now_s += dt;
        ui_mouse(x * ui_state.px, y * ui_state.px, true, 0, clicks);
        int res = frame(0.01);
        ui_mouse(x * ui_state.px, y * ui_state.px, false, 0, 0);
        frame(0.01);
        return res;
    }
    // The middle of a main-page row, and of a controls-page row's cell (col -1 the name),
    // in canvas pixels.
    std::pair<int, int> on_main(int row) {
        int r = ui_row_pitch(H);
        return {20, 40 + row * r + r / 2};
    }
    std::pair<int, int> on_controls(int row, int col = -1) {
        int x, y;
        ctl_point(W, H, row, col, &x, &y);
        return {x, y};
    }
    int press(std::pair<int, int> p, double dt, int clicks) {
        return press(p.first, p.second, dt, clicks);
    }
    // A click on a row of the list, in window pixels.
    int click(int row) {
        int r = ui_row_pitch(H);
        int y = (40 + row * r + r / 2) * ui_state.px;
        ui_mouse(20 * ui_state.px, y, true, 0, 1);
        int res = frame();
        ui_mouse(20 * ui_state.px, y, false, 0, 0);
        return res;
    }
};

TEST_F(Menu, RowsAndWrapAround) {
    EXPECT_EQ(ui_state.nitems, 18);
    EXPECT_STREQ(ui_state.items[17].label, "Quit");
    tap_row(0, VK_UP);
    EXPECT_EQ(ui_state.sel, 17);
    tap(VK_DOWN);
    EXPECT_EQ(ui_state.sel, 0);
    in_game = true;
    frame();
    EXPECT_EQ(ui_state.nitems, 19);
    EXPECT_STREQ(ui_state.items[0].label, "Resume");
    EXPECT_STREQ(ui_state.items[17].label, "Reset");
    tap_row(0, VK_UP);
    EXPECT_EQ(ui_state.sel, 18);
}

TEST_F(Menu, StepsChoicesAndSliders) {
    struct {
        const char *what;
        int row;
        int *value;
        int before;
        int vk;
        int after;
    } cases[] = {
        {"left on HD 3D Off wraps to 4x", 8, &cfg.hd3d, 1, VK_LEFT, 4},
        {"right on HD 3D 4x wraps to Off", 8, &cfg.hd3d, 4, VK_RIGHT, 1},
        {"right on Volume 100 stays", 11, &cfg.volume, 100, VK_RIGHT, 100},
        {"left on Volume steps by 10", 11, &cfg.volume, 100, VK_LEFT, 90},
        {"left on Fast-forward 2 stays", 15, &cfg.ff_speed, 2, VK_LEFT, 2},
        {"Enter on Volume does nothing", 11, &cfg.volume, 50, VK_RETURN, 50},
        {"Enter on Filter cycles", 1, &cfg.filter, 3, VK_RETURN, 0},
        {"Enter on Sound does not cycle", 10, &cfg.audio_hires, 0, VK_RETURN, 0},
        {"a value out of range wraps to min", 6, &cfg.aspect, 9, VK_RIGHT, 0},
    };
    for (auto c : cases) {
        *c.value = c.before;
        tap_row(c.row, c.vk);
        EXPECT_EQ(*c.value, c.after) << c.what;
    }
}

TEST_F(Menu, CrtRowsFollowTheFilter) {
    // Grey, their help says what they wait for.
    for (int filter : {0, 1, 2, 3}) {
        cfg.filter = filter;
        frame();
        for (int row = 2; row <= 5; row++)
            EXPECT_EQ(std::strstr(ui_state.items[row].help, "Needs the CRT filter.") != nullptr,
                      filter != 3)
                << ui_state.items[row].label << " under filter " << filter;
    }
    cfg.filter = 1;
    cfg.crt_mask = 0;
    tap_row(2, VK_RIGHT);
    tap_row(2, VK_RETURN);
    click(2);
    ui_mouse(-1, -1, false, 1, 0);
    frame();
    EXPECT_EQ(cfg.crt_mask, 0) << "grey CRT rows do not change";
    cfg.filter = 3;
    tap_row(2, VK_RIGHT);
    EXPECT_EQ(cfg.crt_mask, 1);
}

TEST_F(Menu, EnterOnSoundPlaysTheSample) {
    static i16 a[8], b[8];
    ui_set_preview_frames(nullptr, nullptr, nullptr, nullptr, a, b, 4);
    cfg.audio_hires = 1;
    tap_row(10, VK_RETURN);
    EXPECT_EQ(clip, b);
    EXPECT_EQ(clip_len, 4);
    EXPECT_EQ(clip_pos, 0);
}

TEST_F(Menu, HoldingDownRepeats) {
    ui_state.sel = 0;
    key(VK_DOWN, true);
    frame(0.0);
    EXPECT_EQ(ui_state.sel, 1) << "one step at once";
    frame(0.39);
    EXPECT_EQ(ui_state.sel, 1);
    frame(0.02);
    EXPECT_EQ(ui_state.sel, 2) << "the second after 0.4 s";
    frame(0.12);
    EXPECT_EQ(ui_state.sel, 3) << "then every 0.12 s";
    frame(0.12);
    EXPECT_EQ(ui_state.sel, 4);
    key(VK_DOWN, false);
}

// Taps shorter than a frame, reported by the event queue: every one moves the selection,
// in the menu and on the controls page.
TEST_F(Menu, QuickTapsAllCount) {
    ui_state.sel = 0;
    for (int i = 0; i < 8; i++) {
        quick_tap(VK_DOWN); // down and up again before the menu looks
        if (i % 3 == 2) frame(0.012);
    }
    frame(0.012);
    EXPECT_EQ(ui_state.sel, 8) << "8 taps, 8 rows";
    quick_tap(VK_UP);
    quick_tap(VK_UP);
    frame();
    EXPECT_EQ(ui_state.sel, 6);
    // A press counted while the menu was closed does not act when it opens.
    quick_tap(VK_DOWN);
    ui_init();
    frame();
    EXPECT_EQ(ui_state.sel, 0);
    frame(0.1); // the armed records see every input up

    tap_row(16, VK_RETURN); // "Controls"
    ASSERT_EQ(ui_state.page, 1);
    for (int i = 0; i < 5; i++)
        quick_tap(VK_DOWN);
    frame(0.012);
    EXPECT_EQ(csel, 5);
    for (int i = 0; i < 6; i++)
        quick_tap(VK_UP);
    frame(0.012);
    EXPECT_EQ(csel, 17) << "wraps to Back";
    quick_tap(VK_RIGHT);
    quick_tap(VK_LEFT);
    quick_tap(VK_RIGHT);
    frame(0.012);
    EXPECT_EQ(ccol, 1) << "three switches of the column";
}

TEST_F(Menu, EscapeHeldWhenTheMenuOpensWaitsForANewPress) {
    in_game = true;
    key(VK_ESCAPE, true);
    ui_init();
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(frame(0.5), 0);
    key(VK_ESCAPE, false);
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(frame(0.05), 0);
    EXPECT_EQ(tap(VK_ESCAPE), 2) << "a new press";
}

TEST_F(Menu, ActionsAndResults) {
    EXPECT_EQ(tap_row(0, VK_RETURN), 1) << "Start game";
    EXPECT_EQ(tap_row(17, VK_RETURN), 3) << "Quit";
    EXPECT_EQ(tap_row(5, VK_ESCAPE), 0) << "Escape outside a game";
    in_game = true;
    frame();
    EXPECT_EQ(tap_row(0, VK_RETURN), 2) << "Resume";
    EXPECT_EQ(tap_row(17, VK_RETURN), 0) << "Reset asks first";
    EXPECT_EQ(tap_row(17, VK_RETURN), 4) << "Reset";
    EXPECT_EQ(tap_row(18, VK_RETURN), 0) << "Quit asks first";
    EXPECT_EQ(tap_row(18, VK_RETURN), 3) << "Quit";
    // Escape wins over Enter in the same frame.
    ui_state.sel = 18;
    key(VK_RETURN, true);
    key(VK_ESCAPE, true);
    EXPECT_EQ(frame(), 2);
    key(VK_RETURN, false);
    key(VK_ESCAPE, false);
}

// In a game, Reset and Quit (one Up from Resume) each ask first: one Enter asks, a second
// one acts; moving away forgets it. From the start menu Quit acts at once.
TEST_F(Menu, ResetAndQuitAskForASecondEnter) {
    struct Case {
        int row, result;
        const char *asking, *help;
        int away; // a key that moves away and one that comes back
    } cases[] = {
        {17, ACT_RESET, "Press Enter or click again to reset.",
         "Restart from power-on. Your save is kept.", VK_DOWN},
        {18, ACT_QUIT, "Press Enter or click again to quit.", "See you, Jory.", VK_UP},
    };
    for (const Case &c : cases) {
        in_game = true;
        ui_init();
        frame();
        frame(0.1);
        EXPECT_EQ(tap_row(c.row, VK_RETURN), 0) << c.help;
        frame();
        EXPECT_STREQ(ui_state.items[c.row].help, c.asking);
        tap(c.away);
        tap(c.away == VK_DOWN ? VK_UP : VK_DOWN);
        EXPECT_EQ(ui_state.sel, c.row);
        EXPECT_STREQ(ui_state.items[c.row].help, c.help) << "moved away";
        EXPECT_EQ(tap(VK_RETURN), 0) << c.help;
        EXPECT_EQ(click(c.row), c.result) << "the second Enter may be a click";
        EXPECT_EQ(tap(VK_RETURN), 0) << "asks again after acting";
    }
    in_game = false;
    ui_init();
    frame();
    frame(0.1);
    EXPECT_EQ(tap_row(17, VK_RETURN), ACT_QUIT) << "Quit from the start menu";
}

// Texts that name a key name the one bound now; without a sound device the Sound row
// says so instead of offering a sample.
TEST_F(Menu, HelpTextsFollowBindingsAndTheSoundDevice) {
    u8 had = snd;
    struct Case {
        int menu_key, ff_key, ff_pad;
        bool sound;
        const char *back, *ff, *sound_help;
    } cases[] = {
        {27, 9, 8, true, "Esc brings you back here.", "Speed while holding Tab.",
         "Hi-res skips the Kovix's muffled filter. Enter plays a sample."},
        {'M', 0, 8, false, "M brings you back here.", "Speed while holding R2/RT.",
         "Hi-res skips the Kovix's muffled filter. No sound device is available."},
    };
    for (const Case &c : cases) {
        cfg.key[BIND_MENU] = c.menu_key;
        cfg.key[BIND_FAST_FORWARD] = c.ff_key;
        cfg.pad[BIND_FAST_FORWARD] = c.ff_pad;
        snd = c.sound;
        frame();
        EXPECT_STREQ(ui_state.items[0].help, c.back);
        EXPECT_STREQ(ui_state.items[15].help, c.ff);
        EXPECT_STREQ(ui_state.items[10].help, c.sound_help);
    }
    snd = had;
}

// The magnifier sits in the picture's corner, wherever the picture lies in the monitor:
// never over the black borders that integer scaling or a wide monitor leave.
TEST(MenuZoom, InsetLiesOnThePicture) {
    Config c;
    cfg_defaults(c);
    struct Case {
        int aspect, integer, w, h;
    } cases[] = {
        {1, 0, 600, 450}, {1, 0, 900, 450}, {1, 1, 600, 500}, {0, 1, 1000, 480}, {3, 0, 600, 600}};
    for (auto k : cases) {
        c.aspect = k.aspect;
        c.integer_scale = k.integer;
        VideoFit f = video_fit(c, 30, 40, k.w, k.h, 0, 0, 1, 1);
        int zx, zy, zw, zh;
        ui_zoom_rect(c, 30, 40, k.w, k.h, 2, &zx, &zy, &zw, &zh);
        EXPECT_GT(zw, 0);
        EXPECT_GE(zx - 2, f.ox) << k.w << "x" << k.h;
        EXPECT_GE(zy - 2, f.oy) << k.w << "x" << k.h;
        EXPECT_LE(zx + zw + 2, f.ox + f.outw) << k.w << "x" << k.h;
        EXPECT_LE(zy + zh + 2, f.oy + f.outh) << k.w << "x" << k.h;
        EXPECT_EQ(zx + zw + 8, f.ox + f.outw) << "in the lower right corner";
    }
}

// The help box is made to hold every row's help: its more-text mark never shows.
TEST_F(Menu, HelpFitsItsBoxSoNoMoreTextMark) {
    for (ui_state.sel = 0; ui_state.sel < ui_state.nitems; ui_state.sel++)
        EXPECT_FALSE(ui_help_more(W, H)) << ui_state.items[ui_state.sel].label;
    ui_state.sel = 0;
}

TEST_F(Menu, TabChoosesTheOtherScene) {
    tap_row(6, VK_TAB); // Aspect prefers scene 1
    EXPECT_EQ(ui_state.scene, 0);
    tap(VK_TAB);
    EXPECT_EQ(ui_state.scene, 1);
    ui_state.scene = -1;
    tap_row(1, VK_TAB); // Filter prefers scene 0
    EXPECT_EQ(ui_state.scene, 1);
    tap(VK_TAB);
    EXPECT_EQ(ui_state.scene, 0);
}

TEST_F(Menu, PointerAndWheel) {
    EXPECT_EQ(click(17), 3) << "a click on Quit";
    cfg.filter = 0;
    EXPECT_EQ(click(1), 0);
    EXPECT_EQ(ui_state.sel, 1);
    EXPECT_EQ(cfg.filter, 1) << "a click on Filter cycles it";
    // Wheel over Volume: selects it and steps once per report, however large.
    int r = ui_row_pitch(H);
    cfg.volume = 50;
    ui_mouse(20 * ui_state.px, (40 + 11 * r + 1) * ui_state.px, false, 0, 0);
    ui_mouse(-1, -1, false, -3, 0);
    frame();
    EXPECT_EQ(ui_state.sel, 11);
    EXPECT_EQ(cfg.volume, 40);
    // Outside the list nothing is hovered.
    ui_mouse((W - 20) * ui_state.px, 100 * ui_state.px, false, 0, 0);
    frame();
    EXPECT_EQ(ui_state.hover, -1);
}

// A click that changes the page leaves the rest of its press sequence to nobody: the
// second click of a double-click on "Controls" does not land on the controls page (on
// "Reset to defaults"), nor that of a double-click on "Back" on the main page (on "Quit").
// The new page acts on the first press of a new sequence, however soon it comes.
TEST_F(Menu, AClickThatChangesThePageActsOnlyOnThatPage) {
    cfg.key[BIND_UP] = 'K';
    struct Step {
        const char *what;
        std::pair<int, int> at;
        double dt;
        int clicks;
        int page, result; // what the menu shows and returns after the press
    } steps[] = {
        {"a click on Controls", on_main(16), 1.0, 1, 1, 0},
        {"its second click, on Reset to defaults", on_controls(16), 0.1, 2, 1, 0},
        {"its third, on Reset to defaults", on_controls(16), 0.2, 3, 1, 0},
        {"a new sequence at once, on Back", on_controls(17), 0.05, 1, 0, 0},
        {"its second click, on Quit", on_main(17), 0.1, 2, 0, 0},
        {"a new sequence after a while, on Quit", on_main(17), 0.6, 1, 0, ACT_QUIT},
    };
    for (const Step &st : steps) {
        int res = press(st.at, st.dt, st.clicks);
        EXPECT_EQ(ui_state.page, st.page) << st.what;
        EXPECT_EQ(res, st.result) << st.what;
        EXPECT_EQ(cfg.key[BIND_UP], 'K') << st.what;
        EXPECT_EQ(ctl_note(), "") << st.what;
    }
}

// Only the sequence that opened a page stays on the page it was made on: quick clicks on
// the new page, 0.4 s apart, each act, the first (a new sequence, far from the click that
// opened the page) as the rest (the system counts them on as its second, third, ...).
TEST_F(Menu, QuickClicksOnAPageAClickOpenedEachAct) {
    ASSERT_EQ(press(on_main(16), 1.0, 1), 0);
    ASSERT_EQ(ui_state.page, 1);
    int clicks = 1;
    for (int row : {BIND_DOWN, BIND_B, BIND_Y, BIND_L}) {
        press(on_controls(row, 0), 0.4, clicks++);
        EXPECT_EQ(csel, row) << "click " << clicks - 1;
        EXPECT_EQ(capture, 1) << "click " << clicks - 1 << " waits for a key";
        key(VK_ESCAPE, true); // ends the wait, changing nothing
        frame(0.01);
        key(VK_ESCAPE, false);
    }
}

// Clicks and wheel steps made while the game has the window never reach the menu, nor does
// the rest of a press sequence begun in the game: the menu opens where the pointer is,
// with nothing pressed, and a press begun since acts.
TEST_F(Menu, PointerInputOfTheGameStaysInTheGame) {
    in_game = true;
    frame();
    struct Case {
        const char *what;
        int row;    // the row under the pointer
        bool press; // a press there (else a wheel step down)
    } cases[] = {
        {"a wheel step over Volume", 11, false},
        {"a click over Show FPS", 14, true},
        {"a click over Resume", 0, true},
    };
    Config defaults;
    cfg_defaults(defaults);
    for (const Case &c : cases) {
        cfg_defaults(cfg);
        ui_state.sel = 0;
        std::pair<int, int> at = on_main(c.row);
        ui_mouse(at.first * ui_state.px, at.second * ui_state.px, c.press, 0, c.press ? 1 : 0);
        if (c.press)
            ui_mouse(at.first * ui_state.px, at.second * ui_state.px, false, 0, 0);
        else
            ui_mouse(-1, -1, false, -1, 0);
        ui_init(); // the menu opens
        EXPECT_EQ(frame(), 0) << c.what;
        EXPECT_EQ(ui_state.sel, 0) << c.what;
        EXPECT_EQ(ui_state.hover, c.row) << c.what << ": the menu opens where the pointer is";
        EXPECT_EQ(std::memcmp(&cfg, &defaults, sizeof cfg), 0) << c.what << ": a setting changed";
        frame(0.1);
    }
    // The double-click's second press, once the menu is open, is still the game's; a new
    // press acts.
    EXPECT_EQ(press(on_main(0), 0.1, 2), 0) << "the second click of a double-click";
    EXPECT_EQ(press(on_main(0), 0.6, 1), ACT_RESUME) << "a new click on Resume";
}

// A question asked by a press is answered only by a later, separate one: never by the
// second click of the double-click that asked, nor by the repeats of a held Enter.
TEST_F(Menu, AQuestionIsAnsweredOnlyByASeparatePress) {
    in_game = true;
    frame();
    for (int row : {17, 18}) { // Reset, Quit
        int acts = row == 17 ? ACT_RESET : ACT_QUIT;
        ui_init();
        frame();
        frame(0.1);
        EXPECT_EQ(press(on_main(row), 1.0, 1), 0) << row << ": the first click asks";
        EXPECT_EQ(press(on_main(row), 0.1, 2), 0) << row << ": its second click";
        EXPECT_EQ(press(on_main(row), 0.1, 3), 0) << row << ": its third";
        EXPECT_EQ(press(on_main(row), 0.6, 1), acts) << row << ": a new click answers";
        // A held Enter asks once; its repeats do not answer.
        key(VK_RETURN, true);
        EXPECT_EQ(frame(), 0) << row;
        int res = 0;
        for (int i = 0; i < 20; i++)
            res |= frame(0.05);
        key(VK_RETURN, false);
        frame();
        frame(0.1);
        EXPECT_EQ(res, 0) << row << ": a held Enter";
        EXPECT_NE(std::strstr(ui_state.items[row].help, "again"), nullptr) << row;
        EXPECT_EQ(tap(VK_RETURN), acts) << row << ": a new Enter answers";
    }
}

struct Controls : Menu {
    void SetUp() override {
        Menu::SetUp();
        tap_row(16, VK_RETURN); // "Controls"
        ASSERT_EQ(ui_state.page, 1);
        ASSERT_EQ(csel, 0);
        ASSERT_EQ(ccol, 0);
    }
};

TEST_F(Controls, RowsWrap) {
    tap(VK_UP);
    EXPECT_EQ(csel, 17);
    tap(VK_DOWN);
    EXPECT_EQ(csel, 0);
    tap(VK_RIGHT);
    EXPECT_EQ(ccol, 1);
    tap(VK_LEFT);
    EXPECT_EQ(ccol, 0);
}

TEST_F(Controls, RebindAKey) {
    csel = 4; // B
    tap(VK_RETURN);
    EXPECT_EQ(capture, 1);
    tap('K');
    EXPECT_EQ(capture, 0);
    EXPECT_EQ(cfg.key[4], 'K');
    // Its own key again leaves it as it was; Backspace clears; both end the capture.
    tap(VK_RETURN);
    tap('K');
    EXPECT_EQ(capture, 0);
    EXPECT_EQ(cfg.key[4], 'K');
    EXPECT_EQ(ui_state.page, 1);
    tap(VK_RETURN);
    tap(VK_BACK);
    EXPECT_EQ(capture, 0);
    EXPECT_EQ(cfg.key[4], 0);
}

// A key or button already in use moves to the row it is bound to; the row it left shows
// "-" and the page says which one lost it. The Menu row always keeps a key.
TEST_F(Controls, BindingAKeyInUseMovesIt) {
    auto bind_key = [&](int row, int vk) {
        csel = row;
        ccol = 0;
        tap(VK_RETURN);
        EXPECT_EQ(capture, 1);
        tap(vk);
        EXPECT_EQ(capture, 0);
    };
    bind_key(BIND_SAVE_STATE, 'K');
    EXPECT_EQ(ctl_note(), "");
    bind_key(BIND_LOAD_STATE, 'K');
    EXPECT_EQ(cfg.key[BIND_LOAD_STATE], 'K');
    EXPECT_EQ(cfg.key[BIND_SAVE_STATE], 0) << "K left Save state";
    EXPECT_NE(ctl_note().find("K moved from Save state"), std::string::npos) << ctl_note();

    // The Menu row's key moves too; the Menu row takes the key the row had.
    bind_key(BIND_MENU, 'M');
    int b_key = cfg.key[BIND_B];
    bind_key(BIND_B, 'M');
    EXPECT_EQ(cfg.key[BIND_B], 'M');
    EXPECT_EQ(cfg.key[BIND_MENU], b_key) << "Menu is never keyless";
    EXPECT_NE(ctl_note().find("M moved from Menu, which now uses Z"), std::string::npos)
        << ctl_note();

    // A row without a key cannot take the Menu's: there would be nothing to give back.
    int menu_key = cfg.key[BIND_MENU];
    bind_key(BIND_SAVE_STATE, menu_key);
    EXPECT_EQ(cfg.key[BIND_SAVE_STATE], 0);
    EXPECT_EQ(cfg.key[BIND_MENU], menu_key);
    EXPECT_NE(ctl_note().find("give Menu another key first"), std::string::npos) << ctl_note();

    // Backspace on the Menu row, waiting or held, brings back Esc, taken from whichever
    // row a settings file gave it to.
    bind_key(BIND_MENU, VK_BACK);
    EXPECT_EQ(cfg.key[BIND_MENU], VK_ESCAPE);
    bind_key(BIND_MENU, 'K');
    cfg.key[BIND_B] = VK_ESCAPE;
    csel = BIND_MENU;
    key(VK_BACK, true);
    frame();
    key(VK_BACK, false);
    frame(0.1);
    EXPECT_EQ(cfg.key[BIND_MENU], VK_ESCAPE) << "held Backspace";
    EXPECT_EQ(cfg.key[BIND_B], 0);

    // Waiting for a pad button, Esc still cancels (it is no button).
    csel = BIND_START;
    ccol = 1;
    tap(VK_RETURN);
    ASSERT_EQ(capture, 2);
    quick_tap(VK_ESCAPE);
    frame();
    EXPECT_EQ(capture, 0) << "Esc cancels waiting for a button";
}

// Esc while waiting for a key or a button ends the wait and changes nothing: not the row,
// not the Menu row, not the page.
TEST_F(Controls, EscCancelsACaptureAndChangesNothing) {
    struct Case {
        int row, col, menu_key;
    } cases[] = {{BIND_B, 0, VK_ESCAPE}, {BIND_MENU, 0, VK_ESCAPE},  {BIND_UP, 0, 'M'},
                 {BIND_MENU, 0, 'M'},    {BIND_START, 1, VK_ESCAPE}, {BIND_MENU, 1, VK_ESCAPE}};
    for (const Case &c : cases) {
        cfg_defaults(cfg);
        cfg.key[BIND_MENU] = c.menu_key;
        Config before = cfg;
        csel = c.row;
        ccol = c.col;
        tap(VK_RETURN);
        ASSERT_EQ(capture, c.col + 1);
        tap(VK_ESCAPE);
        EXPECT_EQ(capture, 0) << bind_names[c.row] << " column " << c.col;
        EXPECT_EQ(std::memcmp(&before, &cfg, sizeof cfg), 0)
            << bind_names[c.row] << " column " << c.col << ": " << ctl_note();
        EXPECT_EQ(ctl_note(), "");
        EXPECT_EQ(ui_state.page, 1);
    }
}

// The keys the main loop keeps for itself are refused, with a note saying what they do;
// the wait goes on and the next key binds.
TEST_F(Controls, ShellKeysAreRefused) {
    struct Case {
        int vk;
        const char *note;
    } cases[] = {
        {122, "F11 switches full screen and cannot be bound"},
        {'P', "P pauses the game and cannot be bound"},
        {19, "Pause pauses the game and cannot be bound"},
        {114, "F3 picks the next save slot and cannot be bound"},
        {123, "F12 takes a screenshot and cannot be bound"},
    };
    for (const Case &c : cases) {
        cfg_defaults(cfg);
        Config before = cfg;
        csel = BIND_B;
        ccol = 0;
        tap(VK_RETURN);
        tap(c.vk);
        EXPECT_EQ(capture, 1) << c.note << ": still waiting";
        EXPECT_EQ(std::memcmp(&before, &cfg, sizeof cfg), 0) << c.note;
        EXPECT_EQ(ctl_note(), c.note);
        tap('K');
        EXPECT_EQ(capture, 0);
        EXPECT_EQ(cfg.key[BIND_B], 'K') << "the next key binds";
    }
}

// "Reset to defaults" asks for a second press, as Reset and Quit do, and then says what it
// reset (in place of the note on what the last change moved); moving away, or leaving the
// page, takes the question back.
TEST_F(Controls, ResetToDefaultsAsksThenSaysWhatItReset) {
    const std::string ask = "Enter or click again to reset every key and pad button.",
                      done = "Every key and pad button is back to its default.";
    csel = BIND_LOAD_STATE;
    tap(VK_RETURN);
    tap(113); // F2, Save state's
    ASSERT_NE(ctl_note().find("F2 moved from Save state"), std::string::npos) << ctl_note();
    Config changed = cfg;
    csel = 16;
    tap(VK_RETURN);
    EXPECT_EQ(std::memcmp(&changed, &cfg, sizeof cfg), 0) << "the first Enter only asks";
    EXPECT_EQ(ctl_note(), ask);
    tap(VK_RETURN);
    EXPECT_EQ(cfg.key[BIND_SAVE_STATE], 113);
    EXPECT_EQ(cfg.key[BIND_LOAD_STATE], 115);
    EXPECT_EQ(ctl_note(), done);
    // Asked, then away and back, or out of the page and in again: asks anew.
    cfg.key[BIND_B] = 'K';
    for (int away : {VK_DOWN, VK_ESCAPE}) {
        csel = 16;
        tap(VK_RETURN);
        EXPECT_EQ(ctl_note(), ask);
        tap(away);
        EXPECT_EQ(ctl_note(), "") << "the question taken back";
        if (away == VK_ESCAPE) {
            ASSERT_EQ(ui_state.page, 0);
            tap_row(16, VK_RETURN); // "Controls"
            ASSERT_EQ(ui_state.page, 1);
        }
        csel = 16;
        tap(VK_RETURN);
        EXPECT_EQ(cfg.key[BIND_B], 'K') << "one Enter after coming back only asks";
        EXPECT_EQ(ctl_note(), ask);
        tap(VK_UP);
    }
}

// "Reset to defaults" is answered as the main page's questions are: only by a later,
// separate press, never by the second click of a double-click or a held Enter.
TEST_F(Controls, ResetToDefaultsIsAnsweredOnlyByASeparatePress) {
    const std::string ask = "Enter or click again to reset every key and pad button.";
    cfg.key[BIND_B] = 'K';
    press(on_controls(16), 1.0, 1);
    EXPECT_EQ(ctl_note(), ask);
    press(on_controls(16), 0.1, 2);
    EXPECT_EQ(cfg.key[BIND_B], 'K') << "the second click of the double-click that asked";
    press(on_controls(16), 0.6, 1);
    EXPECT_NE(cfg.key[BIND_B], 'K') << "a new click answers";
    cfg.key[BIND_B] = 'K';
    key(VK_RETURN, true);
    frame();
    EXPECT_EQ(ctl_note(), ask);
    for (int i = 0; i < 20; i++)
        frame(0.05);
    key(VK_RETURN, false);
    frame();
    frame(0.1);
    EXPECT_EQ(cfg.key[BIND_B], 'K') << "a held Enter's repeats";
    tap(VK_RETURN);
    EXPECT_NE(cfg.key[BIND_B], 'K') << "a new Enter answers";
    EXPECT_EQ(ctl_note(), "Every key and pad button is back to its default.");
}

// Esc ends a wait for a key that refused a fixed key, and the refusal's note with it.
TEST_F(Controls, EscEndsARefusalWithItsWait) {
    for (int vk : {123, 122, (int)'P'}) {
        Config before = cfg;
        csel = BIND_B;
        ccol = 0;
        tap(VK_RETURN);
        tap(vk);
        ASSERT_NE(ctl_note().find("cannot be bound"), std::string::npos) << ctl_note();
        tap(VK_ESCAPE);
        EXPECT_EQ(capture, 0) << vk;
        EXPECT_EQ(ctl_note(), "") << vk << ": the refusal outlived its wait";
        EXPECT_EQ(std::memcmp(&before, &cfg, sizeof cfg), 0) << vk;
        EXPECT_EQ(ui_state.page, 1);
    }
}

// The Menu row gives its key away only for a key that does nothing else: a row whose key
// another row also has (as a settings file may hold), or a fixed key, keeps it.
TEST_F(Controls, MenuNeverTakesAKeyThatDoesSomethingElse) {
    struct Case {
        const char *what;
        int up_key;
    } cases[] = {{"a key A has too", 'X'}, {"a fixed key", 123}};
    for (const Case &c : cases) {
        cfg_defaults(cfg);
        cfg.key[BIND_MENU] = 'M';
        cfg.key[BIND_UP] = c.up_key;
        Config before = cfg;
        csel = BIND_UP;
        ccol = 0;
        tap(VK_RETURN);
        tap('M');
        EXPECT_EQ(capture, 0);
        EXPECT_EQ(std::memcmp(&before, &cfg, sizeof cfg), 0) << c.what;
        EXPECT_NE(ctl_note().find("M opens the menu: give Menu another key first"),
                  std::string::npos)
            << c.what << ": " << ctl_note();
    }
}

// The rows and "Back" answer the pointer as the main page's rows do: hover marks a row, a
// click selects it and acts as Enter (on a binding, in the column clicked).
TEST_F(Controls, PointerHoversAndClicks) {
    auto point = [&](int row, int col, bool down) {
        int x, y;
        ctl_point(W, H, row, col, &x, &y);
        ui_mouse(x * ui_state.px, y * ui_state.px, down, 0, down ? 1 : 0);
    };
    auto click = [&](int row, int col) {
        point(row, col, true);
        frame();
        point(row, col, false);
        frame();
    };
    for (int row : {0, 4, 15, 16, 17}) {
        point(row, -1, false);
        frame();
        EXPECT_EQ(chover, row);
    }
    // Under "Back": the panel's margin, then the lines on pads and the fixed keys.
    int bx, by, mx, my;
    ctl_point(W, H, 17, -1, &bx, &by);
    ctl_point(W, H, 16, -1, &mx, &my);
    for (int y = by + (by - my); y < H; y += 4) {
        ui_mouse(bx * ui_state.px, y * ui_state.px, false, 0, 0);
        frame();
        EXPECT_EQ(chover, -1) << "no row at y " << y;
    }
    EXPECT_EQ(csel, 0) << "hovering selects nothing";

    click(BIND_B, 1);
    EXPECT_EQ(csel, BIND_B);
    EXPECT_EQ(ccol, 1);
    EXPECT_EQ(capture, 2) << "waits for a button";
    tap(VK_ESCAPE);
    click(BIND_A, 0);
    EXPECT_EQ(csel, BIND_A);
    EXPECT_EQ(ccol, 0);
    EXPECT_EQ(capture, 1) << "waits for a key";
    tap('K');
    EXPECT_EQ(cfg.key[BIND_A], 'K');
    click(16, -1);
    EXPECT_EQ(cfg.key[BIND_A], 'K') << "Reset to defaults asks first";
    click(16, -1);
    EXPECT_EQ(cfg.key[BIND_A], 'X') << "Reset to defaults";
    click(17, -1);
    EXPECT_EQ(ui_state.page, 0) << "Back";
    EXPECT_EQ(ui_state.sel, 16) << "the Controls row stays selected";
}

TEST_F(Controls, WaitingForAPadButtonIgnoresKeys) {
    csel = 15; // Menu
    ccol = 1;
    int before = cfg.pad[15];
    tap(VK_RETURN);
    EXPECT_EQ(capture, 2);
    tap('K');
    EXPECT_EQ(capture, 2);
    EXPECT_EQ(cfg.pad[15], before);
    tap(VK_BACK);
    EXPECT_EQ(capture, 0);
    EXPECT_EQ(cfg.pad[15], 0);
}

TEST_F(Controls, BackspaceDefaultsAndBack) {
    Config before = cfg;
    for (int row : {16, 17}) {
        csel = row;
        key(VK_BACK, true);
        frame();
        key(VK_BACK, false);
        frame();
        frame(0.1);
        EXPECT_EQ(std::memcmp(&before, &cfg, sizeof cfg), 0) << "Backspace on row " << row;
    }
    csel = 2;
    key(VK_BACK, true);
    frame();
    key(VK_BACK, false);
    frame(0.1);
    EXPECT_EQ(cfg.key[2], 0) << "held Backspace clears the binding";
    csel = 16;
    tap(VK_RETURN);
    tap(VK_RETURN);
    EXPECT_EQ(std::memcmp(&before, &cfg, sizeof cfg), 0) << "Reset to defaults";
    tap(VK_ESCAPE);
    EXPECT_EQ(ui_state.page, 0);
    EXPECT_EQ(ui_state.sel, 16) << "the Controls row stays selected";
    tap_row(16, VK_RETURN);
    csel = 17;
    tap(VK_RETURN);
    EXPECT_EQ(ui_state.page, 0);
}

// A virtual game controller on SDL's joystick layer, seen by the input layer as a pad.
struct VirtualPad {
    SDL_Joystick *joy = nullptr;
    VirtualPad() {
        input_init();
        int idx = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
        if (idx < 0) return;
        pump();
        joy = SDL_JoystickOpen(idx);
    }
    ~VirtualPad() {
        if (!joy) return;
        int id = SDL_JoystickInstanceID(joy);
        SDL_JoystickClose(joy);
        for (int i = 0; i < SDL_NumJoysticks(); i++)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        pump();
    }
    static void pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            input_event(e);
        input_poll();
    }
    void button(int b, bool down) {
        SDL_JoystickSetVirtualButton(joy, b, down);
        pump();
    }
};

TEST_F(Controls, PadButtonBindsAndIsNotTakenAsEnter) {
    VirtualPad pad;
    if (!pad.joy || input_pad_count() != 1) GTEST_SKIP() << "no virtual game controller";
    csel = 15; // Menu
    ccol = 1;
    tap(VK_RETURN);
    ASSERT_EQ(capture, 2);
    pad.button(SDL_CONTROLLER_BUTTON_A, true); // South
    frame();
    EXPECT_EQ(capture, 0);
    EXPECT_EQ(cfg.pad[15], PAD_SOUTH + 1);
    EXPECT_EQ(cfg.pad[BIND_B], 0) << "South moved from B";
    EXPECT_NE(ctl_note().find("South (A/Cross) moved from B"), std::string::npos);
    for (int i = 0; i < 5; i++) {
        pad.pump();
        frame(0.1);
    }
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    frame();
    frame(0.1);
    EXPECT_EQ(capture, 0) << "the South press did not start another capture";
    EXPECT_EQ(ui_state.page, 1);
    // A key press while waiting for a pad button is ignored; the pad's D-pad moves rows.
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    frame();
    EXPECT_EQ(csel, 16);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
}

} // namespace
