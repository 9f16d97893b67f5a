// The user's files and the run's inputs: whatever the bytes or the disk do, the old file
// stays, the host does not hang, and a failure is reported instead of ignored.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/files.h"
#include "app/headless.h"
#include "app/loop.h"
#include "app/options.h"
#include "app/osd.h"
#include "app/preview.h"
#include "app/rom.h"
#include "app/script.h"
#include "port/port.h"
#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "core/machine/machine.h"
#include "game/sha1.h"
#include "run_util.h"
#include "tests/port/port_rig.h"

namespace {

namespace fs = std::filesystem;

// Runs fn in a child process whose files may grow to at most limit bytes, with the
// signal such a write raises ignored, so the write itself fails part-way; returns the
// child's exit code.
template <typename F> int with_file_limit(rlim_t limit, F fn, bool ignore_signal = true) {
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, ignore_signal ? SIG_IGN : SIG_DFL);
        rlimit r{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(99);
        _exit(fn());
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// vtr2 in dir with a file-size limit: the child's exit code, its standard error in err.
int run_limited(const std::string &dir, std::vector<std::string> args, rlim_t limit,
                std::string *err, bool ignore_signal = true) {
    std::string bin = std::string(VTR2_BINARY_DIR) + "/vtr2";
    int code = with_file_limit(
        limit,
        [&] {
            if (chdir(dir.c_str()) != 0) return 98;
            int fd = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            int out = open("/dev/null", O_WRONLY);
            dup2(out, 1);
            std::vector<char *> argv{bin.data()};
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(bin.c_str(), argv.data());
            return 97;
        },
        ignore_signal);
    *err = slurp(dir + "/stderr.txt");
    return code;
}

TEST(UserFiles, ReplaceKeepsTheOldFileWhenAWriteFails) {
    std::string dir = scratch_dir("replace");
    std::string path = dir + "/kept.bin";
    spit(path, "old contents");
    std::vector<u8> big(1 << 20, 0x5A);
    int code = with_file_limit(1 << 16, [&] {
        std::string why;
        FileWrite w = file_replace(path, {{"head", 4}, {big.data(), big.size()}}, &why);
        return w == FILE_FAILED && why.find("old file is kept") != std::string::npos ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(slurp(path), "old contents");
    EXPECT_EQ(entries(dir), std::vector<std::string>{"kept.bin"});

    std::string why;
    EXPECT_EQ(file_replace(dir + "/no/such/folder.bin", {{"x", 1}}, &why), FILE_UNCREATABLE);
    EXPECT_NE(why.find("cannot be created"), std::string::npos) << why;
    ASSERT_EQ(file_replace(path, {{"new ", 4}, {"contents", 8}}, &why), FILE_WRITTEN) << why;
    EXPECT_EQ(slurp(path), "new contents");
    EXPECT_EQ(entries(dir), std::vector<std::string>{"kept.bin"});

    std::vector<u8> got;
    EXPECT_TRUE(file_read(path, &got, 12, &why));
    EXPECT_EQ(std::string(got.begin(), got.end()), "new contents");
    EXPECT_FALSE(file_read(path, &got, 11, &why));
    EXPECT_NE(why.find("too large"), std::string::npos) << why;
    EXPECT_FALSE(file_read(dir, &got, 100, &why)) << "a folder";
    EXPECT_FALSE(file_read(dir + "/missing", &got, 100, &why));
}

// Two processes replacing one file over and over, one of them killed mid-way: a reader
// only ever finds one whole version, never an empty, short or mixed file. The writers
// go on until the reader has seen enough, however slow the machine.
TEST(UserFiles, WritersAtOnceNeverLeaveAPartialFile) {
    std::string dir = scratch_dir("writers");
    std::string path = dir + "/game.kvd.srm";
    const size_t size = 65536;
    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    pid_t kids[2];
    for (int k = 0; k < 2; k++) {
        kids[k] = fork();
        if (kids[k] == 0) {
            close(stop[1]);
            std::string bytes(size, k ? 'b' : 'a');
            // Until the reader closes its end of the pipe (the second is killed first).
            for (pollfd p{stop[0], POLLIN, 0}; poll(&p, 1, 0) == 0;)
                if (file_replace(path, {{bytes.data(), size}}, nullptr) != FILE_WRITTEN) _exit(1);
            _exit(0);
        }
    }
    close(stop[0]);
    int seen = 0, running = 2;
    bool killed = false;
    while (running) {
        bool there = fs::exists(path); // once there, a rename never takes it away
        std::string got = slurp(path);
        if (there) {
            ASSERT_EQ(got.size(), size) << "read " << seen;
            ASSERT_TRUE(got == std::string(size, 'a') || got == std::string(size, 'b')) << seen;
            if (++seen == 50) {
                kill(kids[1], SIGKILL);
                killed = true;
            }
            if (seen == 100) close(stop[1]);
        }
        for (pid_t &k : kids) {
            int st = 0;
            if (k > 0 && waitpid(k, &st, WNOHANG) == k) {
                if (k == kids[0]) {
                    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
                }
                k = -1;
                running--;
            }
        }
    }
    EXPECT_TRUE(killed);
    EXPECT_GE(seen, 100);
    std::string last = slurp(path);
    EXPECT_EQ(last.size(), size);
    // The killed writer may leave its own temporary file; no other name is touched.
    for (const std::string &e : entries(dir))
        EXPECT_TRUE(e == "game.kvd.srm" || (e[0] == '.' && e.find(".tmp") != std::string::npos))
            << e;
    // The next write of the file removes what the killed writer left.
    ASSERT_EQ(file_replace(path, {{"x", 1}}, nullptr), FILE_WRITTEN);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"game.kvd.srm"});
}

// What a write goes through: a link planted at a temporary name is never followed, a
// destination that is a link keeps being one (its target is rewritten, with the old
// file's permissions), and file_create never replaces anything.
TEST(UserFiles, WritesThroughLinksOnlyAtTheDestination) {
    std::string dir = scratch_dir("links");
    std::string victim = dir + "/victim", path = dir + "/state";
    spit(victim, "precious");
    fs::create_symlink(victim, path + ".tmp");
    std::string why;
    ASSERT_EQ(file_replace(path, {{"new", 3}}, &why), FILE_WRITTEN) << why;
    EXPECT_EQ(slurp(victim), "precious");
    EXPECT_EQ(slurp(path), "new");

    std::string real = dir + "/saves/real.srm", link = dir + "/game.kvd.srm";
    fs::create_directory(dir + "/saves");
    spit(real, "old");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("saves/real.srm", link);
    ASSERT_EQ(file_replace(link, {{"battery", 7}}, &why), FILE_WRITTEN) << why;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real), "battery");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(entries(dir + "/saves"), std::vector<std::string>{"real.srm"});

    // A name leading to a device keeps it: nothing is written through, nothing replaced.
    fs::create_symlink("/dev/null", dir + "/null");
    EXPECT_EQ(file_replace(dir + "/null", {{"x", 1}}, &why), FILE_UNCREATABLE);
    EXPECT_EQ(why, dir + "/null: is not a file (it is a device)");
    EXPECT_TRUE(fs::is_symlink(dir + "/null"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    EXPECT_EQ(file_create(path, {{"x", 1}}, &why), FILE_EXISTS);
    EXPECT_EQ(slurp(path), "new");
    EXPECT_EQ(file_create(dir + "/dangling", {{"x", 1}}, &why), FILE_WRITTEN) << why;
    fs::create_symlink(victim, dir + "/to_victim");
    EXPECT_EQ(file_create(dir + "/to_victim", {{"x", 1}}, &why), FILE_EXISTS);
    EXPECT_EQ(slurp(victim), "precious");
}

// Temporary files of a writer that was killed (kill -9, a power cut) are removed the next
// time the same file is written; a writer still at work, another file's temporary files
// and names not of the program's own pattern are left alone.
TEST(UserFiles, TemporariesOfAKilledWriterAreSwept) {
    std::string dir = scratch_dir("sweep");
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    // Alive, and holding a lock on one file: a writer in another process space shows
    // only by its lock.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::string locked = ".game.kvd.srm." + std::to_string(gone) + ".00000002.tmp";
    pid_t alive = fork();
    if (alive == 0) {
        int fd = open((dir + "/" + locked).c_str(), O_WRONLY | O_CREAT, 0644);
        flock(fd, LOCK_EX);
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    std::string dead = std::to_string(gone), live = std::to_string(alive);
    std::string long_name(250, 'n'); // its temporary names are cut short
    struct {
        std::string name;
        bool swept;
    } cases[] = {
        {".game.kvd.srm." + dead + ".0123abcd.tmp", true},
        {".game.kvd.srm." + dead + ".ffffffff.tmp", true},
        {"." + long_name.substr(0, 255 - 1 - 1 - dead.size() - 13) + "." + dead + ".0123abcd.tmp",
         true},
        {".game.kvd.srm." + live + ".0123abcd.tmp", false}, // its writer is at work
        {locked, false},
        {".game.kvd." + dead + ".0123abcd.tmp", false}, // another file's
        {".game.kvd.srm.old." + dead + ".0123abcd.tmp", false},
        {".game.kvd.srm.0123456789ab.tmp", false}, // no writer named
        {".game.kvd.srm." + dead + ".0123abc.tmp", false},
        {".game.kvd.srm." + dead + ".0123ABCD.tmp", false}, // the writer's tags are lower case
        {".game.kvd.srm." + dead + ".0123abCd.tmp", false},
        {"game.kvd.srm." + dead + ".0123abcd.tmp", false},
        {".game.kvd.srm." + dead + ".0123abcd.tmp~", false},
        {".game.kvd.srm.x" + dead + ".0123abcd.tmp", false},
    };
    for (auto &c : cases)
        if (c.name != locked) spit(dir + "/" + c.name, "left behind");
    // Not a file: a link of the pattern is never followed nor taken.
    std::string link = ".game.kvd.srm." + dead + ".0000000a.tmp";
    spit(dir + "/victim", "precious");
    fs::create_symlink("victim", dir + "/" + link);

    std::string why;
    ASSERT_EQ(file_replace(dir + "/game.kvd.srm", {{"new", 3}}, &why), FILE_WRITTEN) << why;
    ASSERT_EQ(file_replace(dir + "/" + long_name, {{"new", 3}}, &why), FILE_WRITTEN) << why;
    for (auto &c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(dir + "/" + c.name)), !c.swept) << c.name;
    EXPECT_TRUE(fs::is_symlink(dir + "/" + link));
    EXPECT_EQ(slurp(dir + "/victim"), "precious");
    kill(alive, SIGKILL);
    waitpid(alive, nullptr, 0);
}

// Names of up to the folder's limit are written, also when the temporary name would
// pass it; the temporary name is cut between characters.
TEST(UserFiles, LongNamesAreWritten) {
    std::string dir = scratch_dir("long_names");
    std::string e_acute = "\xC3\xA9";
    std::string wide;
    while (wide.size() + 2 <= 254)
        wide += e_acute;
    wide += "x"; // 255 bytes of two-byte characters and one
    for (const std::string &name :
         {std::string(200, 'a'), std::string(237, 'b'), std::string(238, 'c'),
          std::string(250, 'd'), std::string(255, 'e'), wide}) {
        std::string path = dir + "/" + name, why;
        SCOPED_TRACE(name.size());
        EXPECT_EQ(file_create(path, {{"one", 3}}, &why), FILE_WRITTEN) << why;
        EXPECT_EQ(file_replace(path, {{"two", 3}}, &why), FILE_WRITTEN) << why;
        FileOut out;
        ASSERT_TRUE(file_out_open(&out, path, &why)) << why;
        std::string tmp = fs::path(out.tmp).filename().string();
        EXPECT_LE(tmp.size(), 255u);
        EXPECT_EQ(tmp.rfind("." + name.substr(0, 10), 0), 0u) << tmp;
        // Whole characters only: no continuation byte follows a cut.
        size_t cut = tmp.rfind('.', tmp.size() - 14); // before the process id
        EXPECT_NE(static_cast<u8>(tmp[cut - 1]), 0xC3) << tmp;
        std::fputs("three", out.f);
        EXPECT_TRUE(file_out_finish(&out, &why)) << why;
        EXPECT_EQ(slurp(path), "three");
        EXPECT_EQ(entries(dir), std::vector<std::string>{name});
        fs::remove(path);
    }
}

// The calls a test plays a file system with: each fails with its error (0: works).
FileCalls real_placing;
int placing_rename_err, placing_link_err;
bool placing_race; // the name is taken between the check and the placing

// A file system without hard links (FAT, exFAT) or without the rename that refuses an
// existing name, played through the calls that place a new file: a new file is still
// placed, an existing one never replaced, and a failure says only what happened.
TEST(UserFiles, NewFilesArePlacedWithoutHardLinks) {
    real_placing = file_calls;
    file_calls.rename_noreplace = [](const char *from, const char *to) {
        if (placing_race) spit(to, "theirs");
        if (!placing_rename_err) return real_placing.rename_noreplace(from, to);
        errno = placing_rename_err;
        return -1;
    };
    file_calls.link = [](const char *from, const char *to) {
        if (!placing_link_err) return real_placing.link(from, to);
        errno = placing_link_err;
        return -1;
    };
    struct {
        const char *fs;
        int rename_err, link_err;
        bool race;
        FileWrite want;
        const char *says; // after the path
    } cases[] = {
        {"FAT", 0, EPERM, false, FILE_WRITTEN, nullptr},
        {"no no-replace rename", EINVAL, 0, false, FILE_WRITTEN, nullptr},
        {"neither", EINVAL, EPERM, false, FILE_WRITTEN, nullptr},
        {"old kernel, no links", ENOSYS, EOPNOTSUPP, false, FILE_WRITTEN, nullptr},
        {"taken meanwhile", 0, EPERM, true, FILE_EXISTS, ": already exists (File exists)"},
        {"taken meanwhile, neither", EINVAL, EPERM, true, FILE_EXISTS,
         ": already exists (File exists)"},
        {"failing disk", EIO, 0, false, FILE_FAILED, ": could not be written (Input/output error)"},
        {"failing disk after the fallback", EINVAL, EIO, false, FILE_FAILED,
         ": could not be written (Input/output error)"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.fs);
        std::string dir = scratch_dir("placing");
        placing_rename_err = c.rename_err;
        placing_link_err = c.link_err;
        placing_race = c.race;
        std::string path = dir + "/shot.bmp", why;
        EXPECT_EQ(file_create(path, {{"new", 3}}, &why), c.want) << why;
        if (c.want == FILE_WRITTEN) {
            EXPECT_EQ(slurp(path), "new");
        } else {
            EXPECT_EQ(why, path + c.says);
            EXPECT_EQ(slurp(path), c.race ? "theirs" : "");
        }
        EXPECT_EQ(entries(dir), c.want == FILE_FAILED ? std::vector<std::string>{}
                                                      : std::vector<std::string>{"shot.bmp"});
        // An existing file is never replaced.
        placing_race = false;
        spit(path, "old");
        EXPECT_EQ(file_create(path, {{"new", 3}}, &why), FILE_EXISTS);
        EXPECT_EQ(slurp(path), "old");
        EXPECT_EQ(entries(dir), std::vector<std::string>{"shot.bmp"});
    }

    // The window's screenshot on such a file system.
    std::string dir = scratch_dir("placing_shot");
    std::string cwd = fs::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    placing_rename_err = EINVAL;
    placing_link_err = EPERM;
    u32 px[4] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
    screenshot(px, 2, 2);
    EXPECT_EQ(std::string(osd_text).rfind("Screenshot saved: ", 0), 0u) << osd_text;
    EXPECT_EQ(entries("screenshots").size(), 1u);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    file_calls = real_placing;
}

// Only regular files are read: a FIFO, a device or a folder is refused at once, with
// what it is, instead of waiting or reading forever.
TEST(UserFiles, OnlyRegularFilesAreRead) {
    std::string dir = scratch_dir("kinds");
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    fs::create_directory(dir + "/folder");
    struct {
        std::string path;
        const char *says;
    } cases[] = {
        {dir + "/fifo", "is not a file (it is a named pipe)"},
        {"/dev/zero", "is not a file (it is a device)"},
        {dir + "/folder", "is not a file (it is a folder)"},
        {dir + "/missing", "cannot be opened (No such file or directory)"},
    };
    for (auto &c : cases) {
        std::vector<u8> got;
        std::string why;
        EXPECT_FALSE(file_read(c.path, &got, 1 << 20, &why)) << c.path;
        EXPECT_EQ(why, c.path + ": " + c.says);
        EXPECT_EQ(file_open_regular(c.path, &why), -1);
        EXPECT_EQ(why, c.path + ": " + c.says);
    }
}

// The slot and the battery file under the same limit: the old file stays and the
// failure is said.
TEST(UserFiles, SlotAndBatteryKeepTheOldFileWhenAWriteFails) {
    std::string dir = scratch_dir("slot_battery");
    std::string cwd = fs::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    fs::create_directory("saves");
    spit("saves/slot0.state", "an older state");
    spit("game.kvd.srm", "older battery");
    port_rig_power();
    slot = 0;
    // Smaller than the battery file's 64 KiB and than a state.
    int code = with_file_limit(1 << 15, [] {
        slot_save();
        if (std::string(osd_text) != "State 0 could not be saved") return 1;
        sram_path = "game.kvd.srm";
        std::string why;
        if (save_sram(&why) || why.find("game.kvd.srm") == std::string::npos) return 2;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(slurp("saves/slot0.state") == "an older state");
    EXPECT_TRUE(slurp("game.kvd.srm") == "older battery");
    EXPECT_EQ(entries("saves"), std::vector<std::string>{"slot0.state"});
    EXPECT_EQ(entries("."), (std::vector<std::string>{"game.kvd.srm", "saves"}));

    // Without the limit both are written whole.
    slot_save();
    EXPECT_EQ(std::string(osd_text), "Saved state 0");
    EXPECT_EQ(slurp("saves/slot0.state").substr(0, 4), "SVT2");
    sram_path = "game.kvd.srm";
    vxg_ram[0] = 0x42;
    std::string why;
    EXPECT_TRUE(save_sram(&why)) << why;
    EXPECT_EQ(fs::file_size("game.kvd.srm"), 65536u);
    sram_path.clear();
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST(UserFiles, HeadlessSaveStateThatFailsEndsTheRunWithOne) {
    std::string dir = scratch_dir("savestate_limit");
    spit(dir + "/test.kvd", tiny_rom());
    spit(dir + "/s.state", "the state kept from before");
    std::string err;
    int code = run_limited(dir, {"--frames", "1", "--savestate", "0", "s.state", "test.kvd"},
                           1 << 16, &err);
    EXPECT_EQ(code, 1) << err;
    EXPECT_NE(err.find("s.state"), std::string::npos) << err;
    EXPECT_TRUE(slurp(dir + "/s.state") == "the state kept from before");
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"s.state", "stderr.txt", "test.kvd"}));
}

// Every headless output that cannot be written in full says which file and why, and the
// run ends with 1; a file-size limit is such a failure (the program ignores its signal
// itself), and the file there before stays.
TEST(HeadlessOutputs, FailuresNameTheFileAndEndWithOne) {
    std::string dir = scratch_dir("outputs_fail");
    spit(dir + "/test.kvd", tiny_rom());
    spit(dir + "/plain", "a file, not a folder");
    u8 wav[44 + 8];
    wav_header(wav, 2);
    std::memcpy(wav + 44, "kept snd", 8); // the sound kept from before
    const std::string kept(reinterpret_cast<char *>(wav), sizeof wav);
    spit(dir + "/kept.wav", kept);
    struct {
        std::vector<std::string> args;
        std::string says;
        rlim_t limit; // 0: none
    } cases[] = {
        {{"--wav", "no/such.wav"}, "no/such.wav: cannot be created (No such file or directory)", 0},
        {{"--hashlog", "plain/h.txt"}, "plain/h.txt: cannot be created (Not a directory)", 0},
        {{"--misslog", "no/m.txt"}, "no/m.txt: cannot be created (No such file", 0},
        {{"--shot", "0", "--shotprefix", "no/p"}, "no/p_00000.bmp: cannot be created (No such", 0},
        {{"--savestate", "1", "no/s.state"}, "no/s.state: cannot be created (No such", 0},
        {{"--wramdump", "0"}, "out/wramdump.bin: cannot be created (No such", 0},
        {{"--cov", "no/c"}, "no/c_cpu.bin: cannot be created (No such", 0},
        {{"--vxgprof", "plain/p.bin"}, "plain/p.bin: cannot be created (Not a directory)", 0},
        {{"--savestate", "9", "s.state"},
         "--savestate: frame 9 is not run (the run has frames 0 to 2)",
         0},
        {{"--shot", "1,7"}, "--shot: frame 7 is not run", 0},
        {{"--wramdump", "3"}, "--wramdump: frame 3 is not run", 0},
        {{"--wav", "kept.wav"},
         "kept.wav: could not be written, the old file is kept (File too large)",
         4096},
        // Nothing was there before: no old file is said to be kept.
        {{"--shot", "2"}, "shot_00002.bmp: could not be written (File too large)", 4096},
        {{"--savestate", "2", "s.state"}, "s.state: could not be written (File too large)", 4096},
    };
    for (auto &c : cases) {
        std::vector<std::string> args = {"--frames", "3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("test.kvd");
        std::string err;
        int code = c.limit ? run_limited(dir, args, c.limit, &err, false)
                           : run_limited(dir, args, RLIM_INFINITY, &err, false);
        EXPECT_EQ(code, 1) << c.says << ": " << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    EXPECT_TRUE(slurp(dir + "/kept.wav") == kept);
    for (const std::string &e : entries(dir))
        EXPECT_TRUE(e[0] != '.') << "a temporary file was left: " << e;
}

// vtr2 started in dir with its standard output and error in files there; its process id.
pid_t start_vtr2(const std::string &dir, std::vector<std::string> args) {
    std::string bin = std::string(VTR2_BINARY_DIR) + "/vtr2";
    pid_t pid = fork();
    if (pid == 0) {
        // A test run started in the background has these ignored, which the program keeps.
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            signal(sig, SIG_DFL);
        if (chdir(dir.c_str()) != 0) _exit(98);
        dup2(open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        std::vector<char *> argv{bin.data()};
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(97);
    }
    return pid;
}

// Waits for pid as long as a slow machine may need; a run that does not end is killed.
int wait_status(pid_t pid) {
    int st = 0;
    for (int i = 0; i < 60000 && waitpid(pid, &st, WNOHANG) == 0; i++)
        usleep(1000);
    if (waitpid(pid, &st, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        ADD_FAILURE() << "the run did not end";
    }
    return st;
}

// A long run stopped by an interrupt, terminate or hang-up signal: the outputs it was
// still writing are dropped (their temporary files removed, the files there before
// kept) and the exit status says the run was stopped.
TEST(HeadlessOutputs, StopSignalDropsTheUnfinishedOutputs) {
    u8 wav[44 + 4];
    wav_header(wav, 1);
    std::memcpy(wav + 44, "old!", 4);
    const std::string old_wav(reinterpret_cast<char *>(wav), sizeof wav);
    const std::string old_log = "0 357368 1234abcd 00:8000\n", old_miss = "00ab12 3\n";
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::string dir = scratch_dir("stopped");
        spit(dir + "/test.kvd", tiny_rom());
        spit(dir + "/run.wav", old_wav);
        spit(dir + "/h.txt", old_log);
        spit(dir + "/m.txt", old_miss);
        pid_t pid = start_vtr2(dir, {"--frames", "100000000", "--wav", "run.wav", "--hashlog",
                                     "h.txt", "--misslog", "m.txt", "test.kvd"});
        // Under way once the three temporary files are there.
        auto temporaries = [&] {
            int n = 0;
            for (const std::string &e : entries(dir))
                n += e[0] == '.';
            return n;
        };
        for (int i = 0; i < 60000 && temporaries() < 3; i++)
            usleep(1000);
        ASSERT_EQ(temporaries(), 3);
        kill(pid, sig);
        int st = wait_status(pid);
        ASSERT_TRUE(WIFEXITED(st)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(st), 128 + sig);
        std::string err = slurp(dir + "/stderr.txt");
        EXPECT_NE(err.find("run stopped by SIG"), std::string::npos) << err;
        EXPECT_NE(err.find("the files they would have replaced are kept"), std::string::npos);
        EXPECT_EQ(slurp(dir + "/stdout.txt"), "") << "no status line of a run not finished";
        EXPECT_TRUE(slurp(dir + "/run.wav") == old_wav);
        EXPECT_EQ(slurp(dir + "/h.txt"), old_log);
        EXPECT_EQ(slurp(dir + "/m.txt"), old_miss);
        EXPECT_EQ(entries(dir), (std::vector<std::string>{"h.txt", "m.txt", "run.wav", "stderr.txt",
                                                          "stdout.txt", "test.kvd"}));
    }
}

// Started without standard output or error (closed, not redirected), the program's
// messages and status line never land inside the files it writes.
TEST(HeadlessOutputs, ClosedStandardStreamsStayOutOfTheFiles) {
    std::string dir = scratch_dir("closed_streams");
    spit(dir + "/test.kvd", tiny_rom());
    for (const char *redirect : {"2>&- >stdout.txt", ">&- 2>stderr.txt", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(redirect);
        // A frame beyond the run is said on standard error; the status line goes to output.
        RunResult r = run_program(std::string(VTR2_BINARY_DIR) + "/vtr2", dir,
                                  {"--frames", "2", "--misslog", "m.txt", "--wav", "a.wav",
                                   "--hashlog", "h.txt", "--shot", "5", "test.kvd"},
                                  redirect);
        EXPECT_EQ(r.code, 1);
        std::string h = slurp(dir + "/h.txt"), m = slurp(dir + "/m.txt"), w = slurp(dir + "/a.wav");
        EXPECT_TRUE(h.rfind("0 ", 0) == 0 && h.find("\n1 ") != std::string::npos &&
                    std::count(h.begin(), h.end(), '\n') == 2)
            << h;
        EXPECT_EQ(m, "");
        ASSERT_GE(w.size(), 44u);
        u8 head[44];
        wav_header(head, static_cast<u32>((w.size() - 44) / 4));
        EXPECT_EQ(w.size() % 4, 0u);
        EXPECT_EQ(std::memcmp(w.data(), head, 44), 0);
        EXPECT_EQ(w.find("pc="), std::string::npos);
        EXPECT_EQ(w.find("--shot"), std::string::npos);
    }
}

// The WAV's size fields count at most 4 GiB of sound: at that limit (lowered here) the
// file is closed with a true header, the run says so and ends with 1.
TEST(HeadlessOutputs, WavEndsWithATrueHeaderAtItsLimit) {
    u8 h[44];
    wav_header(h, WAV_FRAMES_MAX);
    EXPECT_EQ(h[4] | h[5] << 8 | h[6] << 16 | (u32)h[7] << 24, 0xFFFFFFFFu - 3);
    EXPECT_EQ(h[40] | h[41] << 8 | h[42] << 16 | (u32)h[43] << 24, 4 * WAV_FRAMES_MAX);

    std::string dir = scratch_dir("wav_limit");
    std::string cwd = fs::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::fflush(stdout); // or the child writes the test's own output too
    int code = with_file_limit(RLIM_INFINITY, [] {
        dup2(open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        dup2(open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        rig_power();
        port_attach();
        wav_frames_limit = 2000; // in the third frame
        RunOptions o;
        o.frames = 5;
        o.wav_path = "a.wav";
        o.hashlog_path = "h.txt";
        RunStreams streams;
        std::string why;
        if (!outputs_open(o, &streams, &why)) return 2;
        int c = run_headless(o, &streams);
        std::fflush(stdout);
        return c;
    });
    EXPECT_EQ(code, 1);
    std::string w = slurp("a.wav"), err = slurp("err.txt");
    ASSERT_EQ(w.size(), 44u + 4 * 2000);
    wav_header(h, 2000);
    EXPECT_EQ(std::memcmp(w.data(), h, 44), 0);
    EXPECT_EQ(err, "a.wav: the sound reached the most a WAV file can hold (2000 stereo frames) in "
                   "frame 2; the rest of the run is not in it\n");
    std::string log = slurp("h.txt");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5);
    EXPECT_EQ(slurp("out.txt").rfind("pc=", 0), 0u) << "the run went on to its end";
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

// No output may be an input, whatever name leads to it (a link, a hard link): the run
// is refused before anything is written, and the input stays as it was.
TEST(HeadlessOutputs, NoOutputOverwritesAnInput) {
    std::string dir = scratch_dir("outputs_inputs");
    std::string rom = tiny_rom();
    spit(dir + "/test.kvd", rom);
    spit(dir + "/pads.txt", "0 0000\n");
    std::string state;
    {
        RunResult r = run_vtr2(dir, {"--frames", "1", "--savestate", "0", "s.state", "test.kvd"});
        ASSERT_EQ(r.code, 0) << r.err;
        state = slurp(dir + "/s.state");
    }
    fs::create_directory(dir + "/out");
    auto link = [&](const std::string &to, const std::string &name) {
        fs::remove(dir + "/" + name);
        fs::create_hard_link(dir + "/" + to, dir + "/" + name);
    };
    auto symlink = [&](const std::string &to, const std::string &name) {
        fs::remove(dir + "/" + name);
        fs::create_symlink(to, dir + "/" + name);
    };
    struct {
        std::vector<std::string> args;
        std::function<void()> setup;
        std::string says;
    } cases[] = {
        {{"--savestate", "0", "test.kvd"},
         [] {},
         "test.kvd: this output is the ROM test.kvd itself"},
        {{"--wav", "rom.link"},
         [&] { link("test.kvd", "rom.link"); },
         "rom.link: this output is the ROM"},
        {{"--shot", "0", "--shotprefix", "x"},
         [&] { symlink("test.kvd", "x_00000.bmp"); },
         "x_00000.bmp: this output is the ROM"},
        {{"--state", "s.state", "--hashlog", "s.state"},
         [] {},
         "s.state: this output is the --state file"},
        {{"--script", "pads.txt", "--misslog", "p.link"},
         [&] { link("pads.txt", "p.link"); },
         "p.link: this output is a --script file pads.txt itself"},
        {{"--script", "pads.txt", "--wramdump", "0"},
         [&] { link("pads.txt", "out/wramdump.bin"); },
         "out/wramdump.bin: this output is a --script file"},
        {{"--cov", "c"},
         [&] { symlink("test.kvd", "c_rom.bin"); },
         "c_rom.bin: this output is the ROM"},
        {{"--vxgprof", "s.link", "--state", "s.state"},
         [&] { symlink("s.state", "s.link"); },
         "s.link: this output is the --state file"},
        {{"--state", "s.state"},
         [&] { link("s.state", "test.kvd.srm"); },
         "test.kvd.srm: the battery file is the --state file itself."},
        {{"--script", "pads.txt"},
         [&] { symlink("pads.txt", "test.kvd.srm"); },
         "test.kvd.srm: the battery file is a --script file itself."},
    };
    for (auto &c : cases) {
        c.setup();
        std::vector<std::string> args = {"--frames", "2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("test.kvd");
        RunResult r = run_vtr2(dir, args);
        EXPECT_EQ(r.code, 1) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "refused before the run: " << c.says;
        EXPECT_TRUE(slurp(dir + "/test.kvd") == rom) << c.says;
        EXPECT_TRUE(slurp(dir + "/s.state") == state) << c.says;
        EXPECT_EQ(slurp(dir + "/pads.txt"), "0 0000\n") << c.says;
        fs::remove(dir + "/test.kvd.srm");
    }
}

// An output whose file name was forgotten takes the next argument, often the ROM: an
// existing file is replaced only when it is of the output's own kind, else the run is
// refused before anything runs or is written.
TEST(HeadlessOutputs, ReplaceOnlyAFileOfTheirOwnKind) {
    std::string dir = scratch_dir("outputs_kinds");
    std::string rom = tiny_rom();
    spit(dir + "/test.kvd", rom);
    fs::create_directories(dir + "/build/cart");
    spit(dir + "/build/cart/vtr2test.kvd", rom);
    fs::create_directory(dir + "/out");
    std::string long_log; // a long run's, longer than what is looked at
    for (int d = 0; long_log.size() < 100000; d++)
        long_log +=
            std::to_string(d) + " " + std::to_string(357368ull * (d + 1)) + " 0badf00d 00:8000\n";
    struct {
        std::vector<std::string> args;
        std::string file, bytes; // planted at file before the run
        std::string says;        // empty: the run writes it
    } cases[] = {
        // The ROM forgotten behind an option: the test cartridge would run and replace it.
        {{"--savestate", "1", "my.kvd"},
         "my.kvd",
         rom,
         "my.kvd: not written over, it is not a save state"},
        {{"--hashlog", "my.kvd"}, "my.kvd", rom, "my.kvd: not written over, it is not a hash log"},
        {{"--wav", "my.kvd"},
         "my.kvd",
         rom,
         "my.kvd: not written over, it is not a WAV sound file"},
        {{"--misslog", "my.kvd"}, "my.kvd", rom, "it is not a miss log"},
        {{"--vxgprof", "my.kvd"}, "my.kvd", rom, "it is not a coprocessor profile"},
        {{"--shot", "1", "--shotprefix", "x"},
         "x_00001.bmp",
         rom,
         "x_00001.bmp: not written over, it is not a BMP picture"},
        {{"--shot", "1", "--shotprefix", "x"},
         "x_00001_hd.bmp",
         "notes\n",
         "it is not a BMP picture"},
        {{"--wramdump", "1"}, "out/wramdump.bin", rom, "it is not a work-RAM dump"},
        {{"--cov", "c"},
         "c_rom.bin",
         rom,
         "c_rom.bin: not written over, it is not a ROM coverage map"},
        {{"--cov", "c"}, "c_jumps.txt", "my notes\n", "it is not a coverage list"},
        {{"--cov", "c"}, "c_wram.bin", "notes\n", "it is not a work-RAM dump"},
        {{"--hashlog", "notes.txt"}, "notes.txt", "0 1 2 3\n", "it is not a hash log"},
        {{"--hashlog", "notes.txt"},
         "notes.txt",
         "0 357368 1234abcd 00:8000\nmore",
         "it is not a hash log"},
        {{"--wav", "a.wav"}, "a.wav", "RIFF....AVI LIST", "it is not a WAV sound file"},
        {{"--hashlog", "big.kvd"}, "big.kvd", std::string(1 << 17, '\xFF'), "it is not a hash log"},
        // An empty file holds nothing, a file of the kind is the run's to replace.
        {{"--savestate", "1", "my.kvd"}, "my.kvd", "", ""},
        {{"--hashlog", "h.txt"},
         "h.txt",
         "0 357368 1234abcd 00:8000\n1 714736 00000000 7e:0000\n",
         ""},
        {{"--hashlog", "h.txt"}, "h.txt", long_log, ""},
        {{"--misslog", "m.txt"}, "m.txt", "00ab12 3\n", ""},
        {{"--cov", "c"}, "c_ramexec.txt", "7e0100 ffffffff\n7e0200 8123\n", ""},
        {{"--shot", "1", "--shotprefix", "x"}, "x_00001.bmp", "BM" + std::string(60, '\0'), ""},
    };
    auto files = [&] {
        std::vector<std::string> names = entries(dir);
        std::erase_if(names, [](const std::string &n) { return n.rfind("std", 0) == 0; });
        return names;
    };
    for (auto &c : cases) {
        std::string planted = dir + "/" + c.file;
        spit(planted, c.bytes);
        std::vector<std::string> args = {"--frames", "2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<std::string> before = files();
        RunResult r = run_vtr2(dir, args);
        if (c.says.empty()) {
            EXPECT_EQ(r.code, 0) << c.file << ": " << r.err;
            EXPECT_FALSE(slurp(planted) == c.bytes) << c.file << " was not written";
        } else {
            EXPECT_EQ(r.code, 1) << c.says;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "") << "nothing ran: " << c.says;
            EXPECT_TRUE(slurp(planted) == c.bytes) << c.says;
            EXPECT_EQ(files(), before) << "nothing was written: " << c.says;
        }
        fs::remove(planted);
        for (const std::string &e : entries(dir))
            if (e != "test.kvd" && e != "build" && e != "out") fs::remove_all(dir + "/" + e);
    }

    // Every output replaces its own earlier output.
    std::vector<std::string> all = {"--frames",   "2",         "--savestate", "1",      "s.state",
                                    "--wav",      "a.wav",     "--hashlog",   "h.txt",  "--misslog",
                                    "m.txt",      "--vxgprof", "p.bin",       "--shot", "1",
                                    "--wramdump", "1",         "--cov",       "c",      "test.kvd"};
    for (int run = 0; run < 2; run++) {
        RunResult r = run_vtr2(dir, all);
        EXPECT_EQ(r.code, 0) << "run " << run << ": " << r.err;
    }
}

// A battery file that could not be read, or is not 64 KiB, is held: said once, and never
// written over in that run. One of the right size is read and written back.
TEST(BatteryFile, UnreadableOrWrongSizeIsNeverWrittenOver) {
    std::string dir = scratch_dir("battery_held");
    std::string cwd = fs::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::string whole(65536, 'w');
    struct {
        const char *name;
        std::function<void()> setup;
        const char *says; // null: not held
        bool drop_rights;
    } cases[] = {
        {"no right to read",
         [] {
             spit("b.srm", std::string(65536, 's'));
             chmod("b.srm", 0);
         },
         "b.srm: cannot be opened (Permission denied); it is kept as it is", true},
        {"I/O error", [] { fs::create_symlink("/proc/self/mem", "b.srm"); },
         "b.srm: could not be read (Input/output error); it is kept", false},
        {"a folder", [] { fs::create_directory("b.srm"); }, "b.srm: is not a file (it is a folder)",
         false},
        {"short", [] { spit("b.srm", "abc"); },
         "b.srm: 3 bytes, not 65536 (loaded as far as it goes)", false},
        {"long", [] { spit("b.srm", std::string(70000, 'l')); }, "b.srm: 70000 bytes, not 65536",
         false},
        {"whole", [&] { spit("b.srm", whole); }, nullptr, false},
    };
    for (auto &c : cases) {
        fs::remove_all("b.srm");
        c.setup();
        struct stat before {};
        lstat("b.srm", &before);
        std::string bytes = S_ISREG(before.st_mode) ? slurp("b.srm") : "";
        // In a child: dropping rights is for good, and stderr is caught.
        int code = with_file_limit(RLIM_INFINITY, [&] {
            int fd = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            if (c.drop_rights && (setgid(65534) != 0 || setuid(65534) != 0)) return 90;
            port_rig_power();
            sram_path = "b.srm";
            load_sram();
            if ((c.says != nullptr) != !sram_held.empty()) return 91;
            if (c.says && !sram_held_notice) return 92;
            std::memset(vxg_ram, 0x77, 65536);
            std::string why;
            return save_sram(&why) ? 0 : 93;
        });
        EXPECT_EQ(code, 0) << c.name;
        std::string err = slurp("err.txt");
        if (c.says) {
            EXPECT_NE(err.find(c.says), std::string::npos) << c.name << ": " << err;
            EXPECT_NE(err.find("this run's saves are not written to it"), std::string::npos);
            struct stat after {};
            lstat("b.srm", &after);
            EXPECT_EQ(after.st_mode, before.st_mode) << c.name << ": the file kept its kind";
            if (S_ISREG(before.st_mode)) {
                chmod("b.srm", 0644);
                EXPECT_TRUE(slurp("b.srm") == bytes) << c.name << ": the file was written over";
            }
        } else {
            EXPECT_EQ(err, "");
            EXPECT_TRUE(slurp("b.srm") == std::string(65536, 0x77)) << "a whole file is saved";
        }
    }
    fs::remove_all("b.srm");
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

// Screenshots never overwrite one another and are named by their whole path; a failed
// one says so, with the reason.
TEST(Screenshots, NeverOverwriteAndSayWhere) {
    std::string dir = scratch_dir("screenshots");
    std::string cwd = fs::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::string here = fs::current_path();
    u32 a[4] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC}, b[4] = {0xFF000000, 0, 0, 0};
    std::vector<std::string> said;
    for (int i = 0; i < 3; i++) {
        screenshot(i == 1 ? b : a, 2, 2);
        said.push_back(osd_text);
    }
    std::vector<std::string> files = entries("screenshots");
    // Three in one second (or two, at a second's turn, with one suffix).
    ASSERT_EQ(files.size(), 3u);
    for (const std::string &s : said) {
        ASSERT_EQ(s.rfind("Screenshot saved: " + here + "/screenshots/vtr2_", 0), 0u) << s;
        std::string path = s.substr(std::string("Screenshot saved: ").size());
        EXPECT_TRUE(fs::exists(path)) << s;
    }
    EXPECT_NE(said[0], said[1]);
    EXPECT_NE(said[1], said[2]);
    EXPECT_EQ(slurp(said[1].substr(18)).size(), 54u + 16);
    // The third in the same second as the first two takes the next suffix.
    std::string first = said[0].substr(0, said[0].size() - 4);
    if (first + "_2.bmp" == said[1] && said[2].rfind(first, 0) == 0) {
        EXPECT_EQ(said[2], first + "_3.bmp");
    }

    fs::remove_all("screenshots");
    spit("screenshots", "a file where the folder should be");
    screenshot(a, 2, 2);
    std::string s = osd_text;
    EXPECT_EQ(s.rfind("Screenshot could not be saved: " + here + "/screenshots/vtr2_", 0), 0u) << s;
    EXPECT_NE(s.find(": cannot be created (Not a directory)"), std::string::npos) << s;
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

// A desktop start whose stored image the program refuses goes back to the picker, which
// is told why; a missing one opens it plainly.
TEST(RomFile, RefusedStoredImageGoesBackToThePicker) {
    std::string dir = scratch_dir("stored_rom");
    std::string cwd = fs::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    static std::vector<std::string> asked;
    static bool store;
    auto pick = [](const char *reason) {
        asked.push_back(reason ? reason : "(none)");
        if (store) {
            fs::remove("vtr2.kvd");
            spit("vtr2.kvd", tiny_rom());
        }
        return store;
    };
    spit("vtr2.kvd", "");
    fs::resize_file("vtr2.kvd", 3 << 20);
    asked.clear();
    store = false;
    std::string why;
    EXPECT_FALSE(rom_open_stored("vtr2.kvd", pick, &why));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "vtr2.kvd is too large for a cartridge image (3145728 bytes, at most "
                        "2097152, plus a 512-byte copier header).");
    store = true;
    asked.clear();
    EXPECT_TRUE(rom_open_stored("vtr2.kvd", pick, &why)) << why;
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(rom_size, 32768u);
    fs::remove("vtr2.kvd");
    asked.clear();
    EXPECT_TRUE(rom_open_stored("vtr2.kvd", pick, &why)) << why;
    EXPECT_EQ(asked, std::vector<std::string>{"(none)"});
    fs::remove("vtr2.kvd");
    ASSERT_EQ(mkfifo("vtr2.kvd", 0644), 0);
    asked.clear();
    EXPECT_TRUE(rom_open_stored("vtr2.kvd", pick, &why)) << why;
    EXPECT_EQ(asked, std::vector<std::string>{
                         "Cannot open vtr2.kvd: is not a file (it is a named pipe)."});
    sram_path.clear();
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

// Sizes that wrapped the image size or passed the memory map; sparse, so nothing is
// really stored. Each is refused with a message, none is read.
TEST(RomFile, OversizedImagesAreRefused) {
    std::string dir = scratch_dir("rom_sizes");
    for (unsigned long long size : {0x80000000ull + 1, 0x80000000ull + 511, 0x100000000ull + 0x8000,
                                    0x200000ull + 513, 0x400000ull}) {
        std::string name = "big.kvd";
        spit(dir + "/" + name, "");
        fs::resize_file(dir + "/" + name, size);
        RunResult r = run_vtr2(dir, {"--frames", "1", name});
        EXPECT_EQ(r.code, 1) << size;
        EXPECT_NE(r.err.find("too large"), std::string::npos) << size << ": " << r.err;
        fs::remove(dir + "/" + name);
    }
    // The largest image, with and without a copier header, runs.
    for (unsigned long long size : {0x200000ull, 0x200000ull + 512}) {
        spit(dir + "/max.kvd", "");
        fs::resize_file(dir + "/max.kvd", size);
        RunResult r = run_vtr2(dir, {"--frames", "1", "max.kvd"});
        EXPECT_EQ(r.code, 0) << size << ": " << r.err;
    }
    EXPECT_EQ(rom_load_bytes(nullptr, ROM_MAX + 1), ROM_REFUSED);
}

// A ROM path of 511 characters: the battery file is that path plus ".srm", never the
// ROM itself cut back to 511 characters.
TEST(RomFile, LongPathKeepsTheBatteryFileApart) {
    std::string dir = scratch_dir("long_path");
    std::string rel;
    while (rel.size() + 1 + 200 < 511 - 8)
        rel += (rel.empty() ? "" : "/") + std::string(200, 'd');
    rel += "/" + std::string(511 - 8 - rel.size() - 1, 'r') + "/rom.kvd";
    ASSERT_EQ(rel.size(), 511u);
    fs::create_directories(dir + "/" + fs::path(rel).parent_path().string());
    std::string rom = tiny_rom();
    std::memset(rom.data() + 1, 0xA5, 64); // what the ROM would put into cartridge RAM
    spit(dir + "/" + rel, rom);

    RunResult r = run_vtr2(dir, {"--frames", "1", "--savestate", "0", "s.state", rel});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string st = slurp(dir + "/s.state");
    ASSERT_GT(st.size(), 131072u);
    EXPECT_EQ(st.substr(st.size() - 131072 + 1, 64), std::string(64, '\0'))
        << "the ROM was read as its own battery file";

    spit(dir + "/" + rel + ".srm", "xyz");
    r = run_vtr2(dir, {"--frames", "1", "--savestate", "0", "s.state", rel});
    ASSERT_EQ(r.code, 0) << r.err;
    st = slurp(dir + "/s.state");
    EXPECT_EQ(st.substr(st.size() - 131072, 3), "xyz");
}

TEST(RomFile, BatteryFileThatIsTheRomIsRefused) {
    std::string dir = scratch_dir("battery_is_rom");
    spit(dir + "/test.kvd", tiny_rom());
    fs::create_symlink("test.kvd", dir + "/test.kvd.srm");
    RunResult r = run_vtr2(dir, {"--frames", "1", "test.kvd"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("is the ROM itself"), std::string::npos) << r.err;
    EXPECT_TRUE(slurp(dir + "/test.kvd") == tiny_rom());
}

TEST(RunInputs, UnreadableStateOrScriptEndsTheRun) {
    std::string dir = scratch_dir("unreadable_inputs");
    spit(dir + "/test.kvd", tiny_rom());
    fs::create_directory(dir + "/folder");
    spit(dir + "/long.txt", "1 0010\n" + std::string(300, '7') + " 0010\n");
    struct {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {{"--state", "missing.state"}, "missing.state: cannot be opened"},
        {{"--state", "folder"}, "folder: is not a file"},
        {{"--script", "missing.txt"}, "--script: missing.txt"},
        {{"--script", "long.txt"}, "long.txt:2: line longer than 255"},
    };
    for (auto &c : cases) {
        std::vector<std::string> args = {"--frames", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("test.kvd");
        RunResult r = run_vtr2(dir, args);
        EXPECT_EQ(r.code, 1) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.says;
    }
}

TEST(PadScriptLimits, RecordsThatDoNotFitAreRefusedWithFileAndLine) {
    std::string dir = scratch_dir("script_limits");
    std::string many;
    for (int i = 0; i <= SCRIPT_MAX; i++)
        many += std::to_string(i) + " 0010\n";
    struct {
        const char *name;
        std::string text;
        const char *why; // null: accepted
        int records;
    } cases[] = {
        {"overlong", "5 0080\n" + std::string(256, ' ') + "9 1000\n", ":2: line longer than 255",
         1},
        {"255 wide", "5 0080\n" + std::string(248, ' ') + "9 1000\n", nullptr, 2},
        {"no newline at the end", "5 0080\n9 1000", nullptr, 2},
        {"frame overflow", "4294967301 0010\n", ":1: frame number out of range", 0},
        {"frame far overflow", "1 0001\n99999999999999999999999 0010\n", ":2: frame number", 1},
        {"largest frame", "-2147483648 0001\n2147483647 ffff\n", nullptr, 2},
        {"pad above 16 bits", "3 10000\n", ":1: pad word has more than 16 bits", 0},
        {"pad far above", "3 fffffffffffffffffffff\n", ":1: pad word", 0},
        {"too many records", many, ":4097: more than 4096 records", SCRIPT_MAX},
        {"junk lines skipped", "# pads\nabc 12\n7 8000 trailing\n", nullptr, 1},
    };
    for (auto &c : cases) {
        std::string path = dir + "/" + c.name + ".txt";
        spit(path, c.text);
        nscript = 0;
        std::string why;
        bool ok = script_read(path.c_str(), &why);
        EXPECT_EQ(ok, c.why == nullptr) << c.name << ": " << why;
        if (c.why) {
            EXPECT_EQ(why.find(path + c.why), 0u) << c.name << ": " << why;
        }
        EXPECT_EQ(nscript, c.records) << c.name;
    }
    nscript = 0;
    ASSERT_TRUE(script_read((dir + "/largest frame.txt").c_str()));
    EXPECT_EQ(script_pad(2147483647), 0xFFFF);
    nscript = 0;
}

// The cache carries the digest of its ROM: another ROM's cache is not shown, and the
// material read from it is dropped.
TEST(PreviewCacheFile, IsTiedToItsRom) {
    std::string dir = scratch_dir("preview_digest");
    std::string path = dir + "/preview_cache.bin";
    std::vector<u8> a(32768, 1), b(32768, 2);
    std::string cache(PV_CACHE_SIZE, '\0');
    std::memcpy(cache.data(), "QPV1", 4);
    cache[4] = 7; // first pixel of set 0
    std::memcpy(cache.data() + PV_CACHE_SIZE - PV_DIGEST_SIZE, sha1_hex(a.data(), a.size()).data(),
                PV_DIGEST_SIZE);
    spit(path, cache);
    pv_alloc();
    preview_ready = 0;

    pv_set_rom(b.data(), (u32)b.size());
    EXPECT_FALSE(pv_load_cache(path.c_str()));
    EXPECT_EQ(preview_ready.load(), 0);
    EXPECT_EQ(pv1x[0][0], 0u);

    pv_set_rom(a.data(), (u32)a.size());
    EXPECT_TRUE(pv_load_cache(path.c_str()));
    EXPECT_EQ(pv1x[0][0], 7u);

    // Bytes past the digest: not a cache of this program.
    preview_ready = 0;
    spit(path, cache + "x");
    EXPECT_FALSE(pv_load_cache(path.c_str()));
    EXPECT_EQ(preview_ready.load(), 0);
    EXPECT_EQ(pv1x[0][0], 0u);

    // The cache of before, without a digest, is made again.
    preview_ready = 0;
    cache.resize(PV_CACHE_SIZE - PV_DIGEST_SIZE);
    spit(path, cache);
    EXPECT_FALSE(pv_load_cache(path.c_str()));
    pv_set_rom(nullptr, 0);
    preview_ready = 0;
}

} // namespace
