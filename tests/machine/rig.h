// A powered-on machine with a small test cartridge, for the machine-core tests.
#pragma once
#include <initializer_list>

#include "core/timing/timing.h"
#include "core/types.h"

// Cartridge image of rom_bytes (a power of two), all zero but for the vectors: reset,
// native NMI and native IRQ point at $8000, $9000 and $9100 of bank 0.
// Clears every machine global to its power-on value, then runs kovix_init. The console
// runs alone: nothing of the port is hooked in (tests/port/port_rig.h hooks it in).
void rig_power(u32 rom_bytes = 0x40000);

// Stores bytes into the cartridge at the ROM offset of a CPU address.
void rig_rom(u32 addr, std::initializer_list<u8> bytes);

// The cartridge image itself (valid after rig_power).
u8 *rig_rom_image();

// Advances the master clock in small steps until pred() holds or limit clocks pass;
// returns whether pred() held.
template <typename F> bool rig_tick_until(F pred, u64 limit, int step = 2) {
    for (u64 t = 0; t < limit; t += static_cast<u64>(step)) {
        if (pred()) return true;
        tick(step);
    }
    return pred();
}
