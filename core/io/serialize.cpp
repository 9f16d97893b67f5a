// The I/O runs of the machine section of the save state.
#include "core/io/io.h"
#include "core/bus/map.h"
#include "core/machine/serial.h"

void io_serialize(SerialBuffer *b, IoRun run) {
    IoRegs &r = io;
    switch (run) {
    case IO_REGS:
        ser(b, r.wmadd);
        // A loaded state may hold any bytes: keep the work-RAM port inside work RAM.
        if (b->loading) r.wmadd &= WRAM_SIZE - 1;
        ser(b, r.nmitimen);
        ser(b, r.wrio);
        ser(b, r.wrmpya);
        ser(b, r.memsel);
        ser(b, r.wrdiv);
        ser(b, r.rddiv);
        ser(b, r.rdmpy);
        ser(b, r.htime);
        ser(b, r.vtime);
        ser(b, r.rdnmi);
        break;
    case IO_PADS:
        ser(b, r.joy_auto);
        ser(b, r.joy_latch);
        ser(b, r.joy_strobe);
        break;
    }
}
