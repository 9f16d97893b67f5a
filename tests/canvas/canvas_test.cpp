#include "app/canvas.h"
#include "app/dist/internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

void fresh(int w, int h) {
    gfx_canvas(w, h);
    std::memset(canvas, 0, (size_t)w * h * 4);
}

u32 px(int x, int y) { return canvas[y * cw + x]; }

// Bounding box of the pixels that hold rgb: {x0, y0, x1, y1}, or x0 = -1 when none.
std::vector<int> box(u32 rgb) {
    std::vector<int> b = {-1, -1, -1, -1};
    for (int y = 0; y < ch; y++)
        for (int x = 0; x < cw; x++)
            if ((px(x, y) & 0xffffff) == rgb) {
                if (b[0] < 0) b = {x, y, x, y};
                b[0] = std::min(b[0], x), b[1] = std::min(b[1], y);
                b[2] = std::max(b[2], x), b[3] = std::max(b[3], y);
            }
    return b;
}

TEST(Canvas, FillClipsToTheCanvasAndConvertsTheColour) {
    fresh(20, 10);
    fill(-3, -1, 10, 3, 0x123456);   // columns 0..6, rows 0..1
    fill(15, 8, 100, 100, 0xabcdef); // columns 15..19, rows 8..9
    fill(5, 5, 0, 4, 0xffffff);      // empty
    fill(25, 0, 4, 4, 0xffffff);     // outside
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 20; x++) {
            u32 want = x <= 6 && y <= 1 ? 0x00563412 : x >= 15 && y >= 8 ? 0x00efcdab : 0;
            EXPECT_EQ(px(x, y), want) << x << "," << y;
        }
}

TEST(Canvas, PanelLeavesItsCornersOut) {
    fresh(12, 10);
    panel(2, 1, 6, 5, 0x0000ff, 0x00ff00);
    const char *want[] = {
        "............", //
        "...BBBB.....", //
        "..BIIIIB....", //
        "..BIIIIB....", //
        "..BIIIIB....", //
        "...BBBB.....", //
        "............",
    };
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 12; x++) {
            u32 p = px(x, y);
            char got = p == 0x00ff0000 ? 'I' : p == 0x0000ff00 ? 'B' : p ? '?' : '.';
            EXPECT_EQ(got, want[y][x]) << x << "," << y;
        }
}

// Draws with the given colours (0x00BBGGRR) read back as letters, '.' for untouched.
std::string art(const char *letters, const std::vector<u32> &bgr, int w, int h) {
    std::string out;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            char c = px(x, y) ? '?' : '.';
            for (size_t i = 0; i < bgr.size(); i++)
                if (px(x, y) == ((bgr[i] & 0xff) << 16 | (bgr[i] & 0xff00) | bgr[i] >> 16))
                    c = letters[i];
            out += c;
        }
        out += '\n';
    }
    return out;
}

TEST(Canvas, TabAndSparkleOutlines) {
    fresh(12, 13);
    tab(1, 1, ""); // an empty label: the tag alone, 8 wide with its corners cut
    EXPECT_EQ(art("T", {0xf8c8a8}, 12, 13), "............\n"
                                            "..TTTTTT....\n"
                                            ".TTTTTTTT...\n"
                                            ".TTTTTTTT...\n"
                                            ".TTTTTTTT...\n"
                                            ".TTTTTTTT...\n"
                                            ".TTTTTTTT...\n"
                                            ".TTTTTTTT...\n"
                                            ".TTTTTTTT...\n"
                                            ".TTTTTTTT...\n"
                                            ".TTTTTTTT...\n"
                                            "..TTTTTT....\n"
                                            "............\n");
    fresh(11, 11);
    sparkle(5, 5);
    std::string got = art("+oC", {0xf88858, 0xffd0a8, 0xf8f8f8}, 11, 11);
    // The four diagonal dots (d) come and go with the twinkle.
    std::string want = "...........\n"
                       ".....+.....\n"
                       ".....+.....\n"
                       "...d.+.d...\n"
                       "....ooo....\n"
                       ".+++oCo+++.\n"
                       "....ooo....\n"
                       "...d.+.d...\n"
                       ".....+.....\n"
                       ".....+.....\n"
                       "...........\n";
    char dot = got[3 * 12 + 3] == '+' ? '+' : '.';
    std::replace(want.begin(), want.end(), 'd', dot);
    EXPECT_EQ(got, want);
}

TEST(Canvas, StarfieldIsTheSameEveryFrameAndScalesWithTheArea) {
    auto count = [] {
        int n = 0;
        for (int i = 0; i < cw * ch; i++)
            n += canvas[i] != 0;
        return n;
    };
    fresh(17, 17); // 289 pixels: no star
    stars();
    EXPECT_EQ(count(), 0);
    fresh(30, 10); // 300 pixels: one star
    stars();
    EXPECT_EQ(count(), 1);
    // 50 x 60: ten stars from the fixed seed, at these places in these colours (0x00BBGGRR).
    fresh(50, 60);
    stars();
    const struct {
        int x, y;
        u32 bgr;
    } field[] = {{38, 15, 0xf0d0c8}, {38, 18, 0xf0d0c8}, {48, 18, 0xf0d0c8}, {11, 33, 0xf0d0c8},
                 {29, 35, 0xf0d0c8}, {8, 7, 0xf8a888},   {26, 6, 0xf0d0c8},  {5, 1, 0xf8a888},
                 {33, 58, 0xa05040}, {48, 23, 0xf0d0c8}};
    for (const auto &star : field) {
        u32 rgb = (star.bgr & 0xff) << 16 | (star.bgr & 0xff00) | star.bgr >> 16;
        EXPECT_EQ(px(star.x, star.y), rgb) << star.x << "," << star.y;
    }
    EXPECT_EQ(count(), 10);
    fresh(320, 160);
    stars();
    std::vector<u32> first(canvas, canvas + cw * ch);
    int n = count();
    EXPECT_GT(n, 100); // 170 stars, a few may land on the same pixel
    EXPECT_LE(n, 320 * 160 / 300);
    std::memset(canvas, 0, (size_t)cw * ch * 4);
    stars();
    EXPECT_TRUE(std::equal(first.begin(), first.end(), canvas));
}

TEST(Canvas, FontsAreMadeWithTheCanvas) {
    fresh(64, 32);
    for (const Font *f : {&f_title, &f_item, &f_small, &f_tab}) {
        ASSERT_NE(f->face, nullptr);
        EXPECT_GT(f->ascent, 0);
        EXPECT_GE(f->height, f->ascent);
        EXPECT_EQ(font_height(*f), f->height);
    }
    EXPECT_GT(f_title.height, f_item.height);
    EXPECT_EQ(try_font("NoSuchFont-Bold", false, 11), nullptr);
    // A missing first choice and fallback still give a usable font.
    Font f = font("NoSuchFont", "NoSuchFontEither", true, 11);
    EXPECT_NE(f.face, nullptr);
    EXPECT_FALSE(f.slanted);
}

TEST(Canvas, TextDrawsInsideItsLineAndMeasuresConsistently) {
    fresh(200, 40);
    EXPECT_EQ(text_w(f_item, ""), 0);
    text(5, 5, f_item, 0xffffff, "");
    EXPECT_EQ(box(0xffffff)[0], -1);

    int w = text_w(f_item, "Hello");
    EXPECT_GT(w, 10);
    EXPECT_EQ(text_w(f_item, "HelloHello"), 2 * w);
    text(10, 5, f_item, 0x0000ff, "Hello"); // red in 0x00BBGGRR
    auto b = box(0xff0000);
    ASSERT_GE(b[0], 0);
    EXPECT_GE(b[0], 10);
    EXPECT_LE(b[2], 10 + w);
    EXPECT_GE(b[1], 5);
    EXPECT_LE(b[3], 5 + f_item.height);
    // Monochrome: only the exact colour is written.
    for (int i = 0; i < cw * ch; i++)
        EXPECT_TRUE(canvas[i] == 0 || canvas[i] == 0xff0000);

    fresh(200, 40);
    text_r(150, 5, f_item, 0x00ff00, "Hello");
    auto r = box(0x00ff00);
    ASSERT_GE(r[0], 0);
    EXPECT_LE(r[2], 150);
    EXPECT_GE(r[0], 150 - w);
}

TEST(Canvas, TextThatIsNotUtf8IsTakenAsLatin1) {
    fresh(64, 32);
    EXPECT_EQ(text_w(f_item, "caf\xe9"), text_w(f_item, "caf\xc3\xa9"));
    EXPECT_GT(text_w(f_item, "\xe9"), 0);
}

TEST(Canvas, WrapBreaksBetweenWordsAndStopsAtTheBoxBottom) {
    fresh(300, 80);
    const Font &f = f_item;
    int w = text_w(f, "aa bb");
    auto rows_with = [](int y0, int y1) {
        for (int y = y0; y < y1 && y < ch; y++)
            for (int x = 0; x < cw; x++)
                if (canvas[y * cw + x]) return true;
        return false;
    };
    text_wrap(0, 0, w, 80, f, 0xffffff, "aa bb cc");
    EXPECT_TRUE(rows_with(0, f.height));
    EXPECT_TRUE(rows_with(f.height, 2 * f.height));
    EXPECT_FALSE(rows_with(2 * f.height, ch));
    // First line only: the box is shorter than one line.
    fresh(300, 80);
    text_wrap(0, 0, w, 1, f, 0xffffff, "aa bb cc");
    EXPECT_TRUE(rows_with(0, f.height));
    EXPECT_FALSE(rows_with(f.height, ch));
    // A word wider than the box stands alone on its line, overflowing it.
    fresh(300, 80);
    text_wrap(0, 0, 5, 80, f, 0xffffff, "wordwordword x");
    auto b = box(0xffffff);
    EXPECT_GT(b[2], 5);
    EXPECT_TRUE(rows_with(f.height, 2 * f.height));
}

// Three buttons on one page; pressed[] records which reported a press.
bool pressed[4];
int page_widgets = 3;
int three_buttons() {
    for (int i = 0; i < page_widgets; i++)
        pressed[i] = gfx_button(10, 10 + 20 * i, 60, "B");
    return 0;
}

int frame_with_key(int key, bool shift = false) {
    std::memset(pressed, 0, sizeof pressed);
    gfx_key = key;
    return gfx_frame(three_buttons, shift);
}

TEST(Widgets, KeyboardFocusMovesAndWraps) {
    fresh(100, 100);
    gfx_mx = gfx_my = -1;
    gfx_begin();
    page_widgets = 3;
    frame_with_key(0);
    frame_with_key(9, true); // Shift+Tab on the first widget: the last
    frame_with_key(13);
    EXPECT_TRUE(pressed[2] && !pressed[0] && !pressed[1]);
    frame_with_key(40); // Down wraps to the first
    frame_with_key(32);
    EXPECT_TRUE(pressed[0] && !pressed[2]);
    frame_with_key(9);
    frame_with_key(13);
    EXPECT_TRUE(pressed[1]);
    EXPECT_EQ(gfx_key, 0); // cleared after every frame
    // Another page with another widget count starts on its first widget.
    page_widgets = 2;
    frame_with_key(0);
    frame_with_key(13);
    EXPECT_TRUE(pressed[0] && !pressed[1]);
}

int *check_flag;
int check_page() {
    gfx_check(20, 20, "Box", check_flag);
    return 0;
}

TEST(Widgets, ButtonAndCheckBoxRespondToTheMouse) {
    fresh(100, 100);
    gfx_begin();
    page_widgets = 3;
    frame_with_key(0);
    gfx_mx = 30, gfx_my = 10 + 20 + 14, gfx_click = 1; // bottom row of the second button
    frame_with_key(0);
    EXPECT_TRUE(pressed[1] && !pressed[0] && !pressed[2]);
    gfx_mx = 30, gfx_my = 10 + 20 + 15, gfx_click = 1; // just below it
    frame_with_key(0);
    EXPECT_FALSE(pressed[0] || pressed[1] || pressed[2]);

    int flag = 0;
    gfx_begin();
    auto check = [] { gfx_frame(check_page, false); };
    check_flag = &flag;
    gfx_mx = 20 + 16 + text_w(f_item, "Box") - 1, gfx_my = 32, gfx_click = 1; // on the label
    check();
    EXPECT_EQ(flag, 1);
    check();                                     // the box shows the flag as it was when drawn
    EXPECT_EQ(px(23, 24) & 0xffffff, 0x40e040u); // the mark
    gfx_click = 1;
    check();
    EXPECT_EQ(flag, 0);
    check();
    EXPECT_EQ(px(23, 24) & 0xffffff, 0x080c30u); // the empty box
}

} // namespace

namespace {

// Recorded texts: the inked bounds against the box each was meant for.
TEST(CanvasRecord, InkAgainstItsBox) {
    fresh(200, 100);
    gfx_record_path = "unused";
    gfx_record_begin();
    gfx_box(10, 10, 100, f_item.height);
    text(12, 10, f_item, 0xffffff, "Fits");
    gfx_box(10, 30, 20, f_item.height);
    text(12, 30, f_item, 0xffffff, "Far too wide");
    gfx_box_none();
    text(190, 60, f_item, 0xffffff, "Off the edge");
    text(5, 80, f_item, 0xffffff, " ");
    gfx_record_path = nullptr;
    ASSERT_EQ(gfx_texts.size(), 4u);
    auto inside = [](const GfxText &t) {
        return t.x0 >= t.bx && t.y0 >= t.by && t.x1 <= t.bx + t.bw && t.y1 <= t.by + t.bh;
    };
    EXPECT_TRUE(inside(gfx_texts[0]));
    EXPECT_GE(gfx_texts[0].x0, 12);
    EXPECT_FALSE(inside(gfx_texts[1])) << "wider than its box";
    EXPECT_EQ(gfx_texts[2].bw, 200) << "no box: the canvas";
    EXPECT_GT(gfx_texts[2].x1, 200) << "ink past the canvas edge is counted, not cut";
    EXPECT_FALSE(inside(gfx_texts[2]));
    EXPECT_EQ(gfx_texts[3].x1, gfx_texts[3].x0) << "nothing inked";
    // With no record asked for, nothing is listed.
    gfx_record_begin();
    text(12, 10, f_item, 0xffffff, "Fits");
    EXPECT_TRUE(gfx_texts.empty());
}

// text_lines counts the lines text_wrap draws when the box is tall enough.
TEST(CanvasRecord, LinesMatchTheWrap) {
    fresh(300, 200);
    const char *s = "Smooth: no slowdown, and 60 fps in battles. Cutscenes, the map and menus "
                    "keep their original timing.";
    for (int w : {60, 120, 200, 290}) {
        gfx_record_path = "unused";
        gfx_record_begin();
        text_wrap(4, 4, w, 190, f_small, 0xffffff, s);
        gfx_record_path = nullptr;
        EXPECT_EQ((int)gfx_texts.size(), text_lines(w, f_small, s)) << w;
    }
}

// The ROM picker's pages: every label inside its button or the window.
TEST(CanvasRecord, PickerLabelsFitTheirButtons) {
    for (int page : {0, 2}) {
        fresh(320, 160);
        rom_page = page;
        gfx_record_path = "unused";
        gfx_begin();
        gfx_record_begin();
        gfx_frame(rom_step, false);
        gfx_record_path = nullptr;
        bool saw_button = false;
        for (const GfxText &t : gfx_texts) {
            if (t.panel) continue;
            EXPECT_TRUE(t.x0 >= t.bx && t.y0 >= t.by && t.x1 <= t.bx + t.bw && t.y1 <= t.by + t.bh)
                << "page " << page << ": \"" << t.s << "\"";
            saw_button |= t.s == (page == 2 ? "Pick another" : "Browse...");
        }
        EXPECT_TRUE(saw_button) << page;
    }
}

} // namespace
