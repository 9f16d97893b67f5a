// Pins every headless output of the test cartridge to a digest: the hash log, the last
// frame's shot (and its HD shot), the WAV, a save state's bytes, a run continued from that
// state, and the status line. A change that only restructures or speeds up the code must
// keep every one of them.
//
// Re-pinning: when the cartridge or the console's behaviour changes on purpose, run
//   ctest --test-dir build -R PortPin --output-on-failure
// and paste the rows the failures print over the table below.
#include <gtest/gtest.h>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include "run_util.h"

namespace {

// The cartridge is a build product, so the test asserts it exists before running.
const std::string CART = std::string(VTR2_BINARY_DIR) + "/cart/vtr2test.kvd";
// The first run lasts 300 frames, saves a state at frame 200 and shoots frame 299. A second run of
// 60 frames then starts from that state.
constexpr int FRAMES = 300;
constexpr int SAVE_AT = 200;
constexpr int CONTINUE_FRAMES = 60;

// This is 64-bit FNV-1a. For each byte, the hash is XORed with it and then multiplied by the FNV
// prime, so any byte change or reorder in an output changes the digest.
uint64_t fnv1a(const std::string &s) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s)
        h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// Each row is one configuration and its seven digests. shot_hd stays 0 in rows without --hd,
// because no HD shot is written there.
struct Pin {
    const char *name;
    bool translated;
    const char *mode; // "", "--hd", "--smooth"
    uint64_t hashlog, shot, shot_hd, wav, state, continued, status;
};

// clang-format off
const Pin PINS[] = {
    {"interp_1x", false, "", 0xa0df7a706976c547ull, 0x5011ef7fa0a2d5a3ull, 0x0000000000000000ull, 0xae04e22cf37d3eabull, 0x4215ce8ed636683eull, 0x38b8b5ddcf177628ull, 0x0907d1d1dcf5398aull},
    {"interp_hd4", false, "--hd", 0xa0df7a706976c547ull, 0xf6b6fab339d37a7full, 0xc29df97799fc773aull, 0xae04e22cf37d3eabull, 0x4215ce8ed636683eull, 0x38b8b5ddcf177628ull, 0xa8d7000588b96513ull},
    {"interp_smooth", false, "--smooth", 0x61efac3dcd498159ull, 0x4153f0cf4187645bull, 0x0000000000000000ull, 0xae04e22cf37d3eabull, 0x68faadbd7236a16eull, 0x84f1c640686289f4ull, 0x4a3befeee4569773ull},
    {"translated_1x", true, "", 0xa0df7a706976c547ull, 0x5011ef7fa0a2d5a3ull, 0x0000000000000000ull, 0xae04e22cf37d3eabull, 0x4215ce8ed636683eull, 0x38b8b5ddcf177628ull, 0x65bc5850b45a49a9ull},
    {"translated_hd4", true, "--hd", 0xa0df7a706976c547ull, 0xf6b6fab339d37a7full, 0xc29df97799fc773aull, 0xae04e22cf37d3eabull, 0x4215ce8ed636683eull, 0x38b8b5ddcf177628ull, 0xa71bd99587593cf2ull},
    {"translated_smooth", true, "--smooth", 0x61efac3dcd498159ull, 0x4153f0cf4187645bull, 0x0000000000000000ull, 0xae04e22cf37d3eabull, 0x68faadbd7236a16eull, 0x84f1c640686289f4ull, 0x57a2499aaf789968ull},
};
// clang-format on

void PrintTo(const Pin &p, std::ostream *os) { *os << p.name; }

class PortPin : public ::testing::TestWithParam<Pin> {};

TEST_P(PortPin, OutputsKeepTheirDigests) {
    const Pin &p = GetParam();
    // A missing cartridge fails here with its path rather than as a failed run.
    ASSERT_TRUE(std::filesystem::exists(CART)) << CART;
    std::string dir = scratch_dir(std::string("port_pin_") + p.name);
    std::vector<std::string> extra;
    // Untranslated rows force the interpreter for both the CPU and the coprocessor. Translated
    // rows use the program's default path and must produce the same outputs.
    if (!p.translated) extra = {"--interp", "--interp-vxg"};
    if (std::string(p.mode) == "--hd") extra.insert(extra.end(), {"--hd", "4"});
    if (std::string(p.mode) == "--smooth") extra.push_back("--smooth");
    // Each run gets the row's extra options after its own, with the cartridge path last, and runs
    // in the row's scratch directory.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(CART);
        return run_program(VTR2_CART_RC, dir, args);
    };
    std::string last = std::to_string(FRAMES - 1);
    RunResult a = run({"--frames", std::to_string(FRAMES), "--hashlog", "a.txt", "--shot", last,
                       "--shotprefix", "shot", "--wav", "a.wav", "--savestate",
                       std::to_string(SAVE_AT), "a.state"});
    ASSERT_EQ(a.code, 0) << a.err;
    // The second run starts from the state saved at frame 200, so its hash log pins how a state
    // continues, not just how it is written.
    RunResult b = run(
        {"--frames", std::to_string(CONTINUE_FRAMES), "--state", "a.state", "--hashlog", "b.txt"});
    ASSERT_EQ(b.code, 0) << b.err;

    char shotname[32];
    // With FRAMES 300 this builds "/shot_00299", the file the first run wrote for its last frame.
    std::snprintf(shotname, sizeof shotname, "/shot_%05d", FRAMES - 1);
    bool hd = std::string(p.mode) == "--hd";
    ASSERT_FALSE(slurp(dir + "/a.txt").empty());
    // The HD shot must exist exactly when the row asks for --hd.
    ASSERT_EQ(std::filesystem::exists(dir + shotname + "_hd.bmp"), hd);
    // The status digest covers the stdout of both runs joined in order.
    Pin got = {p.name,
               p.translated,
               p.mode,
               fnv1a(slurp(dir + "/a.txt")),
               fnv1a(slurp(dir + shotname + ".bmp")),
               hd ? fnv1a(slurp(dir + shotname + "_hd.bmp")) : 0,
               fnv1a(slurp(dir + "/a.wav")),
               fnv1a(slurp(dir + "/a.state")),
               fnv1a(slurp(dir + "/b.txt")),
               fnv1a(a.out + b.out)};
    char row[400];
    // The row is printed in the same layout as PINS, so a failure's trace can be pasted over the
    // table as it stands.
    std::snprintf(row, sizeof row,
                  "    {\"%s\", %s, \"%s\", 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull, 0x%016" PRIx64
                  "ull, 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull, 0x%016" PRIx64
                  "ull, 0x%016" PRIx64 "ull},",
                  p.name, p.translated ? "true" : "false", p.mode, got.hashlog, got.shot,
                  got.shot_hd, got.wav, got.state, got.continued, got.status);
    // Every failure below carries this run's row and status text.
    SCOPED_TRACE(std::string("this run's row:\n") + row + "\nstatus:\n" + a.out + b.out);
    // Each output is compared separately so a failure names which one changed.
    EXPECT_EQ(got.hashlog, p.hashlog) << "hash log";
    EXPECT_EQ(got.shot, p.shot) << "shot";
    EXPECT_EQ(got.shot_hd, p.shot_hd) << "HD shot";
    EXPECT_EQ(got.wav, p.wav) << "WAV";
    EXPECT_EQ(got.state, p.state) << "save state";
    EXPECT_EQ(got.continued, p.continued) << "hash log continued from the state";
    EXPECT_EQ(got.status, p.status) << "status lines";
}

// Each instance is named after its row, so a single configuration can be picked by name.
INSTANTIATE_TEST_SUITE_P(Cart, PortPin, ::testing::ValuesIn(PINS),
                         [](const ::testing::TestParamInfo<Pin> &i) { return i.param.name; });

} // namespace
