/*
 * Unit tests for the sound DSP model: the interpolation table, block decoding into a voice's
 * sample ring, key-on, end and loop handling, envelopes, noise and the echo path. Each test powers
 * the unit on through dsp_setup and places a sample directory at kDir and 9-byte blocks at kSample
 * in aram. It then writes registers with apu_dsp_write, advances the DSP with apu_dsp_step, and
 * checks voice fields and register readbacks.
 */
#include "tests/apu/apu_fixture.h"

#include <gtest/gtest.h>

namespace {

constexpr u16 kDir = 0x3000;
constexpr u16 kSample = 0x4000;

void dsp_setup() {
    apu_power_on();
    apu_dsp_write(0x6C, 0x00); // FLG: unmuted, echo writes on
    // Register $5D takes the directory's page, so with kDir at $3000 the entries start at $3000;
    // set_source fills entry 0.
    apu_dsp_write(0x5D, kDir >> 8);
}

// Directory entry 0 -> start and loop address.
void set_source(u16 start, u16 loop) {
    // Each 4-byte entry is two little-endian addresses: where the sample starts, and where the
    // voice goes on after a block carrying the loop flag.
    apu.aram[kDir] = static_cast<u8>(start);
    apu.aram[kDir + 1] = static_cast<u8>(start >> 8);
    apu.aram[kDir + 2] = static_cast<u8>(loop);
    apu.aram[kDir + 3] = static_cast<u8>(loop >> 8);
}

// A block is one header byte and eight data bytes, sixteen 4-bit samples; fill sets both nibbles
// of every data byte, so 0x11 gives sixteen samples of 1.
void put_block(u16 at, u8 header, u8 fill) {
    apu.aram[at] = header;
    for (int i = 1; i < 9; i++)
        apu.aram[at + i] = fill;
}

// Advances the DSP n steps and throws away the mixed left and right output; these tests read voice
// and register state instead.
void step(int n = 1) {
    i16 l, r;
    for (int i = 0; i < n; i++)
        apu_dsp_step(&l, &r, false);
}

TEST(DspGauss, TableProperties) {
    // The table never decreases from 0 up to 1305, and the four weights taken together for any
    // phase i sum to 2048 within one, so a constant input passes through the interpolator at near
    // unity gain.
    EXPECT_EQ(gauss[0], 0);
    EXPECT_EQ(gauss[511], 1305);
    EXPECT_EQ(gauss[64], 11);
    EXPECT_EQ(gauss[128], 58);
    EXPECT_EQ(gauss[255], 370);
    EXPECT_EQ(gauss[256], 374);
    EXPECT_EQ(gauss[384], 969);
    for (int i = 0; i < 511; i++)
        EXPECT_LE(gauss[i], gauss[i + 1]) << i;
    for (int i = 0; i < 256; i++) {
        int sum = gauss[255 - i] + gauss[511 - i] + gauss[256 + i] + gauss[i];
        EXPECT_GE(sum, 2047) << i;
        EXPECT_LE(sum, 2049) << i;
    }
}

// p1 is the newest earlier sample and p2 the one before it; the test stores both doubled in the
// ring, the same scale first and second are compared at.
struct BrrCase {
    const char *name;
    u8 header, byte0;
    int p1, p2;        // previous two samples
    i16 first, second; // stored (doubled) values of the first two samples
};

// The header carries the shift in its high nibble and the filter in bits 2-3. Shift 4 turns nibble
// 7 into 112 and nibble -8 into -128, while shift 13 keeps only the sign: -4096 or 0. filter1 with
// an earlier 100 gives 186, which is 93 doubled; filter2 and filter3 also weigh in the older
// sample 50.
const BrrCase kBrr[] = {
    {"shift4_positive", 0x40, 0x70, 0, 0, 112, 0},
    {"shift4_negative", 0x40, 0x80, 0, 0, -128, 0},
    {"shift13_negative_nibble", 0xD0, 0x80, 0, 0, -4096, 0},
    {"shift13_positive_nibble", 0xD0, 0x70, 0, 0, 0, 0},
    {"filter1", 0x04, 0x00, 100, 50, 186, 174},
    {"filter2", 0x08, 0x00, 100, 50, 286, 356},
    {"filter3", 0x0C, 0x00, 100, 50, 276, 330},
    {"clamp_wraps_in_ring", 0xC8, 0x70, 16000, 0, -2, -30004},
};

class DspBrr : public ::testing::TestWithParam<BrrCase> {};

TEST_P(DspBrr, FirstSamplesOfABlock) {
    const BrrCase &c = GetParam();
    dsp_setup();
    // decoded starts at 3 because slots 0 to 2 hold history, so the block's sixteen samples go to
    // ring[3] onward and decoded ends at 19.
    Voice v{};
    v.block = kSample;
    v.decoded = 3;
    v.ring[2] = static_cast<i16>(c.p1 * 2);
    v.ring[1] = static_cast<i16>(c.p2 * 2);
    put_block(kSample, c.header, 0);
    apu.aram[kSample + 1] = c.byte0;
    apu_decode_block(&v);
    EXPECT_EQ(v.decoded, 19);
    EXPECT_EQ(v.header, c.header);
    EXPECT_EQ(v.ring[3], c.first);
    EXPECT_EQ(v.ring[4], c.second);
}

INSTANTIATE_TEST_SUITE_P(Filters, DspBrr, ::testing::ValuesIn(kBrr),
                         [](const ::testing::TestParamInfo<BrrCase> &i) { return i.param.name; });

TEST(DspVoice, KeyOnRestartsWithThreeZeroSamples) {
    dsp_setup();
    set_source(kSample, kSample);
    put_block(kSample, 0x73, 0x11); // end + loop, shift 7, all nibbles 1
    // Register 4 picks directory entry 0, registers 2 and 3 give pitch $1000, and bit 0 of $4C
    // keys voice 0 on.
    apu_dsp_write(0x04, 0);
    apu_dsp_write(0x02, 0x00);
    apu_dsp_write(0x03, 0x10);
    apu_dsp_write(0x4C, 0x01);
    step(40);
    // Clears the end flags and puts a marker in the history so that the second key-on visibly
    // resets it.
    apu_dsp_write(0x7C, 0x00);
    apu.vo[0].ring[0] = 99;
    apu_dsp_write(0x4C, 0x01); // same value again restarts
    // After the restart ring[3] holds the block's first sample: nibble 1 at shift 7, which is 128.
    EXPECT_EQ(apu.vo[0].decoded, 19);
    EXPECT_EQ(apu.vo[0].position, 0);
    EXPECT_EQ(apu.vo[0].ring[0] | apu.vo[0].ring[1] | apu.vo[0].ring[2], 0);
    EXPECT_EQ(apu.vo[0].ring[3], 128);
    EXPECT_EQ(apu.vo[0].active, 1);
}

TEST(DspVoice, EndFlagsLoopingAndKeyOff) {
    dsp_setup();
    // The first block plays once. The second has end and loop set and its loop address is itself,
    // so once the voice reaches it, it keeps replaying it.
    set_source(kSample, kSample + 9);
    put_block(kSample, 0x00, 0x00);
    put_block(kSample + 9, 0x03, 0x00); // end + loop back to itself
    apu_dsp_write(0x07, 0x7F);          // GAIN direct
    apu_dsp_write(0x03, 0x10);          // one sample per step
    apu_dsp_write(0x4C, 0x01);
    step(14);
    EXPECT_EQ(apu.dsp[0x7C], 0); // the end block is reached after 32 samples
    step(20);
    EXPECT_EQ(apu.dsp[0x7C], 1);
    EXPECT_EQ(apu.vo[0].block, kSample + 9);
    // Any write to $7C clears the end flags, whatever value is written.
    apu_dsp_write(0x7C, 0x55);
    EXPECT_EQ(apu.dsp[0x7C], 0);
    step(16);
    EXPECT_EQ(apu.dsp[0x7C], 1); // set again on the next pass
    // Key-off brings the envelope down to level 0, but a looping voice is not stopped.
    apu_dsp_write(0x5C, 0x01);
    step(600);
    EXPECT_EQ(apu.vo[0].level, 0);
    EXPECT_EQ(apu.vo[0].active, 1); // keyed off but looping: stays active
}

TEST(DspVoice, EndWithoutLoopStopsTheVoice) {
    dsp_setup();
    set_source(kSample, kSample);
    // Header 1 marks an end without loop. Once the block has played the voice stops and sets its
    // end flag, and its $08 and $09 readouts fall to zero.
    put_block(kSample, 0x01, 0x00);
    apu_dsp_write(0x07, 0x7F);
    apu_dsp_write(0x03, 0x10);
    apu_dsp_write(0x4C, 0x01);
    step(12);
    EXPECT_EQ(apu.vo[0].active, 1);
    step(8);
    EXPECT_EQ(apu.vo[0].active, 0);
    EXPECT_EQ(apu.dsp[0x7C], 1);
    EXPECT_EQ(apu.dsp[0x08] | apu.dsp[0x09], 0);
}

// Three history samples of 32766 push the sum of the first three interpolation terms past 16 bits.
// That partial sum wraps before the fourth term is added, so a positive input comes out negative.
TEST(DspVoice, FirstThreeGaussianTermsWrapBeforeTheFourth) {
    dsp_setup();
    set_source(kSample, kSample);
    put_block(kSample, 0x03, 0x00);
    apu_dsp_write(0x07, 0x7F);
    apu_dsp_write(0x4C, 0x01);
    for (int k = 0; k < 3; k++)
        apu.vo[0].ring[k] = 32766;
    step();
    EXPECT_LT(apu.vo[0].output, 0); // the in-phase sum flipped sign
}

TEST(DspVoice, SoftResetSilencesEveryVoiceButKeepsThemPlaying) {
    dsp_setup();
    set_source(kSample, kSample);
    put_block(kSample, 0x03, 0x11);
    apu_dsp_write(0x05, 0x8F);
    apu_dsp_write(0x15, 0x8F);
    apu_dsp_write(0x4C, 0x03);
    step(3);
    ASSERT_GT(apu.vo[0].level, 0);
    // Bit 7 of $6C forces every voice's envelope into release at level 0 while leaving the voice
    // active.
    apu_dsp_write(0x6C, 0x80);
    for (int x = 0; x < 2; x++) {
        EXPECT_EQ(apu.vo[x].level, 0) << x;
        EXPECT_EQ(apu.vo[x].mode, ENV_RELEASE) << x;
        EXPECT_EQ(apu.vo[x].active, 1) << x;
    }
}

// Voices 0 and 1 play the same constant positive sample at the same pitch.
void two_dc_voices() {
    dsp_setup();
    set_source(kSample, kSample);
    // Header $B3 (shift 11, end and loop) with bytes $77 gives a constant positive sample; each
    // voice gets volume 64, pitch $0800 and direct gain.
    put_block(kSample, 0xB3, 0x77);
    for (int x = 0; x < 2; x++) {
        apu_dsp_write(x * 16 + 0, 64);
        apu_dsp_write(x * 16 + 3, 0x08);
        apu_dsp_write(x * 16 + 7, 0x7F);
    }
    apu_dsp_write(0x4C, 0x03);
}

TEST(DspVoice, PitchModulationFollowsThePreviousVoice) {
    two_dc_voices();
    // Bit 1 makes voice 1's pitch follow voice 0's output. Voice 0 moves exactly $800 per step, so
    // 50 steps reach 50 x $800, while voice 1, pushed by a positive output, gets further.
    apu_dsp_write(0x2D, 0x03); // voice 0 ignores its bit
    step(50);
    EXPECT_GT(apu.vo[0].output, 0);
    const int p0 = apu.vo[0].position * 4096 + apu.vo[0].counter;
    const int p1 = apu.vo[1].position * 4096 + apu.vo[1].counter;
    EXPECT_EQ(p0, 50 * 0x800);
    EXPECT_GT(p1, p0);
}

TEST(DspVoice, OnlyEchoEnabledVoicesReachTheEchoBuffer) {
    for (int eon : {0x00, 0x02}) {
        two_dc_voices();
        // Echo starts at $6000 with delay 0; a nonzero word lands at $6000 only when voice 1 is
        // enabled in $4D.
        apu_dsp_write(0x6D, 0x60);
        apu_dsp_write(0x4D, static_cast<u8>(eon));
        step(10); // a 4-byte buffer (delay 0): the same word is rewritten each step
        const int written = apu.aram[0x6000] | apu.aram[0x6001] << 8;
        EXPECT_EQ(written != 0, eon != 0) << eon;
    }
}

TEST(DspEnvelope, AdsrThroughAllPhases) {
    dsp_setup();
    set_source(kSample, kSample);
    put_block(kSample, 0x03, 0x00);
    apu_dsp_write(0x05, 0xFF); // ADSR, decay 7, attack 15 (+1024 every step)
    apu_dsp_write(0x06, 0x80); // sustain level 4, sustain rate 0 (holds)
    apu_dsp_write(0x4C, 0x01);
    step();
    EXPECT_EQ(apu.vo[0].level, 1024);
    EXPECT_EQ(apu.vo[0].mode, ENV_ATTACK);
    // Attack adds 1024 per step: 1024, then 2048 clamped to 2047, and at that point the mode
    // switches to decay.
    step();
    EXPECT_EQ(apu.vo[0].level, 2047);
    EXPECT_EQ(apu.vo[0].mode, ENV_DECAY);
    int last = apu.vo[0].level;
    // Decay must never raise the level, and it must reach sustain within 400 steps.
    for (int i = 0; i < 400 && apu.vo[0].mode == ENV_DECAY; i++) {
        step();
        EXPECT_LE(apu.vo[0].level, last);
        last = apu.vo[0].level;
    }
    ASSERT_EQ(apu.vo[0].mode, ENV_SUSTAIN);
    // Sustain level 4 means the level's bits above the low eight equal 4, that is 1024 to 1279.
    // Rate 0 then holds the level, and $08 reads it as level >> 4.
    EXPECT_EQ(apu.vo[0].level >> 8, 4);
    const int held = apu.vo[0].level;
    step(100);
    EXPECT_EQ(apu.vo[0].level, held);
    EXPECT_EQ(apu.dsp[0x08], held >> 4);
    apu_dsp_write(0x5C, 0x01);
    step();
    EXPECT_EQ(apu.vo[0].mode, ENV_RELEASE);
    // Release takes 8 per step, so held / 8 further steps reach exactly 0.
    EXPECT_EQ(apu.vo[0].level, held - 8);
    step(held / 8);
    EXPECT_EQ(apu.vo[0].level, 0);
}

// start overrides the level just after key-on; steps is how many DSP steps run before the level is
// compared with expect.
struct GainCase {
    const char *name;
    u8 gain;
    int start, steps, expect;
};

// Direct $40 sets 64 x 16 = 1024. $DF adds 32 per step, 320 after 10 steps, and stops at 2047. $FF
// adds 32 to reach $610 and then only 8 per step. $9F subtracts 32 down to 0, and $BF takes 2047
// down by 8. $C1 fires once every 2048 steps, 15 times in 30720, adding 15 x 32 = 480.
const GainCase kGain[] = {
    {"direct_ignores_rate", 0x40, 0, 1, 1024},         {"linear_up", 0xDF, 0, 10, 320},
    {"linear_up_clamps", 0xDF, 2040, 1, 2047},         {"bent_line", 0xFF, 0x5F0, 3, 0x610 + 16},
    {"linear_down_clamps", 0x9F, 100, 4, 0},           {"exponential_down", 0xBF, 2047, 1, 2039},
    {"slow_rate_fires_15_times", 0xC1, 0, 30720, 480},
};

class DspGain : public ::testing::TestWithParam<GainCase> {};

TEST_P(DspGain, LevelAfterSteps) {
    const GainCase &c = GetParam();
    dsp_setup();
    set_source(kSample, kSample);
    put_block(kSample, 0x03, 0x00);
    apu_dsp_write(0x07, c.gain);
    apu_dsp_write(0x4C, 0x01);
    apu.vo[0].level = c.start;
    step(c.steps);
    EXPECT_EQ(apu.vo[0].level, c.expect);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DspGain, ::testing::ValuesIn(kGain),
                         [](const ::testing::TestParamInfo<GainCase> &i) { return i.param.name; });

// With the low five bits of $6C at 0, the noise register stays at its power-on $4000; rate 31
// shifts it every step, $4000 to $2000.
TEST(DspNoise, RateZeroFreezesOtherwiseShifts) {
    dsp_setup();
    step(50);
    EXPECT_EQ(apu.noise, 0x4000);
    apu_dsp_write(0x6C, 0x1F);
    step();
    EXPECT_EQ(apu.noise, 0x2000);
}

TEST(DspNoise, NoiseVoicePlaysTheShiftRegisterDoubled) {
    dsp_setup();
    set_source(kSample, kSample);
    put_block(kSample, 0x03, 0x00); // a silent sample: only the noise can sound
    // Bit 0 of $3D makes voice 0 play the noise register in place of its sample.
    apu_dsp_write(0x3D, 0x01);
    apu_dsp_write(0x07, 0x7F); // level 2032
    apu_dsp_write(0x4C, 0x01);
    step();
    // $4000 doubled is -32768 as a signed sample.
    EXPECT_EQ(apu.vo[0].output, -32512);
    // The output is -32768 x 2032 / 2048 = -32512. ENVX is the level >> 4, 2032 >> 4 = 127, and
    // OUTX is the output >> 8, which is -127.
    EXPECT_EQ(apu.dsp[0x08], 127);  // ENVX
    EXPECT_EQ(apu.dsp[0x09], 0x81); // OUTX: -127
}

class DspEcho : public ::testing::Test {
  protected:
    // The buffer at $6000 holds one impulse word per channel in its first frame. Only the newest
    // and oldest FIR taps are 64, so the impulse comes out at step 0 and again seven steps later.
    // Each time it is scaled 64/128 by the tap and 64/128 by the echo volume, so 8192 becomes
    // 2048.
    void SetUp() override {
        dsp_setup();
        apu_dsp_write(0x6D, 0x60); // ESA
        apu_dsp_write(0x7D, 0x01); // 2048 bytes: 512 steps
        apu_dsp_write(0x0F, 64);   // C0 (oldest)
        apu_dsp_write(0x7F, 64);   // C7 (newest)
        apu_dsp_write(0x2C, 64);
        apu_dsp_write(0x3C, 64);
        apu_dsp_write(0x0D, 64); // feedback
        apu.aram[0x6001] = 0x20; // left 8192
        apu.aram[0x6003] = 0x10; // right 4096
    }
    // Runs n steps and keeps each step's mixed left and right output in order.
    std::vector<std::pair<int, int>> run(int n) {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < n; i++) {
            i16 l, r;
            apu_dsp_step(&l, &r, false);
            out.push_back({l, r});
        }
        return out;
    }
};

TEST_F(DspEcho, ImpulseThroughFirAndFeedback) {
    auto out = run(520);
    EXPECT_EQ(out[0], std::make_pair(2048, 1024)); // newest tap
    for (int i = 1; i < 7; i++)
        EXPECT_EQ(out[i], std::make_pair(0, 0)) << i;
    EXPECT_EQ(out[7], std::make_pair(2048, 1024)); // oldest tap
    EXPECT_EQ(out[511], std::make_pair(0, 0));
    // At step 0 the FIR sum 4096 times feedback 64/128 was written back as 2048. After 512 steps
    // it is read again and scaled twice by 64/128, giving 512.
    EXPECT_EQ(out[512], std::make_pair(512, 256)); // fed back once round the buffer
}

TEST_F(DspEcho, WritesOffKeepTheBuffer) {
    // Bit 5 of $6C stops echo writes, so the impulse is not overwritten and returns unchanged
    // after one lap.
    apu_dsp_write(0x6C, 0x20);
    auto out = run(513);
    EXPECT_EQ(out[512], std::make_pair(2048, 1024));
}

TEST_F(DspEcho, ZeroDelayUsesFourBytes) {
    // Delay 0 keeps the offset at 0, so only the first 4-byte frame is written and $6004 stays
    // untouched.
    apu_dsp_write(0x7D, 0x00);
    run(3);
    EXPECT_EQ(apu.echo_off, 0);
    EXPECT_EQ(apu.aram[0x6004] | apu.aram[0x6005], 0);
}

} // namespace
