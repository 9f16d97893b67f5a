// The headless run: frames without a window, and what it writes (pictures, sound,
// states, dumps, hash log, status line).
#pragma once
#include <cstddef>
#include <string>
#include "core/types.h"

struct RunOptions;

// Counters of the coprocessor profile ("--vxgprof").
constexpr u32 PROF_COUNTERS = 8388608;

// Runs o.frames frames and writes the outputs o names; returns the exit code.
int run_headless(const RunOptions &o);

u32 wram_hash();
u32 framebuf_hash();

void wav_header(u8 out[44], u32 frames);

// Where "--wramdump" writes work RAM.
constexpr const char *WRAMDUMP_PATH = "out/wramdump.bin";
// The picture of frame d: "<prefix>_<d, 5 digits>.bmp", or "..._hd.bmp" for the HD one.
std::string shot_path(const std::string &prefix, int d, bool hd);

// A headless output, written whole through a temporary file. False when it could not
// be, after a message on standard error naming the file and the reason.
bool write_output(const std::string &path, const void *p, size_t n);
