// The main loop's decisions: frame schedule, sound staging, save-state slots.
#include "app/app.h"
#include "app/loop.h"
#include "app/osd.h"
#include "app/platform.h"
#include "app/settings.h"
#include "coprocessor/hd/hd.h"
#include "port/port.h"
#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/machine/machine.h"
#include "core/machine/serial.h"
#include "core/ppu/ppu.h"
#include "tests/ui/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A fake audio queue and machine: each frame adds its sound to the queue.
int fake_queue, fake_per_frame, fake_frames, fake_discards;
int fq() { return fake_queue; }
void ff() {
    fake_frames++;
    fake_queue += fake_per_frame;
}
void fd() { fake_discards++; }
const SchedHooks fake{fq, ff, fd};

TEST(Schedule, RateFollowsTheQueue) {
    EXPECT_EQ(sched_rate(3072) * FRAME_PERIOD, 0.016639357177205747);
    struct {
        int queued;
        double rate;
    } cases[] = {{0, 0.995}, {1536, 0.9975}, {4608, 1.0025}, {6144, 1.005}, {20000, 1.005}};
    for (auto c : cases)
        EXPECT_DOUBLE_EQ(sched_rate(c.queued), c.rate) << c.queued;
}

TEST(Schedule, OnePass) {
    struct Case {
        const char *what;
        bool audio;
        int queued, per_frame;
        double due, elapsed;
        int frames;
        double due_after; // < 0: the old due plus frames x rate x period
    } cases[] = {
        {"audio, queue full enough, nothing due", true, 2000, 800, 0.1, 0.05, 0, -1},
        {"audio, queue low: fill past 1,023", true, 500, 800, 0.1, 0.05, 1, -1},
        {"audio, queue low and slow frames", true, 0, 400, 0.1, 0.05, 3, -1},
        {"audio, empty queue: at most 4", true, 0, 100, 0.1, 0.05, 4, -1},
        {"audio, due by the clock", true, 3072, 800, 0.0, 0.04, 3, -1},
        {"audio, 1 s stall: 4 frames then reset", true, 3072, 800, 0.0, 1.0, 4, 1.0},
        {"audio, schedule far ahead: reset", true, 9000, 800, 1.0, 0.5, 0, 0.5},
        {"clock, due: until due passes elapsed", false, 0, 0, 0.0, 0.05, 4, -1},
        {"clock, two due", false, 0, 0, 0.0, 0.02, 2, -1},
        {"clock, not due", false, 0, 0, 0.1, 0.05, 0, -1},
        {"clock, 1 s stall: 4 frames then reset", false, 0, 0, 0.0, 1.0, 4, 1.0},
    };
    for (const Case &c : cases) {
        fake_queue = c.queued;
        fake_per_frame = c.per_frame;
        fake_frames = fake_discards = 0;
        Schedule s{10.0, c.due};
        double rate = c.audio ? sched_rate(c.queued) : 1.0;
        int ran = sched_pass(s, 10.0 + c.elapsed, c.audio, fake);
        EXPECT_EQ(ran, c.frames) << c.what;
        EXPECT_EQ(fake_frames, c.frames) << c.what;
        double want = c.due_after >= 0 ? c.due_after : c.due + c.frames * rate * FRAME_PERIOD;
        EXPECT_NEAR(s.due, want, 1e-12) << c.what;
        EXPECT_EQ(s.t0, 10.0) << c.what;
        // Without a device the machine's sound is dropped every pass.
        EXPECT_EQ(fake_discards, c.audio ? 0 : 1) << c.what;
    }
}

// A fake device that holds at most 8,192 frames.
int dev_queue;
std::vector<i16> dev_got;
int dev_busy() { return dev_queue; }
bool dev_put(const i16 *f, int n) {
    if (dev_queue + n > 8192) return false;
    dev_queue += n;
    dev_got.assign(f, f + 2 * n);
    return true;
}

struct Ring : ::testing::Test {
    void SetUp() override {
        loop_snd_busy = dev_busy;
        loop_snd_put = dev_put;
        ring_n = 0;
        dev_queue = 0;
        snd = 1;
    }
    void TearDown() override {
        snd = 0;
        ring_n = 0;
    }
};

TEST_F(Ring, VolumeScalesEverySample) {
    struct {
        int volume;
        i16 in, out;
    } cases[] = {{100, 1000, 1000}, {100, -32768, -32768}, {50, 1000, 500}, {50, -1000, -500},
                 {50, -1, -1},      {0, 32767, 0},         {0, -32768, 0},  {10, 2560, 250}};
    for (auto c : cases) {
        ring_n = 0;
        u32 frame = (u32)(u16)c.in | (u32)(u16)c.in << 16;
        ASSERT_EQ(ring_push_u32(&frame, 1, c.volume), 1);
        EXPECT_EQ(ring[0], c.out) << c.volume << " " << c.in;
        EXPECT_EQ(ring[1], c.out) << c.volume << " " << c.in;
    }
}

TEST_F(Ring, FullRingDropsTheNewestSound) {
    std::vector<u32> frames(1000, 0x00020001);
    ring_n = RING_FRAMES - 384;
    EXPECT_EQ(ring_push_u32(frames.data(), 1000, 100), 384);
    EXPECT_EQ(ring_n, RING_FRAMES);
    EXPECT_EQ(ring_push_u32(frames.data(), 1000, 100), 0);
}

TEST_F(Ring, FlushStopsWhenTheDeviceRefuses) {
    for (int i = 0; i < 3000; i++)
        ring[2 * i] = ring[2 * i + 1] = (i16)i;
    ring_n = 3000;
    dev_queue = 7000;
    ring_flush();
    // One block fits under 8,192; the rest stays, moved to the front, oldest first.
    EXPECT_EQ(dev_queue, 8024);
    EXPECT_EQ(dev_got[0], 0);
    EXPECT_EQ(ring_n, 3000 - 1024);
    EXPECT_EQ(ring[0], 1024);
    EXPECT_EQ(ring[2 * (ring_n - 1)], 2999);

    snd = 0; // no device: whatever is staged is dropped
    ring_flush();
    EXPECT_EQ(ring_n, 0);
}

// The tiny cartridge's NMI counts frames here.
u16 frame_count() { return wram[0x20] | wram[0x21] << 8; }

struct Slots : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        tiny_power_on();
        slot = 0;
        for (int i = 0; i < 3; i++)
            kovix_run_frame();
    }
    std::string msg() const { return osd_text; }
};

TEST_F(Slots, SaveThenLoadRestoresTheMachine) {
    slot_save();
    EXPECT_EQ(msg(), "Saved state 0");
    std::vector<u8> file = read_file("saves/slot0.state");
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(std::memcmp(file.data(), "SVT2", 4), 0);
    u16 saved = frame_count();
    u16 saved_pc = cpu.PC;
    for (int i = 0; i < 5; i++)
        kovix_run_frame();
    ASSERT_NE(frame_count(), saved);
    slot_load();
    EXPECT_EQ(msg(), "Loaded state 0");
    EXPECT_EQ(frame_count(), saved);
    EXPECT_EQ(cpu.PC, saved_pc);
}

// Paused, a loaded state shows its own picture at once, and the machine stays exactly as
// the state left it.
TEST_F(Slots, LoadedStateShowsItsPictureWithoutMovingOn) {
    slot_save();
    std::vector<u8> want = kovix_save();
    for (int i = 0; i < 5; i++)
        kovix_run_frame();
    std::fill(framebuf, framebuf + 256 * 239, 0xFF00FF00u); // an old picture: green
    ASSERT_TRUE(slot_load());
    still_frame();
    EXPECT_EQ(framebuf[100 * 256 + 128], 0xFFFF0000u) << "the state's red screen";
    EXPECT_TRUE(kovix_save() == want) << "the machine did not move on";
}

TEST_F(Slots, EmptySlotChangesNothing) {
    slot = 3;
    u16 before = frame_count();
    slot_load();
    EXPECT_EQ(msg(), "State 3 is empty");
    EXPECT_EQ(frame_count(), before);
}

TEST_F(Slots, DamagedFileIsRefusedAndTheGameGoesOn) {
    slot_save();
    std::vector<u8> good = read_file("saves/slot0.state");
    std::vector<u8> wrong_magic = good;
    wrong_magic[0] = 'X';
    std::vector<u8> wrong_version = good;
    wrong_version[4] = 3;
    std::vector<u8> short_file(good.begin(), good.end() - 1);
    std::vector<u8> long_file = good;
    long_file.push_back(0);
    struct {
        const char *what;
        std::vector<u8> bytes;
    } cases[] = {{"empty", {}},
                 {"not a state", std::vector<u8>(10, 0x41)},
                 {"magic", wrong_magic},
                 {"version", wrong_version},
                 {"cut short", short_file},
                 {"too long", long_file}};
    for (auto &c : cases) {
        write_file("saves/slot0.state", c.bytes);
        for (int i = 0; i < 2; i++)
            kovix_run_frame();
        u16 before = frame_count();
        std::vector<u8> ram(wram, wram + sizeof wram);
        slot_load();
        EXPECT_EQ(msg(), "State 0 is damaged") << c.what;
        EXPECT_EQ(std::memcmp(ram.data(), wram, sizeof wram), 0) << c.what;
        kovix_run_frame();
        EXPECT_NE(frame_count(), before) << c.what << ": the game runs on";
    }
}

TEST(SlotNumber, WrapsFromNineToZero) {
    slot = 8;
    slot_next();
    EXPECT_EQ(slot, 9u);
    EXPECT_STREQ(osd_text, "State slot 9");
    slot_next();
    EXPECT_EQ(slot, 0u);
    EXPECT_STREQ(osd_text, "State slot 0");
}

// A device that keeps every frame it was given, in order, and can be cleared.
std::vector<i16> heard;
int heard_clears;
bool heard_put(const i16 *f, int n) {
    if (dev_queue + n > 8192) return false;
    dev_queue += n;
    heard.insert(heard.end(), f, f + 2 * n);
    return true;
}
void heard_clear() {
    heard_clears++;
    dev_queue = 0;
}

// The menu's sample, streamed as the menu passes do (the device playing 1,024 frames
// between two passes).
struct Clips : Ring {
    std::vector<i16> a = std::vector<i16>(2 * 1536, 1000), b = std::vector<i16>(2 * 1536, 2000);
    int volume = cfg.volume;
    void SetUp() override {
        Ring::SetUp();
        loop_snd_put = heard_put;
        loop_snd_clear = heard_clear;
        heard.clear();
        heard_clears = 0;
        cfg.volume = 100;
    }
    void TearDown() override {
        audio_stop_clip();
        cfg.volume = volume;
        loop_snd_clear = snd_clear;
        Ring::TearDown();
    }
    void play_out() {
        for (int pass = 0; pass < 10 && clip; pass++) {
            stream_clip();
            dev_queue = std::max(0, dev_queue - 1024);
        }
    }
};

// 1,536 frames are a block and a half: the half block was kept back in the ring and
// played, at the old volume, in front of the next sound.
TEST_F(Clips, EachSoundStartsFromSilenceAndEndsWhole) {
    audio_play_clip(a.data(), 1536);
    play_out();
    EXPECT_EQ(clip, nullptr);
    EXPECT_EQ(heard.size(), a.size()) << "the whole clip, its last half block too";
    EXPECT_EQ(ring_n, 0);
    heard.clear();
    cfg.volume = 50;
    audio_play_clip(b.data(), 1536);
    play_out();
    ASSERT_EQ(heard.size(), b.size());
    EXPECT_EQ(heard.front(), 1000) << "the new clip at the new volume first";
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 1000), (long)b.size());

    // Started again while it plays: what the device holds of it is dropped.
    heard.clear();
    audio_play_clip(a.data(), 1536);
    stream_clip();
    ASSERT_GT(dev_queue, 0);
    int clears = heard_clears;
    audio_play_clip(a.data(), 1536);
    EXPECT_EQ(heard_clears, clears + 1);
    EXPECT_EQ(dev_queue, 0);
    // The game starts and drops the clip: nothing staged before is left to play.
    stream_clip();
    ring_push_i16(b.data(), 100, 100); // sound short of a block, waiting in the ring
    audio_stop_clip();
    EXPECT_EQ(ring_n, 0);
    EXPECT_EQ(dev_queue, 0);
}

// How many of the HD picture's dots (in its first 224 rows) hold more than one colour in
// their N x N pixels: none when the picture is the 1x one made larger.
int hd_detailed_dots() {
    int n = hd_active_scale, count = 0;
    for (int y = 0; y < 224; y++)
        for (int x = 0; x < 256; x++) {
            const u32 *block = hd_framebuf + (size_t)y * n * 256 * n + (size_t)x * n;
            bool flat = true;
            for (int r = 0; r < n && flat; r++)
                for (int m = 0; m < n && flat; m++)
                    flat = block[(size_t)r * 256 * n + m] == block[0];
            count += !flat;
        }
    return count;
}

// Paused with HD on, a loaded state of the test cartridge's spinning cube shows the HD
// picture the game shows when run with HD all along, not the 1x one made larger: the HD
// tiles are not part of a state, so it is the first picture the game draws wholly after
// the state. The machine stays as loaded.
TEST(PausedLoad, ShowsTheHdPictureAndLeavesTheMachineAsLoaded) {
    std::vector<u8> image = read_file(std::string(VTR2_BINARY_DIR) + "/cart/vtr2test.kvd");
    if (image.empty()) GTEST_SKIP() << "the test cartridge is not built yet";
    TempDir dir;
    image.resize(std::max<size_t>(image.size(), 0x8000));
    rom = image.data();
    rom_size = (u32)image.size();
    port_attach();
    kovix_init();
    hd_scale = 4;
    hd_reset();
    slot = 0;
    for (int i = 0; i < 200; i++)
        port_run_frame(PortFrame::HOLD);
    slot_save();
    std::vector<u8> want = kovix_save();
    // The pictures of the next 1.5 s, run with HD all along.
    size_t dots = (size_t)256 * 239 * 16;
    std::vector<std::vector<u32>> ahead;
    for (int i = 0; i < 90; i++) {
        port_run_frame(PortFrame::HOLD);
        ahead.emplace_back(hd_framebuf, hd_framebuf + dots);
    }
    ASSERT_GT(hd_detailed_dots(), 50) << "the running game's picture is HD";
    ASSERT_TRUE(slot_load());
    still_frame();
    EXPECT_GT(hd_detailed_dots(), 50) << "the loaded state's picture is HD";
    int hd_dots = (int)std::count_if(ppu_hdmask, ppu_hdmask + 256 * 224, [](u8 m) { return m; });
    EXPECT_GT(hd_dots, 50) << "dots drawn from HD tiles";
    EXPECT_TRUE(std::any_of(ahead.begin(), ahead.end(), [&](const std::vector<u32> &p) {
        return std::equal(p.begin(), p.end(), hd_framebuf);
    })) << "a picture of the game run with HD";
    EXPECT_TRUE(kovix_save() == want) << "the machine did not move on";
    // Running on from the state, the game's pictures come back in HD as after any load.
    for (int i = 0; i < 60; i++)
        port_run_frame(PortFrame::HOLD);
    EXPECT_GT(hd_detailed_dots(), 50);
    hd_scale = 0;
    hd_reset();
}

} // namespace
