// Save-state slot: any slot file is refused (and the game runs on as it was) or loads
// and runs.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/loop.h"
#include "app/osd.h"
#include "core/bus/bus.h"
#include "tests/fuzz/rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_dir();
    mkdir("saves", 0755);
    fuzz_power_on();
    slot = 0;
    fuzz_write("saves/slot0.state", data, size);
    static u8 before[sizeof wram];
    std::memcpy(before, wram, sizeof wram);
    slot_load();
    bool loaded = std::strcmp(osd_text, "Loaded state 0") == 0;
    // A refused file leaves the machine alone.
    if (!loaded && std::memcmp(before, wram, sizeof wram) != 0) std::abort();
    fuzz_frames(2);
    return 0;
}
