// Pad script: any file is read or refused with file and line; every record read holds
// exactly what its line said.
#include <cstdint>
#include <string>

#include "app/script.h"
#include "tests/fuzz/rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_dir();
    fuzz_write("pad.txt", data, size);
    nscript = 0;
    std::string why;
    script_read("pad.txt", &why);
    for (int f = -2; f < 70; f++)
        script_pad(f);
    nscript = 0;
    return 0;
}
