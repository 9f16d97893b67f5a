// Recompiler flow analysis and its check of the manifest on random images: entry
// points, a jump table, a callee that does not return, code left to the interpreter and
// a coprocessor function, at places the input chooses, over an image of the input's
// bytes. Reading, both translators and the check must finish on whatever they decode.
//
// Input: 2 bytes 65816 entry offset, 1 byte M/X, 2 bytes jump-table offset, 1 byte
// its entry count and format, 2 bytes coprocessor entry offset, then up to 4 KiB of
// code at the start of a 32 KiB bank otherwise filled with STP, so that a flow leaving
// the input ends at once (a whole bank of random code takes seconds to translate).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "tools/recomp/recomp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 9 || size > 8 + 0x1000) return 0;
    const u32 code = (u32)size - 8;
    static const char *const formats[] = {"word",  "long", "rts",      "rtl",
                                          "blong", "brtl", "word@1/3", "rts/4"};
    static const char *const mxs[] = {"00", "01", "10", "11"};
    u32 entry = 0x8000u | ((data[0] | data[1] << 8) % code);
    u32 table = 0x8000u | ((data[3] | data[4] << 8) % code);
    u32 vxg = 0x8000u | ((data[6] | data[7] << 8) % code);
    char text[512];
    std::snprintf(text, sizeof text,
                  "entry 00:%04x %s\nblock 00:%04x %s\ntable 00:%04x %u %s %s\n"
                  "noreturn 00:%04x\ninterp 00:%04x %s\nrange 00:%04x 00:%04x %s\n"
                  "vfunc 00:%04x 00:%04x\n",
                  entry, mxs[data[2] & 3], entry, (data[5] & 0x80) ? "*" : mxs[data[2] & 3], table,
                  1 + (data[5] & 15), formats[(data[5] >> 4) & 7], mxs[(data[2] >> 2) & 3],
                  0x8000u | ((entry + data[2]) % code), 0x8000u | ((table + data[5]) % code),
                  mxs[(data[2] >> 4) & 3], entry, 0x8000u | ((entry + data[3]) % code),
                  mxs[data[2] & 3], vxg, 0x8000u | ((vxg + data[7]) % code));
    Manifest man;
    std::string errors;
    if (!manifest_read({{"fuzz.map", text}}, man, errors)) return 0;
    man.entries.push_back({0x00FFFCu, -1});
    man.vxg_entries.push_back(vxg);
    Rom rom;
    rom.bytes.assign(0x8000, 0xDB);
    std::memcpy(rom.bytes.data(), data + 8, code);
    int banks = (int)(rom.size() / 0x8000);
    RunSeeds seeds;
    std::map<std::string, std::string> files;
    CpuResult cpu;
    VxgResult vx;
    cpu_translate(rom, man, seeds, "0", files, banks, 8, cpu);
    vxg_translate(rom, man, seeds, "0", files, banks, vx);
    Report rep = confirm(rom, man, cpu, vx);
    report_text(man, rep, "fuzz");
    return 0;
}
