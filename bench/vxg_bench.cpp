#include "bench/bench.h"
#include "bench/speed_bench.h"
#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "port/pace.h"
#include "core/timing/timing.h"

#include <cstdio>
#include <cstring>

static u8 bench_rom[0x20000];

// A mix of ALU, multiply, immediate and branch instructions in an endless cached loop:
// $8000 CACHE / loop: INC R5 / ADD R1 / ALT1 / SBC R1 / SWAP / IBT R1,#$12 / FMULT /
// OR R3 / LSR / BRA loop / NOP. R5 counts the passes of 11 instructions.
static const u8 bench_program[] = {0x02, 0xD5, 0x51, 0x3D, 0x61, 0x4D, 0xA1,
                                   0x12, 0x9F, 0xC3, 0x03, 0x05, 0xF4, 0x01};
constexpr int bench_per_pass = 11;

static double bench_interpreter(bool lookups) {
    std::memset(bench_rom, 0, sizeof bench_rom);
    std::memcpy(bench_rom + 0x8000, bench_program, sizeof bench_program);
    rom = bench_rom;
    rom_size = sizeof bench_rom;
    vxg_mul = vxg_base_mul = 256;
    vxg_reset();
    vrc_enabled = lookups;
    if (lookups) vrc_init();
    timing.master_clock = 0;
    vxg_write(0x3039, 1);
    vxg_write(0x3034, 1);
    vxg_write(0x301E, 0x00);
    vxg_write(0x301F, 0x80);
    u64 passes = 0;
    u16 last = g.R[5];
    double t0 = bench_now();
    for (int chunk = 0; chunk < 20000; chunk++) {
        timing.master_clock += 20000; // about a thousand passes
        vxg_catchup();
        passes += static_cast<u16>(g.R[5] - last);
        last = g.R[5];
    }
    double dt = bench_now() - t0;
    vrc_enabled = 1;
    return static_cast<double>(passes) * bench_per_pass / dt;
}

VTR2_BENCH(vxg_interpreter) {
    const double plain = bench_interpreter(false) / 1e6;
    std::printf("coprocessor interpreted: %.1f million instructions/s%s\n", plain,
                bench_at(plain, at_base::VXG_INTERP_MIPS[0], false, 1).text);
    const double looked = bench_interpreter(true) / 1e6;
    std::printf("coprocessor interpreted with translated-program lookups (all missing): %.1f "
                "million instructions/s%s\n",
                looked, bench_at(looked, at_base::VXG_INTERP_MIPS[1], false, 1).text);
}
