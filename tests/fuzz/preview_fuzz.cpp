// Preview cache: a damaged, short, long or foreign cache is refused and leaves nothing
// behind; a whole one for this ROM loads.
//
// The first input byte chooses the file: 0 writes the rest as it is; otherwise the rest
// is laid over a whole cache at an offset taken from the next three bytes, with the
// digest of this ROM at its end unless the first byte is odd.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/preview.h"
#include "game/sha1.h"
#include "tests/fuzz/rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_dir();
    static const std::vector<u8> rom_image = fuzz_cartridge();
    static bool once = [] {
        pv_alloc();
        pv_set_rom(rom_image.data(), (u32)rom_image.size());
        return true;
    }();
    (void)once;
    if (size == 0) return 0;
    if (data[0] == 0) {
        fuzz_write("preview_cache.bin", data + 1, size - 1);
    } else {
        static std::vector<u8> whole;
        whole.assign(PV_CACHE_SIZE, 0);
        std::memcpy(whole.data(), "QPV1", 4);
        if (!(data[0] & 1)) {
            std::string d = sha1_hex(rom_image.data(), rom_image.size());
            std::memcpy(whole.data() + PV_CACHE_SIZE - PV_DIGEST_SIZE, d.data(), PV_DIGEST_SIZE);
        }
        size_t at = 0;
        if (size >= 4) at = ((size_t)data[1] << 16 | (size_t)data[2] << 8 | data[3]) * 8;
        const u8 *rest = data + (size >= 4 ? 4 : 1);
        size_t n = size - (size >= 4 ? 4 : 1);
        for (size_t i = 0; i < n && at + i < whole.size(); i++)
            whole[at + i] = rest[i];
        fuzz_write("preview_cache.bin", whole.data(), whole.size());
    }
    preview_ready = 0;
    bool loaded = pv_load_cache("preview_cache.bin");
    if (loaded != (preview_ready.load() == 1)) std::abort();
    preview_ready = 0;
    return 0;
}
