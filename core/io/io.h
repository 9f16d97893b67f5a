// CPU I/O registers ($4000-$43FF) and the B-bus ($2100-$21FF).
#pragma once
#include "core/types.h"

extern u32 wmadd;
extern u8 wrio, wrmpya;
extern u16 wrdiv, rddiv, rdmpy;
extern u32 joy_latch[2];
extern u8 joy_strobe;

u8 bbus_read(u8 b);
void bbus_write(u8 b, u8 v);
u8 io_read(u16 addr);
void io_write(u16 addr, u8 v);
