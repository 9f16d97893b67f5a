// The synthetic cartridge of the translation tests: one short snippet per opcode, M/X
// state and operand kind, everything else filled with STP so that any jump, branch or
// return ends the run. Built the same way by the image generator and by the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/recomp/flow65.h"

namespace rcases {

constexpr uint32_t ROM_BYTES = 0x40000;
constexpr uint8_t FILL = 0xDB; // STP; also every pointer the snippets read is $DBDB

struct Snippet {
    uint32_t addr; // 24-bit CPU address
    int mx;
    std::vector<uint8_t> bytes;
};

// The sequences beyond single instructions: modes changing inside a block, resuming at
// every entry, work-RAM code.
struct Program {
    const char *name;
    uint32_t addr;
    int mx;
    std::vector<uint8_t> bytes;
};

inline uint32_t rom_off(uint32_t addr) { return ((addr >> 16) & 0x3F) * 0x8000 + (addr & 0x7FFF); }

inline int op_len(uint8_t op, bool m8, bool x8) { return flow_length(op, m8, x8); }

inline bool is_jump(uint8_t op) {
    return op == 0x4C || op == 0x5C || op == 0x20 || op == 0x22 || op == 0x6C || op == 0x7C ||
           op == 0xFC || op == 0xDC;
}

// Snippets: jumps live in bank $00 ($8000-$BFFF) so that their targets ($C000 up) are
// STP; the rest in banks $01-$02. Slots are 16 bytes: a branch of +$34 or -8 lands on
// filler.
inline std::vector<Snippet> snippets() {
    std::vector<Snippet> out;
    uint32_t jump_at = 0x008000, other_at = 0x018000;
    for (int op = 0; op < 256; op++) {
        for (int mx = 0; mx < 4; mx++) {
            for (int v = 0; v < 3; v++) {
                int len = op_len((uint8_t)op, mx & 2, mx & 1);
                std::vector<uint8_t> b{(uint8_t)op};
                uint8_t opnd[3];
                if (op == 0x4C || op == 0x5C || op == 0x20 || op == 0x22) {
                    opnd[0] = 0x00, opnd[1] = 0xC0, opnd[2] = 0x00;
                } else if (op == 0x6C || op == 0xDC) {
                    opnd[0] = 0x00, opnd[1] = 0x01, opnd[2] = 0;
                } else if (op == 0x7C || op == 0xFC) {
                    opnd[0] = 0x00, opnd[1] = 0xE0, opnd[2] = 0;
                } else if (op == 0x44 || op == 0x54) {
                    opnd[0] = 0x7E, opnd[1] = v ? 0x7E : 0x7F,
                    opnd[2] = 0; // within a bank and across two
                } else if (v == 0) {
                    opnd[0] = 0x34, opnd[1] = 0x12, opnd[2] = 0x7E;
                } else if (v == 2) {
                    // The last byte of a bank or page: where a second byte wraps or carries.
                    opnd[0] = 0xFF, opnd[1] = 0xFF, opnd[2] = 0x7E;
                } else {
                    opnd[0] = 0xF8, opnd[1] = 0xFF, opnd[2] = 0x7F;
                }
                for (int i = 1; i < len; i++)
                    b.push_back(opnd[i - 1]);
                uint32_t &at = is_jump((uint8_t)op) ? jump_at : other_at;
                out.push_back({at, mx, b});
                at += 16;
                if ((at & 0xFFFF) == 0) at += 0x18000 - 0x10000; // next bank's $8000
            }
        }
    }
    return out;
}

inline std::vector<Program> programs() {
    return {
        // Width changes inside one block: the later instructions decode at the new widths.
        {"modes", 0x038000, 3, {0xC2, 0x30, 0xA9, 0x34, 0x12, 0xA2, 0xFF, 0x01, 0xE2, 0x20,
                                0xA9, 0x56, 0x8D, 0x00, 0x10, 0xE2, 0x10, 0xA0, 0x80, 0xC2,
                                0x20, 0x69, 0x99, 0x99, 0x8E, 0x02, 0x10, 0xDB}},
        // A long straight block with reads, writes, stack traffic and decimal maths.
        {"straight", 0x038100, 0, {0xA9, 0x00, 0x10, 0x85, 0x20, 0xE6, 0x20, 0xA5, 0x20,
                                   0x48, 0xF8, 0x69, 0x99, 0x09, 0xD8, 0x68, 0xEB, 0x9D,
                                   0x00, 0x10, 0xE8, 0xC8, 0x0A, 0x1A, 0x5A, 0x7A, 0x8F,
                                   0x00, 0x20, 0x7E, 0x4B, 0xAB, 0xDB}},
        // A loop: the branch ends each pass, the next lookup re-enters at the loop head.
        {"loop", 0x038200, 3, {0xA2, 0x05, 0xCA, 0xD0, 0xFD, 0xA9, 0x01, 0xDB}},
        // A call and its return through the table.
        {"call",
         0x038300,
         3,
         {0x20, 0x10, 0x83, 0xA9, 0x07, 0xDB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA9, 0x05, 0x60}},
        // A long call into work-RAM code.
        {"jsl_ram", 0x038400, 3, {0x22, 0x00, 0x00, 0x7F, 0xA9, 0x09, 0xDB}},
        // JMP ($8510,X) through a jump table that only the manifest names.
        {"table", 0x038500, 3, {0xA2, 0x02, 0x7C, 0x10, 0x85, 0xDB, 0,    0,    0,   0, 0, 0, 0, 0,
                                0,    0,    0x20, 0x85, 0x30, 0x85, 0,    0,    0,   0, 0, 0, 0, 0,
                                0,    0,    0,    0,    0xA9, 0x22, 0xDB, 0,    0,   0, 0, 0, 0, 0,
                                0,    0,    0,    0,    0,    0,    0xA9, 0x33, 0xDB}},
        // A call followed by two data bytes ($60 $60 would end any flow through them);
        // the callee steps its return address over them.
        {"inline_data", 0x038600, 3, {0x20, 0x10, 0x86, 0x60, 0x60, 0xA9, 0x44, 0xDB, 0,    0,
                                      0,    0,    0,    0,    0,    0,    0x68, 0x18, 0x69, 0x02,
                                      0x85, 0x00, 0x68, 0x69, 0x00, 0x48, 0xA5, 0x00, 0x48, 0x60}},
        // The frame-ready byte written in the middle of a block (Smooth snapshots there).
        {"frame_ready", 0x038700, 3, {0xA9, 0x20, 0x8F, 0x00, 0x00, 0x7E, 0xA9, 0x01, 0xEA, 0xDB}},
        // Code in a FastROM bank switching MEMSEL on and off: its own code bytes change speed.
        {"memsel",
         0x838800,
         3,
         {0xA9, 0x01, 0x8F, 0x0D, 0x42, 0x00, 0xEA, 0xEA, 0xA9, 0x00, 0x8F, 0x0D, 0x42, 0x00, 0xEA,
          0xEA, 0xDB}},
    };
}

// Work-RAM code: $7F:0000 from ROM $04:8000. It stores over its own next instruction
// (INX becomes NOP), which the translated block must notice.
constexpr uint32_t RAM_CODE = 0x7F0000;
constexpr uint32_t RAM_SRC = 0x048000;
inline std::vector<uint8_t> ram_code() {
    return {0xA9, 0xEA, 0x8F, 0x07, 0x00, 0x7F, 0xEA, 0xE8, 0xE8, 0x6B};
}

inline std::vector<uint8_t> image() {
    std::vector<uint8_t> rom(ROM_BYTES, FILL);
    for (auto &s : snippets())
        for (size_t i = 0; i < s.bytes.size(); i++)
            rom[rom_off(s.addr) + i] = s.bytes[i];
    for (auto &p : programs())
        for (size_t i = 0; i < p.bytes.size(); i++)
            rom[rom_off(p.addr) + i] = p.bytes[i];
    auto rc = ram_code();
    for (size_t i = 0; i < rc.size(); i++)
        rom[rom_off(RAM_SRC) + i] = rc[i];
    return rom;
}

inline std::string manifest() {
    char line[64];
    std::string m = "# translation test cartridge\nimage 7f:0000 04:8000 0100\n";
    for (auto &s : snippets()) {
        std::snprintf(line, sizeof line, "entry %06x %d%d\n", s.addr, s.mx >> 1, s.mx & 1);
        m += line;
    }
    for (auto &p : programs()) {
        std::snprintf(line, sizeof line, "entry %06x %d%d\n", p.addr, p.mx >> 1, p.mx & 1);
        m += line;
    }
    m += "entry 7f:0000 11\n";
    m += "table 03:8510 2 word 11\n";
    m += "inline 03:8610 2\n";
    return m;
}

} // namespace rcases
