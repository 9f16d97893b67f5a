// Recompiler manifest reader: any manifest file is read or refused with file and line,
// and what it reads is checked against a small image (its first bytes the input's own,
// the rest STP, so that a flow ends soon) without crashing or hanging.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "tools/recomp/recomp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Manifest m;
    std::string errors;
    if (!manifest_read({{"bank.map", std::string((const char *)data, size)}}, m, errors)) return 0;
    Rom rom;
    rom.bytes.assign(0x10000, 0xDB);
    std::memcpy(rom.bytes.data(), data, std::min<size_t>(size, 0x100));
    RunSeeds seeds;
    std::map<std::string, std::string> files;
    CpuResult cpu;
    VxgResult vxg;
    if (m.images.size() > 8) return 0;
    cpu_translate(rom, m, seeds, "0", files, 2, 8, cpu);
    vxg_translate(rom, m, seeds, "0", files, 2, vxg);
    report_text(m, confirm(rom, m, cpu, vxg), "fuzz");
    return 0;
}
