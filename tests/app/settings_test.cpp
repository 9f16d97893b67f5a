/*
 * Tests for the settings module: the default table, the text loader's parsing and range checks,
 * the saved file's exact format and round trip, and how a save behaves when writing fails or when
 * links are in the way. The helpers write text to a file named with the process id, load it into
 * the global `cfg` through `cfg_load`, and hand back a copy, so every test runs through the real
 * file path. Tests that save reset `cfg` first with `cfg_defaults`, because the global carries
 * over from test to test.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Adding the process id keeps two runs from sharing a file; the tests/app folder under the build
// directory must already exist.
std::string tmp_path(const char *name) {
    return std::string(VTR2_BINARY_DIR) + "/tests/app/" + name + "_" + std::to_string(getpid());
}

// Binary mode writes the bytes as given, embedded NULs and a missing final newline included; the
// temporary stream closes at the end of the statement, so the file is complete before it is
// loaded.
void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string &path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

// The file is removed right after loading, so each case begins with no file left over from the one
// before.
Config load_text(const std::string &text) {
    std::string p = tmp_path("load.ini");
    write_file(p, text);
    cfg_load(p.c_str());
    std::remove(p.c_str());
    return cfg;
}

Config defaults() {
    Config c;
    cfg_defaults(c);
    return c;
}

// The names in a folder, sorted.
std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Compares every byte of the two records, bindings included, so a change to any field fails the
// comparison.
bool same(const Config &a, const Config &b) { return !std::memcmp(&a, &b, sizeof a); }

TEST(Settings, DefaultsMatchTheTable) {
    Config c = defaults();
    // The first 15 ints of the record in declaration order; the memcmp against the record's start
    // depends on those fields leading it.
    const int settings[15] = {1, 0, 1, 70, 40, 1, 0, 4, 0, 1, 0, 0, 1, 100, 4};
    const int keys[16] = {0x26, 0x28, 0x25, 0x27, 0x5A, 0x58, 0x41, 0x53,
                          0x51, 0x57, 0xA1, 0x0D, 0x09, 0x71, 0x73, 0x1B};
    // Pad entries are stored as a button number plus one, so 0 leaves a slot unbound.
    const int pads[16] = {14, 15, 16, 17, 1, 2, 3, 4, 5, 6, 9, 10, 8, 0, 0, 13};
    EXPECT_EQ(0, std::memcmp(&c, settings, sizeof settings));
    EXPECT_EQ(0, std::memcmp(c.key, keys, sizeof keys));
    EXPECT_EQ(0, std::memcmp(c.pad, pads, sizeof pads));
}

TEST(Settings, MissingFileGivesDefaults) {
    // Setting a value other than the default first shows that the failed load reset it and did not
    // just leave it alone.
    cfg.filter = 3;
    cfg_load("/nonexistent/dir/vtr2.ini");
    EXPECT_TRUE(same(cfg, defaults()));
}

TEST(Settings, ResetBindingsKeepsTheOtherSettings) {
    Config c = defaults();
    c.volume = 30;
    c.key[3] = 65;
    c.pad[15] = 0;
    // Only the key and pad arrays go back to their defaults, so the changed volume must survive.
    cfg_defaults_bindings(c);
    Config d = defaults();
    d.volume = 30;
    EXPECT_TRUE(same(c, d));
}

// One line of file text and what the loaded record should then hold.
struct LoadCase {
    const char *text;
    // A pointer to member lets one table check a different field in each case.
    int Config::*field;
    int expect;
};

TEST(Settings, LoadParsesAndClampsLines) {
    // Out-of-range values take the default for some fields and are clamped for others. Filter 9
    // becomes 1, but crt_mask 7 becomes 2 and volume 250 becomes 100. Names are case-sensitive, a
    // later line wins over an earlier one, and digits followed by junk still count ("4x" gives 4).
    const LoadCase cases[] = {
        {"filter = 9\n", &Config::filter, 1},
        {"filter = -1\n", &Config::filter, 1},
        {"filter=2\n", &Config::filter, 2},
        {"   filter   =   3   ; trailing comment\n", &Config::filter, 3},
        {"aspect = 4\n", &Config::aspect, 1},
        {"hd3d = 0\n", &Config::hd3d, 1},
        {"hd3d = 5\n", &Config::hd3d, 1},
        {"hd3d = 3\n", &Config::hd3d, 3},
        {"vexel = 5\n", &Config::vexel, 1},
        {"vexel = -3\n", &Config::vexel, 0},
        // Ranges the menu offers: its option tables are indexed by these values.
        {"crt_mask = 7\n", &Config::crt_mask, 2},
        {"crt_scanlines = -20\n", &Config::crt_scanlines, 0},
        {"crt_glow = 1000\n", &Config::crt_glow, 100},
        {"show_fps = 2\n", &Config::show_fps, 1},
        {"volume = 250\n", &Config::volume, 100},
        {"volume = -4\n", &Config::volume, 0},
        {"ff_speed = 1000000\n", &Config::ff_speed, 8},
        {"ff_speed = 0\n", &Config::ff_speed, 2},
        {"volume = 99999999999999999999\n", &Config::volume, 100},
        // Lines that give no value leave the default.
        {"volume = abc\n", &Config::volume, 100},
        {"volume =\n", &Config::volume, 100},
        {"volume 50\n", &Config::volume, 100},
        {"; volume = 50\n", &Config::volume, 100},
        {"Volume = 50\n", &Config::volume, 100},
        {"volume = 50\nvolume = 60\n", &Config::volume, 60},
        {"volume = 4", &Config::volume, 4}, // last line without its newline
        {"volume = 4x\n", &Config::volume, 4},
    };
    // Each load starts from defaults. This is why "volume = abc" still expects 100 right after the
    // case that set volume to 0.
    for (const LoadCase &c : cases) {
        Config got = load_text(c.text);
        EXPECT_EQ(got.*c.field, c.expect) << c.text;
    }
}

TEST(Settings, LoadBindingsAndJunkKeepTheRest) {
    std::string long_key(64, 'k');
    // Unknown names, binary junk, two overlong names and a last line "hd3" with no value change
    // nothing; only the valid and the rejected bindings and crt_glow differ from defaults.
    Config got = load_text("; Vantrel 2 native port settings\n"
                           "key_3 = 65 ; Right (virtual key)\n"
                           "pad_0 = 22 ; Up (pad button + 1)\n"
                           "key_4 = 300\n"
                           "pad_1 = 21\n"
                           "key_16 = 5\n"
                           "unknown = 3\n"
                           "\xff\xfe garbage \x01\n" +
                           long_key + " = 2\n" + std::string(63, 'f') + "=2\n" +
                           "crt_glow = 55\n"
                           "hd3");
    Config want = defaults();
    want.key[3] = 65;
    // A rejected binding value clears the slot to 0 instead of keeping the default.
    want.pad[0] = 0; // names no PadWord bit
    want.key[4] = 0; // not a virtual-key code
    want.pad[1] = 21;
    want.crt_glow = 55;
    EXPECT_TRUE(same(got, want));
}

// A file from before Menu always kept a key: Menu gets Esc back, from whoever had it.
TEST(Settings, MenuWithoutAKeyGetsEsc) {
    // key_15 is Menu. Its 0 is replaced by the default Esc (0x1B, 27), and key_4, which held that
    // same code, loses it.
    Config got = load_text("key_15 = 0\nkey_4 = 27\n");
    Config want = defaults();
    want.key[4] = 0;
    EXPECT_TRUE(same(got, want));
}

TEST(Settings, TailOfAnOverlongLineIsNotALine) {
    // The line is longer than the loader reads at once; the cut-off rest, which holds "filter =
    // 3", must not be parsed as a line of its own.
    Config got = load_text("; " + std::string(300, 'x') + " filter = 3\nvolume = 20\n");
    EXPECT_EQ(got.filter, 1);
    EXPECT_EQ(got.volume, 20);
}

TEST(Settings, SaveWritesTheFormatAndLoadsBack) {
    std::string p = tmp_path("save.ini");
    cfg_defaults(cfg);
    cfg.filter = 3;
    cfg.vexel = 1;
    cfg.volume = 0;
    cfg.key[15] = 77;
    cfg.pad[2] = 21;
    Config saved = cfg;
    cfg_save(p.c_str());
    std::string text = read_file(p);
    // rfind at position 0 succeeds only if the text starts with this prefix.
    EXPECT_EQ(text.rfind("; Vantrel 2 native port settings (also editable from the in-game menu)\n"
                         "filter = 3\ncrt_mask = 0\ncrt_curvature = 1\ncrt_scanlines = 70\n"
                         "crt_glow = 40\naspect = 1\ninteger_scale = 0\nhd3d = 4\nfullscreen = 0\n"
                         "vsync = 1\nshow_fps = 0\naudio_hires = 1\nvolume = 0\nff_speed = 4\n"
                         "vexel = 1\nkey_0 = 38 ; Up (virtual key)\n"
                         "pad_0 = 14 ; Up (pad button + 1)\nkey_1 = 40 ; Down (virtual key)\n",
                         0),
              0u);
    EXPECT_NE(text.find("key_15 = 77 ; Menu (virtual key)\npad_15 = 13 ; Menu (pad button + 1)\n"),
              std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    // One header line, 15 settings lines and two lines for each of the 16 bindings make 48 lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 15 + 32);
    // Resetting before the reload shows that the matching values come from the file.
    cfg_defaults(cfg);
    cfg_load(p.c_str());
    EXPECT_TRUE(same(cfg, saved));
    std::remove(p.c_str());
}

// Saving under a file-size limit (run in a child, the limit's signal ignored) fails
// part-way: the old file stays and no temporary file is left beside it.
TEST(Settings, FailedSaveKeepsTheOldFile) {
    std::string dir = tmp_path("keep");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string p = dir + "/vtr2.ini";
    write_file(p, "volume = 42\n");
    pid_t pid = fork();
    // The child sets a 16-byte file-size limit and ignores SIGXFSZ, so the write returns an error
    // instead of killing the process; _exit skips the test framework's exit handlers in the child.
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{16, 16};
        setrlimit(RLIMIT_FSIZE, &r);
        cfg_defaults(cfg);
        cfg_save(p.c_str());
        _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(read_file(p), "volume = 42\n");
    // Only the original file is left, so no temporary file remained.
    EXPECT_EQ(entries(dir), std::vector<std::string>{"vtr2.ini"});

    cfg_save("/nonexistent/dir/vtr2.ini"); // cannot be created: nothing is written
    std::remove(p.c_str());
    rmdir(dir.c_str());
}

// A link planted where a fixed temporary name would be is never written through, and
// a settings file that is a link stays one, its target rewritten.
TEST(Settings, SaveFollowsNoPlantedLinkAndKeepsALink) {
    std::string dir = tmp_path("links");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string p = dir + "/vtr2.ini", victim = dir + "/victim", real = dir + "/real.ini";
    write_file(victim, "precious");
    // A link sits on the name p + ".tmp"; the save must not write through it into victim.
    ASSERT_EQ(symlink(victim.c_str(), (p + ".tmp").c_str()), 0);
    cfg_defaults(cfg);
    cfg.volume = 7;
    cfg_save(p.c_str());
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_NE(read_file(p).find("volume = 7\n"), std::string::npos);
    std::remove((p + ".tmp").c_str());
    std::remove(p.c_str());

    write_file(real, "volume = 1\n");
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    // The relative target resolves inside dir, so p points at real.ini.
    ASSERT_EQ(symlink("real.ini", p.c_str()), 0);
    cfg_save(p.c_str());
    struct stat ls {
    }, rs{};
    ASSERT_EQ(lstat(p.c_str(), &ls), 0);
    EXPECT_TRUE(S_ISLNK(ls.st_mode));
    EXPECT_NE(read_file(real).find("volume = 7\n"), std::string::npos);
    ASSERT_EQ(stat(real.c_str(), &rs), 0);
    EXPECT_EQ(rs.st_mode & 0777, 0600u) << "the old file's permissions";
    for (const std::string &e : entries(dir))
        std::remove((dir + "/" + e).c_str());
    rmdir(dir.c_str());
}

// A line of NUL bytes is a line like any other: the line after it still counts.
TEST(Settings, LineOfNulBytesIsOneLine) {
    // Ten NULs form a line of their own. The crt_glow line is 19 bytes with a NUL after the 5, and
    // the lines after both must still be read.
    Config got = load_text(std::string("volume = 20\n") + std::string(10, '\0') + "\nfilter = 2\n" +
                           std::string("crt_glow = 5\0 junk\n", 19) + "aspect = 3\n");
    EXPECT_EQ(got.volume, 20);
    EXPECT_EQ(got.filter, 2);
    EXPECT_EQ(got.crt_glow, 5);
    EXPECT_EQ(got.aspect, 3);
}

} // namespace
