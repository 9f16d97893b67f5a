// The sound unit's save-state section: ApuRegs field by field in its order, 66,642 bytes.
#include "core/apu/apu.h"
#include "core/machine/serial.h"

void apu_serialize(SerialBuffer *b) {
    ser(b, apu.aram);
    ser(b, apu.s);
    ser(b, apu.in_port);
    ser(b, apu.out_port);
    ser(b, apu.control);
    ser(b, apu.dspaddr);
    ser(b, apu.tmr);
    ser(b, apu.spc_cycles);
    ser(b, apu.sample_clock);
    ser(b, apu.dsp);
    ser(b, apu.vo);
    ser(b, apu.noise);
    ser(b, apu.gcounter);
    ser(b, apu.echo_hist);
    ser(b, apu.echo_hpos);
    ser(b, apu.echo_off);
}
