#include "app/scale.h"
#include "app/settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Pic = std::vector<u32>;

Pic scaled(const Pic &src, int w, int h, int f) {
    Pic out((size_t)w * h * (f >= 2 && f <= 4 ? f * f : 1), 0xDEADBEEF);
    scale_epx(src.data(), w, h, out.data(), f);
    return out;
}

// Letters stand for colours so that expected pictures can be written as text.
Pic pic(const char *rows) {
    Pic p;
    for (const char *c = rows; *c; c++)
        if (*c != ' ') p.push_back((u32)*c);
    return p;
}

TEST(Scale, FlatPictureStaysFlatAtEveryFactor) {
    Pic flat(5 * 3, 0xFF123456);
    for (int f : {1, 2, 3, 4, 5}) {
        Pic out = scaled(flat, 5, 3, f);
        for (u32 p : out)
            ASSERT_EQ(p, 0xFF123456u) << f;
    }
}

TEST(Scale, LonePixelStaysASquareBlock) {
    Pic src = pic("aaa"
                  "aba"
                  "aaa");
    EXPECT_EQ(scaled(src, 3, 3, 2), pic("aaaaaa aaaaaa aabbaa aabbaa aaaaaa aaaaaa"));
    EXPECT_EQ(scaled(src, 3, 3, 3),
              pic("aaaaaaaaa aaaaaaaaa aaaaaaaaa aaabbbaaa aaabbbaaa aaabbbaaa "
                  "aaaaaaaaa aaaaaaaaa aaaaaaaaa"));
}

TEST(Scale, DiagonalEdgesAreRounded) {
    // A staircase: the corners facing the other colour take it over.
    Pic src = pic("ab"
                  "bb");
    EXPECT_EQ(scaled(src, 2, 2, 2), pic("aabb abbb bbbb bbbb"));
    EXPECT_EQ(scaled(src, 2, 2, 3), pic("aaabbb aabbbb abbbbb bbbbbb bbbbbb bbbbbb"));
    Pic s4 = scaled(src, 2, 2, 4);
    Pic twice = scaled(scaled(src, 2, 2, 2), 4, 4, 2);
    EXPECT_EQ(s4, twice);
}

TEST(Scale, Scale3xEdgeRules) {
    // E with B = D and E != C: the top edge pixel takes B.
    Pic src = pic("xbc"
                  "beh"
                  "ghi");
    Pic out = scaled(src, 3, 3, 3);
    auto at = [&](int x, int y) { return (char)out[y * 9 + x]; };
    // Block of the centre pixel at (3..5, 3..5).
    EXPECT_EQ(at(3, 3), 'b'); // E0 = D since D = B
    EXPECT_EQ(at(4, 3), 'b'); // E1: D = B and E != C
    EXPECT_EQ(at(3, 4), 'b'); // E3: D = B and E != G
    EXPECT_EQ(at(4, 4), 'e');
    EXPECT_EQ(at(5, 5), 'h'); // E8 = F since H = F
}

TEST(Scale, OtherFactorsCopy) {
    Pic src = pic("abcdef");
    EXPECT_EQ(scaled(src, 3, 2, 1), src);
    EXPECT_EQ(scaled(src, 3, 2, 5), src);
}

struct Frames {
    Pic frame = Pic(256 * 239);
    std::vector<u8> mask = std::vector<u8>(256 * 239);
    Pic hd;
    Frames() {
        for (int i = 0; i < 256 * 239; i++)
            frame[i] = 0xFF000000 | (u32)(i * 2654435761u >> 8);
    }
};

TEST(BuildSource, WithoutHdThePlainFrameOrScale4x) {
    Frames f;
    Config s;
    cfg_defaults(s);
    const u32 *out;
    int w, h;
    for (int filter : {0, 1, 3}) {
        s.filter = filter;
        build_source(f.frame.data(), f.mask.data(), nullptr, 0, s, &out, &w, &h);
        EXPECT_EQ(out, f.frame.data());
        EXPECT_EQ(w, 256);
        EXPECT_EQ(h, 224);
    }
    s.filter = 2;
    build_source(f.frame.data(), f.mask.data(), nullptr, 0, s, &out, &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 896);
    Pic want(1024 * 896);
    scale_epx(f.frame.data(), 256, 224, want.data(), 4);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), out));
    // HD factor 1 counts as no HD.
    Pic hd(256 * 239, 7);
    build_source(f.frame.data(), f.mask.data(), hd.data(), 1, s, &out, &w, &h);
    EXPECT_EQ(w, 1024);
}

TEST(BuildSource, HdPictureAsItIsUnlessScale4x) {
    Frames f;
    Config s;
    cfg_defaults(s);
    Pic hd(768 * 717, 0xFF00FF00);
    const u32 *out;
    int w, h;
    s.filter = 3;
    // The mask is not read on this path.
    build_source(f.frame.data(), nullptr, hd.data(), 3, s, &out, &w, &h);
    EXPECT_EQ(out, hd.data());
    EXPECT_EQ(w, 768);
    EXPECT_EQ(h, 672);
}

TEST(BuildSource, Scale4xMergesEpxIntoHd) {
    for (int n : {2, 3, 4}) {
        Frames f;
        Config s;
        cfg_defaults(s);
        s.filter = 2;
        Pic hd((size_t)256 * n * 239 * n, 0xFF00FF00);
        // HD pixels in the left half of rows 10..19.
        for (int i = 10; i < 20; i++)
            for (int j = 0; j < 128; j++)
                f.mask[i * 256 + j] = 1;
        const u32 *out;
        int w, h;
        build_source(f.frame.data(), f.mask.data(), hd.data(), n, s, &out, &w, &h);
        ASSERT_EQ(w, 256 * n);
        ASSERT_EQ(h, 224 * n);
        // Factor n of the EPX family for the 2D pixels, so both halves have one size.
        Pic epx((size_t)w * h);
        scale_epx(f.frame.data(), 256, 224, epx.data(), n);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                bool from_hd = f.mask[(y / n) * 256 + x / n];
                u32 want = from_hd ? 0xFF00FF00 : epx[(size_t)y * w + x];
                ASSERT_EQ(out[(size_t)y * w + x], want) << n << " " << x << "," << y;
            }
    }
}

TEST(BuildSource, LargerHdFactorShowsThePlainHdPicture) {
    Frames f;
    Config s;
    cfg_defaults(s);
    s.filter = 2;
    Pic hd((size_t)256 * 5 * 239 * 5, 1);
    const u32 *out;
    int w, h;
    build_source(f.frame.data(), f.mask.data(), hd.data(), 5, s, &out, &w, &h);
    EXPECT_EQ(out, hd.data());
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 1120);
}

} // namespace

namespace {

constexpr u32 GREY = 0xFF404040, MAGENTA = 0xFFF800F8, WHITE = 0xFFF8F8F8, HD_INK = 0xFF00C080;

// On grey, a magenta polygon's staircase edge drawn from HD tiles (dots with x < y in
// rows 20..59, columns 20..99) and a white 2D staircase (x > y + 140 in the same rows).
// The HD picture holds HD_INK on every pixel, so its pixels are told from the 1x ones.
struct Staircases : Frames {
    Staircases() {
        for (int i = 0; i < 256 * 239; i++)
            frame[i] = GREY;
        for (int y = 20; y < 60; y++)
            for (int x = 20; x < 240; x++) {
                if (x < 100 && x < y) {
                    frame[y * 256 + x] = MAGENTA;
                    mask[y * 256 + x] = 1;
                }
                if (x > y + 140) frame[y * 256 + x] = WHITE;
            }
    }
};

} // namespace

// Scale4x over an HD picture: the polygon's edge is the HD picture's, so a 2D dot beside
// the polygon keeps its own colour whole (the 1x staircase rounded into it would show
// as magenta dots outside the polygon); a 2D staircase is rounded as the scaler rounds
// it without HD.
TEST(BuildSource, Scale4xAddsNothingOfTheHdDotsToTheirNeighbours) {
    for (int n : {2, 3, 4}) {
        Staircases f;
        Config s;
        cfg_defaults(s);
        s.filter = 2;
        Pic hd((size_t)256 * n * 239 * n, HD_INK);
        const u32 *out;
        int w, h;
        build_source(f.frame.data(), f.mask.data(), hd.data(), n, s, &out, &w, &h);
        ASSERT_EQ(w, 256 * n);
        Pic plain((size_t)w * h);
        scale_epx(f.frame.data(), 256, 224, plain.data(), n);
        size_t rounded = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int dx = x / n, dy = y / n;
                u32 got = out[(size_t)y * w + x];
                if (f.mask[dy * 256 + dx]) {
                    ASSERT_EQ(got, HD_INK) << n << " " << x << "," << y;
                } else if (dx < 150) {
                    ASSERT_EQ(got, f.frame[dy * 256 + dx])
                        << "factor " << n << ": pixel " << x << "," << y << " of 2D dot " << dx
                        << "," << dy << " took an HD dot's 1x colour";
                } else {
                    ASSERT_EQ(got, plain[(size_t)y * w + x]) << n << " " << x << "," << y;
                    rounded += got == WHITE && f.frame[dy * 256 + dx] == GREY;
                }
            }
        EXPECT_GT(rounded, 0u) << n << ": the 2D staircase is rounded";
    }
}
