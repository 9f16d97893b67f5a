// Catch-up, the two 48 kHz paths, the rings, silencing and the save section.
#include "core/machine/serial.h"
#include "tests/apu/apu_fixture.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

// A looping 32-sample sine (two BRR blocks, shift 12, filter 0) on voice 0 with
// direct gain, volumes 64 and the main volume 64. The sound CPU sleeps.
void sine_voice(int pitch) {
    apu_power_on();
    park_spc();
    const u16 dir = 0x3000, smp = 0x4000;
    apu.aram[dir] = apu.aram[dir + 2] = 0x00;
    apu.aram[dir + 1] = apu.aram[dir + 3] = smp >> 8;
    for (int b = 0; b < 2; b++) {
        apu.aram[smp + b * 9] = b ? 0xC3 : 0xC0;
        for (int k = 0; k < 16; k += 2) {
            auto nib = [&](int j) {
                int v = static_cast<int>(std::lround(7 * std::sin(2 * M_PI * (b * 16 + j) / 32)));
                return static_cast<u8>(v & 15);
            };
            apu.aram[smp + b * 9 + 1 + k / 2] = static_cast<u8>(nib(k) << 4 | nib(k + 1));
        }
    }
    apu_dsp_write(0x6C, 0x00);
    apu_dsp_write(0x5D, dir >> 8);
    apu_dsp_write(0x0C, 64);
    apu_dsp_write(0x1C, 64);
    apu_dsp_write(0x00, 64);
    apu_dsp_write(0x01, 64);
    apu_dsp_write(0x02, static_cast<u8>(pitch));
    apu_dsp_write(0x03, static_cast<u8>(pitch >> 8));
    apu_dsp_write(0x07, 0x7F);
    apu_dsp_write(0x4C, 0x01);
}

// Runs for `cycles` sound-CPU cycles, draining the ring every 10 ms.
std::vector<u32> collect(u64 cycles, int which = 1) {
    std::vector<u32> out;
    for (u64 done = 0; done < cycles; done += 10240) {
        run_spc_cycles(10240);
        std::vector<u32> d = drain(which);
        out.insert(out.end(), d.begin(), d.end());
    }
    return out;
}

void measure(const std::vector<u32> &f, int *crossings, double *rms) {
    *crossings = 0;
    double sum = 0;
    for (size_t i = 0; i < f.size(); i++) {
        int v = frame_left(f[i]);
        EXPECT_EQ(v, frame_right(f[i]));
        if (i > 0 && frame_left(f[i - 1]) < 0 && v >= 0) ++*crossings;
        sum += double(v) * v;
    }
    *rms = std::sqrt(sum / f.size());
}

TEST(ApuClock, CatchupTargetIsExact) {
    apu_power_on();
    apu.s.halted = 1;
    timing.master_clock = 21477272;
    apu_catchup();
    EXPECT_EQ(apu.spc_cycles, 1024000u);
    // 400 days in: master clock x sound rate no longer fits 64 bits.
    const u64 days = 400ull * 86400;
    timing.master_clock = 21477272ull * days - 1;
    apu.spc_cycles = 1024000ull * days - 1;
    apu_catchup();
    EXPECT_EQ(apu.spc_cycles, 1024000ull * days - 1);
    timing.master_clock += 1;
    apu_catchup();
    EXPECT_EQ(apu.spc_cycles, 1024000ull * days + 1);
}

TEST(ApuClock, CatchupOvershootsByTheLastInstruction) {
    apu_power_on();
    apu.control = 0;
    apu.aram[0x200] = 0x9E; // div: 12 cycles
    apu.aram[0x201] = 0x2F; // bra $0200
    apu.aram[0x202] = 0xFD;
    apu.s.PC = 0x200;
    timing.master_clock = master_for_spc(1);
    apu_catchup();
    EXPECT_EQ(apu.spc_cycles, 12u);
    EXPECT_EQ(apu.sample_clock, 12);
}

TEST(ApuOutput, StandardPathFrameCounts) {
    apu_power_on();
    apu.s.halted = 1;
    run_spc_cycles(8 * 32);
    EXPECT_EQ(apu_out.rs_in, 8u);
    EXPECT_TRUE(drain().empty());
    run_spc_cycles(32);
    EXPECT_EQ(drain().size(), 2u);
    run_spc_cycles(2 * 32 * 100);
    EXPECT_EQ(drain().size(), 300u); // three frames per two steps
}

TEST(ApuOutput, PathSelection) {
    apu_power_on();
    apu.s.halted = 1;
    apu_hq = 1;
    run_spc_cycles(2 * 32 * 10);
    EXPECT_EQ(apu_out.rs_in, 0u);
    EXPECT_EQ(drain().size(), 30u);
    apu_dual = 1;
    run_spc_cycles(2 * 32 * 10);
    EXPECT_EQ(apu_out.rs_in, 20u);
    EXPECT_EQ(drain(2).size(), 30u);
    EXPECT_FALSE(drain(1).empty());
    u32 buf[4];
    EXPECT_EQ(apu_take_samples(buf, 0), 0);
    EXPECT_EQ(apu_take_samples2(buf, -1), 0);
}

class ApuSine : public ::testing::TestWithParam<int> {};

TEST_P(ApuSine, KnownToneAtKnownPitch) {
    // Pitch $1000 plays 32,000 samples a second: a 32-sample period is 1 kHz.
    sine_voice(0x1000);
    apu_hq = GetParam();
    run_spc_cycles(1024000 / 10);
    drain();
    std::vector<u32> f = collect(1024000);
    ASSERT_NEAR(static_cast<double>(f.size()), 48000, 2);
    int crossings;
    double rms;
    measure(f, &crossings, &rms);
    EXPECT_NEAR(crossings, 1000, 1);
    // Peak 7 x 4096 x (2032/2048) x (64/128)^2 = 7112; a sine's RMS is peak / sqrt 2.
    EXPECT_NEAR(rms, 7112 / std::sqrt(2.0), 7112 * 0.08);
}

INSTANTIATE_TEST_SUITE_P(Paths, ApuSine, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return i.param ? "high_quality" : "standard";
                         });

TEST(ApuOutput, HighQualityEchoTermIsInterpolatedAcrossTheStep) {
    // An echo impulse through the newest FIR tap: the echo term is (2048, 1024) in
    // the first DSP step and 0 in the second. The high-quality frames sit at 0 and
    // 2/3 of the first step and 1/3 of the second, between the previous step's term
    // and this one's.
    apu_power_on();
    apu.s.halted = 1;
    apu_dsp_write(0x6C, 0x00);
    apu_dsp_write(0x6D, 0x60);
    apu_dsp_write(0x7D, 0x01);
    apu_dsp_write(0x7F, 64);
    apu_dsp_write(0x2C, 64);
    apu_dsp_write(0x3C, 64);
    apu.aram[0x6001] = 0x20; // left 8192
    apu.aram[0x6003] = 0x10; // right 4096
    apu_hq = 1;
    run_spc_cycles(2 * 32);
    const std::vector<u32> f = drain();
    ASSERT_EQ(f.size(), 3u);
    const int expect[3][2] = {{0, 0}, {1365, 683}, {1365, 683}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(frame_left(f[i]), expect[i][0]) << i;
        EXPECT_EQ(frame_right(f[i]), expect[i][1]) << i;
    }
}

TEST(ApuOutput, HighQualityInstantsUseThePositionBeforeTheAdvance) {
    // Half a sample per step from key-on: the ring holds 0, 0, 0, then the block's
    // first sample R = 7 x 4096 (doubled). The instants fall at q = 0 and 1/3 in
    // the first step and 2/3 in the second, so the cubic through (0, 0, 0, R)
    // gives 0.5 f^2 (f - 1) R, times 2032/2048 x 64/128 x 64/128.
    apu_power_on();
    apu.s.halted = 1;
    const u16 dir = 0x3000, smp = 0x4000;
    apu.aram[dir + 1] = apu.aram[dir + 3] = smp >> 8;
    apu.aram[smp] = 0xC3;
    apu.aram[smp + 1] = 0x70;
    const u8 regs[][2] = {{0x6C, 0x00}, {0x5D, dir >> 8}, {0x0C, 64},   {0x1C, 64},  {0x00, 64},
                          {0x01, 64},   {0x03, 0x08},     {0x07, 0x7F}, {0x4C, 0x01}};
    for (const auto &r : regs)
        apu_dsp_write(r[0], r[1]);
    apu_hq = 1;
    run_spc_cycles(2 * 32);
    const std::vector<u32> f = drain();
    ASSERT_EQ(f.size(), 3u);
    const int expect[3] = {0, -263, -527};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(frame_left(f[i]), expect[i], 1) << i;
        EXPECT_EQ(frame_left(f[i]), frame_right(f[i])) << i;
    }
}

TEST(ApuOutput, FramesRoundHalfwayToEven) {
    // A noise voice at level 16 gives exactly -2.5 on the left (volume 32, main
    // volume 5) and -0.5 on the right (main volume 1) on the high-quality path.
    apu_power_on();
    apu.s.halted = 1;
    const u8 regs[][2] = {{0x6C, 0x00}, {0x0C, 5},    {0x1C, 1},    {0x00, 32},
                          {0x01, 32},   {0x07, 0x01}, {0x3D, 0x01}, {0x4C, 0x01}};
    for (const auto &r : regs)
        apu_dsp_write(r[0], r[1]);
    apu_hq = 1;
    run_spc_cycles(32);
    const std::vector<u32> f = drain();
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(frame_left(f[0]), -2);
    EXPECT_EQ(frame_right(f[0]), 0);
}

TEST(ApuOutput, HalfPitchHalvesTheFrequency) {
    sine_voice(0x0800);
    run_spc_cycles(1024000 / 10);
    drain();
    int crossings;
    double rms;
    measure(collect(1024000), &crossings, &rms);
    EXPECT_NEAR(crossings, 500, 1);
}

TEST(ApuOutput, FullRingDropsNewFramesAndKeepsTheOldest) {
    sine_voice(0x0733);
    std::vector<u32> reference;
    for (int i = 0; i < 20; i++) {
        run_spc_cycles(1024000 / 100);
        std::vector<u32> d = drain();
        reference.insert(reference.end(), d.begin(), d.end());
    }
    ASSERT_GT(reference.size(), 9000u);
    sine_voice(0x0733);
    run_spc_cycles(1024000 / 100 * 20);
    std::vector<u32> held = drain();
    ASSERT_EQ(held.size(), 8191u);
    EXPECT_TRUE(std::equal(held.begin(), held.end(), reference.begin()));
    run_spc_cycles(32 * 20);
    EXPECT_EQ(drain().size(), 30u); // the resampler kept advancing meanwhile
}

TEST(ApuOutput, MuteAndSilence) {
    sine_voice(0x1000);
    run_spc_cycles(32 * 100);
    drain();
    apu_dsp_write(0x6C, 0x40);
    run_spc_cycles(32 * 100);
    std::vector<u32> muted = drain();
    ASSERT_GT(muted.size(), 100u);
    for (size_t i = 24; i < muted.size(); i++)
        ASSERT_EQ(muted[i], 0u) << i; // past the history

    apu_dsp_write(0x6C, 0x00);
    apu.tmr[2].target = 1;
    spc_write(0xF1, 0x04);
    const Voice before = apu.vo[0];
    apu_set_silent(1);
    run_spc_cycles(32 * 100);
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(apu.vo[0].position, before.position);
    EXPECT_EQ(apu.vo[0].counter, before.counter);
    EXPECT_NE(apu.tmr[2].counter, 0); // the sound CPU's timers keep running
    apu_set_silent(0);
    run_spc_cycles(32 * 100);
    EXPECT_FALSE(drain().empty());
}

struct ResamplerState {
    i16 hist[64][2];
    u64 in, out;
    int par;
    float acc[4], echo_prev[2];
};

ResamplerState keep_resampler() {
    ResamplerState r;
    std::memcpy(r.hist, apu_out.rs_hist, sizeof r.hist);
    r.in = apu_out.rs_in;
    r.out = apu_out.rs_out;
    r.par = apu_out.hq_par;
    std::memcpy(r.acc, apu_out.hq_acc, sizeof r.acc);
    std::memcpy(r.echo_prev, apu_out.hq_echo_prev, sizeof r.echo_prev);
    return r;
}

void restore_resampler(const ResamplerState &r) {
    std::memcpy(apu_out.rs_hist, r.hist, sizeof r.hist);
    apu_out.rs_in = r.in;
    apu_out.rs_out = r.out;
    apu_out.hq_par = r.par;
    std::memcpy(apu_out.hq_acc, r.acc, sizeof r.acc);
    std::memcpy(apu_out.hq_echo_prev, r.echo_prev, sizeof r.echo_prev);
}

TEST(ApuState, LoadMidNoteContinuesExactly) {
    sine_voice(0x0C00);
    apu_dual = 1;
    // Echo on, and a sound-CPU loop that bends the pitch from timer 0.
    apu_dsp_write(0x4D, 0x01);
    apu_dsp_write(0x6D, 0x60);
    apu_dsp_write(0x7D, 0x02);
    apu_dsp_write(0x2C, 40);
    apu_dsp_write(0x3C, 40);
    apu_dsp_write(0x0D, 50);
    apu_dsp_write(0x7F, 100);
    const u8 prog[] = {0x8F, 0x10, 0xFA, 0x8F, 0x01, 0xF1, 0xE4, 0xFD, 0x60, 0x84,
                       0x20, 0xC4, 0x20, 0x8F, 0x02, 0xF2, 0xC4, 0xF3, 0x2F, 0xF2};
    std::memcpy(apu.aram + 0x200, prog, sizeof prog);
    apu.s.halted = 0;
    run_spc_cycles(1024000 / 10);
    drain();
    drain(2);

    SerialBuffer b{};
    apu_serialize(&b);
    EXPECT_EQ(b.pos, 66642u);
    const ResamplerState rs = keep_resampler();
    const u64 m0 = timing.master_clock;

    run_spc_cycles(1024000 / 20);
    const u64 m1 = timing.master_clock;
    std::vector<u32> a1 = drain(), a2 = drain(2);
    ASSERT_GT(a1.size(), 2000u);
    const Voice end_voice = apu.vo[0];

    b.loading = 1;
    b.pos = 0;
    apu_serialize(&b);
    restore_resampler(rs);
    timing.master_clock = m0;
    apu_catchup();
    timing.master_clock = m1;
    apu_catchup();
    EXPECT_EQ(drain(), a1);
    EXPECT_EQ(drain(2), a2);
    EXPECT_EQ(0, std::memcmp(&apu.vo[0], &end_voice, sizeof end_voice));
    ser_free(&b);
}

TEST(ApuState, SectionLayout) {
    apu_power_on();
    apu.aram[0] = 0xA1;
    apu.s.PC = 0x1234;
    apu.in_port[0] = 0xB2;
    apu.out_port[3] = 0xC3;
    apu.control = 0xD4;
    apu.tmr[2].accumulator = 0x01020304;
    apu.spc_cycles = 0x1122334455667788ull;
    apu.dsp[0x7F] = 0xE5;
    apu.vo[7].active = 1;
    apu.noise = 0xBEEF;
    apu.echo_off = 0x0708;
    SerialBuffer b{};
    apu_serialize(&b);
    ASSERT_EQ(b.pos, 66642u);
    const u8 *d = b.data;
    EXPECT_EQ(d[0], 0xA1);
    EXPECT_EQ(d[65536 + 6] | d[65536 + 7] << 8, 0x1234);
    EXPECT_EQ(d[65546], 0xB2);
    EXPECT_EQ(d[65553], 0xC3);
    EXPECT_EQ(d[65554], 0xD4);
    EXPECT_EQ(d[65556 + 24 + 8], 0x04); // timer 2's accumulator, little-endian
    EXPECT_EQ(d[65592], 0x88);
    EXPECT_EQ(d[65604 + 0x7F], 0xE5);
    EXPECT_EQ(d[65732 + 7 * 108 + 100], 1);
    EXPECT_EQ(d[66596] | d[66597] << 8, 0xBEEF);
    EXPECT_EQ(d[66638] | d[66639] << 8, 0x0708);
    ser_free(&b);
}

} // namespace
