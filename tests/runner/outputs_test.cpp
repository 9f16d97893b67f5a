// What a headless run may write, checked before anything runs: no two outputs in one
// file, nothing emptied by a run that never started, nothing opened only to be refused.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_util.h"

namespace {

namespace fs = std::filesystem;

// A named pipe or a folder given as a file is refused from what its name says it is,
// never opened: an open would release a writer waiting on the pipe (which the close then
// kills) or, on a device, rewind a tape. The kernel's open events on it tell.
TEST(HeadlessOutputs, WhatIsNoFileIsRefusedUnopened) {
    std::string dir = scratch_dir("outputs_unopened");
    spit(dir + "/test.kvd", tiny_rom());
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

} // namespace
