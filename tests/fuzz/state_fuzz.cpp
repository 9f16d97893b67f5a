// Save-state loader: whatever the bytes, a state is refused with a reason or loads and
// runs its frames.
#include <cstdint>

#include "core/machine/machine.h"
#include "tests/fuzz/rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_power_on();
    if (!kovix_load(data, size, nullptr)) return 0;
    fuzz_frames(3);
    return 0;
}
