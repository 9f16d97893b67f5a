// The headless run: frames without a window, and what it writes (pictures, sound,
// states, dumps, hash log, status line).
#pragma once
#include <csignal>
#include <cstddef>
#include <string>
#include "app/options.h"
#include "app/outputs.h"
#include "core/types.h"

// Counters of the coprocessor profile ("--vxgprof").
constexpr u32 PROF_COUNTERS = 8388608;

// Runs o.frames frames and writes the outputs o names, the streams in s (opened by
// outputs_open) among them; returns the exit code, which is above HEADLESS_STOPPED when a
// signal stopped the run (the streams are then dropped).
int run_headless(const RunOptions &o, RunStreams *s);
constexpr int HEADLESS_STOPPED = 128;

// From here on an interrupt, terminate or hang-up signal stops the headless run between
// frames: what it is still writing is dropped and the exit code is 128 plus the signal.
// A signal the program was started with ignored stays ignored.
void headless_catch_stops();
// The signal that stopped the run, or 0.
extern volatile std::sig_atomic_t headless_stop;

u32 wram_hash();
u32 framebuf_hash();

// The most stereo frames a WAV file's 32-bit size fields can count (about 6.2 hours).
constexpr u32 WAV_FRAMES_MAX = (0xFFFFFFFFu - 36) / 4;
// Where a run's WAV file is closed: WAV_FRAMES_MAX, lowered by tests.
extern u32 wav_frames_limit;
// The 44-byte header of a WAV file of that many stereo frames (at most WAV_FRAMES_MAX).
void wav_header(u8 out[44], u32 frames);

// Where "--wramdump" writes work RAM.
constexpr const char *WRAMDUMP_PATH = "out/wramdump.bin";
// The picture of frame d: "<prefix>_<d, 5 digits>.bmp", or "..._hd.bmp" for the HD one.
std::string shot_path(const std::string &prefix, int d, bool hd);

// A headless output, written whole through a temporary file. False when it could not
// be, after a message on standard error naming the file and the reason.
bool write_output(const std::string &path, const void *p, size_t n);
