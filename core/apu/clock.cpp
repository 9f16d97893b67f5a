// Sound unit clocking: catch-up to the master clock, timers, the two resampling
// paths to 48 kHz, the output rings, the port window and reset.
#include "core/apu/apu.h"
#include "core/timing/timing.h"

#include <cmath>
#include <cstring>

ApuOut apu_out;
u8 apu_silent;
std::atomic<int> apu_hq;
u8 apu_dual;

namespace {

constexpr u64 SPC_HZ = 1024000;
constexpr u64 MASTER_HZ = 21477272;
// The sound CPU is caught up every line, so in a saved state it never trails by more
// than a line's worth (65 cycles): a loaded state off by more (about 60 lines) is damaged.
constexpr u64 LOADED_SLACK = 1 << 12;
// The most one call catches up (about 8 seconds): callers that move the master clock
// themselves stay well inside it; it only keeps a wild clock from hanging the host.
constexpr u64 CATCHUP_MAX = 1 << 23;

inline u64 spc_target() {
    // The product fits 64 bits for the first ten days of emulated time, where the
    // division by a constant is a multiply; past that the wide form.
    if (timing.master_clock <= ~0ull / SPC_HZ) return timing.master_clock * SPC_HZ / MASTER_HZ;
    return static_cast<u64>(static_cast<unsigned __int128>(timing.master_clock) * SPC_HZ /
                            MASTER_HZ);
}

// Round to nearest, ties to even, and saturate. Clamping first gives the same result
// (the bounds are whole numbers) and keeps the value where adding 1.5 * 2^23 leaves a
// unit in the last place of 1, so the addition itself rounds (a library call otherwise).
inline i16 to_s16(float v) {
    constexpr float ROUNDER = 12582912.0f;
    if (v < -32768.0f) v = -32768.0f;
    if (v > 32767.0f) v = 32767.0f;
    return static_cast<i16>(static_cast<int>((v + ROUNDER) - ROUNDER));
}

// Ring rule: drop the frame when the ring holds 8,191.
inline void ring_put(u32 *ring, int *w, int r, float left, float right) {
    int next = (*w + 1) & (APU_RING - 1);
    if (next == r) return;
    ring[*w] = static_cast<u16>(to_s16(left)) | static_cast<u32>(static_cast<u16>(to_s16(right)))
                                                    << 16;
    *w = next;
}

int ring_take(const u32 *ring, int *r, int w, u32 *dst, int max) {
    int n = 0;
    while (n < max && *r != w) {
        dst[n++] = ring[*r];
        *r = (*r + 1) & (APU_RING - 1);
    }
    return n;
}

// The standard path's outputs wait until three are due (every other input completes
// two), or until the catch-up ends or the high-quality path writes the same ring, and
// are then filtered together, up to four at a time: lanes 0-1 of a vector are one
// output's left and right, lanes 2-3 the next one's, and two vectors run side by side.
// Each lane adds its 16 products in the same order as a lone output would, so the
// samples do not change; nobody reads the ring or the resampler's counters during a
// catch-up.
typedef float F32x4 __attribute__((vector_size(16)));
// Taps for lanes 0-1 from one phase, lanes 2-3 from the next output's phase.
F32x4 rs_pair[3][16];

void build_kernel() {
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 3; i++) {
        float sum = 0;
        for (int k = 0; k < 16; k++) {
            double x = (k - 7) - i / 3.0;
            double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(pi * x) / (pi * x);
            double win = std::fabs(x) < 8
                             ? 0.42 + 0.5 * std::cos(pi * x / 8) + 0.08 * std::cos(2 * pi * x / 8)
                             : 0.0;
            apu_out.rs_kern[i][k] = static_cast<float>(win * sinc);
            sum += apu_out.rs_kern[i][k];
        }
        for (int k = 0; k < 16; k++)
            apu_out.rs_kern[i][k] /= sum;
    }
    for (int i = 0; i < 3; i++) {
        const float *next = apu_out.rs_kern[(i + 2) % 3]; // output n + 1 is 2/3 sample further on
        for (int k = 0; k < 16; k++)
            rs_pair[i][k] = F32x4{apu_out.rs_kern[i][k], apu_out.rs_kern[i][k], next[k], next[k]};
    }
}

// Output n sits at input 2n/3 and its taps start 7 inputs before.
inline u64 rs_base(u64 n) { return 2 * n / 3; }
inline bool rs_due(u64 n) { return rs_base(n) + 8 < apu_out.rs_in; }

// Input k of a window for both outputs of a vector: the same input twice, or input k
// and the next one when the second output starts one input later.
template <bool NEXT> inline F32x4 lanes(const float (*h)[2], int k) {
    F32x4 v;
    if constexpr (NEXT) {
        std::memcpy(&v, h[k], sizeof v);
    } else {
        v = F32x4{h[k][0], h[k][1], h[k][0], h[k][1]};
    }
    return v;
}

template <bool NEXT_A, bool NEXT_B>
void filter_taps(const float (*ha)[2], const float (*hb)[2], const F32x4 *ka, const F32x4 *kb,
                 F32x4 y[2]) {
    F32x4 ya = {0, 0, 0, 0}, yb = {0, 0, 0, 0};
    for (int k = 0; k < 16; k++) {
        ya += ka[k] * lanes<NEXT_A>(ha, k);
        yb += kb[k] * lanes<NEXT_B>(hb, k);
    }
    y[0] = ya;
    y[1] = yb;
}

// Outputs n to n + count - 1 (count 1 to 4) into y; the lanes past count are junk.
// Consecutive outputs start 0 or 1 input apart.
void filter_four(u64 n, int count, F32x4 y[2]) {
    const u64 base = rs_base(n);
    int off[4];
    for (int j = 0; j < 4; j++)
        off[j] = j < count ? static_cast<int>(rs_base(n + j) - base) : off[j - 1];
    // The inputs they read, in order, as floats (exact for 16-bit values); 20 rather
    // than 18 so that the conversion runs in whole vectors and the last pair of
    // lanes may read one past.
    constexpr int SPAN = 20;
    const int start = static_cast<int>((base - 7) & 63);
    const i16(*raw)[2] = apu_out.rs_hist + start;
    i16 wrapped[2 * SPAN][2]; // the ring's last and first SPAN inputs, in order
    if (start > 64 - SPAN) {
        std::memcpy(wrapped, apu_out.rs_hist[64 - SPAN], sizeof apu_out.rs_hist[0] * SPAN);
        std::memcpy(wrapped[SPAN], apu_out.rs_hist[0], sizeof apu_out.rs_hist[0] * SPAN);
        raw = wrapped + (start - (64 - SPAN));
    }
    float h[SPAN][2];
    for (int j = 0; j < SPAN; j++) {
        h[j][0] = raw[j][0];
        h[j][1] = raw[j][1];
    }
    const F32x4 *ka = rs_pair[(2 * n) % 3], *kb = rs_pair[(2 * (n + 2)) % 3];
    const float(*ha)[2] = h + off[0], (*hb)[2] = h + off[2];
    const bool next_a = off[1] != off[0], next_b = off[3] != off[2];
    if (next_a)
        next_b ? filter_taps<true, true>(ha, hb, ka, kb, y)
               : filter_taps<true, false>(ha, hb, ka, kb, y);
    else
        next_b ? filter_taps<false, true>(ha, hb, ka, kb, y)
               : filter_taps<false, false>(ha, hb, ka, kb, y);
}

// Filters every output that is due, in order.
void resample_flush() {
    while (rs_due(apu_out.rs_out)) {
        int count = 1;
        while (count < 4 && rs_due(apu_out.rs_out + count))
            count++;
        F32x4 y[2];
        filter_four(apu_out.rs_out, count, y);
        for (int j = 0; j < count; j++) {
            const F32x4 &v = y[j >> 1];
            ring_put(apu_out.outbuf, &apu_out.out_w, apu_out.out_r, v[(j & 1) * 2],
                     v[(j & 1) * 2 + 1]);
        }
        apu_out.rs_out += static_cast<u64>(count);
    }
}

void standard_path(i16 l, i16 r, bool mute) {
    apu_out.rs_hist[apu_out.rs_in & 63][0] = mute ? 0 : l;
    apu_out.rs_hist[apu_out.rs_in & 63][1] = mute ? 0 : r;
    apu_out.rs_in++;
    if (rs_due(apu_out.rs_out + 2)) resample_flush();
}

void hq_path(u32 *ring, int *w, int r, bool mute) {
    const float mvol[2] = {static_cast<float>(static_cast<i8>(apu.dsp[0x0C])),
                           static_cast<float>(static_cast<i8>(apu.dsp[0x1C]))};
    const int nphi = apu_out.hq_par == 0 ? 2 : 1;
    const float phis[2] = {apu_out.hq_par == 0 ? 0.0f : 1.0f / 3.0f, 2.0f / 3.0f};
    for (int k = 0; k < nphi; k++) {
        float f[2];
        for (int side = 0; side < 2; side++) {
            const float e = static_cast<float>(apu_out.hq_echo_term[side]);
            f[side] = mute ? 0.0f
                           : apu_out.hq_acc[k * 2 + side] * mvol[side] / 128.0f +
                                 apu_out.hq_echo_prev[side] +
                                 (e - apu_out.hq_echo_prev[side]) * phis[k];
        }
        ring_put(ring, w, r, f[0], f[1]);
    }
    for (float &a : apu_out.hq_acc)
        a = 0;
    apu_out.hq_echo_prev[0] = static_cast<float>(apu_out.hq_echo_term[0]);
    apu_out.hq_echo_prev[1] = static_cast<float>(apu_out.hq_echo_term[1]);
    apu_out.hq_par = 1 - apu_out.hq_par;
}

void dsp_and_output() {
    const int hq = apu_hq.load(std::memory_order_relaxed);
    const bool run_hq = hq || apu_dual;
    const bool run_std = !hq || apu_dual;
    i16 l, r;
    apu_dsp_step(&l, &r, run_hq);
    const bool mute = apu.dsp[0x6C] & 0x40;
    if (run_std) standard_path(l, r, mute);
    if (run_hq) {
        if (apu_dual) {
            hq_path(apu_out.outbuf2, &apu_out.out2_w, apu_out.out2_r, mute);
        } else {
            resample_flush();
            hq_path(apu_out.outbuf, &apu_out.out_w, apu_out.out_r, mute);
        }
    }
}

// The catch-up does not move the time bases and the sample clock every instruction:
// it counts the cycles run since they were last moved on (pending) and moves them only
// once the count reaches the first event (due), the sample clock or a running timer
// passing its period, at the end of that same instruction, so that ticks and samples
// fall where they would one instruction at a time. A stopped timer only counts; the
// $F1 write that starts or stops one settles the count first. Outside a catch-up
// nothing is pending.
i64 clk_pending;
i64 clk_due;

// Cycles until the sample clock or a running timer reaches its period.
inline i64 cycles_to_event() {
    i64 d = 32 - static_cast<i64>(apu.sample_clock);
    for (int t = 0; t < 3; t++) {
        if (!apu.tmr[t].enabled) continue;
        const i64 left = (t == 2 ? 16 : 128) - static_cast<i64>(apu.tmr[t].accumulator);
        if (left < d) d = left;
    }
    return d;
}

// Moves the time bases and the sample clock on by n cycles: timer ticks first, then
// the DSP steps, as at the end of the instruction that took them.
void advance(i64 cycles) {
    const int n = static_cast<int>(cycles);
    for (int t = 0; t < 3; t++) {
        const int period = t == 2 ? 16 : 128;
        apu.tmr[t].accumulator += n;
        while (apu.tmr[t].accumulator >= period) {
            apu.tmr[t].accumulator -= period;
            if (apu.tmr[t].enabled) spc_timer_tick(&apu.tmr[t]);
        }
    }
    apu.sample_clock += n;
    while (apu.sample_clock >= 32) {
        apu.sample_clock -= 32;
        if (!apu_silent) dsp_and_output();
    }
}

// One instruction's cycles, or skipped iterations', onto the time bases.
inline void clock_run(u64 *cycles, i64 n) {
    *cycles += static_cast<u64>(n);
    clk_pending += n;
    if (clk_pending < clk_due) return;
    advance(clk_pending);
    clk_pending = 0;
    clk_due = cycles_to_event();
}

// Skips whole iterations of a known wait loop the sound CPU is in; -1 when it is not.
inline i64 skip_waits(u64 *cycles, u64 target) {
    const i64 span = spc_wait_span(target - *cycles);
    if (span > 0) clock_run(cycles, span);
    return span;
}

// Watches the loop a backward jump landed in for a pass or two and skips it once it
// proves to repeat. Returns the cycle count it has run to.
__attribute__((noinline)) u64 watch_loop(u64 cycles, u64 target) {
    while (cycles < target) {
        const int n = spc_step_watched();
        clock_run(&cycles, n);
        const int r = spc_wait_watch_step(n);
        if (r < 0) break;
        if (r > 0) {
            if (cycles < target) skip_waits(&cycles, target);
            break;
        }
    }
    return cycles;
}

// Every loop takes a backward jump: skips the loop it lands in if that is known to
// repeat, else maybe watches it.
inline u64 backward_jump(u64 cycles, u64 target) {
    if (apu.s.halted || cycles >= target) return cycles;
    const i64 r = spc_wait_jump(target - cycles);
    if (r > 0)
        clock_run(&cycles, r);
    else if (r == -1)
        cycles = watch_loop(cycles, target);
    return cycles;
}

} // namespace

void apu_timers_changing() {
    // The pending cycles stop short of every event, so this only moves counts; the
    // next event is looked for again after the writing instruction.
    if (clk_pending) advance(clk_pending);
    clk_pending = 0;
    clk_due = 0;
}

void apu_catchup() {
    const u64 target = spc_target();
    if (target > apu.spc_cycles + CATCHUP_MAX) apu.spc_cycles = target - CATCHUP_MAX;
    clk_pending = 0;
    clk_due = cycles_to_event();
    u64 cycles = apu.spc_cycles;
    // A catch-up that starts inside a known wait loop skips it at once.
    if (apu_fast_forward && !apu.s.halted && cycles < target) skip_waits(&cycles, target);
    while (cycles < target) {
        if (!apu.s.halted) {
            const u16 from = apu.s.PC;
            clock_run(&cycles, spc_step());
            if (apu.s.PC <= from && apu_fast_forward) cycles = backward_jump(cycles, target);
            continue;
        }
        // Halted, time passes in 2-cycle steps; take them together up to the first
        // step that reaches the next event or the target.
        const i64 to_due = (clk_due - clk_pending + 1) / 2;
        const i64 to_target = static_cast<i64>((target - cycles + 1) / 2);
        const i64 k = to_due < to_target ? to_due : to_target;
        clock_run(&cycles, 2 * (k > 1 ? k : 1));
    }
    apu.spc_cycles = cycles;
    if (clk_pending) advance(clk_pending);
    clk_pending = 0;
    resample_flush();
}

const char *apu_loaded_check() {
    const u64 target = spc_target();
    const u64 d = target > apu.spc_cycles ? target - apu.spc_cycles : apu.spc_cycles - target;
    if (d > LOADED_SLACK) return "the sound unit's clock does not match the master clock";
    for (int t = 0; t < 3; t++)
        if (apu.tmr[t].accumulator < 0 || apu.tmr[t].accumulator >= (t == 2 ? 16 : 128))
            return "a sound timer is out of range";
    if (apu.sample_clock < 0 || apu.sample_clock >= 32)
        return "the sound sample clock is out of range";
    return dsp_loaded_check();
}

void apu_state_loaded() {
    for (int t = 0; t < 3; t++) {
        const int period = t == 2 ? 16 : 128;
        if (apu.tmr[t].accumulator < 0 || apu.tmr[t].accumulator >= period)
            apu.tmr[t].accumulator = 0;
    }
    if (apu.sample_clock < 0 || apu.sample_clock >= 32) apu.sample_clock = 0;
    dsp_state_loaded();
}

u8 apu_read(int port) { return apu.out_port[port & 3]; }
void apu_write(int port, u8 v) { apu.in_port[port & 3] = v; }

int apu_take_samples(u32 *dst, int max) {
    if (max <= 0) return 0;
    return ring_take(apu_out.outbuf, &apu_out.out_r, apu_out.out_w, dst, max);
}

int apu_take_samples2(u32 *dst, int max) {
    if (max <= 0) return 0;
    return ring_take(apu_out.outbuf2, &apu_out.out2_r, apu_out.out2_w, dst, max);
}

void apu_set_silent(int flag) { apu_silent = static_cast<u8>(flag); }

void apu_reset() {
    std::memset(apu.aram, 0, sizeof apu.aram);
    std::memset(apu.dsp, 0, sizeof apu.dsp);
    std::memset(apu.vo, 0, sizeof apu.vo);
    apu.dsp[0x6C] = 0xE0;
    apu.s.A = apu.s.X = apu.s.Y = apu.s.PSW = 0;
    apu.s.halted = 0;
    apu.s.PC = 0xFFC0;
    apu.s.SP = 0xEF;
    apu.control = 0xB0;
    build_kernel();
    apu.spc_cycles = 0;
}
