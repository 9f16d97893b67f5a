// The machine's face to the shell: power-on, one frame, pads, save states.
#pragma once
#include "core/types.h"
#include "core/machine/serial.h"

#include <string>
#include <vector>

void kovix_init();
void kovix_run_frame();
void kovix_set_pad(int port, u16 word);
void kovix_serialize(SerialBuffer *b);
void kovix_state_loaded();
void mem_serialize(SerialBuffer *b);

// Whether data holds a save state this machine can load: the magic "SVT2", version 2
// and exactly the size of a state saved now (or version 1, one byte shorter), and clocks
// that agree with each other (so the state runs in bounded time). On false, why holds a
// one-line reason. Loaders of state files call it first, so a bad file leaves the
// machine untouched. It borrows the machine for a moment (the machine is saved and
// loaded back), so only the thread that runs the machine calls it.
bool kovix_state_check(const u8 *data, u64 size, char *why, size_t why_len);

// The two calls for everyone outside the machine: the whole machine as save-state bytes,
// and a save state loaded from bytes. A state kovix_state_check refuses leaves the
// machine as it was and returns false with the reason in *why; a loaded one is followed
// by kovix_state_loaded.
std::vector<u8> kovix_save();
bool kovix_load(const u8 *data, u64 size, std::string *why);
