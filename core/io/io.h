// CPU I/O registers ($4000-$43FF) and the B-bus ($2100-$21FF).
#pragma once
#include "core/types.h"

struct SerialBuffer;

// The CPU's I/O registers and the pads' latches, in the order of the save state: two runs
// of the machine section (IoRun), between timing's.
struct IoRegs {
    u32 wmadd;         // $2181-$2183
    u8 nmitimen;       // $4200
    u8 wrio = 0xFF;    // $4201
    u8 wrmpya;         // $4202
    u8 memsel;         // $420D
    u16 wrdiv, rddiv;  // $4204-$4205, $4214-$4215
    u16 rdmpy;         // $4216-$4217
    u16 htime = 0x1FF; // $4207-$4208
    u16 vtime = 0x1FF; // $4209-$420A
    u8 rdnmi;          // $4210 bit 7

    u16 joy_auto[4]; // $4218-$421F
    u32 joy_latch[2];
    u8 joy_strobe;
};
extern IoRegs io;

enum IoRun { IO_REGS, IO_PADS };
void io_serialize(SerialBuffer *b, IoRun run);

u8 bbus_read(u8 b);
void bbus_write(u8 b, u8 v);
u8 io_read(u16 addr);
void io_write(u16 addr, u8 v);
