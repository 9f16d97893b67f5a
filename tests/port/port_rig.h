// The machine tests' small cartridge rig with the port hooked in, for the port's cases.
#pragma once
#include "port/pace.h"
#include "port/port.h"
#include "tests/machine/rig.h"

// Clears the port's pacing knobs, hooks the port in and powers the rig on.
inline void port_rig_power(u32 rom_bytes = 0x40000) {
    pace_cap = 0;
    pace_off = 0;
    port_attach();
    rig_power(rom_bytes);
}
