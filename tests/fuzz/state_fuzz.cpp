// Save-state loader: whatever the bytes, a state is refused with a reason or loads and
// runs its frames.
#include <cstdint>

#include "core/machine/machine.h"
#include "tests/fuzz/rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_power_on();
    char why[200];
    if (!kovix_state_check(data, size, why, sizeof why)) return 0;
    SerialBuffer b{const_cast<u8 *>(data), 0, size, 1};
    kovix_serialize(&b);
    kovix_state_loaded();
    fuzz_frames(3);
    return 0;
}
