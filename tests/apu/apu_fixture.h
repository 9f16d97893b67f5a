// Shared set-up for the sound-unit tests: a full power-on (reset keeps timers,
// ports, the resampler and the rings, so they are cleared here too) and helpers
// that drive the unit through the master clock.
#pragma once
#include "core/apu/apu.h"
#include "core/timing/timing.h"

#include <cstring>
#include <vector>

inline void apu_power_on() {
    timing.master_clock = 0;
    std::memset(apu.tmr, 0, sizeof apu.tmr);
    std::memset(apu.in_port, 0, sizeof apu.in_port);
    std::memset(apu.out_port, 0, sizeof apu.out_port);
    apu.dspaddr = 0;
    apu.noise = 0x4000;
    apu.gcounter = 0;
    std::memset(apu.echo_hist, 0, sizeof apu.echo_hist);
    apu.echo_hpos = apu.echo_off = 0;
    apu.sample_clock = 0;
    std::memset(apu_out.rs_hist, 0, sizeof apu_out.rs_hist);
    apu_out.rs_in = apu_out.rs_out = 0;
    apu_out.hq_par = 0;
    std::memset(apu_out.hq_acc, 0, sizeof apu_out.hq_acc);
    std::memset(apu_out.hq_echo_prev, 0, sizeof apu_out.hq_echo_prev);
    apu_out.out_r = apu_out.out_w = apu_out.out2_r = apu_out.out2_w = 0;
    apu_silent = 0;
    apu_dual = 0;
    apu_hq = 0;
    apu_reset();
}

// Smallest master clock at which the sound CPU's target reaches `cycles`.
inline u64 master_for_spc(u64 cycles) {
    return static_cast<u64>((static_cast<unsigned __int128>(cycles) * 21477272 + 1024000 - 1) /
                            1024000);
}

// Advances the machine by `cycles` sound-CPU cycles and catches up.
inline void run_spc_cycles(u64 cycles) {
    timing.master_clock = master_for_spc(apu.spc_cycles + cycles);
    apu_catchup();
}

// Parks the sound CPU in a SLEEP at $0200 so time passes in 2-cycle steps.
inline void park_spc() {
    apu.control = 0;
    apu.aram[0x200] = 0xEF;
    apu.s.PC = 0x200;
}

inline std::vector<u32> drain(int which = 1) {
    std::vector<u32> out;
    u32 buf[1024];
    for (;;) {
        int n = which == 1 ? apu_take_samples(buf, 1024) : apu_take_samples2(buf, 1024);
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

inline i16 frame_left(u32 f) { return static_cast<i16>(f & 0xFFFF); }
inline i16 frame_right(u32 f) { return static_cast<i16>(f >> 16); }
