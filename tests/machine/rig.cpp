#include "tests/machine/rig.h"

#include <cstring>
#include <vector>

#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/io/io.h"
#include "core/machine/machine.h"
#include "core/rc/rc.h"
#include "core/machine/face.h"
#include "core/ppu/ppu.h"
#include "core/timing/timing.h"

namespace {
std::vector<u8> image;
// The machine as the first power-on in this process left it. The sound unit keeps its
// timers, ports and output state across a reset, as the hardware does, so a later
// power-on restores this to start every test from the same state.
std::vector<u8> first_power;
} // namespace

u8 *rig_rom_image() { return image.data(); }

void rig_rom(u32 addr, std::initializer_list<u8> bytes) {
    for (u8 b : bytes) {
        image[static_cast<u32>(rom_offset(addr))] = b;
        addr = (addr & 0xFF0000) | ((addr + 1) & 0xFFFF);
    }
}

void rig_power(u32 rom_bytes) {
    image.assign(rom_bytes, 0);
    rom = image.data();
    rom_size = rom_bytes;
    rig_rom(0x00FFFC, {0x00, 0x80});
    rig_rom(0x00FFEA, {0x00, 0x90});
    rig_rom(0x00FFEE, {0x00, 0x91});

    mdr = 0;
    wram_src = nullptr;
    rdq_n = 0;
    rdq_id = 0;
    bus_trace = nullptr;

    timing = TimingState{};
    io = IoRegs{};
    pad_state[0] = pad_state[1] = 0;
    hd_dma_src = -1;

    pace_boost = 0;
    pace_cfrac = 0;
    vxg_mul = vxg_base_mul = 256;

    ppu.ppu_overscan = 0;
    ppu_skip = 0;
    smooth_snap_due = 0;
    rc_enabled = 1;
    cpu_instr_id = 0;

    kovix_init();
    if (first_power.empty())
        first_power = ser_save(kovix_serialize);
    else
        ser_load(first_power.data(), first_power.size(), kovix_serialize);
}
