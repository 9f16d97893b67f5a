// Recompiler manifest reader: any manifest file is read or refused with file and line.
#include <cstdint>
#include <string>

#include "tools/recomp/recomp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Manifest m;
    std::string errors;
    manifest_read({{"bank.map", std::string((const char *)data, size)}}, m, errors);
    return 0;
}
