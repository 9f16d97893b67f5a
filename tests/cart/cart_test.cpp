// End-to-end runs of our test cartridge through the headless runner. Each test needs
// some of the real units; one whose unit is still a placeholder skips itself, so the
// tests switch on as the units arrive.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "app/rom.h"
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/vxg.h"
#include "core/apu/apu.h"
#include "core/bus/bus.h"
#include "core/machine/machine.h"
#include "core/rc/rc.h"
#include "port/pace.h"
#include "core/ppu/ppu.h"
#include "port/port.h"
#include "port/smooth.h"
#include "core/timing/timing.h"
#include "run_util.h"

int rom_browse(const char *given); // the ROM picker's check of a chosen file

namespace {

const std::string CART = std::string(VTR2_BINARY_DIR) + "/cart/vtr2test.kvd";

// Numbers the cartridge and the tests share, read from the cartridge's own source.
std::map<std::string, long> layout() {
    std::map<std::string, long> m;
    std::ifstream f(std::string(VTR2_SOURCE_DIR) + "/cart/layout.inc");
    std::string line;
    while (std::getline(f, line)) {
        char name[64], val[32];
        if (std::sscanf(line.c_str(), " %63[A-Z0-9_] = %31s", name, val) != 2) continue;
        m[name] = val[0] == '$' ? std::strtol(val + 1, nullptr, 16) : std::strtol(val, nullptr, 10);
    }
    return m;
}

// ---- which units are real ----

bool core_is_real() {
    static int known = -1;
    if (known < 0) {
        // Tests run as separate processes at once: each probes in a folder of its own.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        RunResult r = run_vtr2(scratch_dir("probe_core_" + name), {"--frames", "1", CART});
        known = r.out.find("clock=0 ") == std::string::npos && r.code == 0;
    }
    return known;
}

bool ppu_is_real() {
    ppu_reset();
    ppu_write(0x2100, 0x0F);
    ppu_write(0x2121, 0);
    ppu_write(0x2122, 0x1F);
    ppu_write(0x2122, 0x00);
    ppu_render_line(1);
    return framebuf[0] != 0;
}

bool apu_is_real() {
    apu_reset();
    timing.master_clock += 21477272 / 50;
    apu_catchup();
    static u32 buf[4096];
    return apu_take_samples(buf, 4096) > 0;
}

bool vxg_is_real() { return vxg_read(0x303B) == 4; }
// The port hands the HD renderer the game's hooks.
bool hd_is_real() {
    port_attach();
    return hd_game.hook_project != HD_NO_HOOK && vxg_is_hook(hd_game.hook_project);
}

#define NEED(cond, what)                                                                           \
    do {                                                                                           \
        if (!(cond)) GTEST_SKIP() << what << " is still a placeholder";                            \
    } while (0)

// ---- output readers ----

struct Bmp {
    int w = 0, h = 0;
    std::vector<u32> px;
    u32 at(int x, int y) const { return px[(size_t)y * w + x]; }
};

Bmp read_bmp(const std::string &path) {
    std::string s = slurp(path);
    Bmp b;
    if (s.size() < 54) return b;
    std::memcpy(&b.w, s.data() + 18, 4);
    int h;
    std::memcpy(&h, s.data() + 22, 4);
    b.h = -h;
    b.px.resize((size_t)b.w * b.h);
    if (s.size() >= 54 + b.px.size() * 4) std::memcpy(b.px.data(), s.data() + 54, b.px.size() * 4);
    return b;
}

u32 rgb5(int r, int g, int b) {
    auto c8 = [](int c) { return (u32)((c << 3) | (c >> 2)); };
    return 0xFF000000u | c8(r) << 16 | c8(g) << 8 | c8(b);
}

std::vector<std::string> lines(const std::string &s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}

// A hash-log line without its frame number.
std::string after_frame(const std::string &l) { return l.substr(l.find(' ') + 1); }

} // namespace

TEST(Cart, SelfCheckBlockPasses) {
    ASSERT_TRUE(std::filesystem::exists(CART)) << CART;
    NEED(core_is_real(), "the machine core");
    auto L = layout();
    std::string dir = scratch_dir("cart_selfcheck");
    std::filesystem::create_directory(dir + "/out");
    spit(dir + "/pad.txt", "0 0000\n100 8080\n");
    RunResult r =
        run_vtr2(dir, {"--frames", "150", "--script", "pad.txt", "--wramdump", "149", CART});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string w = slurp(dir + "/out/wramdump.bin");
    ASSERT_EQ(w.size(), 131072u);
    const u8 *res = (const u8 *)w.data();
    long base = L["RES_BASE"];
    ASSERT_EQ(std::string(w.data() + base, 4), "VTCK");

    struct Check {
        const char *name;
        bool needed;
    } checks[] = {
        {"CHK_ARITH", true},
        {"CHK_MUL", true},
        {"CHK_DIV", true},
        {"CHK_DIV0", true},
        {"CHK_VRAM", ppu_is_real()},
        {"CHK_CGRAM", ppu_is_real()},
        {"CHK_OAM", ppu_is_real()},
        {"CHK_WRAMDMA", true},
        {"CHK_SOUND", apu_is_real()},
        {"CHK_VXG", vxg_is_real()},
        {"CHK_NMI", true},
        {"CHK_IRQ", true},
        {"CHK_VXGIRQ", vxg_is_real()},
        {"CHK_GAMEFRAME", true},
    };
    bool all = true;
    for (const Check &c : checks) {
        u8 v = res[L["RES_CHECKS"] + L[c.name]];
        all &= v == 1;
        if (c.needed) {
            EXPECT_EQ(v, 1) << c.name;
        }
    }
    EXPECT_EQ(res[L["RES_ALL"]], all ? 1 : 0);
    u16 pad = (u16)(res[L["RES_PAD"]] | res[L["RES_PAD"] + 1] << 8);
    EXPECT_EQ(pad, 0x8080) << "pad 1 as the auto-read saw it";
    EXPECT_GT(res[L["RES_FRAMES"]] | res[L["RES_FRAMES"] + 1] << 8, 0);
    EXPECT_GT(res[L["RES_GAMEFRAMES"]] | res[L["RES_GAMEFRAMES"] + 1] << 8, 20);
    // The NMI's uploads to VRAM, CGRAM and OAM all ended inside vertical blank.
    int line = res[L["RES_DMA_LINE"]] | res[L["RES_DMA_LINE"] + 1] << 8;
    EXPECT_GE(line, 225);
    EXPECT_LE(line, 261);
}

TEST(Cart, HashLogRepeatsAcrossRunsAndSaveStates) {
    NEED(core_is_real(), "the machine core");
    std::string dir = scratch_dir("cart_hashlog");
    // Pad 1 changes before and after the save point; the continued run counts its
    // frames from 0, so its script is the same one moved 20 frames earlier.
    spit(dir + "/pad.txt", "0 0000\n15 8080\n30 1000\n");
    spit(dir + "/pad_late.txt", "0 8080\n10 1000\n");
    // The clone runs of Smooth and the HD capture must leave the machine as it was.
    for (std::string mode : {"", "--smooth", "--hd"}) {
        std::vector<std::string> extra;
        if (mode == "--hd") extra = {"--hd", "2"};
        if (mode == "--smooth") extra = {"--smooth"};
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.end(), extra.begin(), extra.end());
            args.push_back(CART);
            return run_vtr2(dir, args);
        };
        RunResult a = run({"--frames", "60", "--hashlog", "a.txt", "--script", "pad.txt"});
        RunResult b = run({"--frames", "60", "--hashlog", "b.txt", "--script", "pad.txt"});
        ASSERT_EQ(a.code, 0) << mode << a.err;
        EXPECT_EQ(a.out, b.out) << mode;
        std::vector<std::string> la = lines(slurp(dir + "/a.txt")),
                                 lb = lines(slurp(dir + "/b.txt"));
        ASSERT_EQ(la.size(), 60u) << mode;
        EXPECT_EQ(la, lb) << mode;

        // Saved after frame 19, loaded, 40 more frames: the same machine as frames 20-59.
        RunResult c =
            run({"--frames", "25", "--savestate", "19", "s.state", "--script", "pad.txt"});
        ASSERT_EQ(c.code, 0) << mode << c.err;
        RunResult d = run({"--frames", "40", "--state", "s.state", "--hashlog", "d.txt", "--script",
                           "pad_late.txt"});
        ASSERT_EQ(d.code, 0) << mode << d.err;
        std::vector<std::string> ld = lines(slurp(dir + "/d.txt"));
        ASSERT_EQ(ld.size(), 40u) << mode;
        for (size_t i = 0; i < ld.size(); i++)
            EXPECT_EQ(after_frame(ld[i]), after_frame(la[i + 20])) << mode << " " << i;
    }
}

TEST(Cart, ShotShowsTheSceneItBuilds) {
    NEED(core_is_real(), "the machine core");
    NEED(ppu_is_real(), "the picture unit");
    auto L = layout();
    std::string dir = scratch_dir("cart_shot");
    RunResult r = run_vtr2(dir, {"--frames", "91", "--shot", "90", CART});
    ASSERT_EQ(r.code, 0) << r.err;
    Bmp b = read_bmp(dir + "/shot_00090.bmp");
    ASSERT_EQ(b.w, 256);
    ASSERT_EQ(b.h, 224);
    // Checkerboard tile colour (4,4,4) or (8,8,8), plus the fixed colour's blue ramp
    // from HDMA: blue + row / 8 on picture row `row`.
    auto bg2 = [](int x, int row, int hofs) {
        int c = (((x + hofs) >> 3) ^ (row >> 3)) & 1 ? 8 : 4;
        return rgb5(c, c, c + row / 8);
    };
    EXPECT_EQ(b.at(100, 20), bg2(100, 20, 0)) << "BG2 with colour math";
    EXPECT_EQ(b.at(20, 20), rgb5(3, 3, 3 + 20 / 8)) << "window hides BG2: backdrop plus math";
    EXPECT_EQ(b.at(L["VXG_SPRITE_X"] + 4, L["VXG_SPRITE_Y"] + 5), rgb5(31, 16, 0)) << "sprite 0";
    EXPECT_EQ(b.at(220, 150), bg2(220, 150, 4)) << "BG2 shifted by the timer IRQ below its line";
    EXPECT_EQ(b.at(220, 100), bg2(220, 100, 0)) << "BG2 unshifted above it";
    // The IRQ comes at a dot late in its line, after that line was drawn: the shift
    // starts one line lower (picture row = line - 1). A timer that ignored the dot
    // would fire at the line's start and shift the line itself.
    int line = (int)L["IRQ_LINE"];
    EXPECT_EQ(b.at(220, line - 1), bg2(220, line - 1, 0)) << "the IRQ's own line is unshifted";
    EXPECT_EQ(b.at(220, line), bg2(220, line, 4)) << "the next line is shifted";
    EXPECT_EQ(b.at(66, 50), bg2(66, 50, 0)) << "bitmap corner is transparent";
    if (vxg_is_real()) {
        // The cube always covers the bitmap's centre, in one of its face colours.
        const u32 faces[] = {rgb5(31, 0, 0),  rgb5(0, 31, 0),  rgb5(0, 0, 31),
                             rgb5(31, 31, 0), rgb5(31, 0, 31), rgb5(0, 31, 31)};
        u32 c = b.at(128, 112);
        EXPECT_NE(std::find(std::begin(faces), std::end(faces), c), std::end(faces))
            << std::hex << c;
    }
}

TEST(Cart, WavHasTheSampleTone) {
    NEED(core_is_real(), "the machine core");
    NEED(apu_is_real(), "the sound unit");
    std::string dir = scratch_dir("cart_wav");
    RunResult r = run_vtr2(dir, {"--frames", "150", "--wav", "a.wav", CART});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string w = slurp(dir + "/a.wav");
    ASSERT_GT(w.size(), 44u + 4 * 24000);
    size_t n = (w.size() - 44) / 4;
    const int16_t *s = (const int16_t *)(w.data() + 44);
    // Goertzel power of the left channel over the last half second.
    auto power = [&](double hz) {
        double k = 2 * std::cos(2 * M_PI * hz / 48000), a = 0, b = 0;
        for (size_t i = n - 24000; i < n; i++) {
            double c = s[2 * i] + k * a - b;
            b = a;
            a = c;
        }
        return a * a + b * b - k * a * b;
    };
    double tone = power(1000);
    EXPECT_GT(tone, 1e9) << "the 1 kHz loop is playing";
    for (double hz : {600.0, 1500.0, 2500.0})
        EXPECT_GT(tone, 20 * power(hz)) << hz;
}

TEST(Cart, HdShotHasSharperPolygons) {
    NEED(core_is_real(), "the machine core");
    NEED(ppu_is_real(), "the picture unit");
    NEED(vxg_is_real(), "the coprocessor");
    NEED(hd_is_real(), "the HD renderer");
    std::string dir = scratch_dir("cart_hd");
    RunResult r = run_vtr2(dir, {"--frames", "91", "--hd", "2", "--shot", "90", CART});
    ASSERT_EQ(r.code, 0) << r.err;
    Bmp one = read_bmp(dir + "/shot_00090.bmp"), hd = read_bmp(dir + "/shot_00090_hd.bmp");
    ASSERT_EQ(hd.w, 512);
    ASSERT_EQ(hd.h, 448);
    // A 2x2 block of the HD picture that is not one colour is detail the 1x picture
    // cannot have: the cube's edges drawn at twice the resolution.
    int mixed = 0, cube = 0;
    for (int y = 48; y < 176; y++)
        for (int x = 64; x < 192; x++) {
            u32 a = hd.at(2 * x, 2 * y);
            bool uniform = a == hd.at(2 * x + 1, 2 * y) && a == hd.at(2 * x, 2 * y + 1) &&
                           a == hd.at(2 * x + 1, 2 * y + 1);
            mixed += !uniform;
            cube += one.at(x, y) != one.at(66, 50);
        }
    EXPECT_GT(cube, 500) << "the cube is on screen";
    EXPECT_GT(mixed, 40) << "edges are drawn at 2x";
    // Every corner the fill drew was captured exactly at the projection.
    long long seen = 0;
    double matched = 0;
    size_t at = r.out.find("hd vertices ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "hd vertices %lld, sub-pixel matched %lf%%", &seen,
                          &matched),
              2);
    EXPECT_GT(seen, 100);
    EXPECT_EQ(matched, 100.0);
}

TEST(Cart, CoverageRunListsReturnsAndIndirectJumps) {
    NEED(core_is_real(), "the machine core");
    std::string dir = scratch_dir("cart_cov");
    RunResult r = run_vtr2(dir, {"--frames", "20", "--cov", "c", CART});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("rc_hits=0 misses=0 "), std::string::npos) << r.out;
    std::vector<std::string> jl = lines(slurp(dir + "/c_jumps.txt"));
    ASSERT_FALSE(jl.empty());
    std::set<std::string> unique(jl.begin(), jl.end());
    EXPECT_EQ(unique.size(), jl.size()) << "each pair once";
    for (const std::string &l : jl) {
        unsigned from, to;
        char tail;
        ASSERT_EQ(std::sscanf(l.c_str(), "%6x %6x%c", &from, &to, &tail), 2) << l;
        EXPECT_EQ(l.size(), 13u) << l;
    }
    // From work RAM the cartridge runs only what it copied there from its ROM: the
    // interrupt entries at $0108/$010C and one block of code from $0700, each copied whole
    // (the same distance from its ROM bytes throughout).
    std::vector<std::string> rl = lines(slurp(dir + "/c_ramexec.txt"));
    ASSERT_FALSE(rl.empty()) << "the interrupt handlers run from work RAM";
    std::set<long> stub_shift, code_shift;
    for (const std::string &l : rl) {
        unsigned addr, src;
        ASSERT_EQ(std::sscanf(l.c_str(), "%6x %x", &addr, &src), 2) << l;
        ASSERT_NE(src, 0xFFFFFFFFu) << "not copied from the ROM: " << l;
        bool stub = addr >= 0x0108 && addr < 0x0110, code = addr >= 0x0700 && addr < 0x0C00;
        ASSERT_TRUE(stub || code) << l;
        (stub ? stub_shift : code_shift).insert((long)src - (long)addr);
    }
    EXPECT_EQ(stub_shift.size(), 1u);
    EXPECT_EQ(code_shift.size(), 1u);
    std::string cpu = slurp(dir + "/c_cpu.bin");
    ASSERT_EQ(cpu.size(), 16u << 20);
    EXPECT_NE(cpu[0x8000], 0) << "the reset entry ran";
}

TEST(Cart, PolygonDumpAndCoprocessorProfile) {
    NEED(core_is_real(), "the machine core");
    NEED(vxg_is_real(), "the coprocessor");
    NEED(hd_is_real(), "the HD renderer");
    std::string dir = scratch_dir("cart_polydump");
    RunResult r = run_vtr2(dir, {"--frames", "60", "--polydump", "3", "--vxgprof", "p.bin", CART});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> polys;
    for (const std::string &l : lines(r.err))
        if (l.rfind("poly ", 0) == 0) polys.push_back(l);
    ASSERT_EQ(polys.size(), 3u) << r.err;
    for (const std::string &l : polys)
        EXPECT_EQ(l.rfind("poly n=4 col=", 0), 0u) << l;

    std::string p = slurp(dir + "/p.bin");
    ASSERT_EQ(p.size(), 8388608u * 4);
    auto count = [&](u32 addr) {
        u32 c;
        std::memcpy(&c, p.data() + 4 * (size_t)addr, 4);
        return c;
    };
    u32 starts = count(0x018000), fills = count(0x01C4B2), plots = count(0x01C5AC);
    EXPECT_GT(starts, 10u) << "a picture every other frame";
    EXPECT_GE(fills, starts) << "at least one face per picture";
    EXPECT_GT(plots, 100 * fills) << "spans are plotted";
}

// ---- the cartridge as a console program ----

TEST(Cart, HeaderIdentifiesTheCartridge) {
    std::string image = slurp(CART);
    ASSERT_EQ(image.size(), 131072u);
    const u8 *h = (const u8 *)image.data() + 0x7FB0; // $00:FFB0, the extended header first
    EXPECT_EQ(std::string((const char *)h + 0x10, 21), "VTR2 TEST CARTRIDGE  ");
    EXPECT_EQ(h[0x25], 0x20) << "32 KiB banks, slow ROM";
    EXPECT_EQ(h[0x26], 0x15) << "ROM, coprocessor, its RAM and a battery";
    EXPECT_EQ(1024u << h[0x27], image.size()) << "ROM size";
    EXPECT_EQ(h[0x2A], 0x33) << "extended header present";
    EXPECT_EQ(1024u << h[0x0D], 65536u) << "coprocessor RAM size";
    u16 comp = (u16)(h[0x2C] | h[0x2D] << 8), sum = (u16)(h[0x2E] | h[0x2F] << 8);
    EXPECT_EQ(comp ^ sum, 0xFFFF);
    unsigned total = 0;
    for (unsigned char c : image)
        total += c;
    EXPECT_EQ(sum, (u16)total);
    // Not the game: the ROM picker refuses it by its title.
    std::string dir = scratch_dir("cart_header");
    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    int page = rom_browse(CART.c_str());
    std::filesystem::current_path(cwd);
    EXPECT_EQ(page, 1);
    EXPECT_FALSE(std::filesystem::exists(dir + "/vtr2.kvd"));
}

namespace {

// The picture's middle, where the cube is drawn and no sprite passes.
std::vector<u32> cube_area() {
    std::vector<u32> v;
    for (int y = 40; y < 160; y++)
        v.insert(v.end(), framebuf + (size_t)y * 256 + 64, framebuf + (size_t)y * 256 + 192);
    return v;
}

struct SmoothRun {
    enum Kind { REAL, IN_BETWEEN, FAILED };
    std::vector<Kind> kind;
    std::vector<std::vector<u32>> cube;
    std::vector<u32> centre;
    std::vector<u8> boost;
};

// The cartridge in this process, frame by frame as the runner drives it, so that the
// in-between frames can be told from the real ones.
SmoothRun run_in_process(int frames, bool with_smooth, int cap) {
    std::string rom = slurp(CART);
    rom_load_bytes((const u8 *)rom.data(), (u32)rom.size());
    rc_enabled = 0;
    vrc_enabled = 0;
    smooth_on = with_smooth;
    pace_cap = cap;
    port_attach();
    kovix_init();
    hd_reset();
    smooth_reset();
    SmoothRun r;
    for (int d = 0; d < frames; d++) {
        port_run_frame(PortFrame::HOLD);
        r.boost.push_back(pace_boost);
        bool interp = smooth.cur_interp;
        smooth_present();
        r.kind.push_back(!interp          ? SmoothRun::REAL
                         : smooth.cl_done ? SmoothRun::IN_BETWEEN
                                          : SmoothRun::FAILED);
        r.cube.push_back(cube_area());
        r.centre.push_back(framebuf[112 * 256 + 128]);
    }
    return r;
}

} // namespace

// Where on its line each write of the timer handler's scroll value lands.
std::vector<std::pair<int, int>> timer_scroll_writes;
void note_timer_scroll(int kind, u32 addr, u8 v) {
    if (kind == BUS_WRITE && (addr & 0x40FFFF) == 0x210F && v == 4)
        timer_scroll_writes.push_back({timing.vcount, timing.hcount});
}

// The timer IRQ's handler shifts BG2 from the line after IRQ_LINE. Its scroll write lands
// in that line's horizontal blank, well after the line's picture and well before the next
// line, so which line first takes the shift does not hang on a few clocks. A frame whose
// handler was held up (a transfer or a slow instruction when the IRQ came) may land
// elsewhere; nearly every frame is on time.
TEST(Cart, TimerScrollWriteLandsWellInsideItsLine) {
    NEED(core_is_real(), "the machine core");
    NEED(ppu_is_real(), "the picture unit");
    auto L = layout();
    timer_scroll_writes.clear();
    bus_trace = note_timer_scroll;
    run_in_process(300, false, 0);
    bus_trace = nullptr;
    ASSERT_GT(timer_scroll_writes.size(), 250u);
    size_t inside = 0;
    for (auto [line, at] : timer_scroll_writes)
        inside += line == L["IRQ_LINE"] && at >= 1024 + 96 && at <= 1364 - 96;
    EXPECT_GE(inside * 100, timer_scroll_writes.size() * 95)
        << inside << " of " << timer_scroll_writes.size();
}

TEST(Cart, SmoothMakesInBetweenFrames) {
    NEED(core_is_real(), "the machine core");
    NEED(ppu_is_real(), "the picture unit");
    NEED(vxg_is_real(), "the coprocessor");
    SmoothRun r = run_in_process(300, true, 3);
    int clones = 0, failed = 0, triples = 0;
    const u32 faces[] = {rgb5(31, 0, 0),  rgb5(0, 31, 0),  rgb5(0, 0, 31),
                         rgb5(31, 31, 0), rgb5(31, 0, 31), rgb5(0, 31, 31)};
    for (size_t d = 0; d < r.kind.size(); d++) {
        clones += r.kind[d] == SmoothRun::IN_BETWEEN;
        failed += r.kind[d] == SmoothRun::FAILED;
        if (r.kind[d] != SmoothRun::IN_BETWEEN) continue;
        EXPECT_NE(std::find(std::begin(faces), std::end(faces), r.centre[d]), std::end(faces))
            << "frame " << d << ": the in-between picture shows the cube";
        if (d == 0 || d + 1 == r.kind.size()) continue;
        if (r.kind[d - 1] != SmoothRun::REAL || r.kind[d + 1] != SmoothRun::REAL) continue;
        // A game frame of two video frames: shown, in-between, next shown.
        triples++;
        EXPECT_NE(r.cube[d], r.cube[d - 1]) << "frame " << d << " repeats the one before";
        EXPECT_NE(r.cube[d], r.cube[d + 1]) << "frame " << d << " repeats the one after";
    }
    // Game frames of two video frames give one in-between frame each, long ones several.
    EXPECT_GT(clones, 100) << "clone runs that made a frame";
    EXPECT_GT(triples, 80);
    EXPECT_EQ(failed, 0) << "clone runs that found no swap";
    int boosted = 0;
    for (u8 b : r.boost)
        boosted += b;
    EXPECT_GT(boosted, 0) << "Smooth's pace cap boosts the long game frames";
}

TEST(Cart, PaceBoostSpeedsTheLongGameFrame) {
    NEED(core_is_real(), "the machine core");
    auto L = layout();
    std::string dir = scratch_dir("cart_pace");
    std::filesystem::create_directory(dir + "/out");
    auto res = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--frames", "300", "--wramdump", "299"});
        args.push_back(CART);
        RunResult r = run_vtr2(dir, args);
        EXPECT_EQ(r.code, 0) << r.err;
        std::string w = slurp(dir + "/out/wramdump.bin");
        EXPECT_EQ(w.size(), 131072u);
        w.resize(131072);
        auto word = [&](const char *name) {
            long a = L[name];
            return (u8)w[a] | (u8)w[a + 1] << 8;
        };
        return std::map<std::string, int>{{"boosted", word("RES_BOOSTED")},
                                          {"vbl", word("RES_LONGVBL")},
                                          {"longs", word("RES_LONGS")}};
    };
    auto off = res({}), on = res({"--pace", "3"});
    ASSERT_GE(off["longs"], 2) << "long game frames ran";
    ASSERT_GE(on["longs"], 2);
    EXPECT_EQ(off["boosted"], 0) << "no cap, no boost";
    EXPECT_GE(off["vbl"], 5) << "the long frame's work takes five video frames unboosted";
    // The boost starts at the third video frame of the lag; from then the work runs
    // four times as fast.
    EXPECT_GT(on["boosted"], 0) << "the cartridge saw its CPU run faster";
    EXPECT_LE(on["vbl"], 4);

    // In this process: the boost comes in a few runs (the long game frames, and the
    // first game frame after the boot), never in the regular ones of two video frames.
    SmoothRun p = run_in_process(300, false, 3);
    int runs = 0;
    for (size_t d = 0; d < p.boost.size(); d++)
        runs += p.boost[d] && (d == 0 || !p.boost[d - 1]);
    EXPECT_GE(runs, 2);
    EXPECT_LE(runs, on["longs"] + 1);
}

TEST(Cart, SmoothLeavesTheRealMachineAsItWas) {
    NEED(core_is_real(), "the machine core");
    NEED(vxg_is_real(), "the coprocessor");
    std::string dir = scratch_dir("cart_smooth_hash");
    auto run = [&](std::vector<std::string> args) {
        args.push_back(CART);
        RunResult r = run_vtr2(dir, args);
        EXPECT_EQ(r.code, 0) << r.err;
        return r;
    };
    // Smooth's clone runs leave no trace: the real machine's log equals that of a run
    // with the same pace cap and no Smooth.
    run({"--frames", "200", "--smooth", "--hashlog", "a.txt"});
    run({"--frames", "200", "--smooth", "--hashlog", "b.txt"});
    run({"--frames", "200", "--pace", "3", "--hashlog", "p.txt"});
    std::vector<std::string> la = lines(slurp(dir + "/a.txt"));
    ASSERT_EQ(la.size(), 200u);
    EXPECT_EQ(la, lines(slurp(dir + "/b.txt")));
    EXPECT_EQ(la, lines(slurp(dir + "/p.txt")));

    // Saved at frame 99 (between long game frames: the pace state is not saved) and run
    // on with Smooth: the same frames 100-199.
    run({"--frames", "100", "--smooth", "--savestate", "99", "s.state"});
    run({"--frames", "100", "--smooth", "--state", "s.state", "--hashlog", "d.txt"});
    std::vector<std::string> ld = lines(slurp(dir + "/d.txt"));
    ASSERT_EQ(ld.size(), 100u);
    for (size_t i = 0; i < ld.size(); i++)
        EXPECT_EQ(after_frame(ld[i]), after_frame(la[i + 100])) << i;
}
