// Sound unit: SPC700, DSP, clocking, resampling and the output rings.
#pragma once
#include "core/types.h"

struct SerialBuffer;

void apu_reset();
void apu_catchup();
u8 apu_read(int port);
void apu_write(int port, u8 v);
int apu_take_samples(u32 *dst, int max);
int apu_take_samples2(u32 *dst, int max);
void apu_set_silent(int flag);
void apu_serialize(SerialBuffer *b);
