// Generated code names the values it shares with the runtime (core/rc/gen.h, the memory
// map) rather than writing their numbers, so that a change of one changes both sides.
#include <gtest/gtest.h>

#include <string>

#include "tools/recomp/recomp.h"

namespace {

struct Named {
    const char *file, *has, *lacks;
};

TEST(RecompContract, GeneratedCodeNamesSharedValues) {
    Rom rom;
    rom.bytes.assign(0x40000, 0xDB); // STP
    auto put = [&](u32 a, std::vector<u8> b) {
        for (size_t i = 0; i < b.size(); i++)
            rom.bytes[map_rom_at(a) + i] = b[i];
    };
    put(0x018000, {0x22, 0x10, 0x80, 0x01, 0x6B}); // JSL $01:8010, RTL
    put(0x018010, {0x6B});                         // RTL
    put(0x028000, {0xEA, 0x6B});                   // NOP, RTL: copied to $7F:0000
    put(0x019000, {0xFF, 0x10, 0x90, 0x01});       // IWT R15,#$9010; NOP in the slot
    put(0x019010, {0x00, 0x01});                   // STOP, NOP
    Manifest man;
    std::string errors;
    ASSERT_TRUE(manifest_read({{"c.map", "# test\nentry 01:8000 11\nimage 7f:0000 02:8000 0010\n"
                                         "entry 7f:0000 11\nvxg 01:9000\n"}},
                              man, errors))
        << errors;
    std::map<std::string, std::string> files;
    CpuResult cpu;
    VxgResult vxg;
    cpu_translate(rom, man, {}, "", files, 8, 8, cpu);
    vxg_translate(rom, man, {}, "", files, 8, vxg);
    const Named cases[] = {
        // A long call's bank byte from ROM: the flag by name, the address as it stands.
        {"rc_bank_01.cpp", "RC_JSL_ROM | 0x018010", "0x1018010"},
        // Work-RAM code's key: from the base by name.
        {"rc_table.cpp", "{RC_WRAM_KEY + 0x040003, ", "{0x840003, "},
        // Whether the coprocessor's bank holds ROM: the map's answer.
        {"vrc_bank_01.cpp", "if (map_vxg_rom_bank(g.PBR))", "0x5F"},
    };
    for (const Named &c : cases) {
        const std::string &text = files[c.file];
        EXPECT_NE(text.find(c.has), std::string::npos) << c.file << "\n" << text;
        EXPECT_EQ(text.find(c.lacks), std::string::npos) << c.file << "\n" << text;
    }
}

} // namespace
