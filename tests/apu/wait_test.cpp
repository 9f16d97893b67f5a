// Wait-loop fast-forward: a catch-up ends in the same state however the master clock
// is split across calls, with the fast-forward on or off, and loops it must not skip
// run as before.
#include "tests/apu/apu_fixture.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

void put(u16 at, std::initializer_list<u8> bytes) {
    for (u8 b : bytes)
        apu.aram[at++] = b;
}

// A looping 32-sample BRR wave on voice 0 at $3000/$4000, sent to the main output and
// to the echo (buffer at `esa` * 256, 2 KiB, feedback on).
void voice_with_echo(u8 esa) {
    const u16 dir = 0x3000, smp = 0x4000;
    apu.aram[dir] = apu.aram[dir + 2] = 0x00;
    apu.aram[dir + 1] = apu.aram[dir + 3] = smp >> 8;
    for (int b = 0; b < 2; b++) {
        apu.aram[smp + b * 9] = b ? 0xC3 : 0xC0;
        for (int k = 1; k < 9; k++)
            apu.aram[smp + b * 9 + k] = static_cast<u8>(b ? 0x9B - k : 0x17 + k * 0x11);
    }
    const u8 regs[][2] = {{0x6C, 0x00}, {0x5D, dir >> 8}, {0x0C, 64},   {0x1C, 64},
                          {0x2C, 40},   {0x3C, 40},       {0x0D, 50},   {0x6D, esa},
                          {0x7D, 0x01}, {0x4D, 0x01},     {0x0F, 100},  {0x00, 100},
                          {0x01, 100},  {0x02, 0x00},     {0x03, 0x08}, {0x07, 0x7F}};
    for (const auto &r : regs)
        apu_dsp_write(r[0], r[1]);
    apu_dsp_write(0x4C, 0x01);
}

// Timer 0 every 8 ticks and timer 2 every 3, running whether or not they are read.
void timers_on(u8 ctl) {
    apu.tmr[0].target = 8;
    apu.tmr[2].target = 3;
    apu.tmr[0].enabled = apu.tmr[2].enabled = 1;
    apu.control = static_cast<u8>(ctl | 0x05);
}

struct PortWrite {
    u64 at; // sound-CPU cycle
    int port;
    u8 v;
};

struct Scene {
    const char *name;
    void (*setup)();
    std::vector<PortWrite> writes;
};

// A driver: polls timer 0, adds it up, pokes the DSP's main volume and reports on
// port 1; the voice and echo run meanwhile.
void setup_driver() {
    voice_with_echo(0x60);
    timers_on(0);
    put(0x200, {0xE4, 0xFD,       // 0200 mov a,$FD
                0xF0, 0xFC,       // 0202 beq $0200
                0x60,             // 0204 clrc
                0x84, 0x20,       // 0205 adc a,$20
                0xC4, 0x20,       // 0207 mov $20,a
                0x8F, 0x0C, 0xF2, // 0209 mov $F2,#$0C
                0xC4, 0xF3,       // 020C mov $F3,a
                0xC4, 0xF5,       // 020E mov $F5,a
                0x2F, 0xEE});     // 0210 bra $0200
    apu.s.PC = 0x200;
}

// The boot program waits for its first marker; the ports send it to $0200, where the
// program waits for port 1, answers, waits for port 2 and sleeps.
void setup_boot_wait() {
    voice_with_echo(0x60);
    timers_on(0x80);
    put(0x200, {0x78, 0x77, 0xF5, // 0200 cmp $F5,#$77
                0xD0, 0xFB,       // 0203 bne $0200
                0x8F, 0x42, 0xF4, // 0205 mov $F4,#$42
                0xE4, 0xF6,       // 0208 mov a,$F6
                0x68, 0x09,       // 020A cmp a,#$09
                0xD0, 0xFA,       // 020C bne $0208
                0xEF});           // 020E sleep
}

const Scene SCENES[] = {
    {"driver", setup_driver, {{30000, 0, 0x12}}},
    {"boot_wait",
     setup_boot_wait,
     {{40000, 2, 0x00},
      {40000, 3, 0x02},
      {40000, 1, 0x00},
      {40000, 0, 0xCC},
      {90000, 1, 0x77},
      {150000, 2, 0x09}}},
};

constexpr u64 RUN = 200000; // sound-CPU cycles

struct Final {
    std::vector<u8> cpu, ram, timers, dsp_regs, voices, clocks;
    std::vector<u32> out;
};

template <typename T> std::vector<u8> bytes(const T &v) {
    const u8 *p = reinterpret_cast<const u8 *>(&v);
    return std::vector<u8>(p, p + sizeof v);
}

Final capture(std::vector<u32> out) {
    Final f;
    f.cpu = bytes(apu.s);
    f.cpu.insert(f.cpu.end(), apu.out_port, apu.out_port + 4);
    f.ram.assign(apu.aram, apu.aram + sizeof apu.aram);
    f.timers = bytes(apu.tmr);
    f.dsp_regs.assign(apu.dsp, apu.dsp + sizeof apu.dsp);
    f.voices = bytes(apu.vo);
    for (const auto &b : {bytes(apu.spc_cycles), bytes(apu.sample_clock), bytes(apu.echo_off),
                          bytes(apu.gcounter), bytes(apu.noise), bytes(apu.echo_hist)})
        f.clocks.insert(f.clocks.end(), b.begin(), b.end());
    f.out = std::move(out);
    return f;
}

void expect_same(const Final &a, const Final &b, const std::string &what) {
    EXPECT_TRUE(a.cpu == b.cpu) << what << ": registers or out-ports";
    EXPECT_TRUE(a.ram == b.ram) << what << ": RAM";
    EXPECT_TRUE(a.timers == b.timers) << what << ": timers";
    EXPECT_TRUE(a.dsp_regs == b.dsp_regs) << what << ": DSP registers";
    EXPECT_TRUE(a.voices == b.voices) << what << ": voices";
    EXPECT_TRUE(a.clocks == b.clocks) << what << ": clocks, echo or noise";
    EXPECT_TRUE(a.out == b.out) << what << ": output samples";
}

enum Split { ONE_CALL, TINY, RANDOM };
const char *const SPLIT_NAME[] = {"one call", "tiny calls", "random calls"};

// Runs a scene for RUN cycles, the master clock moved in calls the split chooses,
// the main CPU's port writes at their times (after a catch-up, as the bus does).
Final run(void (*setup)(), const std::vector<PortWrite> &writes, Split split, bool ff,
          u64 *skipped) {
    apu_power_on();
    setup();
    apu_fast_forward = ff;
    apu_fast_forwarded = 0;
    std::vector<u32> out;
    u32 seed = 0x2545F491;
    size_t next = 0;
    auto to = [&](u64 end) {
        while (timing.master_clock < end) {
            u64 step = end - timing.master_clock;
            if (split == TINY) step = 16; // under one sound-CPU cycle
            if (split == RANDOM) {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                step = 1 + seed % 3000;
            }
            timing.master_clock = std::min(end, timing.master_clock + step);
            apu_catchup();
            std::vector<u32> d = drain();
            out.insert(out.end(), d.begin(), d.end());
        }
    };
    for (; next < writes.size(); next++) {
        to(master_for_spc(writes[next].at));
        apu_write(writes[next].port, writes[next].v);
    }
    to(master_for_spc(RUN));
    *skipped = apu_fast_forwarded;
    apu_fast_forward = 1;
    return capture(std::move(out));
}

TEST(ApuWait, CatchupSplitsAndFastForwardAgree) {
    for (const Scene &sc : SCENES) {
        u64 skipped = 0;
        const Final ref = run(sc.setup, sc.writes, ONE_CALL, false, &skipped);
        EXPECT_EQ(skipped, 0u);
        EXPECT_GT(ref.out.size(), 9000u) << sc.name;
        for (Split split : {ONE_CALL, TINY, RANDOM}) {
            for (bool ff : {false, true}) {
                const std::string what = std::string(sc.name) + ", " + SPLIT_NAME[split] +
                                         (ff ? ", fast-forward" : ", every instruction");
                const Final f = run(sc.setup, sc.writes, split, ff, &skipped);
                expect_same(ref, f, what);
                // Only the waiting scene has loops to skip, and only calls longer than
                // an iteration can skip one.
                const bool skips = ff && split != TINY && std::string(sc.name) == "boot_wait";
                if (skips)
                    EXPECT_GT(skipped, RUN / 2) << what;
                else
                    EXPECT_EQ(skipped, 0u) << what;
            }
        }
    }
}

TEST(ApuWait, BootWaitSceneReachesItsEnd) {
    u64 skipped;
    run(setup_boot_wait, SCENES[1].writes, RANDOM, true, &skipped);
    EXPECT_EQ(apu.out_port[0], 0x42);
    EXPECT_EQ(apu.s.PC, 0x20E);
    EXPECT_EQ(apu.s.halted, 1);
}

// A known loop is checked against memory each time: the same registers at the same
// place after its code changed (as a state load may do) run the new code.
TEST(ApuWait, KnownLoopIsCheckedAgainstItsCode) {
    apu_power_on();
    apu.control = 0;
    put(0x200, {0x78, 0x77, 0xF5, 0xD0, 0xFB, 0x8F, 0x42, 0xF4, 0xEF});
    apu.s.PC = 0x200;
    apu_fast_forwarded = 0;
    run_spc_cycles(20000);
    EXPECT_GT(apu_fast_forwarded, 10000u);
    EXPECT_FALSE(apu.s.halted);
    apu.aram[0x201] = 0x00; // cmp $F5,#$00: port 1 holds 0, so the wait ends
    run_spc_cycles(20000);
    EXPECT_EQ(apu.out_port[0], 0x42);
    EXPECT_TRUE(apu.s.halted);
}

// Loops the fast-forward must run instruction by instruction, and two it may skip
// (the echo kept off the loop's RAM): each against the same calls without it. (One
// call of the whole run overflows the output ring, so calls are compared alike.)
struct WaitCase {
    const char *name;
    void (*setup)();
    bool skips;
    bool (*left)(); // without the fast-forward, the loop was left (null: it waits on)
};

// Reads the timer output (which clears it) and then sets A back, so the registers
// repeat although the read does not.
void setup_timer_read() {
    voice_with_echo(0x60);
    timers_on(0);
    put(0x200, {0xE4, 0xFD, 0xE8, 0x00, 0x78, 0x77, 0xF5, 0xD0, 0xF7, 0xEF});
    apu.s.PC = 0x200;
}

// Keys voice 0 on every pass.
void setup_key_on() {
    voice_with_echo(0x60);
    timers_on(0);
    put(0x200, {0x8F, 0x4C, 0xF2, 0x8F, 0x01, 0xF3, 0x78, 0x77, 0xF5, 0xD0, 0xF5, 0xEF});
    apu.s.PC = 0x200;
}

// Stores the same byte on every pass, into the echo buffer, which the echo overwrites.
void setup_store() {
    voice_with_echo(0x60);
    timers_on(0);
    put(0x200, {0xC5, 0x01, 0x60, 0x78, 0x77, 0xF5, 0xD0, 0xF8, 0xEF});
    apu.s.PC = 0x200;
}

// Waits for the echo to write a byte of its buffer that the loop reads.
void echo_data(u8 esa) {
    voice_with_echo(esa);
    timers_on(0);
    put(0x200, {0xE5, 0x01, 0x60, 0x64, 0xF4, 0xF0, 0xF9, 0xC4, 0xF5, 0xEF});
    apu.s.PC = 0x200;
}
void setup_echo_data() { echo_data(0x60); }
void setup_echo_elsewhere() { echo_data(0x40); }
void setup_echo_off() {
    echo_data(0x60);
    apu_dsp_write(0x6C, 0x20);
}

// The loop's own code lies in the echo buffer.
void setup_echo_code() {
    voice_with_echo(0x60);
    timers_on(0);
    put(0x200, {0x5F, 0x00, 0x61});
    put(0x6100, {0x78, 0x77, 0xF5, 0xD0, 0xFB, 0xEF});
    apu.s.PC = 0x200;
}

TEST(ApuWait, LoopsThatMayNotBeSkippedRunAsBefore) {
    auto echo_ended_wait = [] { return apu.s.halted && apu.out_port[1] != 0; };
    auto echo_rewrote_code = [] { return apu.aram[0x6100] != 0x78 || apu.aram[0x6103] != 0xD0; };
    const WaitCase cases[] = {
        {"timer output read", setup_timer_read, false, nullptr},
        {"DSP write in the loop", setup_key_on, false, nullptr},
        {"RAM write in the loop", setup_store, false, nullptr},
        {"echo over the loop's data", setup_echo_data, false, echo_ended_wait},
        {"echo over the loop's code", setup_echo_code, false, echo_rewrote_code},
        {"echo buffer elsewhere", setup_echo_elsewhere, true, nullptr},
        {"echo writes off", setup_echo_off, true, nullptr},
    };
    for (const WaitCase &c : cases) {
        for (Split split : {ONE_CALL, RANDOM}) {
            const std::string what = std::string(c.name) + ", " + SPLIT_NAME[split];
            u64 skipped = 0;
            const Final ref = run(c.setup, {}, split, false, &skipped);
            if (c.left) {
                EXPECT_TRUE(c.left()) << what;
            }
            const Final f = run(c.setup, {}, split, true, &skipped);
            expect_same(ref, f, what);
            if (c.skips)
                EXPECT_GT(skipped, RUN / 2) << what;
            else
                EXPECT_EQ(skipped, 0u) << what;
        }
    }
}

} // namespace
