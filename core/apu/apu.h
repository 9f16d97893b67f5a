// Sound unit: SPC700, DSP, clocking, resampling and the output rings.
#pragma once
#include "core/types.h"

#include <atomic>

struct SerialBuffer;

void apu_reset();
void apu_catchup();
u8 apu_read(int port);
void apu_write(int port, u8 v);
int apu_take_samples(u32 *dst, int max);
int apu_take_samples2(u32 *dst, int max);
void apu_set_silent(int flag);
void apu_serialize(SerialBuffer *b);
// After a state load: null when the sound unit's clocks agree with the master clock
// and lie in their ranges, else why not.
const char *apu_loaded_check();
// After a state load: counters a damaged state could hold out of range (which the
// check refuses) are put back in range, so that even an unchecked load cannot make the
// catch-up overflow.
void apu_state_loaded();

// ---- Sound CPU ----

// The first 10 bytes are saved raw.
struct SpcRegs {
    u8 A, X, Y, SP, PSW;
    u8 pad0;
    u16 PC;
    u8 halted; // SLEEP/STOP: nothing runs until reset or a state load
    u8 pad1;
};
static_assert(sizeof(SpcRegs) == 10 && offsetof(SpcRegs, PC) == 6 && offsetof(SpcRegs, halted) == 8,
              "SpcRegs is saved raw");

// 12 bytes, saved raw.
struct SpcTimer {
    u8 target; // 0 means 256
    u8 stage;
    u8 counter; // 4-bit, cleared by reading
    u8 enabled;
    u8 pad[4];
    i32 accumulator; // sound-CPU cycles not yet turned into time-base ticks
};
static_assert(sizeof(SpcTimer) == 12 && offsetof(SpcTimer, accumulator) == 8,
              "SpcTimer is saved raw");

enum : u8 {
    SPC_N = 0x80,
    SPC_V = 0x40,
    SPC_P = 0x20,
    SPC_B = 0x10,
    SPC_H = 0x08,
    SPC_I = 0x04,
    SPC_Z = 0x02,
    SPC_C = 0x01
};

extern const u8 ipl[64];
extern const u8 cyc[256];

int spc_step();
u8 spc_read(u16 addr);
void spc_write(u16 addr, u8 v);
void spc_timer_tick(SpcTimer *t);
// Before a timer starts or stops in the middle of a catch-up.
void apu_timers_changing();

// ---- Wait-loop fast-forward ----

// A loop the sound CPU repeats unchanged (no writes, the same registers at its head
// each time, reads only of the in-ports, the boot ROM or RAM the echo cannot reach)
// is skipped over in whole iterations, with the timers and the DSP moved on as if it
// had run.
extern u8 apu_fast_forward;    // 0: run every instruction (tests compare the two)
extern u64 apu_fast_forwarded; // sound-CPU cycles skipped so far

// spc_step, telling the loop detector each address read and any write.
int spc_step_watched();
void spc_watch_read(u16 addr, u8 v);
void spc_watch_write();
// After each watched instruction of `cycles`: -1 no loop to skip, 0 watching on,
// 1 the loop repeats unchanged.
int spc_wait_watch_step(int cycles);
// At a known loop that repeats as things stand: the cycles of the whole iterations
// that fit with cycles to spare in `room` (perhaps 0); elsewhere -1.
i64 spc_wait_span(u64 room);
// After a backward jump: spc_wait_span's answer at a known loop; else -1 when it has
// begun watching the loop it landed in, -2 when not (that did not repeat lately).
i64 spc_wait_jump(u64 room);

// ---- Sound DSP ----

// 108 bytes, the array is saved raw.
struct Voice {
    u16 block; // sound-RAM address of the current BRR block
    u8 pad0[6];
    u8 header; // bit 0 end, bit 1 loop, bits 2-3 filter, bits 4-7 shift
    u8 pad1;
    i16 ring[32]; // decoded samples, doubled, 16-bit wrap
    u8 pad2[2];
    i32 decoded;  // samples decoded since key-on, plus 3
    i32 position; // oldest of the four interpolated samples
    i32 counter;  // fraction in 1/4096 sample
    i32 level;    // envelope 0-2047
    i32 mode;     // 0 attack, 1 decay, 2 sustain, 3 release
    i32 output;
    u8 active;
    u8 pad3[7];
};
static_assert(sizeof(Voice) == 108 && offsetof(Voice, header) == 8 && offsetof(Voice, ring) == 10 &&
                  offsetof(Voice, decoded) == 76 && offsetof(Voice, output) == 96 &&
                  offsetof(Voice, active) == 100,
              "Voice is saved raw");

enum { ENV_ATTACK = 0, ENV_DECAY = 1, ENV_SUSTAIN = 2, ENV_RELEASE = 3 };

extern const u16 gauss[512];
extern const u16 crates[32];
extern const u16 coffs[32];

void apu_dsp_write(int reg, u8 v);
// After a state load: null when the mixer's voices and counters lie in their ranges,
// else why not (apu_loaded_check asks it).
const char *dsp_loaded_check();
// After a state load: the same values put back in range (apu_state_loaded runs it).
void dsp_state_loaded();
void apu_decode_block(Voice *v);
// One DSP step: main output left/right. With hq set, the per-voice high-quality
// accumulators for the step's 48 kHz instants are filled too.
void apu_dsp_step(i16 *out_l, i16 *out_r, bool hq);

// ---- State ----

// What the save state holds, in its order. apu_serialize walks these fields one by one,
// so the section (66,642 bytes) holds none of the record's padding.
struct ApuRegs {
    // Sound CPU.
    u8 aram[65536];
    SpcRegs s;
    u8 in_port[4];     // main CPU -> sound CPU ($F4-$F7 reads)
    u8 out_port[4];    // sound CPU -> main CPU ($F4-$F7 writes)
    u8 control = 0xB0; // last $F1 write
    u8 dspaddr;
    SpcTimer tmr[3];
    u64 spc_cycles;
    i32 sample_clock;
    // Sound DSP.
    u8 dsp[128];
    Voice vo[8];
    u16 noise = 0x4000;
    i32 gcounter;
    i16 echo_hist[8][2];
    i32 echo_hpos;
    i32 echo_off;
};
extern ApuRegs apu;

constexpr int APU_RING = 8192;

// What the save state leaves out: the resampler to 48 kHz, the high-quality path's
// accumulators and the output rings, all rebuilt or drained as the sound plays on.
struct ApuOut {
    float rs_kern[3][16];
    i16 rs_hist[64][2];
    u64 rs_in, rs_out;
    int hq_par;
    float hq_acc[4]; // left/right of the first and second frame of the step
    float hq_echo_prev[2];
    i32 hq_echo_term[2]; // this step's integer echo term, set by the DSP step
    u32 outbuf[APU_RING], outbuf2[APU_RING];
    int out_r, out_w, out2_r, out2_w;
};
extern ApuOut apu_out;

// The host's settings, also left out of the save state (as is apu_fast_forward above).
extern u8 apu_silent;
extern std::atomic<int> apu_hq; // written by the interactive loop, read at every DSP step
extern u8 apu_dual;
