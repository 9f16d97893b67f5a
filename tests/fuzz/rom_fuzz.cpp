// ROM loader: any image is refused or loaded, and the machine runs it for a few frames.
#include <cstdint>
#include <vector>

#include "app/rom.h"
#include "port/port.h"
#include "core/bus/bus.h"
#include "core/machine/machine.h"
#include "tests/fuzz/rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_power_on();
    if (size > ROM_MAX + 512) return 0; // the runner refuses these before reading
    // The runner refuses images under one 32 KiB bank; small inputs fill the start of one.
    std::vector<u8> bytes(data, data + size);
    if (bytes.size() < 0x8000) bytes.resize(0x8000, 0);
    if (rom_load_bytes(bytes.data(), (u32)bytes.size()) == ROM_REFUSED) return 0;
    if (rom_size < 0x8000) return 0;
    port_attach();
    kovix_init();
    fuzz_frames(2);
    return 0;
}
