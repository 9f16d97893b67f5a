#include "port/port.h"
#include "bench/bench.h"
#include "bench/speed_bench.h"
#include "core/apu/apu.h"
#include "core/timing/timing.h"

#include <cstdio>
#include <cstring>

namespace {

// A voice playing a looping noise-like BRR sample through echo, while the sound
// CPU runs a timer-polling loop that pokes the DSP, as a driver would.
void setup_scene(int hq, int voices) {
    timing.master_clock = 0;
    std::memset(apu.tmr, 0, sizeof apu.tmr);
    apu_reset();
    apu.control = 0;
    const u16 dir = 0x3000, smp = 0x4000;
    apu.aram[dir + 1] = apu.aram[dir + 3] = smp >> 8;
    u32 seed = 1;
    for (int b = 0; b < 64; b++) {
        apu.aram[smp + b * 9] = static_cast<u8>(0xB4 | (b == 63 ? 3 : 0));
        for (int k = 1; k < 9; k++) {
            seed = seed * 1103515245 + 12345;
            apu.aram[smp + b * 9 + k] = static_cast<u8>(seed >> 16);
        }
    }
    const u8 mask = static_cast<u8>((1u << voices) - 1);
    const u8 regs[][2] = {{0x6C, 0x00}, {0x5D, dir >> 8}, {0x0C, 100}, {0x1C, 100},
                          {0x2C, 50},   {0x3C, 50},       {0x0D, 60},  {0x6D, 0x80},
                          {0x7D, 0x04}, {0x4D, mask},     {0x0F, 64},  {0x1F, 32}};
    for (const auto &r : regs)
        apu_dsp_write(r[0], r[1]);
    // Every voice plays the same sample at a slightly different pitch.
    for (int v = 0; v < voices; v++) {
        const u8 base = static_cast<u8>(v << 4);
        const u8 vregs[][2] = {{0x00, 80},   {0x01, 80},   {0x02, static_cast<u8>(v * 16)},
                               {0x03, 0x10}, {0x04, 0x00}, {0x05, 0x8F},
                               {0x06, 0xE0}};
        for (const auto &r : vregs)
            apu_dsp_write(static_cast<u8>(base | r[0]), r[1]);
    }
    apu_dsp_write(0x4C, mask);
    const u8 prog[] = {0x8F, 0x10, 0xFA, 0x8F, 0x01, 0xF1, 0xE4, 0xFD, 0x60, 0x84,
                       0x20, 0xC4, 0x20, 0x8F, 0x02, 0xF2, 0xC4, 0xF3, 0x2F, 0xF2};
    std::memcpy(apu.aram + 0x200, prog, sizeof prog);
    apu.s.PC = 0x200;
    apu_hq = hq;
}

// Runs the unit for the given seconds of emulated time a line at a time, as the frame
// loop catches it up; returns the emulated seconds per wall-clock second.
double catch_up_for(int seconds) {
    static u32 buf[8192];
    double t0 = bench_now();
    for (int frame = 0; frame < seconds * 60; frame++) {
        for (int line = 0; line < 262; line++) {
            timing.master_clock += 1364;
            apu_catchup();
        }
        apu_take_samples(buf, 8192);
    }
    double dt = bench_now() - t0;
    return static_cast<double>(timing.master_clock) / 21477272.0 / dt;
}

void run(const char *label, int hq, int voices) {
    setup_scene(hq, voices);
    const double speed = catch_up_for(20);
    std::printf(
        "sound unit, %d voice%s with echo, %s path: %.0fx real time%s\n", voices,
        voices > 1 ? "s" : "", label, speed,
        bench_at(speed, at_base::SOUND_VOICES_X[(voices > 1) * 2 + (hq != 0)], false, 0).text);
}

// The unit as a headless run without a sound driver has it: the sound CPU polls in
// the boot program for an upload that never comes and no voice plays, so the cost
// is the catch-up, the timers, the DSP step itself and the resampler; once with the
// wait loop fast-forwarded, once run instruction by instruction.
void run_idle(bool fast_forward) {
    timing.master_clock = 0;
    std::memset(apu.tmr, 0, sizeof apu.tmr);
    std::memset(apu.in_port, 0, sizeof apu.in_port);
    apu_reset();
    apu_hq = 0;
    apu_fast_forward = fast_forward;
    double speed = catch_up_for(60);
    apu_fast_forward = 1;
    std::printf("sound unit, boot program waiting, no voice, %s: %.0fx real time%s\n",
                fast_forward ? "wait fast-forwarded" : "every instruction", speed,
                bench_at(speed, at_base::SOUND_IDLE_X[fast_forward != 0], false, 0).text);
}

} // namespace

VTR2_BENCH(apu_voice_with_echo) {
    run("standard", 0, 1);
    run("high-quality", 1, 1);
    run("standard", 0, 8);
    run("high-quality", 1, 8);
}

VTR2_BENCH(apu_idle) {
    run_idle(true);
    run_idle(false);
}

// How long uploads through the boot program take: the test cartridge from power-on
// until the sound CPU leaves the boot program for its driver, and a 16 KiB driver
// sent at the game's pace (8 master clocks per bus access).
#include "app/rom.h"
#include "core/machine/machine.h"
#include "tests/apu/apu_fixture.h"
#include "tests/apu/boot_uploader.h"

#include <string>

VTR2_BENCH(apu_boot_upload) {
    const double frame_clocks = 357368;
    std::string path = std::string(VTR2_BINARY_DIR) + "/cart/vtr2test.kvd";
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        std::vector<u8> rom(1 << 22);
        size_t n = std::fread(rom.data(), 1, rom.size(), f);
        std::fclose(f);
        rom_load_bytes(rom.data(), static_cast<u32>(n));
        port_attach();
        kovix_init();
        int frame = 0;
        for (; frame < 600 && apu.s.PC >= 0xFFC0; frame++)
            kovix_run_frame();
        std::printf("sound driver start: test cartridge after %d frame(s)%s\n", frame,
                    bench_at(frame, at_base::DRIVER_START_FRAMES, true, 0).text);
    }
    apu_power_on();
    Uploader u(8);
    std::vector<u8> driver(16384);
    for (size_t i = 0; i < driver.size(); i++)
        driver[i] = static_cast<u8>(i * 7 + 3);
    add_block(&u.stream, 0x0400, driver);
    add_block(&u.stream, 0x0400, {});
    u.upload();
    const double frames = timing.master_clock / frame_clocks;
    std::printf("sound driver start: 16 KiB upload in %.2f frames%s%s\n", frames,
                u.stuck ? " (stuck)" : "", bench_at(frames, at_base::UPLOAD_FRAMES, true, 2).text);
}
