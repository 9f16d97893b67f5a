// What the machine fuzz targets share: a small cartridge of our own, a power-on state
// every input starts from, a scratch folder, and a bounded run of frames.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "core/types.h"

// Powers the machine on once with the cartridge below (translated code off); later
// calls only restore that power-on state, so each input starts alike.
void fuzz_power_on();

// The cartridge: 64 KiB; reset enters native mode, turns on NMI, the timer IRQ and
// auto-joypad, starts DMA and HDMA from work RAM and then spins; NMI and IRQ return.
std::vector<u8> fuzz_cartridge();

// Runs n frames and drains the sound output.
void fuzz_frames(int n);

// A scratch folder, made once per process and made the working directory.
const std::string &fuzz_dir();

// Writes bytes to path (in the working directory), replacing it.
void fuzz_write(const char *path, const u8 *data, size_t size);
