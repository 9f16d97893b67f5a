// The headless run: frames without a window, and what it writes (pictures, sound,
// states, dumps, hash log, status line).
#pragma once
#include <cstddef>
#include "core/types.h"

struct RunOptions;

constexpr u32 WRAM_SIZE = 131072;
// Counters of the coprocessor profile ("--vxgprof").
constexpr u32 PROF_COUNTERS = 8388608;

// Runs o.frames frames and writes the outputs o names; returns the exit code.
int run_headless(const RunOptions &o);

u32 wram_hash();
u32 framebuf_hash();

void wav_header(u8 out[44], u32 frames);

// A headless output: one that cannot be created is skipped without a message.
void write_file(const char *path, const void *p, size_t n);
