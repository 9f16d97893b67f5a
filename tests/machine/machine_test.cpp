/*
 * Tests the machine core's power-on values and its save state: the byte layout of the machine
 * section, and loads of truncated, version 1 and out-of-range states. They also cover the reasons
 * kovix_state_check gives when it refuses a state. A state is an 8-byte header (magic and
 * version), then the CPU, machine, PPU, sound-unit and coprocessor sections in that order, and
 * offsets below count from the machine section's start at MACHINE_AT. Every test begins with
 * rig_power, which restores the same first power-on state. The damage test pairs each corrupted
 * field with the reason the check must give, then loads the state unchecked anyway and requires
 * three frames to end within bounded clocks.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "coprocessor/vxg/vxg.h"
#include "core/apu/apu.h"
#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/io/io.h"
#include "core/machine/face.h"
#include "core/machine/machine.h"
#include "core/ppu/ppu.h"
#include "core/timing/timing.h"
#include "tests/machine/rig.h"

namespace {

// Byte length of the section mem_serialize writes, which the test at 103 confirms; its last byte
// holds the frames still owed.
constexpr u64 MACHINE_SECTION = 131246;
// 8 header bytes plus the 18-byte CPU section, whose last byte is the stopped flag at 8 + 17.
constexpr u64 MACHINE_AT = 26;

// Loads only the first size bytes with no check, so a smaller size models a state cut short.
void load_state(const std::vector<u8> &v, u64 size) { ser_load(v.data(), size, kovix_serialize); }

// The rig powers the console alone: nothing of the port is hooked in.
TEST(Machine, RigRunsWithoutThePort) {
    rig_power();
    EXPECT_EQ(kovix_face.wram_written, nullptr);
    EXPECT_EQ(kovix_face.ppu_written, nullptr);
    EXPECT_EQ(kovix_face.line, nullptr);
    EXPECT_EQ(kovix_face.vblank, nullptr);
    EXPECT_EQ(kovix_face.power_on, nullptr);
    EXPECT_EQ(kovix_face.state_loaded, nullptr);
    EXPECT_EQ(kovix_face.due, nullptr);
}

TEST(Machine, PowerOn) {
    rig_power();
    // Work RAM is filled with 0x55 at power-on; the first and last of its 0x20000 bytes are
    // checked.
    EXPECT_EQ(wram[0], 0x55);
    EXPECT_EQ(wram[0x1FFFF], 0x55);
    EXPECT_EQ(timing.hcount, 0);
    EXPECT_EQ(timing.vcount, 0);
    EXPECT_EQ(cpu.PC, 0x8000);
    EXPECT_EQ(cpu.E, 1);
    EXPECT_EQ(io.htime, 0x1FF);
    EXPECT_EQ(io.vtime, 0x1FF);
    EXPECT_EQ(io.wrio, 0xFF);
    EXPECT_EQ(hd_dma_src, -1);
}

TEST(Machine, SaveStateLayout) {
    rig_power();
    cpu.A = 0x1122;
    cpu.PC = 0x8123;
    cpu.stopped = 1;
    wram[0] = 0xA0;
    wram[0x1FFFF] = 0xA1;
    // Eight distinct bytes show the byte order: the state holds them low byte first, as 8, 7, ...,
    // 1 at offset 131072.
    timing.master_clock = 0x0102030405060708ull;
    timing.vcount = 0x0A0B;
    io.wmadd = 0x1ABCD;
    io.nmitimen = 0x31;
    io.wrdiv = 0xBEEF;
    io.htime = 0x0123;
    timing.timeup = 1;
    io.joy_auto[1] = 0x5AA5;
    io.joy_latch[0] = 0xC0FFEE00;
    timing.dma[0].params = 0xD0;
    timing.dma[7].do_transfer = 0xD7;
    timing.hdmaen = 0xE5;
    std::vector<u8> s = kovix_save();
    ASSERT_GE(s.size(), MACHINE_AT + MACHINE_SECTION);
    // Magic "SVT2" followed by version 2 as a little-endian u32.
    EXPECT_EQ(std::memcmp(s.data(), "SVT2\x02\x00\x00\x00", 8), 0);
    EXPECT_EQ(s[8], 0x22);
    EXPECT_EQ(s[8 + 10], 0x23); // PC low
    EXPECT_EQ(s[8 + 17], 1);    // stopped
    struct {
        u64 at;
        std::vector<u8> bytes;
    } fields[] = {
        {0, {0xA0}},
        {131071, {0xA1}},
        {131072, {8, 7, 6, 5, 4, 3, 2, 1}},
        {131084, {0x0B, 0x0A, 0, 0}},
        {131089, {0xCD, 0xAB, 0x01, 0}},
        {131093, {0x31, 0xFF}},
        {131097, {0xEF, 0xBE}},
        {131103, {0x23, 0x01}},
        {131114, {1}},
        {131115 + 2, {0xA5, 0x5A}},
        {131123, {0x00, 0xEE, 0xFF, 0xC0}},
        {131132, {0xD0}},
        {131132 + 7 * 14 + 13, {0xD7}},
        {131244, {0xE5}},
    };
    // DMA channels take 14 bytes each, with do_transfer last, so dma[7]'s byte sits at 131132 + 98
    // + 13 = 131243. hdmaen follows at 131244, and the owed-frames byte at 131245 ends the
    // 131246-byte section.
    for (auto &f : fields)
        EXPECT_EQ(std::vector<u8>(s.begin() + MACHINE_AT + f.at,
                                  s.begin() + MACHINE_AT + f.at + f.bytes.size()),
                  f.bytes)
            << "machine section offset " << f.at;

    EXPECT_EQ(ser_save(mem_serialize).size(), MACHINE_SECTION);

    // The frames still owed to the frame loop close the machine section.
    timing.frame_done = 3;
    s = kovix_save();
    // The owed frames are the machine section's final byte.
    EXPECT_EQ(s[MACHINE_AT + MACHINE_SECTION - 1], 3);
    timing.frame_done = 0;
    // A full reload brings the owed count back from that byte.
    load_state(s, s.size());
    EXPECT_EQ(timing.frame_done, 3);
    timing.frame_done = 0;
}

TEST(Machine, TruncatedLoadRestoresAPrefix) {
    rig_power();
    wram[0x100] = 0x11;
    timing.master_clock = 1000;
    timing.hcount = 77;
    timing.vcount = 12;
    std::vector<u8> s = kovix_save();
    wram[0x100] = 0x22;
    timing.master_clock = 2000;
    timing.hcount = 88;
    timing.vcount = 13;
    cpu.A = 0xAAAA;
    // Cut inside hcount: work RAM and the master clock come back, the rest stays.
    load_state(s, MACHINE_AT + 131072 + 8 + 2);
    // The load stopped 2 bytes into the 4-byte hcount at offset 131080, so work RAM and the master
    // clock were restored, the half-read hcount kept its value and vcount, lying past the cut, was
    // untouched.
    EXPECT_EQ(wram[0x100], 0x11);
    EXPECT_EQ(timing.master_clock, 1000u);
    EXPECT_EQ(timing.hcount, 88);
    EXPECT_EQ(timing.vcount, 13);
    EXPECT_EQ(cpu.A, 0); // the CPU section lay wholly inside
}

TEST(Machine, StateCheckRefusesWhatIsNotAState) {
    rig_power();
    std::vector<u8> good = kovix_save();
    auto bad_magic = good;
    bad_magic[3] = '3';
    auto bad_version = good;
    bad_version[4] = 3;
    auto longer = good;
    longer.push_back(0);
    struct {
        const char *name;
        const std::vector<u8> *data;
        u64 size;
        bool ok;
        const char *why;
    } cases[] = {
        {"good", &good, good.size(), true, ""},
        {"magic", &bad_magic, bad_magic.size(), false, "not a save state"},
        {"version", &bad_version, bad_version.size(), false, "version 3"},
        {"short", &good, good.size() - 1, false, "cut short"},
        {"header only", &good, 8, false, "cut short"},
        {"tiny", &good, 3, false, "not a save state"},
        {"long", &longer, longer.size(), false, "too long"},
    };
    for (auto &c : cases) {
        char why[128] = "unset";
        EXPECT_EQ(kovix_state_check(c.data->data(), c.size, why, sizeof why), c.ok) << c.name;
        EXPECT_NE(std::strstr(why, c.why), nullptr) << c.name << ": " << why;
    }
    // A null state of size 0 with no reason buffer is refused without writing anything.
    EXPECT_FALSE(kovix_state_check(nullptr, 0, nullptr, 0));
    // Checking leaves the machine as it was.
    EXPECT_EQ(kovix_save(), good);
}

// States saved before the frames owed were kept (version 1) lack that last byte of the
// machine section; they still load, owing no frame, with every later section in place.
TEST(Machine, VersionOneStatesStillLoad) {
    rig_power();
    ppu_write(0x2100, 0x0F);
    const std::vector<u8> good = kovix_save();
    std::vector<u8> v1 = good;
    // A fresh machine owes no frames, so dropping this zero byte loses nothing but the field.
    ASSERT_EQ(v1[MACHINE_AT + MACHINE_SECTION - 1], 0);
    v1[4] = 1;
    // Erasing the byte shifts the PPU, sound and coprocessor sections down by one, as a version 1
    // state lays them out.
    v1.erase(v1.begin() + MACHINE_AT + MACHINE_SECTION - 1);
    char why[128] = "unset";
    EXPECT_TRUE(kovix_state_check(v1.data(), v1.size(), why, sizeof why)) << why;
    std::vector<u8> v1_long = v1;
    v1_long.push_back(0);
    // Version 1 fixes its own expected length: one byte more is refused.
    EXPECT_FALSE(kovix_state_check(v1_long.data(), v1_long.size(), why, sizeof why));
    EXPECT_NE(std::strstr(why, "too long"), nullptr) << why;

    timing.frame_done = 2;
    ppu_write(0x2100, 0x80);
    // The owed frames and the PPU register are dirtied first, so equality with good shows
    // frame_done reset to 0 and the later sections read from their shifted places.
    load_state(v1, v1.size());
    EXPECT_EQ(kovix_save(), good);
}

TEST(Machine, LoadKeepsTheBeamInsideTheFrame) {
    rig_power();
    std::vector<u8> s = kovix_save();
    // Writes a native u32 at a machine-section offset, overwriting the saved field.
    auto put32 = [&](u64 at, u32 v) { std::memcpy(&s[MACHINE_AT + at], &v, 4); };
    struct {
        i32 h, v;
        u32 port;
        i32 want_h, want_v;
        u32 want_port;
    } cases[] = {
        {-7, 5000, 0xFFFFFFFF, 0, 261, 0x1FFFF},
        {1364, -1, 0x20000, 1363, 0, 0},
        {100, 200, 0x1ABCD, 100, 200, 0x1ABCD},
    };
    for (auto &c : cases) {
        put32(131080, static_cast<u32>(c.h));
        put32(131084, static_cast<u32>(c.v));
        put32(131089, c.port);
        load_state(s, s.size());
        EXPECT_EQ(timing.hcount, c.want_h);
        EXPECT_EQ(timing.vcount, c.want_v);
        EXPECT_EQ(io.wmadd, c.want_port);
    }
}

} // namespace

namespace {

// Master clocks per frame: 262 lines of 1364, so 357,368.
constexpr u64 FRAME = 262 * 1364;

// Where the sound unit's and the coprocessor's sections start in a state.
struct Sections {
    u64 apu, vxg;
};
// Finds the section starts by serializing into a scratch buffer: CPU, machine and PPU give the
// sound unit's start after the 8-byte header, then the sound unit alone, measured from 0, gives
// the coprocessor's start.
Sections sections() {
    SerialBuffer b{};
    cpu_serialize(&b);
    mem_serialize(&b);
    ppu_serialize(&b);
    Sections at{8 + b.pos, 0};
    b.pos = 0;
    apu_serialize(&b);
    at.vxg = at.apu + b.pos;
    ser_free(&b);
    return at;
}

// memcpy reads and writes fields at any offset regardless of alignment.
template <typename T> T get(const std::vector<u8> &s, u64 at) {
    T v;
    std::memcpy(&v, &s[at], sizeof v);
    return v;
}
template <typename T> void put(std::vector<u8> &s, u64 at, T v) {
    std::memcpy(&s[at], &v, sizeof v);
}

// Each damaged state is either refused with a reason, leaving the machine as it was, or
// runs. Loaded without the check too, every one still ends its frames: no catch-up in
// the sound unit or the coprocessor is unbounded.
TEST(Machine, DamagedStatesRunOrAreRefused) {
    rig_power();
    // Enters native mode, enables IRQs and spins, so frames run with interrupts live.
    rig_rom(0x008000, {0x18, 0xFB, 0x58, 0x80, 0xFE}); // CLC; XCE; CLI; BRA *
    for (int f = 0; f < 2; f++)
        kovix_run_frame();
    const std::vector<u8> good = kovix_save();
    const Sections at = sections();
    const u64 clock = MACHINE_AT + 131072;
    // Offsets into the sound section, built from field sizes; the assertions at 287-291 confirm
    // each one lands on the live value it names.
    const u64 spc = at.apu + 65536 + 10 + 4 + 4 + 2 + 36;
    const u64 timer2 = at.apu + 65536 + 10 + 4 + 4 + 2 + 24 + 8;
    const u64 sample = spc + 8;
    const u64 sfr = at.vxg + 32, vclock = at.vxg + 632, vfrac = at.vxg + 640;
    // The frames owed close the machine section. Eight channels moving 65,536 bytes each
    // at 12 master clocks a byte span 6,291,456 clocks: 17.6 frames of 357,368.
    const u64 owed = MACHINE_AT + MACHINE_SECTION - 1;
    // 17.6 frames of DMA rounded up: a state may owe at most 18 frames.
    constexpr u8 OWED_MAX = 18;
    // The mixer: voice 3's level, envelope mode and pitch counter, then the counters
    // after the voices.
    const u64 voice3 = sample + 4 + 128 + 3 * sizeof(Voice);
    const u64 level = voice3 + offsetof(Voice, level), mode = voice3 + offsetof(Voice, mode),
              counter = voice3 + offsetof(Voice, counter);
    // gcount follows the voice array and 2 more bytes; hpos follows gcount and the echo history,
    // and eoff follows hpos.
    const u64 gcount = sample + 4 + 128 + sizeof apu.vo + 2,
              hpos = gcount + 4 + sizeof apu.echo_hist, eoff = hpos + 4;
    // The sample position and decoded count run on and wrap: every value is one a long
    // session reaches. Voice 3 playing at full gain, one sample a step.
    const u64 position = voice3 + offsetof(Voice, position),
              decoded = voice3 + offsetof(Voice, decoded), dsp3 = sample + 4 + 0x30;
    auto playing3 = [&](std::vector<u8> &s) {
        s[voice3 + offsetof(Voice, active)] = 1;
        s[dsp3 + 2] = 0x00; // pitch $1000
        s[dsp3 + 3] = 0x10;
        s[dsp3 + 5] = 0x00; // gain, not the envelope
        s[dsp3 + 7] = 0x7F; // direct gain
    };
    ASSERT_EQ(get<i32>(good, gcount), apu.gcounter);
    ASSERT_EQ(get<i32>(good, eoff), apu.echo_off);
    ASSERT_EQ(get<u64>(good, clock), timing.master_clock);
    ASSERT_EQ(get<u64>(good, spc), apu.spc_cycles);
    ASSERT_EQ(get<u64>(good, vclock), g.clock);

    using Damage = std::function<void(std::vector<u8> &)>;
    // 2^40 master clocks, a jump far beyond any catch-up the loader allows.
    const u64 shift = u64{1} << 40;
    struct {
        const char *name;
        Damage damage;
        const char *refused; // null: the state runs
    } cases[] = {
        {"master clock, bit 47 flipped", [&](auto &s) { s[clock + 5] ^= 0x80; }, "sound unit"},
        {"master clock, top bit", [&](auto &s) { s[clock + 7] ^= 0x80; }, "master clock"},
        {"sound clock at 0", [&](auto &s) { put<u64>(s, spc, 0); }, "sound unit"},
        {"sound clock far ahead", [&](auto &s) { put<u64>(s, spc, get<u64>(s, spc) + shift); },
         "sound unit"},
        {"sound timer", [&](auto &s) { put<i32>(s, timer2, 0x7FFFFFFF); }, "sound timer"},
        {"sample clock", [&](auto &s) { put<i32>(s, sample, -1); }, "sample clock"},
        {"voice level", [&](auto &s) { put<i32>(s, level, 0x7FFFFFF0); }, "voice's level"},
        {"voice level below 0", [&](auto &s) { put<i32>(s, level, -0x7FFFFFF0); }, "voice's level"},
        {"voice level at its top", [&](auto &s) { put<i32>(s, level, 2047); }, nullptr},
        {"envelope mode", [&](auto &s) { put<i32>(s, mode, 7); }, "envelope mode"},
        {"pitch counter", [&](auto &s) { put<i32>(s, counter, 0x7FFFFFFF); }, "pitch counter"},
        {"pitch counter at its top", [&](auto &s) { put<i32>(s, counter, 4095); }, nullptr},
        {"rate counter", [&](auto &s) { put<i32>(s, gcount, -0x80000000); }, "rate counter"},
        {"rate counter at its top", [&](auto &s) { put<i32>(s, gcount, 30719); }, nullptr},
        {"voice sample position at its top",
         [&](auto &s) {
             playing3(s);
             put<i32>(s, position, 0x7FFFFFFF);
             // 0x7FFFFFFF + 3 wraps to a negative i32, yet decoded still runs 3 ahead of position
             // modulo 2^32.
             put<i32>(s, decoded, 0x7FFFFFFF + 3u);
         },
         nullptr},
        {"voice decoded count at its bottom",
         [&](auto &s) {
             playing3(s);
             put<i32>(s, position, 0x7FFFFFFF - 3);
             // The most negative i32 is 4 ahead of 0x7FFFFFFC modulo 2^32, so the pair has wrapped
             // as a long run would.
             put<i32>(s, decoded, -0x7FFFFFFF - 1);
         },
         nullptr},
        {"echo history position", [&](auto &s) { put<i32>(s, hpos, 0x7FFFFFFF); }, "echo history"},
        {"echo offset", [&](auto &s) { put<i32>(s, eoff, 0x7FFFFFFC); }, "echo offset"},
        {"echo offset below 0", [&](auto &s) { put<i32>(s, eoff, -4); }, "echo offset"},
        {"running coprocessor far behind",
         [&](auto &s) {
             put<u16>(s, sfr, get<u16>(s, sfr) | SFR_GO);
             // A running coprocessor whose clock is 0 would owe catch-up over all elapsed master
             // clocks; stopped, the same clock is accepted.
             put<u64>(s, vclock, 0);
         },
         "coprocessor's clock"},
        {"coprocessor clock fraction", [&](auto &s) { put<u32>(s, vfrac, 0x10000); }, "fraction"},
        {"stopped coprocessor far behind", [&](auto &s) { put<u64>(s, vclock, 0); }, nullptr},
        {"all clocks moved together",
         [&](auto &s) {
             u64 m = get<u64>(s, clock);
             auto target = [](u64 mc) {
                 // Converts master clocks to sound-unit cycles at 1,024,000 per 21,477,272; the
                 // 128-bit product keeps mc * 1024000 from overflowing.
                 return static_cast<u64>(static_cast<unsigned __int128>(mc) * 1024000 / 21477272);
             };
             put<u64>(s, clock, m + shift);
             // The sound clock moves by the converted distance, so all three clocks stay in step
             // and the state passes.
             put<u64>(s, spc, get<u64>(s, spc) + target(m + shift) - target(m));
             put<u64>(s, vclock, get<u64>(s, vclock) + shift);
         },
         nullptr},
        {"frames owed at the limit", [&](auto &s) { s[owed] = OWED_MAX; }, nullptr},
        {"frames owed one over", [&](auto &s) { s[owed] = OWED_MAX + 1; }, "owes more frames"},
        {"frames owed at 255", [&](auto &s) { s[owed] = 255; }, "owes more frames"},
        {"beam outside the frame",
         [&](auto &s) {
             // hcount 2^30 and vcount 5000 pass the check because loading clamps the beam into the
             // frame.
             put<i32>(s, clock + 8, 1 << 30);
             put<i32>(s, clock + 12, 5000);
         },
         nullptr},
    };
    for (auto &c : cases) {
        std::vector<u8> s = good;
        c.damage(s);
        // good is reloaded so the comparison after the check has a known baseline.
        load_state(good, good.size());
        char why[160] = "";
        bool ok = kovix_state_check(s.data(), s.size(), why, sizeof why);
        EXPECT_EQ(ok, c.refused == nullptr) << c.name << ": " << why;
        if (c.refused) {
            EXPECT_NE(std::strstr(why, c.refused), nullptr) << c.name << ": " << why;
        }
        // A check, refused or not, must leave the machine exactly as good left it.
        EXPECT_EQ(kovix_save(), good) << c.name << ": the check changed the machine";

        // The damaged state is loaded even when the check refused it, to show the run itself stays
        // bounded.
        load_state(s, s.size());
        kovix_state_loaded();
        u64 t0 = timing.master_clock;
        for (int f = 0; f < 3; f++)
            kovix_run_frame();
        EXPECT_EQ(timing.vcount, 225) << c.name;
        // Three frames from any loaded state take at most three frames' worth of master clocks.
        EXPECT_LE(timing.master_clock - t0, 3 * FRAME) << c.name;
    }
}

} // namespace
