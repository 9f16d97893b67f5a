// The user's files on disks unlike the usual one: a file system that keeps no modes (FAT),
// a disk that fills up. Each is played through the calls files are written with, and on a
// real FAT volume mounted through FUSE where the machine allows one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/files.h"
#include "app/headless.h"
#include "run_util.h"

namespace {

namespace fs = std::filesystem;

// A FAT file system of kib KiB in an image file, mounted through FUSE (fusefat) for the
// object's life. why says what kept it from being mounted; the case that needs it is then
// left out, saying so, and the rest of its test runs.
struct FatMount {
    std::string at, why;
    bool mounted = false;

    FatMount(const std::string &name, int kib) {
        std::string base = std::string(VTR2_BINARY_DIR) + "/scratch/" + name;
        at = base + "/fat";
        // One left mounted by a run that was killed.
        sh("fusermount -u -z " + quote(at));
        fs::remove_all(base);
        fs::create_directories(at);
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            why = "/dev/fuse is missing or cannot be used";
            return;
        }
        std::string mkfs = found({"mkfs.fat", "/usr/sbin/mkfs.fat", "/sbin/mkfs.fat"});
        for (const char *tool : {"fusefat", "fusermount"})
            if (found({tool}).empty()) why = std::string(tool) + " is not installed";
        if (mkfs.empty()) why = "mkfs.fat is not installed";
        if (!why.empty()) return;
        std::string image = base + "/fat.img";
        if (sh(mkfs + " -C " + quote(image) + " " + std::to_string(kib)) != 0) {
            why = "mkfs.fat failed";
            return;
        }
        struct stat folder {};
        stat(base.c_str(), &folder);
        struct stat mount {};
        if (sh("fusefat -o rw+ " + quote(image) + " " + quote(at)) != 0 ||
            stat(at.c_str(), &mount) != 0 || mount.st_dev == folder.st_dev) {
            why = "fusefat could not mount the volume here";
            return;
        }
        mounted = true;
    }
    ~FatMount() {
        if (mounted) sh("fusermount -u " + quote(at));
    }
    // Says that the case was left out, and why.
    void left_out(const char *what) const {
        std::printf("[ LEFT OUT ] %s on FAT through FUSE: %s\n", what, why.c_str());
    }

    static std::string quote(const std::string &s) { return "'" + s + "'"; }
    static int sh(const std::string &cmd) {
        return std::system((cmd + " >/dev/null 2>&1").c_str());
    }
    static std::string found(std::initializer_list<const char *> names) {
        for (const char *n : names)
            if (sh(std::string("command -v ") + n) == 0) return n;
        return "";
    }
};

FileCalls real_calls;
int chmod_err, chmod_calls;

// A file system that keeps no modes: setting one fails (ENOSYS on FAT through FUSE,
// EOPNOTSUPP or EPERM elsewhere). The file is still replaced, once and again; where the
// new file has the old mode already nothing is set. A real failure keeps the old file
// and says it was being replaced.
TEST(UserFiles, ModesAreNoNeedWhereTheFileSystemHasNone) {
    real_calls = file_calls;
    file_calls.fchmod = [](int fd, mode_t mode) {
        chmod_calls++;
        if (!chmod_err) return real_calls.fchmod(fd, mode);
        errno = chmod_err;
        return -1;
    };
    mode_t mask = umask(0);
    umask(mask);
    const unsigned made = 0666 & ~mask; // a new file's mode
    struct {
        const char *what;
        unsigned old_mode;
        int err;
        const char *says; // null: replaced
        int calls;
    } cases[] = {
        {"no modes (ENOSYS)", 0600, ENOSYS, nullptr, 1},
        {"no modes (EOPNOTSUPP)", 0600, EOPNOTSUPP, nullptr, 1},
        {"no modes (EPERM)", 0600, EPERM, nullptr, 1},
        {"the mode is made so", made, EIO, nullptr, 0},
        {"a failing disk", 0600, EIO, ": cannot be replaced (Input/output error)", 1},
    };
    std::string dir = scratch_dir("no_modes");
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        chmod_err = c.err;
        std::string path = dir + "/kept.state", why;
        spit(path, "old");
        chmod(path.c_str(), c.old_mode);
        chmod_calls = 0;
        FileWrite w = file_replace(path, {{"new", 3}}, &why);
        EXPECT_EQ(chmod_calls, c.calls);
        FileOut out;
        bool opened = file_out_open(&out, path, &why);
        if (!c.says) {
            EXPECT_EQ(w, FILE_WRITTEN) << why;
            ASSERT_TRUE(opened) << why;
            std::fputs("streamed", out.f);
            EXPECT_TRUE(file_out_finish(&out, &why)) << why;
            EXPECT_EQ(slurp(path), "streamed");
        } else {
            EXPECT_EQ(w, FILE_UNCREATABLE);
            EXPECT_FALSE(opened);
            EXPECT_EQ(why, path + c.says);
            EXPECT_EQ(slurp(path), "old");
        }
        EXPECT_EQ(entries(dir), std::vector<std::string>{"kept.state"});
    }
    file_calls = real_calls;

    // The same on a real FAT volume: an output is replaced as often as it is written.
    FatMount fat("no_modes_fat", 2048);
    if (!fat.mounted) return fat.left_out("replacing outputs");
    std::string work = scratch_dir("no_modes_run");
    spit(work + "/test.kvd", tiny_rom());
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        RunResult r = run_vtr2(work, {"--frames", "2", "--savestate", "1", fat.at + "/s.state",
                                      "--hashlog", fat.at + "/h.log", "test.kvd"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(slurp(fat.at + "/s.state").substr(0, 4), "SVT2");
        std::string why;
        EXPECT_EQ(file_replace(fat.at + "/game.srm", {{"battery", 7}}, &why), FILE_WRITTEN) << why;
    }
    EXPECT_EQ(entries(fat.at), (std::vector<std::string>{"game.srm", "h.log", "s.state"}));
}

int write_fails_from, write_fails_to, write_calls; // the calls that find the disk full

// A disk that fills up while a stream is written is said as such, also when room was made
// again before the end (another output's temporary file removed): the first failure's own
// reason, never a vague one. The old file stays and no temporary file is left.
TEST(UserFiles, AFullDiskIsSaidAsSuch) {
    real_calls = file_calls;
    file_calls.write = [](int fd, const void *p, size_t n) -> ssize_t {
        write_calls++;
        if (write_calls < write_fails_from || write_calls > write_fails_to)
            return real_calls.write(fd, p, n);
        errno = ENOSPC;
        return -1;
    };
    struct {
        const char *what;
        int from, to;
    } cases[] = {
        {"room made again before the end", 2, 2},
        {"full to the end", 2, 1 << 30},
        {"full from the first write", 1, 1 << 30},
    };
    std::string dir = scratch_dir("full_disk");
    std::string path = dir + "/h.log", line(100, 'x');
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        spit(path, "old");
        write_calls = 0;
        write_fails_from = c.from;
        write_fails_to = c.to;
        FileOut out;
        std::string why;
        ASSERT_TRUE(file_out_open(&out, path, &why)) << why;
        for (int i = 0; i < 1000; i++)
            std::fprintf(out.f, "%s\n", line.c_str());
        EXPECT_FALSE(file_out_finish(&out, &why));
        EXPECT_EQ(why, path + ": could not be written, the old file is kept (No space left on "
                              "device)");
        EXPECT_EQ(slurp(path), "old");
        EXPECT_EQ(entries(dir), std::vector<std::string>{"h.log"});
    }
    file_calls = real_calls;

    // A real full disk: the sound fills it, and the hash log, finished after the sound's
    // temporary file has gone, says the same (this file system calls it EPERM).
    FatMount fat("full_disk_fat", 1024);
    if (!fat.mounted) return fat.left_out("a full disk");
    std::string work = scratch_dir("full_disk_run");
    spit(work + "/test.kvd", tiny_rom());
    u8 head[44];
    wav_header(head, 0);
    const std::string old_wav(reinterpret_cast<char *>(head), sizeof head);
    spit(fat.at + "/a.wav", old_wav);
    spit(fat.at + "/h.log", "0 357368 1234abcd 00:8000\n");
    RunResult r = run_vtr2(work, {"--frames", "900", "--wav", fat.at + "/a.wav", "--hashlog",
                                  fat.at + "/h.log", "test.kvd"});
    EXPECT_EQ(r.code, 1);
    std::vector<std::string> reasons;
    for (const char *name : {"/a.wav", "/h.log"}) {
        std::string said = fat.at + name + ": could not be written, the old file is kept (";
        size_t at = r.err.find(said);
        ASSERT_NE(at, std::string::npos) << r.err;
        at += said.size();
        reasons.push_back(r.err.substr(at, r.err.find(')', at) - at));
    }
    EXPECT_EQ(reasons[0], reasons[1]) << r.err;
    EXPECT_EQ(r.err.find("Input/output error"), std::string::npos) << r.err;
    EXPECT_TRUE(slurp(fat.at + "/a.wav") == old_wav);
    EXPECT_EQ(slurp(fat.at + "/h.log"), "0 357368 1234abcd 00:8000\n");
    EXPECT_EQ(entries(fat.at), (std::vector<std::string>{"a.wav", "h.log"}));
}

// Where a folder folds case (FAT), names that differ only in case are one file, there or
// not yet: two outputs named so are refused as two outputs in one file, though the file
// system may give each spelling its own inode number. Where case counts, they are two.
TEST(UserFiles, NamesThatFoldToOneAreOneFileWhereTheFolderFoldsCase) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> there; // files made before the run
        std::string says;               // "": the run writes both
    };
    // In the folder that is the run's working folder, with test.kvd the ROM.
    auto run_cases = [](const std::string &dir, const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            std::string named;
            for (const std::string &a : c.args)
                named += a + " ";
            SCOPED_TRACE(named);
            for (const std::string &e : entries(dir))
                if (e != "test.kvd") fs::remove_all(dir + "/" + e);
            fs::create_directory(dir + "/sub");
            for (const std::string &t : c.there)
                spit(dir + "/" + t, "0 357368 1234abcd 00:8000\n");
            std::vector<std::string> args = {"--frames", "3"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            args.push_back("test.kvd");
            std::vector<std::string> before = entries(dir);
            RunResult r = run_vtr2(dir, args);
            std::vector<std::string> after = entries(dir);
            std::erase_if(after, [](const std::string &n) { return n.rfind("std", 0) == 0; });
            if (c.says.empty()) {
                EXPECT_EQ(r.code, 0) << r.err;
                continue;
            }
            EXPECT_EQ(r.code, 2);
            EXPECT_EQ(r.err, c.says + "; two outputs never share one file; nothing was written\n");
            EXPECT_EQ(r.out, "");
            std::erase_if(before, [](const std::string &n) { return n.rfind("std", 0) == 0; });
            EXPECT_EQ(after, before) << "nothing was written";
        }
    };
    std::string here = scratch_dir("case_counts");
    spit(here + "/test.kvd", tiny_rom());
    run_cases(here, {{{"--hashlog", "a.log", "--misslog", "A.LOG"}, {}, ""},
                     {{"--hashlog", "a.log", "--misslog", "A.log"}, {"a.log"}, ""}});
    EXPECT_TRUE(fs::exists(here + "/a.log") && fs::exists(here + "/A.log"));

    FatMount fat("case_folds_fat", 2048);
    if (!fat.mounted) return fat.left_out("names that differ only in case");
    spit(fat.at + "/test.kvd", tiny_rom());
    run_cases(fat.at,
              {
                  {{"--hashlog", "a.log", "--misslog", "A.LOG"},
                   {},
                   "a.log (--hashlog) and A.LOG (--misslog) are one file"},
                  {{"--hashlog", "a.log", "--misslog", "A.log"},
                   {"a.log"},
                   "a.log (--hashlog) and A.log (--misslog) are one file"},
                  {{"--shotprefix", "SHOT", "--savestate", "2", "shot_00002.bmp", "--shot", "2"},
                   {},
                   "shot_00002.bmp (--savestate) and SHOT_00002.bmp (--shot) are one file"},
                  {{"--hashlog", "sub/a.log", "--misslog", "SUB/A.log"},
                   {},
                   "sub/a.log (--hashlog) and SUB/A.log (--misslog) are one file"},
                  {{"--savestate", "1", "TEST.KVD.SRM"},
                   {},
                   "test.kvd.srm (the battery file) and TEST.KVD.SRM (--savestate) are one file"},
                  {{"--hashlog", "a.log", "--misslog", "b.log"}, {"a.log"}, ""},
              });
}

} // namespace
