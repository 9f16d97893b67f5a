// Settings file: any bytes load to values the menu and the loop can use, and what is
// saved loads back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/settings.h"
#include "tests/fuzz/rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_dir();
    fuzz_write("vtr2.ini", data, size);
    cfg_load("vtr2.ini");
    if (cfg.filter < 0 || cfg.filter > 3 || cfg.hd3d < 1 || cfg.hd3d > 4 || cfg.volume < 0 ||
        cfg.volume > 100 || cfg.ff_speed < 2 || cfg.ff_speed > 8)
        std::abort();
    Config first = cfg;
    cfg_save("vtr2.ini");
    cfg_load("vtr2.ini");
    if (std::memcmp(&first, &cfg, sizeof cfg) != 0) std::abort();
    return 0;
}
