// The coprocessor translation test cartridge: every opcode under each ALT prefix, and
// programs for delay slots, a branch at a unit's end, the mirror addresses and the HD
// hook entries. All other bytes are 0 (STOP), so any jump ends the run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vcases {

constexpr uint32_t ROM_BYTES = 0x40000;

struct Prog {
    const char *name;
    uint16_t addr; // in program bank $01
    std::vector<uint8_t> bytes;
};

inline int vlen(uint8_t op) {
    if (op >= 0x05 && op <= 0x0F) return 2;
    if ((op >> 4) == 0xA) return 2;
    if ((op >> 4) == 0xF) return 3;
    return 1;
}

// One 8-byte slot per (opcode, prefix) from $A000: [prefix] op operands STOP.
inline std::vector<Prog> opcode_progs() {
    std::vector<Prog> out;
    uint16_t at = 0xA000;
    static const uint8_t prefix[4] = {0x01, 0x3D, 0x3E, 0x3F}; // NOP = none
    for (int op = 0; op < 256; op++) {
        for (int p = 0; p < 4; p++) {
            std::vector<uint8_t> b{prefix[p], (uint8_t)op};
            int len = vlen((uint8_t)op);
            if (len >= 2) b.push_back(op <= 0x0F ? 0x02 : 0x84); // branch +2 / operand
            if (len == 3) b.push_back(0x90);
            out.push_back({"opcode", at, b});
            at += 8;
            if (at == 0xC000) at = 0xD000; // keep clear of the hook at $C4B2
        }
    }
    return out;
}

inline std::vector<Prog> programs() {
    std::vector<Prog> out;
    // LOOP with INC R1 in its delay slot, then a taken branch whose delay slot is a
    // two-byte IBT (its operand comes from the branch target).
    out.push_back({"loop_delay",
                   0xF000,
                   {0xAC, 0x04, 0xFD, 0x05, 0xF0, 0xD0, 0x3C, 0xD1, 0x05, 0x03, 0xA2, 0x11, 0x00,
                    0x00, 0x35, 0x00}});
    // A branch as a unit's last entry (256 instructions from the start), its delay slot
    // the next unit's first; taken and not taken by the Z flag left by DEC R3.
    {
        std::vector<uint8_t> b;
        for (int i = 0; i < 255; i++)
            b.push_back(i == 250 ? 0xE3 : 0xD0); // INC R0 ..., DEC R3
        b.push_back(0x09);                       // BEQ +2
        b.push_back(0x02);
        b.push_back(0xD2); // delay slot: INC R2
        b.push_back(0x00); // STOP (not taken)
        b.push_back(0xD4); // target: INC R4
        b.push_back(0x00);
        out.push_back({"unit_end", 0xE000, b});
    }
    // The hook entries: straight code running into $9AEA and $C4B2.
    out.push_back({"hook_9aea", 0x9AE6, {0xD0, 0xD1, 0xA6, 0x20, 0xD2, 0xD3, 0x00}});
    // BRA with the hooked instruction in its delay slot.
    out.push_back({"hook_c4b2", 0xC4AE, {0xD0, 0xD1, 0x05, 0x02, 0xD2, 0xD3, 0xD4, 0x00}});
    // A far jump back into bank $01 through its mirror ($01:0xxx).
    out.push_back(
        {"mirror_ljmp", 0xF100, {0xF1, 0x20, 0x71, 0xA2, 0x01, 0xB1, 0x3D, 0x92, 0x01, 0x00}});
    out.push_back({"mirror_target", 0xF120, {0xD5, 0xD6, 0x00}});
    return out;
}

inline uint32_t off(uint16_t addr) { return 0x8000 | (addr & 0x7FFF); }

inline std::vector<uint8_t> image() {
    std::vector<uint8_t> rom(ROM_BYTES, 0);
    for (auto &ps : {opcode_progs(), programs()})
        for (auto &p : ps)
            for (size_t i = 0; i < p.bytes.size(); i++)
                rom[off((uint16_t)(p.addr + i))] = p.bytes[i];
    return rom;
}

inline std::string manifest() {
    std::string m = "vxg_hook 01:9aea\nvxg_hook 01:c4b2\n";
    char line[32];
    for (auto &ps : {opcode_progs(), programs()})
        for (auto &p : ps) {
            std::snprintf(line, sizeof line, "vxg 01:%04x\n", p.addr);
            m += line;
        }
    return m;
}

} // namespace vcases
