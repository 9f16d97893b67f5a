// The ROM picker in a real window on a private X server.
#include "app/dist/dist.h"
#include "fixture.h"

#include <SDL.h>

#include <csignal>
#include <cstring>

namespace {

// Fixture that starts a private Xvfb inside the temporary home, points SDL's X11 driver at it, and
// stops and reaps the server in TearDown.
struct Window : TempHome {
    pid_t xvfb = 0;
    void SetUp() override {
        TempHome::SetUp();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // Xvfb picks a free display and writes its number to this write end of the pipe, which it
        // is passed through -displayfd.
        std::string fd = std::to_string(fds[1]);
        const char *argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen", "0",
                              "1280x800x24", "-nolisten",  "tcp",      nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawnp(&xvfb, "Xvfb", &fa, nullptr, (char *const *)argv, environ);
        posix_spawn_file_actions_destroy(&fa);
        // The parent drops its copy of the write end, so the read loop below hits end of file if
        // Xvfb dies before writing.
        close(fds[1]);
        if (rc) {
            close(fds[0]);
            // Resetting to 0 keeps TearDown from signalling a process that never started.
            xvfb = 0;
            GTEST_SKIP() << "Xvfb is not installed";
        }
        std::string display;
        char c;
        // Reads up to the newline, so "3\n" from Xvfb sets DISPLAY to ":3".
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            display += c;
        close(fds[0]);
        ASSERT_FALSE(display.empty());
        setenv("DISPLAY", (":" + display).c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // The picker stores the ROM under relative names such as vtr2.kvd, so the home directory
        // must be the working directory.
        ASSERT_EQ(chdir(home.c_str()), 0);
    }
    void TearDown() override {
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
        }
        TempHome::TearDown();
    }
    // Queues an event for the window's first frame: video stays initialised around the
    // picker, so the queue survives until it opens.
    static void queue(SDL_Event e) {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
};

TEST_F(Window, DroppedRomIsStored) {
    std::string rom(0x8000, '\x5a');
    std::memcpy(&rom[0x7FC0], "VANTREL2", 8);
    put(root + "/dropped.kvd", rom);
    char hex[41];
    rom_sha1_hex((const u8 *)rom.data(), rom.size(), hex);
    // Setting the expected digest to this image's own digest makes the picker accept the dropped
    // file.
    rom_expected_sha1 = hex;
    // Storing a new ROM must delete this old preview cache, as checked after the picker returns.
    put("preview_cache.bin", "stale");

    SDL_Event e = {};
    e.type = SDL_DROPFILE;
    // SDL frees a dropped file's name with SDL_free, so the name is copied with SDL's own
    // allocator.
    e.drop.file = SDL_strdup((root + "/dropped.kvd").c_str());
    queue(e);
    EXPECT_TRUE(rom_wizard());
    // Balances the SDL_InitSubSystem call made in queue.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_EQ(get("vtr2.kvd"), rom);
    EXPECT_FALSE(exists("preview_cache.bin"));
    // Clears the global so later tests do not expect this image's digest.
    rom_expected_sha1 = "";
}

TEST_F(Window, ClosingThePickerStoresNothing) {
    SDL_Event e = {};
    e.type = SDL_QUIT;
    queue(e);
    EXPECT_FALSE(rom_wizard());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_FALSE(exists("vtr2.kvd"));
}

} // namespace
