/*
 * Loads a cartridge image into the port rig, runs it for a given number of frames either
 * interpreted or translated, and returns frames per second, a work-RAM hash, a register hash and
 * the master clock.
 */
#include "tests/recomp/image_run.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/headless.h"
#include "core/cpu/cpu.h"
#include "core/machine/machine.h"
#include "core/rc/rc.h"
#include "core/timing/timing.h"
#include "tests/port/port_rig.h"

std::vector<char> image_read(const char *path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

ImageRun image_run(const std::vector<char> &img, bool translated, int frames) {
    port_rig_power((u32)img.size());
    std::memcpy(rig_rom_image(), img.data(), img.size());
    kovix_init();
    rc_enabled = translated;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++)
        kovix_run_frame();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The registers are folded into one value by multiplying by 31 and adding each in turn; PB and
    // PC join as one 24-bit address.
    u32 regs = (u32)cpu.A * 31 + cpu.X;
    regs = regs * 31 + cpu.Y;
    regs = regs * 31 + cpu.S;
    regs = regs * 31 + cpu.P;
    regs = regs * 31 + (u32)(cpu.PB << 16 | cpu.PC);
    return {frames / s, wram_hash(), regs, timing.master_clock};
}
