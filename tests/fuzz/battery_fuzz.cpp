// Battery file: any file (short, long, empty) fills coprocessor RAM up to 64 KiB and the
// game runs with it. A file of 64 KiB is written back whole; any other is held and left
// exactly as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/files.h"
#include "app/rom.h"
#include "coprocessor/vxg/vxg.h"
#include "tests/fuzz/rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_dir();
    fuzz_power_on();
    fuzz_write("game.kvd.srm", data, size);
    sram_path = "game.kvd.srm";
    load_sram();
    size_t n = size < 65536 ? size : 65536;
    if (std::memcmp(vxg_ram, data, n) != 0) std::abort();
    if (sram_held.empty() != (size == 65536)) std::abort();
    vxg_ram[0] ^= 0xFF; // a change the save must carry, or must not
    std::string why;
    if (!save_sram(&why)) std::abort();
    std::vector<u8> back;
    if (!file_read("game.kvd.srm", &back, 1 << 20, &why)) std::abort();
    if (size == 65536 ? std::memcmp(back.data(), vxg_ram, 65536) != 0
                      : back.size() != size || (size && std::memcmp(back.data(), data, size) != 0))
        std::abort();
    fuzz_frames(1);
    return 0;
}
