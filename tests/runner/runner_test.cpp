/*
 * Tests the runner in two ways: in process, calling the ROM loader, the pad-script reader, the
 * coverage set, the BMP and WAV writers, and the command-line parser and applier directly; then as
 * whole runs of the built vtr2 program in scratch folders, through the run_util helpers. The
 * in-process tests share the globals those functions touch (rom, rom_size, nscript, vxg_mul,
 * pace_cap and the rest). Because every test runs in one process, each test that changes a global
 * sets it back. The command line is handled in two steps: runner_parse only fills a RunOptions
 * record, and runner_apply then copies that record into the globals.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <vector>
#include "app/bmp.h"
#include "app/coverage.h"
#include "app/headless.h"
#include "app/options.h"
#include "app/rom.h"
#include "app/script.h"
#include "core/bus/bus.h"
#include "app/capture.h"
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/vxg.h"
#include "core/rc/rc.h"
#include "port/pace.h"
#include "port/smooth.h"
#include "run_util.h"

// ---- ROM load ----

TEST(RomLoad, CopierHeaderAndMirrorPadding) {
    // 0x300 bytes: bit 9 set, so 512 are skipped and 256 remain.
    std::vector<u8> small(0x300);
    // Each byte holds its 256-byte page number, so after the 512-byte header the remaining bytes,
    // offsets 0x200 to 0x2FF, all read 2.
    for (size_t i = 0; i < small.size(); i++)
        small[i] = (u8)(i >> 8);
    // 0x300 is 768 bytes; 768 - 512 = 256, already a power of two, so no padding follows.
    EXPECT_EQ(rom_load_bytes(small.data(), (u32)small.size()), 256u);
    EXPECT_EQ(rom_size, 256u);
    EXPECT_EQ(rom[0], 2);
    EXPECT_EQ(rom[255], 2);

    // 1.5 MiB without header: 2 MiB image whose last 0.5 MiB repeats 0.5..1 MiB.
    std::vector<u8> big(3u << 19);
    // Offsets half a MiB apart have the same i*7 byte, because 0x80000*7 is a multiple of 256;
    // only the i>>19 term tells the halves apart, so a mirror copied from the wrong half would
    // fail.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (u8)(i * 7 + (i >> 19));
    rom_load_bytes(big.data(), (u32)big.size());
    ASSERT_EQ(rom_size, 2u << 20);
    // Stepping by 4099 samples the padded last half-MiB at scattered offsets; for example,
    // rom[0x180000] must equal big[0x80000], the start of the second half-MiB.
    for (u32 i = 3u << 19; i < rom_size; i += 4099)
        ASSERT_EQ(rom[i], big[i - (1u << 20)]) << i;
    // The image's last byte, 0x1FFFFF, mirrors source byte 0xFFFFF.
    EXPECT_EQ(rom[rom_size - 1], big[(1u << 20) - 1]);

    // A power of two stays as it is; an empty file becomes one byte.
    std::vector<u8> exact(32768, 0xAB);
    rom_load_bytes(exact.data(), (u32)exact.size());
    EXPECT_EQ(rom_size, 32768u);
    // A null pointer with length 0 still leaves a one-byte image rather than an empty one.
    rom_load_bytes(nullptr, 0);
    EXPECT_EQ(rom_size, 1u);
}

// ---- pad script ----

static std::string write_script(const std::string &name, const std::string &text) {
    // Each script gets its own fresh folder, so a test never reads another test's pad.txt.
    std::string dir = scratch_dir(name);
    spit(dir + "/pad.txt", text);
    return dir + "/pad.txt";
}

TEST(PadScript, LaterRecordOverridesEarlierWhenBothApply) {
    // nscript counts the records read; clearing it keeps an earlier test's records from taking
    // part.
    nscript = 0;
    ASSERT_TRUE(script_read(write_script("script_a", "10 1000\n5 0080\n").c_str()));
    // No record covers a frame before 5, so the pad reads 0.
    EXPECT_EQ(script_pad(4), 0);
    EXPECT_EQ(script_pad(5), 0x0080);
    // The frame-5 record comes later in the file and covers every frame from 5 on, so it hides the
    // frame-10 record even at frame 50.
    EXPECT_EQ(script_pad(50), 0x0080); // the frame-10 record never takes effect

    nscript = 0;
    // With the order reversed, the frame-10 record is the later one and takes over from frame 10.
    script_read(write_script("script_b", "5 0080\n10 1000\n").c_str());
    EXPECT_EQ(script_pad(9), 0x0080);
    EXPECT_EQ(script_pad(10), 0x1000);
}

TEST(PadScript, MalformedLinesAreSkippedAndMissingFileIgnored) {
    nscript = 0;
    // The comment line, the lone "3", the non-numeric frame "abc" and the blank line are all
    // skipped; only "7 8000" is kept, and its value is read as hex, giving 0x8000.
    script_read(write_script("script_c", "# pads\n3\nabc 12\n7 8000\n\n").c_str());
    ASSERT_EQ(nscript, 1);
    EXPECT_EQ(script_pad(7), 0x8000);
    // A file that cannot be opened returns false and leaves the record count at 1.
    EXPECT_FALSE(script_read("/nonexistent/pad.txt"));
    EXPECT_EQ(nscript, 1);
}

// ---- coverage sets ----

TEST(Coverage, PairsAreKeptOnceAndOneAddressHoldsSeveralValues) {
    // A slot whose key is 0 is empty.
    std::vector<CovSlot> set(COV_SLOTS);
    cov_insert(set.data(), 0x7F0100, 5);
    cov_insert(set.data(), 0x7F0100, 5);
    // The repeated pair is stored once, and the same address with another value takes a second
    // slot, so two slots are used.
    cov_insert(set.data(), 0x7F0100, 0xFFFFFFFF);
    int used = 0;
    for (const CovSlot &s : set)
        used += s.key != 0;
    EXPECT_EQ(used, 2);
    // The first slot probed is the address times 31153, XOR the value times 40503, masked to 16
    // bits.
    u32 start = (0x7F0100u * 31153u ^ 5u * 40503u) & 0xFFFF;
    // The stored key is the address with bit 31 set, so a stored key is never 0, even for address
    // 0.
    EXPECT_EQ(set[start].key, 0x807F0100u);
    EXPECT_EQ(set[start].value, 5u);

    // A full set drops the pair instead of looping forever.
    for (CovSlot &s : set)
        s = {0x80000001u, 1};
    // Every slot already holds another pair; the insert must give up after probing and leave slot
    // 0 as it was.
    cov_insert(set.data(), 2, 2);
    EXPECT_EQ(set[0].key, 0x80000001u);
}

// ---- file formats ----

TEST(Files, BmpAndWavHeadersAreByteExact) {
    std::string dir = scratch_dir("formats");
    const u32 px[2] = {0xFF102030, 0xFF405060};
    ASSERT_TRUE(bmp_save((dir + "/a.bmp").c_str(), px, 2, 1));
    std::string b = slurp(dir + "/a.bmp");
    // 62 = 14-byte file header + 40-byte info header + 8 pixel bytes; the data starts at 54; the
    // height 0xFFFFFFFF is -1, meaning rows run top-down; 1 plane and 32 bits per pixel;
    // 0xFF102030 is stored as 30 20 10 FF, in B, G, R, A order.
    const u8 want[] = {'B', 'M', 62, 0, 0, 0, 0,    0,    0,    0,    54,   0,    0,    0,   40, 0,
                       0,   0,   2,  0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1,    0,    32,   0,   0,  0,
                       0,   0,   0,  0, 0, 0, 0,    0,    0,    0,    0,    0,    0,    0,   0,  0,
                       0,   0,   0,  0, 0, 0, 0x30, 0x20, 0x10, 0xFF, 0x60, 0x50, 0x40, 0xFF};
    ASSERT_EQ(b.size(), sizeof want);
    EXPECT_EQ(std::memcmp(b.data(), want, sizeof want), 0);
    // A folder that does not exist makes bmp_save return false rather than fail silently.
    EXPECT_FALSE(bmp_save("/nonexistent/dir/a.bmp", px, 2, 1));

    u8 h[44];
    wav_header(h, 10);
    // Ten stereo 16-bit sample frames give 40 data bytes and a RIFF size of 36 + 40 = 76; PCM
    // format 1, 2 channels, 0xBB80 = 48000 Hz, 0x2EE00 = 192000 bytes per second, and a block
    // align of 4.
    const u8 wav[] = {'R',  'I', 'F', 'F', 76, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                      ' ',  16,  0,   0,   0,  1, 0,   2,   0,   0x80, 0xBB, 0,   0,   0x00, 0xEE,
                      0x02, 0,   4,   0,   16, 0, 'd', 'a', 't', 'a',  40,   0,   0,   0};
    EXPECT_EQ(std::memcmp(h, wav, 44), 0);
}

// ---- command line ----

// The options keep pointers into argv, as main's do, so the strings live on.
static bool parse(std::vector<std::string> args, RunOptions *o, std::string *err = nullptr) {
    // A deque's emplace_back never moves its earlier elements, so the char pointers handed out by
    // earlier calls stay valid for the rest of the program.
    static std::deque<std::string> kept;
    // runner_parse expects argv[0] to be the program name.
    args.insert(args.begin(), "vtr2");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(kept.emplace_back(a).data());
    char buf[300] = "";
    bool ok = runner_parse((int)argv.size(), argv.data(), o, buf, sizeof buf);
    // buf holds the parser's message; it stays empty when parsing succeeds.
    if (err) *err = buf;
    return ok;
}

TEST(CommandLine, ValuesAndTrailingOptions) {
    RunOptions o;
    // The two --shot options add up to 5,5,1,2: a duplicate frame is kept, the trailing comma adds
    // nothing, and options after the ROM path are still read.
    ASSERT_TRUE(parse({"--shot", "5,5", "--shot", "1,2,", "--frames", "7", "rom.kvd", "--vxgoc",
                       "4", "--savestate", "3", "s.state"},
                      &o));
    ASSERT_EQ(o.nshots, 4);
    EXPECT_EQ(o.shots[0], 5);
    EXPECT_EQ(o.shots[1], 5);
    EXPECT_EQ(o.shots[3], 2);
    EXPECT_EQ(o.frames, 7);
    EXPECT_STREQ(o.rom_path, "rom.kvd");
    EXPECT_EQ(vxg_mul, 256) << "the parser only fills the record";
    runner_apply(o);
    // --vxgoc 4 sets both multipliers to 256 / 4 = 64.
    EXPECT_EQ(vxg_mul, 64);
    EXPECT_EQ(vxg_base_mul, 64);
    EXPECT_EQ(o.savestate_frame, 3);
    // Later tests expect the default of 256.
    vxg_mul = vxg_base_mul = 256;

    // An option missing its argument is the ROM path.
    RunOptions t;
    // A trailing --frames with no value is taken as the ROM path, and frames stays -1, meaning
    // unset.
    ASSERT_TRUE(parse({"game.kvd", "--frames"}, &t));
    EXPECT_STREQ(t.rom_path, "--frames");
    EXPECT_EQ(t.frames, -1);
    RunOptions u;
    ASSERT_TRUE(parse({"--savestate", "5"}, &u));
    // --savestate needs two values; with only one present it is not taken, and the last positional
    // argument, "5", becomes the ROM path.
    EXPECT_STREQ(u.rom_path, "5");
    EXPECT_EQ(u.savestate_frame, -1);

    // "--version" stops the reading.
    RunOptions v;
    // The refused "--vxgoc 0" after --version is never checked, so parsing succeeds.
    ASSERT_TRUE(parse({"--version", "--vxgoc", "0"}, &v));
    EXPECT_TRUE(v.version);
}

// What the machine and the port take from the command line: the parser only fills the
// record, runner_apply sets each of them (the last of --pace and --smooth wins the cap).
TEST(CommandLine, TheRecordIsAppliedBeforeTheRun) {
    // Holds every global that runner_apply can set; the defaulted == compares all of them, with
    // uitest compared by pointer.
    struct Globals {
        u8 rc;
        int vrc, hd, debug;
        u8 hooks;
        int mul;
        i32 pace;
        u8 smooth;
        const char *uitest;
        u32 *prof;
        i32 records;
        bool operator==(const Globals &) const = default;
    };
    auto now = [] {
        return Globals{rc_enabled,        vrc_enabled, hd_scale, hd_debug,
                       vxg_hooks_enabled, vxg_mul,     pace_cap, smooth_on,
                       uitest_prefix,     vxg_prof,    nscript};
    };
    const Globals start = now();
    std::string pads = write_script("script_applied", "5 0080\n9 1000\n");
    struct {
        std::vector<std::string> args;
        // Turns the starting snapshot into the values expected after the case is applied.
        Globals (*want)(Globals);
    } cases[] = {
        {{"--interp"}, [](Globals w) { return w.rc = 0, w.vrc = 0, w; }},
        {{"--interp-vxg"}, [](Globals w) { return w.vrc = 0, w; }},
        {{"--hd", "3"}, [](Globals w) { return w.hd = 3, w; }},
        {{"--polydump", "7"}, [](Globals w) { return w.hooks = 1, w.debug = 7, w; }},
        {{"--vxgoc", "2"}, [](Globals w) { return w.mul = 128, w; }},
        {{"--pace", "5"}, [](Globals w) { return w.pace = 5, w; }},
        {{"--smooth"}, [](Globals w) { return w.smooth = 1, w.pace = 3, w; }},
        {{"--smooth", "--pace", "0"}, [](Globals w) { return w.smooth = 1, w.pace = 0, w; }},
        {{"--pace", "0", "--smooth"}, [](Globals w) { return w.smooth = 1, w.pace = 3, w; }},
        {{"--uitest", "ut"}, [](Globals w) { return w.uitest = "ut", w; }},
        {{"--script", pads}, [](Globals w) { return w.records = 2, w; }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        RunOptions o;
        ASSERT_TRUE(parse(c.args, &o));
        // Parsing alone must leave every global exactly as it was at the start.
        EXPECT_TRUE(now() == start) << "the parser set a global";
        runner_apply(o);
        Globals want = c.want(start), got = now();
        // The two strings are equal but sit at different addresses; copying the pointer lets ==
        // compare them by content.
        if (want.uitest && got.uitest && !std::strcmp(want.uitest, got.uitest))
            got.uitest = want.uitest;
        EXPECT_TRUE(got == want);
        // Restoring every field makes each case start from the same state.
        rc_enabled = start.rc, vrc_enabled = start.vrc, hd_scale = start.hd, hd_debug = start.debug;
        vxg_hooks_enabled = start.hooks, vxg_mul = vxg_base_mul = start.mul;
        pace_cap = start.pace, smooth_on = start.smooth, uitest_prefix = start.uitest;
        nscript = start.records;
    }
    // The profile's counters are had once, and their coprocessor programs interpreted.
    RunOptions o;
    // The counters are allocated by runner_apply, not by the parser; applying the same record
    // again keeps the same buffer.
    ASSERT_TRUE(parse({"--vxgprof", "p.bin"}, &o));
    EXPECT_EQ(vxg_prof, nullptr);
    runner_apply(o);
    ASSERT_NE(vxg_prof, nullptr);
    EXPECT_EQ(vrc_enabled, 0);
    u32 *counters = vxg_prof;
    runner_apply(o);
    EXPECT_EQ(vxg_prof, counters);
    // The buffer is freed and the pointer cleared, so later tests see no profile.
    std::free(vxg_prof);
    vxg_prof = nullptr;
    vrc_enabled = start.vrc;
}

// Arguments that look like options but are none are refused; the desktop's "-psn..."
// argument and a lone "-" are not options.
TEST(CommandLine, UnknownOptionsAreNamed) {
    // These look like options but are not: "--frame" is one letter short of a real option, and
    // option names are case-sensitive.
    for (const char *a : {"--bogus", "-x", "--frame", "--HELP"}) {
        RunOptions o;
        std::string err;
        EXPECT_FALSE(parse({"game.kvd", a, "--frames", "1"}, &o, &err)) << a;
        EXPECT_STREQ(o.unknown, a);
        EXPECT_NE(err.find(a), std::string::npos) << err;
    }
    // A lone "-" and the desktop's "-psn..." argument are taken as ROM paths, not refused.
    for (const char *a : {"-psn_0_12345", "-"}) {
        RunOptions o;
        EXPECT_TRUE(parse({a}, &o)) << a;
        EXPECT_STREQ(o.rom_path, a);
        EXPECT_EQ(o.unknown, nullptr);
    }
    RunOptions d;
    ASSERT_TRUE(parse({"--frames", "3"}, &d));
    // With no positional argument, rom_named stays false, which lets a run choose a default ROM.
    EXPECT_FALSE(d.rom_named);
}

TEST(CommandLine, UnusableValuesAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {{"--vxgoc", "0"}, "--vxgoc"},
        {{"--vxgoc", "257"}, "--vxgoc"},
        {{"--vxgoc", "x"}, "--vxgoc"},
        {{"--hd", "9"}, "--hd"},
        {{"--hd", "-1"}, "--hd"},
        {{"--frames", "ten"}, "--frames"},
        {{"--frames", ""}, "--frames"},
        {{"--frames", "99999999999"}, "--frames"},
        {{"--shot", "5,x"}, "--shot"},
        {{"--shot", ","}, "--shot"},
        {{"--pace", "-2"}, "--pace"},
        {{"--polydump", "-1"}, "--polydump"},
        {{"--wramdump", "1e3"}, "--wramdump"},
        {{"--savestate", "q", "f"}, "--savestate"},
    };
    for (const Case &c : cases) {
        RunOptions o;
        std::string err;
        EXPECT_FALSE(parse(c.args, &o, &err)) << c.args[0] << " " << c.args[1];
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    // A refused parse never reached runner_apply, so the multiplier is unchanged.
    EXPECT_EQ(vxg_mul, 256);
}

// More pictures than a run writes is a usage error: said, exit 2, nothing run.
TEST(CommandLine, MoreShotsThanTheLimitAreAUsageError) {
    std::string list;
    // The list holds exactly SHOT_MAX items with a trailing comma; each case below adds one more
    // item, within one list or across two --shot options in either order.
    for (int i = 0; i < SHOT_MAX; i++)
        list += std::to_string(i) + ",";
    RunOptions full;
    ASSERT_TRUE(parse({"--shot", list}, &full));
    EXPECT_EQ(full.nshots, SHOT_MAX);
    struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"--shot", list + "256"}},
        {{"--shot", list, "--shot", "7"}},
        {{"--shot", "1,2", "--shot", list}},
    };
    std::string dir = scratch_dir("too_many_shots");
    spit(dir + "/test.kvd", std::string(32768, '\0'));
    for (auto &c : cases) {
        RunOptions o;
        std::string err;
        EXPECT_FALSE(parse(c.args, &o, &err));
        EXPECT_TRUE(o.misused);
        EXPECT_EQ(err, "--shot: more than 256 frames (a run writes at most 256)");
        // With --frames 300 every listed frame would fall inside the run, so the refusal comes
        // from the count alone.
        std::vector<std::string> args = {"--frames", "300"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("test.kvd");
        RunResult r = run_vtr2(dir, args);
        EXPECT_EQ(r.code, 2);
        // The parser's message reaches standard error unchanged, followed by a newline.
        EXPECT_EQ(r.err, err + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir + "/shot_00000.bmp"));
    }
}

// Every --shot item is a whole decimal frame number: one read only as far as it goes
// would write another frame, or none. Anything else is a usage error quoting the item,
// and nothing runs.
TEST(CommandLine, ShotItemsAreWholeFrameNumbers) {
    std::string dir = scratch_dir("shot_items");
    spit(dir + "/test.kvd", tiny_rom());
    struct {
        std::string list, item;
    } cases[] = {
        {"0x5", "0x5"}, {"5abc,6", "5abc"}, {"5,,6", ""},   {"-1", "-1"},
        {"+5", "+5"},   {" 5", " 5"},       {"5, 6", " 6"}, {"99999999999", "99999999999"},
        {",", ""},      {"5,x", "x"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.list);
        RunResult r = run_vtr2(dir, {"--frames", "8", "--shot", c.list, "test.kvd"});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err,
                  "--shot needs frame numbers, not \"" + c.item + "\" (in \"" + c.list + "\")\n");
        EXPECT_EQ(r.out, "");
        // Only the redirect files and the ROM are in the folder: the run wrote nothing.
        EXPECT_EQ(entries(dir), (std::vector<std::string>{"stderr.txt", "stdout.txt", "test.kvd"}));
    }
}

// The outputs only a run without a window writes, named for a window run, would be
// taken and never written: a usage error naming the option, before any window.
TEST(CommandLine, HeadlessOutputsNeedFrames) {
    std::string dir = scratch_dir("headless_need_frames");
    spit(dir + "/test.kvd", tiny_rom());
    struct {
        std::vector<std::string> args;
        std::string option;
    } cases[] = {
        {{"--wav", "w.wav"}, "--wav"},
        {{"--hashlog", "h.log"}, "--hashlog"},
        {{"--savestate", "1", "s.state"}, "--savestate"},
        {{"--shot", "1"}, "--shot"},
        {{"--wramdump", "1"}, "--wramdump"},
        {{"--vxgprof", "p.bin"}, "--vxgprof"},
        {{"--cov", "c"}, "--cov"},
        {{"--frames", "-1", "--wav", "w.wav"}, "--wav"},
        {{"--misslog", "m.log", "--hashlog", "h.log"}, "--hashlog"},
    };
    for (auto &c : cases) {
        const std::string &option = c.option;
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = c.args;
        args.push_back("test.kvd");
        // A window run that got past this check would end at once instead of opening a window,
        // thanks to run_windowless.
        RunResult r = run_windowless(dir, args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, option + " needs --frames N: only a run without a window writes it\n");
        EXPECT_EQ(entries(dir), (std::vector<std::string>{"stderr.txt", "stdout.txt", "test.kvd"}));
    }
}

// A window run with no display to open says so and ends with 1, where the video library
// could otherwise run unseen until killed. A video driver asked for by name is tried.
TEST(Run, AWindowWithNoDisplaySaysSoAndEndsWith1) {
    std::string dir = scratch_dir("no_display");
    spit(dir + "/test.kvd", tiny_rom());
    const std::string says = "There is no display to open a window on (neither DISPLAY nor "
                             "WAYLAND_DISPLAY is set); --frames N runs without a window.\n";
    struct {
        std::vector<std::string> env;
        std::string err; // all of standard error, or a part of it when part is set
        bool part;
    } cases[] = {
        {{"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"}, says, false},
        {{"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}, says, false},
        {{"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11"},
         "OpenGL initialisation failed.",
         true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.env.back());
        RunResult r = run_windowless(dir, {"test.kvd"}, c.env);
        EXPECT_EQ(r.code, 1);
        if (c.part) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(r.out, "");
        // No settings file is written when the window never opens.
        EXPECT_FALSE(std::filesystem::exists(dir + "/vtr2.ini"));
    }
}

// ---- whole runs ----

static std::string rom_file(const std::string &dir, size_t size) {
    std::string path = dir + "/test.kvd";
    // An all-zero image is enough for runs that only test input handling.
    spit(path, std::string(size, '\0'));
    return path;
}

TEST(Run, RefusedInputsGiveAMessageAndExitCode1) {
    std::string dir = scratch_dir("refused");
    rom_file(dir, 32768);
    // After its 512-byte header, 0x300 bytes leaves 256, which is refused as too small.
    spit(dir + "/tiny.kvd", std::string(0x300, '\0'));
    spit(dir + "/bogus.state", "not a state at all");
    // Save states begin with "SVT2" and a version number; this one is version 1, with too few
    // bytes after it.
    spit(dir + "/short.state", std::string("SVT2\1\0\0\0", 8) + std::string(100, '\0'));
    spit(dir + "/v3.state", std::string("SVT2\3\0\0\0", 8));
    // Sparse: one byte past 2 GiB plus a copier header, refused before anything is read.
    spit(dir + "/huge.kvd", "");
    // 2 GiB + 512 + 1 bytes leaves 2 GiB + 1 after the header; the file is sparse, so it costs no
    // disk space.
    std::filesystem::resize_file(dir + "/huge.kvd", 0x80000000ull + 512 + 1);

    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--frames", "1"},
         "Cannot open build/vtr2.kvd.\n\nBuild it first:  python tools/build "
         "<your Vantrel 2 ROM>\n"},
        {{"--frames", "1", "nope.kvd"}, "Cannot open nope.kvd."},
        {{"--frames", "1", "tiny.kvd"}, "too small"},
        {{"--frames", "1", "huge.kvd"}, "too large"},
        {{"--frames", "1", "--state", "bogus.state", "test.kvd"}, "bogus.state: not a save state"},
        {{"--frames", "1", "--state", "short.state", "test.kvd"}, "cut short"},
        {{"--frames", "1", "--state", "v3.state", "test.kvd"}, "version 3"},
        {{"--frames", "1", "--vxgoc", "0", "test.kvd"}, "--vxgoc"},
    };
    for (const Case &c : cases) {
        RunResult r = run_vtr2(dir, c.args);
        // Each refused input ends with exit code 1, a message on standard error and nothing on
        // standard output.
        EXPECT_EQ(r.code, 1) << c.args.back();
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // With the huge file gone, the default-ROM case is run again to check its message is the whole
    // of standard error.
    std::filesystem::remove(dir + "/huge.kvd");
    // The default ROM message is the whole of standard error.
    EXPECT_EQ(run_vtr2(dir, {"--frames", "1"}).err, cases[0].says);
}

TEST(Run, ZeroFramesStillWritesWavAndStatus) {
    std::string dir = scratch_dir("zero");
    rom_file(dir, 32768);
    // --frames 0 runs no frame, yet the WAV file and the status line are still written.
    RunResult r = run_vtr2(dir, {"--frames", "0", "--wav", "a.wav", "test.kvd"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(" frames=0 "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.rfind("pc=", 0), 0u);
    std::string w = slurp(dir + "/a.wav");
    // A header for 0 sample frames and no data: exactly 44 bytes.
    ASSERT_EQ(w.size(), 44u);
    u8 h[44];
    wav_header(h, 0);
    EXPECT_EQ(std::memcmp(w.data(), h, 44), 0);
}

TEST(Run, HeadlessOutputsHaveTheirShapes) {
    std::string dir = scratch_dir("outputs");
    // 40000 bytes becomes 65536, which c_rom.bin shows below.
    rom_file(dir, 40000); // padded to 64 KiB
    // The word-RAM dump is written into out/, which must already exist.
    std::filesystem::create_directory(dir + "/out");
    RunResult r =
        run_vtr2(dir, {"--frames",    "3",         "--shot",    "1,1",        "--shotprefix",
                       "p",           "--hashlog", "h.txt",     "--wramdump", "2",
                       "--savestate", "0",         "s.state",   "--cov",      "c",
                       "--misslog",   "m.txt",     "--vxgprof", "prof.bin",   "test.kvd"});
    ASSERT_EQ(r.code, 0) << r.err;
    // A 256x224 32-bit picture after a 54-byte header; the duplicated frame 1 gives a single file,
    // and frame 0 gives none.
    EXPECT_EQ(slurp(dir + "/p_00001.bmp").size(), 54u + 4 * 256 * 224);
    EXPECT_FALSE(std::filesystem::exists(dir + "/p_00000.bmp"));
    EXPECT_EQ(slurp(dir + "/out/wramdump.bin").size(), 131072u);
    EXPECT_TRUE(std::filesystem::exists(dir + "/s.state"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/m.txt"));
    // 8388608 four-byte counters.
    EXPECT_EQ(std::filesystem::file_size(dir + "/prof.bin"), 8388608u * 4);
    EXPECT_EQ(std::filesystem::file_size(dir + "/c_rom.bin"), 65536u);
    EXPECT_EQ(std::filesystem::file_size(dir + "/c_cpu.bin"), 16u << 20);
    EXPECT_EQ(std::filesystem::file_size(dir + "/c_wsrc.bin"), 131072u * 4);

    std::string h = slurp(dir + "/h.txt");
    int lines = 0, d;
    unsigned long long clock;
    unsigned hash, pb, pc;
    // Each hash-log line holds its frame number, the clock, an 8-digit hex hash and bank:pc; every
    // line, including the last, ends in a newline.
    for (const char *p = h.c_str(); *p; p = std::strchr(p, '\n') + 1) {
        ASSERT_EQ(std::sscanf(p, "%d %llu %08x %02x:%04x", &d, &clock, &hash, &pb, &pc), 5);
        EXPECT_EQ(d, lines++);
    }
    EXPECT_EQ(lines, 3);
    // Coverage forces translated code off, so the status line shows no hits.
    EXPECT_NE(r.out.find("rc_hits=0 "), std::string::npos);
}

TEST(Run, VersionAndBatteryFile) {
    std::string dir = scratch_dir("version");
    // --version prints and exits 0 without opening the named ROM, even though that ROM does not
    // exist.
    RunResult v = run_vtr2(dir, {"--frames", "1", "--version", "nothing.kvd"});
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out, "Project Corvane (2) 1.0\n");

    // A short battery file loads only its length into the cartridge RAM, which a
    // save state ends with.
    spit(dir + "/test.kvd", tiny_rom());
    // The battery file is the ROM path followed by ".srm".
    spit(dir + "/test.kvd.srm", "abc");
    RunResult r = run_vtr2(dir, {"--frames", "1", "--savestate", "0", "s.state", "test.kvd"});
    EXPECT_EQ(r.code, 0) << r.err;
    std::string st = slurp(dir + "/s.state");
    ASSERT_GT(st.size(), 131072u);
    // The fourth byte stays 0: only the three bytes in the file were loaded.
    EXPECT_EQ(st.substr(st.size() - 131072, 4), std::string("abc\0", 4));
}

// The options a run understands, each on its own line of the usage.
static const char *const all_options[] = {
    "--version", "--help",   "--frames",     "--shot",      "--shotprefix", "--script",
    "--cov",     "--interp", "--interp-vxg", "--hd",        "--uitest",     "--polydump",
    "--vxgprof", "--wav",    "--misslog",    "--wramdump",  "--hashlog",    "--state",
    "--vxgoc",   "--pace",   "--smooth",     "--savestate",
};

TEST(Run, HelpListsEveryOptionAndUnknownOptionsExitWith2) {
    std::string dir = scratch_dir("help");
    RunResult h = run_vtr2(dir, {"--frames", "1", "--help", "nothing.kvd"});
    EXPECT_EQ(h.code, 0);
    EXPECT_EQ(h.err, "");
    EXPECT_EQ(h.out.rfind("Usage: vtr2", 0), 0u) << h.out;
    // Each option appears once on a line that begins with two spaces; counting every "\n  --" then
    // shows that no option is listed without being checked.
    for (const char *name : all_options) {
        std::string line = std::string("\n  ") + name + " ";
        size_t at = h.out.find(line);
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_EQ(h.out.find(line, at + 1), std::string::npos) << name << " listed twice";
    }
    int option_lines = 0;
    for (size_t at = h.out.find("\n  --"); at != std::string::npos;
         at = h.out.find("\n  --", at + 1))
        option_lines++;
    EXPECT_EQ(option_lines, (int)std::size(all_options));

    // The README shows the same list.
    std::string readme = slurp(std::string(VTR2_SOURCE_DIR) + "/README.md"), shown;
    // Builds the usage with each line, newline included, indented by six more spaces, the way the
    // README shows it; the usage ends in a newline, which ends the loop.
    for (size_t at = 0, end; at < h.out.size(); at = end + 1) {
        end = h.out.find('\n', at);
        shown += "      " + h.out.substr(at, end - at + 1);
    }
    EXPECT_NE(readme.find(shown), std::string::npos) << "README's list differs from:\n" << h.out;

    // An unknown option runs nothing: the usage goes to standard error.
    spit(dir + "/test.kvd", std::string(32768, '\0'));
    RunResult u = run_vtr2(dir, {"--frames", "1", "--bogus", "test.kvd"});
    EXPECT_EQ(u.code, 2);
    EXPECT_EQ(u.out, "");
    EXPECT_NE(u.err.find("unknown option \"--bogus\""), std::string::npos) << u.err;
    // The whole usage text appears inside standard error.
    EXPECT_NE(u.err.find(h.out), std::string::npos) << u.err;
}

// Without a ROM named, build/vtr2.kvd runs, or else the test cartridge when it was built;
// a ROM named on the command line is never replaced.
TEST(Run, WithoutARomTheTestCartridgeRuns) {
    std::string dir = scratch_dir("default_rom");
    std::filesystem::create_directories(dir + "/build/cart");
    // Only the test cartridge exists, so it is the ROM chosen, and standard error names its path.
    spit(dir + "/build/cart/vtr2test.kvd", std::string(32768, '\0'));
    RunResult c = run_vtr2(dir, {"--frames", "0"});
    EXPECT_EQ(c.code, 0) << c.err;
    EXPECT_NE(c.out.find(" frames=0 "), std::string::npos) << c.out;
    EXPECT_NE(c.err.find("build/cart/vtr2test.kvd"), std::string::npos) << c.err;

    // A named ROM that is missing is an error, and the test cartridge is not used in its place.
    RunResult named = run_vtr2(dir, {"--frames", "0", "nope.kvd"});
    EXPECT_EQ(named.code, 1);
    EXPECT_NE(named.err.find("Cannot open nope.kvd."), std::string::npos) << named.err;

    // The build's own ROM comes first (too small here, so it says so).
    spit(dir + "/build/vtr2.kvd", std::string(0x300, '\0'));
    RunResult own = run_vtr2(dir, {"--frames", "0"});
    EXPECT_EQ(own.code, 1);
    EXPECT_NE(own.err.find("build/vtr2.kvd is too small"), std::string::npos) << own.err;
}

// A status line, version or usage that could not be written is no success.
TEST(Run, StandardOutputThatFailsEndsWith1) {
    std::string dir = scratch_dir("stdout_full");
    rom_file(dir, 32768);
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--frames", "5", "test.kvd"}, {"--version"}, {"--help"}}) {
        RunResult r = run_program(std::string(VTR2_BINARY_DIR) + "/vtr2", dir, args,
                                  ">/dev/full 2>stderr.txt");
        EXPECT_EQ(r.code, 1) << args[0];
        EXPECT_EQ(r.err, "standard output could not be written (No space left on device)\n");
    }
}
