#include "port/port.h"
#include "bench/bench.h"
#include "bench/speed_bench.h"

#include <cstdio>
#include <vector>

#include "core/bus/bus.h"
#include "core/machine/machine.h"
#include "core/rc/rc.h"
#include "core/timing/timing.h"

namespace {

// A CPU-bound loop in the interpreter: 16-bit loads, adds and stores over a work-RAM
// table, a subroutine call, the multiplier, an 8-bit section and a taken branch, with
// the NMI and an H/V timer interrupt every frame.
const u8 program[] = {
    0x18, 0xFB,                   // $8000 CLC; XCE
    0xA9, 0x50, 0x8D, 0x09, 0x42, // vtime = $50
    0x9C, 0x0A, 0x42,             // STZ $420A
    0x9C, 0x07, 0x42,             // STZ $4207
    0x9C, 0x08, 0x42,             // STZ $4208
    0xA9, 0xB1, 0x8D, 0x00, 0x42, // NMI, H+V timer, auto-joypad
    0x58,                         // CLI
    0xC2, 0x30,                   // $8016 loop: REP #$30
    0xA2, 0x00, 0x00,             // LDX #0
    0xBD, 0x00, 0x02,             // $801B: LDA $0200,X
    0x18, 0x7D, 0x00, 0x04,       // CLC; ADC $0400,X
    0x9D, 0x00, 0x02,             // STA $0200,X
    0x20, 0x00, 0x90,             // JSR $9000
    0xE8, 0xE8,                   // INX; INX
    0xE0, 0x40, 0x00,             // CPX #$40
    0xD0, 0xEC,                   // BNE $801B
    0xE2, 0x20,                   // SEP #$20
    0xA5, 0x10, 0x8D, 0x02, 0x42, // LDA $10; STA $4202
    0x8D, 0x03, 0x42,             // STA $4203
    0xAD, 0x16, 0x42, 0x85, 0x10, // LDA $4216; STA $10
    0x80, 0xD6,                   // BRA loop
};
const u8 subroutine[] = {0xE6, 0x12, 0x60};                  // $9000: INC $12; RTS
const u8 nmi[] = {0xC2, 0x20, 0xE6, 0x14, 0xE2, 0x20, 0x40}; // $9100
const u8 irq[] = {0xAD, 0x11, 0x42, 0x40};                   // $9200: LDA $4211; RTI

std::vector<u8> image;

void put(u32 offset, const u8 *bytes, size_t n) {
    for (size_t i = 0; i < n; i++)
        image[offset + i] = bytes[i];
}

} // namespace

VTR2_BENCH(machine_frames) {
    image.assign(0x40000, 0);
    put(0x0000, program, sizeof program);
    put(0x1000, subroutine, sizeof subroutine);
    put(0x1100, nmi, sizeof nmi);
    put(0x1200, irq, sizeof irq);
    const u8 vectors[] = {0x00, 0x91, 0x00, 0x00, 0x00, 0x92}; // $FFEA NMI, $FFEE IRQ
    put(0x7FEA, vectors, sizeof vectors);
    const u8 reset[] = {0x00, 0x80};
    put(0x7FFC, reset, sizeof reset);
    rom = image.data();
    rom_size = static_cast<u32>(image.size());
    rc_enabled = 0;
    port_attach();
    kovix_init();

    const int frames = 600;
    u64 clock0 = timing.master_clock;
    double t0 = bench_now();
    for (int f = 0; f < frames; f++)
        kovix_run_frame();
    double dt = bench_now() - t0;
    double emulated = static_cast<double>(timing.master_clock - clock0) / 21477272.0;
    std::printf("interpreted CPU-bound frames: %.0f frames/s (%.1fx real time)%s\n", frames / dt,
                emulated / dt, bench_at(frames / dt, at_base::MACHINE_FPS, false, 0).text);
}
