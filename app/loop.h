// The interactive main loop's parts: frame schedule, sound staging ring, save-state
// slots and screenshots. app_run itself is declared in app.h.
#pragma once
#include "core/types.h"

// 357,368 master clocks of 21,477,272 Hz: 262 lines of 1,364 clocks.
constexpr double FRAME_PERIOD = 0.016639357177205747;
constexpr int RING_FRAMES = 16384; // staging ring, stereo frames
constexpr int RING_BLOCK = 1024;   // frames handed to the device at a time
constexpr int QUEUE_TARGET = 3072; // frames the rate correction steers towards
constexpr int MAX_FRAMES_PASS = 4; // emulated frames per pass when not fast-forwarding

// Game-mode schedule: the start time and the due time of the next frame, seconds after t0.
struct Schedule {
    double t0;
    double due;
};

// Frame-rate factor for `queued` stereo frames waiting: 0.995 .. 1.005 around 3,072.
double sched_rate(int queued);
// Whether one more frame runs in this pass, `ran` frames having run already.
bool sched_more(bool audio, double elapsed, double due, int queued, int ran);

// What one pass of the schedule runs through; tests put a fake queue and machine here.
struct SchedHooks {
    int (*queued)();   // stereo frames in the device queue and the staging ring
    void (*frame)();   // runs one frame and moves its sound on
    void (*discard)(); // drops every sample the machine has pending
};
// Runs the frames due in one game pass at time `now`; returns how many ran.
int sched_pass(Schedule &s, double now, bool audio, const SchedHooks &h);

// The menu's sound sample being streamed: interleaved stereo, its length and the next
// frame to send, in stereo frames; null when none.
extern const i16 *clip;
extern int clip_len, clip_pos;
// Moves the clip on into the ring and the device as room allows; its last frames, short
// of a block, go out with it.
void stream_clip();

// Sound staging ring in front of the device queue.
extern i16 ring[RING_FRAMES * 2];
extern int ring_n;
extern int (*loop_snd_busy)();                    // snd_busy; tests put a fake queue here
extern bool (*loop_snd_put)(const i16 *f, int n); // snd_put
extern void (*loop_snd_clear)();                  // snd_clear
// Appends up to n frames (u32: left in the low half), scaled by volume percent; the
// frames that do not fit are dropped. Returns the frames stored.
int ring_push_u32(const u32 *frames, int n, int volume);
int ring_push_i16(const i16 *frames, int n, int volume);
// Hands the ring to the device in blocks of 1,024 until it refuses; with no device
// the ring is emptied.
void ring_flush();

// Save-state slots "saves/slot%d.state" and screenshots.
extern u32 slot;
void slot_next();
void slot_save();
bool slot_load(); // true when a state was loaded
// The picture of the machine as it stands, without moving it on: what a paused game
// shows of a state just loaded.
void still_frame();
void screenshot(const u32 *pixels, int w, int h);
