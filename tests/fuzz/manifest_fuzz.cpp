// Recompiler manifest reader: any manifest file is read or refused with file and line.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/recomp/recomp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string dir = [] {
        char shm[] = "/dev/shm/vtr2_fuzz_map_XXXXXX", tmp[] = "/tmp/vtr2_fuzz_map_XXXXXX";
        char *tmpl = mkdtemp(shm) ? shm : mkdtemp(tmp) ? tmp : nullptr;
        if (!tmpl) std::abort();
        return std::string(tmpl);
    }();
    std::string path = dir + "/bank.map";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    Manifest m;
    manifest_load(dir, m);
    return 0;
}
