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

// A coprocessor program runs in the bank it was started in, as the coprocessor sees it:
// IWT R15's target is in that bank, a low bank ends at its $FFFF after 32 KiB and a linear
// bank ($40-$5F) after 64 KiB. The two views of one offset run different code.
TEST(RecompContract, CoprocessorProgramsKeepTheirBank) {
    struct Case {
        const char *line;
        u32 off;       // where the program starts
        int iwt;       // IWT R15,#iwt; NOP there, or -1: NOPs only
        u32 at, start; // offset at: owned by the run from start (~0u: by none)
        const char *text;
    } cases[] = {
        // 41:A000, offset 0x01A000, begins a program of its own.
        {"vxg 41:1000", 0x011000, 0xA000, 0x01A000, 0x01A000, "void vrc_411000("},
        {"vxg 01:9000", 0x009000, 0xA000, 0x00A000, 0x00A000, "void vrc_019000("},
        // A jump within the program goes straight on in the bank it runs in.
        {"vxg 41:1000", 0x011000, 0x1010, 0x011010, 0x011000, "k.nt == 0x1010 && g.PBR == 0x41"},
        {"vxg 01:9000", 0x009000, 0x9010, 0x009010, 0x009000, "k.nt == 0x9010 && g.PBR == 0x01"},
        // The middle of a linear bank is no end; a low bank's $FFFF is.
        {"vxg 42:7ff8", 0x027FF8, -1, 0x028000, 0x027FF8, "i8: // 42:8000 01"},
        {"vxg 04:fff8", 0x027FF8, -1, 0x028000, ~0u, "i7: // 04:ffff 01"},
    };
    for (const Case &c : cases) {
        Rom rom;
        rom.bytes.assign(0x40000, 0x01); // NOP
        if (c.iwt >= 0) {
            rom.bytes[c.off] = 0xFF;
            rom.bytes[c.off + 1] = static_cast<u8>(c.iwt);
            rom.bytes[c.off + 2] = static_cast<u8>(c.iwt >> 8);
        }
        Manifest man;
        std::string errors;
        ASSERT_TRUE(manifest_read({{"c.map", std::string("# t\n") + c.line + "\n"}}, man, errors))
            << errors;
        std::map<std::string, std::string> files;
        VxgResult vxg;
        vxg_translate(rom, man, {}, "", files, 8, vxg);
        auto it = vxg.owner.find(c.at);
        EXPECT_EQ(it == vxg.owner.end() ? ~0u : it->second.first, c.start) << c.line;
        const std::string &text = files["vrc_bank_0" + std::to_string(c.off >> 15) + ".cpp"];
        EXPECT_NE(text.find(c.text), std::string::npos) << c.line << "\n" << text;
    }
}

} // namespace
