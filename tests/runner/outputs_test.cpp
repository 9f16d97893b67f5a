// What a headless run may write, checked before anything runs: no two outputs in one
// file, nothing emptied by a run that never started, nothing opened only to be refused.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/capture.h"
#include "run_util.h"

namespace {

namespace fs = std::filesystem;

// Two outputs that lead to one file, by one name, by two spellings of it or through
// links, are a usage error naming both options: nothing runs and nothing is written.
TEST(HeadlessOutputs, TwoOutputsNeverShareOneFile) {
    std::string dir = scratch_dir("outputs_shared");
    spit(dir + "/test.kvd", tiny_rom());
    struct {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> links; // name, what it leads to
        std::string says;
    } cases[] = {
        {{"--savestate", "1", "dup.out", "--wav", "dup.out"},
         {},
         "dup.out: named by both --savestate and --wav"},
        {{"--hashlog", "d.log", "--misslog", "d.log"},
         {},
         "d.log: named by both --hashlog and "
         "--misslog"},
        {{"--savestate", "1", "x_00001.bmp", "--shot", "1", "--shotprefix", "x"},
         {},
         "x_00001.bmp: named by both --savestate and --shot"},
        {{"--hashlog", "sub/../h.log", "--vxgprof", "./h.log"},
         {},
         "sub/../h.log (--hashlog) and ./h.log (--vxgprof) are one file"},
        // A link that leads to where another output goes, whether that file is there yet.
        {{"--wav", "a.wav", "--misslog", "link"},
         {{"link", "a.wav"}},
         "a.wav (--wav) and link (--misslog) are one file"},
        {{"--hashlog", "kept.txt", "--wramdump", "1"},
         {{"kept.txt", "out/wramdump.bin"}},
         "kept.txt (--hashlog) and out/wramdump.bin (--wramdump) are one file"},
        {{"--cov", "c", "--hashlog", "c_jumps.txt"},
         {},
         "c_jumps.txt: named by both --hashlog and --cov"},
        // The battery file the window writes beside the ROM.
        {{"--savestate", "1", "test.kvd.srm"},
         {},
         "test.kvd.srm: --savestate names the battery file"},
        {{"--misslog", "saves.link"},
         {{"saves.link", "test.kvd.srm"}},
         "test.kvd.srm (the battery file) and saves.link (--misslog) are one file"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.says);
        for (const std::string &e : entries(dir))
            if (e != "test.kvd") fs::remove_all(dir + "/" + e);
        fs::create_directory(dir + "/out");
        fs::create_directory(dir + "/sub");
        for (auto &[name, to] : c.links)
            fs::create_symlink(to, dir + "/" + name);
        std::vector<std::string> before = entries(dir);
        std::vector<std::string> args = {"--frames", "3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("test.kvd");
        RunResult r = run_vtr2(dir, args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("two outputs never share one file; nothing was written"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "") << "nothing ran";
        std::vector<std::string> after = entries(dir);
        std::erase_if(after, [](const std::string &n) { return n.rfind("std", 0) == 0; });
        EXPECT_EQ(after, before) << "nothing was written";
        EXPECT_TRUE(entries(dir + "/out").empty());
        EXPECT_TRUE(entries(dir + "/sub").empty());
    }
    // One picture named twice is written twice: one output, not two.
    RunResult r = run_vtr2(dir, {"--frames", "2", "--shot", "1,1", "test.kvd"});
    EXPECT_EQ(r.code, 0) << r.err;
}

// A run that fails before its first frame (an output that cannot be created) keeps
// every file there before, the miss log too, and leaves no temporary file.
TEST(HeadlessOutputs, ARunThatNeverStartsKeepsEveryOldFile) {
    std::string dir = scratch_dir("outputs_never_ran");
    spit(dir + "/test.kvd", tiny_rom());
    const std::string miss = "00ab12 3\n", log = "0 357368 1234abcd 00:8000\n";
    std::string wav = "RIFF" + std::string(4, '\0') + "WAVEfmt " + std::string(32, '\0');
    struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--misslog", "m.log", "--wav", "/nonexistent/a.wav"}, "/nonexistent/a.wav: cannot be"},
        {{"--misslog", "m.log", "--hashlog", "/nonexistent/h.log"}, "/nonexistent/h.log: cannot"},
        {{"--wav", "a.wav", "--hashlog", "h.log", "--misslog", "no/m.log"}, "no/m.log: cannot be"},
        {{"--misslog", "m.log", "--wav", "a.wav", "--hashlog", "no/h.log"}, "no/h.log: cannot be"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.says);
        spit(dir + "/m.log", miss);
        spit(dir + "/h.log", log);
        spit(dir + "/a.wav", wav);
        std::vector<std::string> args = {"--frames", "3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("test.kvd");
        RunResult r = run_vtr2(dir, args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(slurp(dir + "/m.log"), miss);
        EXPECT_EQ(slurp(dir + "/h.log"), log);
        EXPECT_EQ(slurp(dir + "/a.wav"), wav);
        EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.wav", "h.log", "m.log", "stderr.txt",
                                                          "stdout.txt", "test.kvd"}));
    }
}

// The same for a window run that ends before the game's first frame: with no display the
// window cannot open.
TEST(HeadlessOutputs, AWindowThatNeverOpensKeepsTheOldMissLog) {
    std::string dir = scratch_dir("outputs_no_window");
    spit(dir + "/test.kvd", tiny_rom());
    const std::string miss = "00ab12 3\n";
    spit(dir + "/m.log", miss);
    RunResult r =
        run_program("/usr/bin/env", dir,
                    {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11",
                     std::string(VTR2_BINARY_DIR) + "/vtr2", "--misslog", "m.log", "test.kvd"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("OpenGL initialisation failed."), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir + "/m.log"), miss);
    EXPECT_EQ(entries(dir),
              (std::vector<std::string>{"m.log", "stderr.txt", "stdout.txt", "test.kvd"}));
}

// A named pipe or a folder given as a file is refused from what its name says it is,
// never opened: an open would release a writer waiting on the pipe (which the close then
// kills) or, on a device, rewind a tape. The kernel's open events on it tell.
TEST(HeadlessOutputs, WhatIsNoFileIsRefusedUnopened) {
    std::string dir = scratch_dir("outputs_unopened");
    spit(dir + "/test.kvd", tiny_rom());
    pid_t gone = fork(); // a writer that is no more
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    struct {
        std::vector<std::string> args;
        std::string name; // a named pipe, or a folder when it ends in '/'
        int code;
        std::string says;
    } cases[] = {
        {{"--hashlog", "p"}, "p", 1, "p: is not a file (it is a named pipe)"},
        {{"--wav", "p"}, "p", 1, "p: is not a file (it is a named pipe)"},
        {{"--misslog", "p"}, "p", 1, "p: is not a file (it is a named pipe)"},
        {{"--savestate", "1", "p"}, "p", 1, "p: is not a file (it is a named pipe)"},
        {{"--vxgprof", "p"}, "p", 1, "p: is not a file (it is a named pipe)"},
        {{"--shot", "1", "--shotprefix", "x"}, "x_00001.bmp", 1, "x_00001.bmp: is not a file"},
        {{"--hashlog", "d"}, "d/", 1, "d: is not a file (it is a folder)"},
        // Inputs alike: the state and the script are refused, the battery file is held.
        {{"--state", "p"}, "p", 1, "p: is not a file (it is a named pipe)"},
        {{"--script", "p"}, "p", 1, "p: is not a file (it is a named pipe)"},
        {{}, "test.kvd.srm", 0, "test.kvd.srm: is not a file (it is a named pipe); it is kept"},
        // Named as a killed writer's temporary file: the sweep before a write passes it by.
        {{"--hashlog", "h.log"}, ".h.log." + std::to_string(gone) + ".0123abcd.tmp", 0, ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.says);
        bool folder = c.name.back() == '/';
        std::string path = dir + "/" + c.name;
        if (folder)
            fs::create_directory(path);
        else
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
        std::vector<std::string> args = {"--frames", "3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("test.kvd");
        RunResult r = run_vtr2(dir, args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        char events[4096];
        EXPECT_EQ(read(watch, events, sizeof events), -1) << "it was opened";
        close(watch);
        if (folder) {
            EXPECT_TRUE(entries(path).empty());
        } else {
            EXPECT_TRUE(fs::is_fifo(path));
        }
        fs::remove_all(path);
    }
}

// A log named as the program's own standard output or error, by any name of it, is
// written straight to that stream, in order with what the program prints there: never
// renamed over the file the stream writes to, never emptied (">>" keeps what was there),
// and a pipe takes it. "-" is standard output. A file that is no log would be broken by
// the status line, so naming the stream for one is a usage error, as two outputs in one
// stream are.
TEST(HeadlessOutputs, TheProgramsOwnStreamsAreWrittenThrough) {
    std::string dir = scratch_dir("outputs_streams");
    spit(dir + "/test.kvd", tiny_rom());
    RunResult ref = run_vtr2(dir, {"--frames", "3", "--hashlog", "h.log", "test.kvd"});
    ASSERT_EQ(ref.code, 0) << ref.err;
    const std::string log = slurp(dir + "/h.log"), status = ref.out;
    ASSERT_FALSE(log.empty());
    std::filesystem::remove(dir + "/h.log");
    const std::string plain = ">stdout.txt 2>stderr.txt";
    struct {
        std::vector<std::string> args;
        std::string redirect;
        std::string before;   // in cap.txt before the run
        int code;             // -1: a pipe's, not the program's
        std::string out, err; // what the streams hold: cap.txt is standard output when named
        std::string err_has;  // a part of standard error
    } cases[] = {
        {{"--hashlog", "/dev/stdout"}, plain, "", 0, log + status, "", ""},
        {{"--hashlog", "-"}, plain, "", 0, log + status, "", ""},
        {{"--hashlog", "/dev/fd/1"}, plain, "", 0, log + status, "", ""},
        {{"--hashlog", "/proc/self/fd/1"}, plain, "", 0, log + status, "", ""},
        {{"--hashlog", "stdout.txt"}, plain, "", 0, log + status, "", ""},
        {{"--hashlog", "/dev/stdout"},
         ">>cap.txt 2>stderr.txt",
         "earlier\n",
         0,
         "earlier\n" + log + status,
         "",
         ""},
        {{"--hashlog", "cap.txt"},
         ">>cap.txt 2>stderr.txt",
         "earlier\n",
         0,
         "earlier\n" + log + status,
         "",
         ""},
        {{"--hashlog", "/dev/stdout"},
         "2>stderr.txt | cat >stdout.txt",
         "",
         -1,
         log + status,
         "",
         ""},
        {{"--hashlog", "/dev/stderr"}, plain, "", 0, status, log, ""},
        {{"--misslog", "-"}, plain, "", 0, status, "", ""},
        {{"--wav", "-"},
         plain,
         "",
         2,
         "",
         "",
         "-: --wav names the program's own standard output, and a WAV sound file is written "
         "only to a file"},
        {{"--savestate", "1", "/dev/stdout"},
         plain,
         "",
         2,
         "",
         "",
         "/dev/stdout: --savestate names the program's own standard output"},
        {{"--vxgprof", "/dev/stderr"},
         plain,
         "",
         2,
         "",
         "",
         "/dev/stderr: --vxgprof names the program's own standard error"},
        {{"--hashlog", "-", "--misslog", "/dev/stdout"},
         plain,
         "",
         2,
         "",
         "",
         "- (--hashlog) and /dev/stdout (--misslog) are one file"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.redirect);
        for (const std::string &e : entries(dir))
            if (e != "test.kvd") fs::remove_all(dir + "/" + e);
        bool cap = c.redirect.find("cap.txt") != std::string::npos;
        if (cap) spit(dir + "/cap.txt", c.before);
        std::vector<std::string> args = {"--frames", "3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("test.kvd");
        RunResult r = run_program(std::string(VTR2_BINARY_DIR) + "/vtr2", dir, args, c.redirect);
        if (c.code >= 0) {
            EXPECT_EQ(r.code, c.code) << r.err;
        }
        EXPECT_EQ(cap ? slurp(dir + "/cap.txt") : r.out, c.out);
        if (c.err_has.empty()) {
            EXPECT_EQ(r.err, c.err);
        } else {
            EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
        }
        std::vector<std::string> got = entries(dir);
        std::erase_if(got, [](const std::string &n) {
            return n == "stdout.txt" || n == "stderr.txt" || n == "cap.txt";
        });
        EXPECT_EQ(got, std::vector<std::string>{"test.kvd"}) << "nothing but the streams";
    }
}

// The files a window run writes are outputs too: the settings file it writes at quit
// and every picture of a capture run. A log named as one of them is refused as two
// outputs in one file, before a window is opened.
TEST(HeadlessOutputs, TheWindowsOwnFilesAreOutputs) {
    std::string dir = scratch_dir("outputs_window_files");
    spit(dir + "/test.kvd", tiny_rom());
    struct {
        std::vector<std::string> args;
        std::string settings; // a settings file there before; "" none
        std::string says;
    } cases[] = {
        {{"--misslog", "vtr2.ini"}, "", "vtr2.ini: --misslog names the settings file"},
        {{"--misslog", "./vtr2.ini"},
         "",
         "vtr2.ini (the settings file) and ./vtr2.ini (--misslog) are one file"},
        {{"--misslog", "vtr2.ini"}, "filter=1\n", "vtr2.ini: --misslog names the settings file"},
        {{"--uitest", "ok/u", "--misslog", "ok/u_05_hd_off.bmp"},
         "",
         "ok/u_05_hd_off.bmp: named by both --uitest and --misslog"},
        {{"--uitest", "u", "--misslog", "./u_12_game_smooth_1x.bmp"},
         "",
         "u_12_game_smooth_1x.bmp (--uitest) and ./u_12_game_smooth_1x.bmp (--misslog) are one "
         "file"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.says);
        for (const std::string &e : entries(dir))
            if (e != "test.kvd") fs::remove_all(dir + "/" + e);
        fs::create_directory(dir + "/ok");
        if (!c.settings.empty()) spit(dir + "/vtr2.ini", c.settings);
        std::vector<std::string> before = entries(dir);
        std::vector<std::string> args = c.args;
        args.push_back("test.kvd");
        RunResult r = run_windowless(dir, args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(c.says + "; two outputs never share one file; nothing was written"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("OpenGL"), std::string::npos) << "no window was opened: " << r.err;
        std::vector<std::string> after = entries(dir);
        std::erase_if(after, [](const std::string &n) { return n.rfind("std", 0) == 0; });
        EXPECT_EQ(after, before);
        EXPECT_TRUE(entries(dir + "/ok").empty());
        if (!c.settings.empty()) {
            EXPECT_EQ(slurp(dir + "/vtr2.ini"), c.settings);
        }
    }
}

// What would make an output fail at its frame or at the end (no folder, a name too long
// for its folder, a folder that is a file) fails the run before its first frame, naming
// the file: nothing runs and nothing is written.
TEST(HeadlessOutputs, EveryOutputIsCheckedBeforeTheFirstFrame) {
    std::string dir = scratch_dir("outputs_checked_first");
    spit(dir + "/test.kvd", tiny_rom());
    spit(dir + "/plain", "a file, not a folder");
    const std::string lng(252, 'a'); // with a 4-byte ending, a 256-byte name
    const std::string none = "(No such file or directory)", too_long = "(File name too long)";
    struct {
        std::vector<std::string> args;
        std::string says;
        bool window = false; // a capture run in a window
    } cases[] = {
        {{"--hashlog", lng + ".log"}, lng + ".log: cannot be created " + too_long},
        {{"--wav", lng + ".wav"}, lng + ".wav: cannot be created " + too_long},
        {{"--misslog", lng + ".txt"}, lng + ".txt: cannot be created " + too_long},
        {{"--savestate", "1", lng + ".sst"}, lng + ".sst: cannot be created " + too_long},
        {{"--savestate", "1", "nodir/s.st"}, "nodir/s.st: cannot be created " + none},
        {{"--shot", "1", "--shotprefix", "nodir/p"},
         "nodir/p_00001.bmp: cannot be created " + none},
        {{"--shot", "1", "--shotprefix", lng}, lng + "_00001.bmp: cannot be created " + too_long},
        {{"--hd", "1", "--shot", "1", "--shotprefix", lng.substr(8)},
         lng.substr(8) + "_00001_hd.bmp: cannot be created " + too_long},
        {{"--cov", "nodir/c"}, "nodir/c_cpu.bin: cannot be created " + none},
        {{"--cov", lng}, lng + "_cpu.bin: cannot be created " + too_long},
        {{"--wramdump", "1"}, "out/wramdump.bin: cannot be created " + none},
        {{"--vxgprof", "plain/p.bin"}, "plain/p.bin: cannot be created (Not a directory)"},
        {{"--uitest", "nodir/u"}, "nodir/u_01_filter_smooth.bmp: cannot be created " + none, true},
    };
    const std::vector<std::string> before = entries(dir);
    for (auto &c : cases) {
        SCOPED_TRACE(c.says.substr(0, 60));
        std::vector<std::string> args = c.args;
        if (!c.window) args.insert(args.begin(), {"--frames", "3"});
        args.push_back("test.kvd");
        RunResult r = c.window ? run_windowless(dir, args) : run_vtr2(dir, args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.says + "; nothing was written.\n");
        EXPECT_EQ(r.out, "") << "a frame ran";
        std::vector<std::string> after = entries(dir);
        std::erase_if(after, [](const std::string &n) { return n.rfind("std", 0) == 0; });
        EXPECT_EQ(after, before);
    }
}

// A capture run whose pictures cannot be written (a folder that is not there) names the
// first that failed and ends with 1; the rest of the run goes on. One that wrote them
// all keeps the window's exit code.
TEST(CaptureRun, APictureNotWrittenIsNamedAndEndsWithOne) {
    std::string dir = scratch_dir("capture_fails");
    const u32 px[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
    std::string prefix = dir + "/nodir/ut";
    uitest_prefix = prefix.c_str();
    ut_failed.clear();
    ut_step = 0;
    for (const char *name : {"01_first", "02_second"}) {
        std::snprintf(ut_name, sizeof ut_name, "%s", name);
        ut_save(px, 2, 2);
    }
    std::filesystem::create_directory(dir + "/nodir");
    std::snprintf(ut_name, sizeof ut_name, "03_third");
    ut_save(px, 2, 2);
    EXPECT_EQ(ut_step, 3u) << "the run goes on";
    EXPECT_EQ(ut_name[0], 0);
    EXPECT_EQ(entries(dir + "/nodir"), std::vector<std::string>{"ut_03_third.bmp"});
    struct {
        int window; // the window's own exit code
        int code;
    } cases[] = {{0, 1}, {1, 1}};
    for (auto &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(ut_finish(c.window), c.code);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "--uitest: " + prefix +
                      "_01_first.bmp: cannot be created (No such file or directory) (the first "
                      "picture the capture run could not write)\n");
    }
    ut_failed.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ut_finish(0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    uitest_prefix = nullptr;
    ut_step = 0;
}

} // namespace
