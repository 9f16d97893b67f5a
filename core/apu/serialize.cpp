// The sound unit's save-state section: raw fields in a fixed order, 66,642 bytes.
#include "core/apu/apu.h"
#include "core/machine/serial.h"

void apu_serialize(SerialBuffer *b) {
    ser_field(b, aram, sizeof aram);
    ser_field(b, &s, sizeof s);
    ser_field(b, in_port, sizeof in_port);
    ser_field(b, out_port, sizeof out_port);
    ser(b, control);
    ser(b, dspaddr);
    ser_field(b, tmr, sizeof tmr);
    ser(b, spc_cycles);
    ser(b, sample_clock);
    ser_field(b, dsp, sizeof dsp);
    ser_field(b, vo, sizeof vo);
    ser(b, noise);
    ser(b, gcounter);
    ser_field(b, echo_hist, sizeof echo_hist);
    ser(b, echo_hpos);
    ser(b, echo_off);
}
