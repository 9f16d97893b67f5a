#include "app/platform.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(Platform, WindowSizeFollowsTheDisplay) {
    struct Case {
        int usable_h, w, h;
    };
    // For a menu whose smallest canvas is 340 high: 680 window pixels show it at two
    // pixels a canvas pixel.
    const Case cases[] = {{0, 1280, 800},   {900, 1280, 800}, {860, 1280, 800},
                          {859, 1278, 799}, {800, 1184, 740}, {768, 1132, 708},
                          {720, 1088, 680}, {719, 1054, 659}, {600, 864, 540}};
    for (const Case &c : cases) {
        int w, h;
        plat_window_size(c.usable_h, 340, &w, &h);
        EXPECT_EQ(w, c.w) << c.usable_h;
        EXPECT_EQ(h, c.h) << c.usable_h;
    }
}

// The window and the frame the window manager put around it, fitted into the display's
// usable area: left where they already lie inside it, else centred in it, and smaller
// (at 8:5 when the height must give) where the frame would not fit.
TEST(Platform, WindowAndFrameFitTheUsableArea) {
    struct Case {
        const char *what;
        PlatRect usable;
        PlatFrame frame; // top, left, bottom, right
        PlatRect win, fit;
    };
    const Case cases[] = {
        {"placed with its frame 5 below the screen",
         {0, 0, 1280, 720},
         {20, 1, 5, 1},
         {97, 40, 1088, 680},
         {96, 27, 1088, 680}},
        {"inside already",
         {0, 0, 1366, 768},
         {20, 1, 5, 1},
         {117, 50, 1132, 708},
         {117, 50, 1132, 708}},
        {"touching every edge",
         {0, 0, 1090, 705},
         {20, 1, 5, 1},
         {1, 20, 1088, 680},
         {1, 20, 1088, 680}},
        {"a frame too tall for the height",
         {0, 0, 1280, 720},
         {40, 4, 7, 4},
         {96, 20, 1088, 680},
         {102, 40, 1076, 673}},
        {"under a panel",
         {0, 32, 1366, 736},
         {20, 1, 5, 1},
         {117, 30, 1132, 708},
         {117, 53, 1132, 708}},
        {"wider than the screen",
         {0, 0, 1024, 768},
         {20, 1, 5, 1},
         {-54, 30, 1132, 708},
         {1, 37, 1022, 708}},
        {"on a second display",
         {1920, 0, 1280, 720},
         {20, 1, 5, 1},
         {2017, 40, 1088, 680},
         {2016, 27, 1088, 680}},
        {"off the left edge by its frame",
         {0, 0, 1280, 800},
         {20, 4, 5, 4},
         {2, 60, 1184, 700},
         {48, 57, 1184, 700}},
    };
    for (const Case &c : cases) {
        PlatRect r = plat_window_fit(c.usable, c.frame, c.win);
        EXPECT_EQ(r.x, c.fit.x) << c.what;
        EXPECT_EQ(r.y, c.fit.y) << c.what;
        EXPECT_EQ(r.w, c.fit.w) << c.what;
        EXPECT_EQ(r.h, c.fit.h) << c.what;
    }
}

TEST(Platform, ClocksAreMonotonic) {
    double t0 = plat_time();
    u32 m0 = GetTickCount();
    Sleep(20);
    double t1 = plat_time();
    u32 m1 = GetTickCount();
    EXPECT_GE(t1 - t0, 0.019);
    EXPECT_GE(m1 - m0, 19u);
    // The same clock in milliseconds, wrapping at 2^32.
    u32 apart = (u32)(u64)(t1 * 1000) - m1;
    EXPECT_TRUE(apart < 1000 || apart > 0xFFFFFFFFu - 1000) << apart;
}

TEST(Platform, ErrorWithoutDisplayGoesToStderr) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    testing::internal::CaptureStderr();
    plat_error("Can't open the data folder.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't open the data folder.\n");
}

TEST(Platform, OpenFailsCleanlyWithoutGl) {
    // The dummy video driver makes windows but no GL contexts.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_FALSE(plat_open(0, 0));
    EXPECT_EQ(plat_win, nullptr);
    SDL_Quit();
}

TEST(Platform, MkdirMakesAFolderAndToleratesAnExistingOne) {
    std::string d = std::string(VTR2_BINARY_DIR) + "/tests/app/mkdir_" + std::to_string(getpid());
    plat_mkdir(d.c_str());
    plat_mkdir(d.c_str());
    struct stat st;
    ASSERT_EQ(stat(d.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777 & ~0755, 0u);
    rmdir(d.c_str());
}

std::atomic<int> thread_ran;
int thread_body(void *) {
    thread_ran = 1;
    return 0;
}

TEST(Platform, ThreadsAreNamedPreviewAndJoin) {
    SDL_Thread *t = plat_thread(thread_body);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(SDL_GetThreadName(t), "preview");
    plat_join(t);
    EXPECT_EQ(thread_ran, 1);
}

TEST(Platform, AudioQueueRefusesOverfill) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(snd_busy(), 0);
    std::vector<i16> block(2 * 8193);
    EXPECT_FALSE(snd_put(block.data(), 16)); // no device yet
    ASSERT_TRUE(snd_open()) << SDL_GetError();
    EXPECT_TRUE(snd_put(block.data(), 1024));
    int busy = snd_busy();
    EXPECT_GE(busy, 0);
    EXPECT_LE(busy, 1024);
    EXPECT_FALSE(snd_put(block.data(), 8193)); // never fits
    EXPECT_LE(snd_busy(), 1024);               // and nothing of it was queued
    // Paused, the queue holds what it was given and refuses what would pass 8192.
    SDL_PauseAudioDevice(snd_dev, 1);
    SDL_ClearQueuedAudio(snd_dev);
    EXPECT_TRUE(snd_put(block.data(), 8000));
    EXPECT_EQ(snd_busy(), 8000);
    EXPECT_TRUE(snd_put(block.data(), 192));
    EXPECT_FALSE(snd_put(block.data(), 1));
    EXPECT_EQ(snd_busy(), 8192);
    SDL_CloseAudioDevice(snd_dev);
    snd_dev = 0;
    SDL_Quit();
}

} // namespace
