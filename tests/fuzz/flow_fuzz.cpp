// Recompiler flow analysis on random images: entry points, a jump table and a
// coprocessor program start the input chooses, over an image of the input's bytes.
// Both translators must finish on whatever they decode.
//
// Input: 2 bytes 65816 entry offset, 1 byte M/X, 2 bytes jump-table offset, 1 byte
// its entry count and format, 2 bytes coprocessor entry offset, then up to 4 KiB of
// code at the start of a 32 KiB bank otherwise filled with STP, so that a flow leaving
// the input ends at once (a whole bank of random code takes seconds to translate).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "tools/recomp/recomp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 9 || size > 8 + 0x1000) return 0;
    const u32 code = (u32)size - 8;
    Manifest man;
    man.entries.push_back({0x8000u | ((data[0] | data[1] << 8) % code), data[2] & 3});
    man.entries.push_back({0x00FFFCu, -1});
    static const char *const formats[] = {"word", "long", "rts", "rtl"};
    JumpTable jt;
    jt.addr = 0x8000u | ((data[3] | data[4] << 8) % code);
    jt.count = 1 + (data[5] & 15);
    jt.format = formats[(data[5] >> 4) & 3];
    jt.mx = (data[5] & 0x40) ? -1 : (data[2] >> 2) & 3;
    jt.bank = -1;
    man.tables.push_back(jt);
    man.vxg_entries.push_back(0x8000u | ((data[6] | data[7] << 8) % code));
    Rom rom;
    rom.bytes.assign(0x8000, 0xDB);
    std::memcpy(rom.bytes.data(), data + 8, code);
    int banks = (int)(rom.size() / 0x8000);
    RunSeeds seeds;
    std::map<std::string, std::string> files;
    cpu_translate(rom, man, seeds, "0", files, banks, 8);
    vxg_translate(rom, man, seeds, "0", files, banks);
    return 0;
}
