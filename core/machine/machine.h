// The machine's face to the shell: power-on, one frame, pads, save states.
#pragma once
#include "core/types.h"
#include "core/machine/serial.h"

void kovix_init();
void kovix_run_frame();
void kovix_set_pad(int port, u16 word);
void kovix_serialize(SerialBuffer *b);
void kovix_state_loaded();
void mem_serialize(SerialBuffer *b);
