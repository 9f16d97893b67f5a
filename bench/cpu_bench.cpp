#include "bench/bench.h"
#include "bench/speed_bench.h"
#include "core/bus/bus.h"
#include "core/cpu/cpu.h"

#include <cstdio>
#include <vector>

namespace {

// A CPU-bound loop mixing the common cases: direct page, immediate, long indexed,
// read-modify-write, a counted inner loop and a call.
const u8 loop_program[] = {
    0x18, 0xFB,             //        CLC; XCE
    0xC2, 0x30,             //        REP #$30
    0xA5, 0x10,             // loop:  LDA $10
    0x18,                   //        CLC
    0x69, 0x03, 0x00,       //        ADC #3
    0x85, 0x10,             //        STA $10
    0xA2, 0x08, 0x00,       //        LDX #8
    0xCA,                   // inner: DEX
    0xD0, 0xFD,             //        BNE inner
    0xE6, 0x12,             //        INC $12
    0xBF, 0x00, 0x20, 0x7E, //        LDA $7E2000,X
    0x20, 0x1D, 0x80,       //        JSR sub
    0x80, 0xE7,             //        BRA loop
    0x60,                   // sub:   RTS
};

// Runs the program from PB:$8000 (ROM) or $7E:8000 (work RAM) and prints instructions/s.
void run(const char *where, u8 bank) {
    std::vector<u8> image(0x80000, 0);
    rom = image.data();
    rom_size = (u32)image.size();
    u8 *dst = bank == 0x7E ? wram + 0x8000 : image.data() + (bank & 0x3F) * 0x8000;
    for (size_t i = 0; i < sizeof loop_program; i++)
        dst[i] = loop_program[i];
    cpu = CpuRegs{};
    cpu.P = 0x34;
    cpu.E = 1;
    cpu.S = 0x01FF;
    cpu.PB = bank;
    cpu.PC = 0x8000;
    const u64 steps = 20'000'000;
    double t0 = bench_now();
    for (u64 i = 0; i < steps; i++)
        cpu_step();
    double dt = bench_now() - t0;
    const double mips = steps / dt / 1e6;
    std::printf("interpreter, loop in %s: %.1f M instructions/s%s\n", where, mips,
                bench_at(mips, at_base::CPU_LOOP_MIPS[bank == 0x7E], false, 1).text);
    rom = nullptr;
    rom_size = 0;
}

} // namespace

VTR2_BENCH(cpu_interpreter) {
    run("ROM", 0x00);
    run("work RAM", 0x7E);
}
