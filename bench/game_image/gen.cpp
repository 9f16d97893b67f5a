// A game-sized synthetic cartridge for timing translated code at the size of a whole game:
//   gen DIR KIB   writes DIR/game.kvd (KIB KiB, a power of two) and DIR/man/game.map
// Every bank but the first holds a tree of routines that all run, over and over: the
// start-up code calls each bank's root, a root calls its groups, a group its routines
// (directly, through jump tables of both kinds and one far call into another bank), and
// routines mix loops over work RAM, straight-line arithmetic, stack traffic, forward
// branches and stretches at 8-bit widths. The manifest declares them as the game's are
// declared (block, entry and pointer lines, tables), so the image is translated the way
// the game is. The same arguments always give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using u8 = uint8_t;
using u32 = uint32_t;

u32 seed = 20261217;
u32 rnd(u32 n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
}

struct Asm {
    std::vector<u8> &rom;
    u32 bank = 0, pc = 0x8000;
    bool m8 = false, x8 = false;

    u32 off(u32 a) const { return (bank & 0x3F) * 0x8000 + (a & 0x7FFF); }
    void b(std::initializer_list<int> bytes) {
        for (int v : bytes)
            rom[off(pc++)] = (u8)v;
    }
    void imm_a(int op, u32 v) {
        m8 ? b({op, (int)(v & 0xFF)}) : b({op, (int)(v & 0xFF), (int)(v >> 8 & 0xFF)});
    }
    void imm_x(int op, u32 v) {
        x8 ? b({op, (int)(v & 0xFF)}) : b({op, (int)(v & 0xFF), (int)(v >> 8 & 0xFF)});
    }
    void abs(int op, u32 a) { b({op, (int)(a & 0xFF), (int)(a >> 8 & 0xFF)}); }
    void lng(int op, u32 a) { b({op, (int)(a & 0xFF), (int)(a >> 8 & 0xFF), (int)(a >> 16)}); }
    void sep(int bits) {
        b({0xE2, bits});
        if (bits & 0x20) m8 = true;
        if (bits & 0x10) x8 = true;
    }
    void rep(int bits) {
        b({0xC2, bits});
        if (bits & 0x20) m8 = false;
        if (bits & 0x10) x8 = false;
    }
    // A branch whose target is patched once known.
    u32 fwd(int op) {
        b({op, 0});
        return pc - 1;
    }
    void land(u32 at) { rom[off(at)] = (u8)(pc - at - 1); }
    void back(int op, u32 to) { b({op, (int)((to - (pc + 2)) & 0xFF)}); }
};

// Work RAM the routines use: the direct page, arrays in the first 8 KiB, and the
// upper banks through long addresses.
u32 arr() { return 0x0200 + rnd(0x18) * 0x100; }
u32 far_arr() { return 0x7E2000 + rnd(0x1C0) * 0x100; }
int dp() { return 0x20 + (int)rnd(0x60) * 2; }

// One straight-line piece at the current widths; none changes them.
void piece(Asm &s) {
    switch (rnd(26)) {
    case 0: s.imm_a(0xA9, rnd(0x10000)); break;             // LDA #
    case 1: s.abs(0x8D, arr() + rnd(0x80) * 2); break;      // STA abs
    case 2: s.abs(0xAD, arr() + rnd(0x80) * 2); break;      // LDA abs
    case 3: s.b({0x18}), s.imm_a(0x69, rnd(0x100)); break;  // CLC ADC #
    case 4: s.b({0x38}), s.imm_a(0xE9, rnd(0x100)); break;  // SEC SBC #
    case 5: s.b({0x85, dp()}); break;                       // STA dp
    case 6: s.b({0x65, dp()}); break;                       // ADC dp
    case 7: s.b({0x45, dp()}); break;                       // EOR dp
    case 8: s.imm_a(0x29, rnd(0x10000)); break;             // AND #
    case 9: s.imm_a(0x09, rnd(0x10000)); break;             // ORA #
    case 10: s.b({0x0A}); break;                            // ASL
    case 11: s.b({0x4A}); break;                            // LSR
    case 12: s.b({0x2A}); break;                            // ROL
    case 13: s.b({0xAA}); break;                            // TAX
    case 14: s.b({0xA8}); break;                            // TAY
    case 15: s.b({0x98}); break;                            // TYA
    case 16: s.b({0x48, 0x68}); break;                      // PHA PLA
    case 17: s.b({0xDA, 0xFA}); break;                      // PHX PLX
    case 18: s.b({0xE6, dp()}); break;                      // INC dp
    case 19: s.lng(0xAF, far_arr() + rnd(0x80) * 2); break; // LDA long
    case 20: s.lng(0x8F, far_arr() + rnd(0x80) * 2); break; // STA long
    case 21: s.b({0xEB}); break;                            // XBA
    case 22: s.imm_a(0xC9, rnd(0x10000)); break;            // CMP #
    case 23: s.b({0x24, dp()}); break;                      // BIT dp
    case 24: s.b({0x06, dp()}); break;                      // ASL dp
    case 25: s.b({0x1A}); break;                            // INC
    }
}

// A loop over a work-RAM array, indexed by X (or Y) counting down in steps of two.
void loop(Asm &s) {
    int n = 4 + (int)rnd(29) * 2;
    bool longs = rnd(3) == 0, useY = !longs && rnd(3) == 0;
    u32 a = longs ? far_arr() : arr();
    s.imm_x(useY ? 0xA0 : 0xA2, (u32)n);
    u32 top = s.pc;
    if (longs) {
        s.lng(0xBF, a);                         // LDA long,X
        s.b({0x18}), s.imm_a(0x69, 1 + rnd(7)); // CLC ADC #
        s.lng(0x9F, a + 0x100);                 // STA long,X
    } else {
        s.abs(useY ? 0xB9 : 0xBD, a);                     // LDA abs,Y / abs,X
        if (rnd(2)) s.b({0x45, dp()});                    // EOR dp
        s.b({0x0A});                                      // ASL
        s.abs(useY ? 0x99 : 0x9D, a + 0x40);              // STA abs,Y / abs,X
        if (rnd(2)) s.b({0x65, dp()}), s.b({0x85, dp()}); // ADC dp STA dp
    }
    s.b({useY ? 0x88 : 0xCA, useY ? 0x88 : 0xCA}); // DEX DEX / DEY DEY
    s.back(0xD0, top);                             // BNE
}

// A routine's body: pieces, loops, forward branches and 8-bit stretches, ending with
// the widths it was entered with.
void body(Asm &s, int pieces, int loops) {
    for (int i = 0; i < pieces; i++) {
        int what = (int)rnd(20);
        if (what < 2 && loops > 0) {
            loop(s);
            loops--;
        } else if (what == 2 && !s.m8) {
            s.sep(0x20);
            for (int k = 1 + (int)rnd(4); k > 0; k--)
                piece(s);
            s.rep(0x20);
        } else if (what == 3 && !s.x8 && !s.m8) {
            s.sep(0x30);
            loop(s);
            s.rep(0x30);
        } else if (what == 4) {
            static const int conds[] = {0xD0, 0xF0, 0x90, 0xB0, 0x10, 0x30};
            u32 at = s.fwd(conds[rnd(6)]);
            piece(s);
            s.land(at);
        } else {
            piece(s);
        }
    }
    while (loops-- > 0)
        loop(s);
}

std::string addr(u32 a) {
    char t[16];
    std::snprintf(t, sizeof t, "%02x:%04x", a >> 16, a & 0xFFFF);
    return t;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    std::string dir = argv[1];
    u32 kib = (u32)std::atoi(argv[2]);
    if (kib < 64 || kib > 2048 || (kib & (kib - 1))) return 2;
    std::vector<u8> rom(kib * 1024, 0xDB);
    u32 banks = kib / 32;
    std::string man;
    auto decl = [&](const char *kind, u32 a, bool m8) {
        man += std::string(kind) + " " + addr(a) + (m8 ? " 10\n" : " 00\n");
    };

    // Far routines (RTL) first in every bank, one per group: group k of bank b calls
    // far routine k of the next bank, so each runs once a round.
    const u32 GROUPS = 8;
    std::vector<std::vector<u32>> far(banks);
    std::vector<u32> resume(banks), roots(banks);
    for (u32 bk = 1; bk < banks; bk++) {
        Asm s{rom};
        s.bank = bk;
        for (u32 g = 0; g < GROUPS; g++) {
            far[bk].push_back(bk << 16 | s.pc);
            decl(g % 2 ? "block" : "pointer", bk << 16 | s.pc, false);
            body(s, 6 + (int)rnd(10), 1);
            s.b({0x6B}); // RTL
        }
        resume[bk] = s.pc;
    }
    for (u32 bk = 1; bk < banks; bk++) {
        Asm s{rom};
        s.bank = bk;
        s.pc = resume[bk];
        // Near routines (RTS) until the bank is nearly full, dealt to the groups in turn.
        struct Routine {
            u32 at;
            bool m8;
        };
        std::vector<std::vector<Routine>> group(GROUPS);
        const u32 reserve = 0x700; // tables, groups and the root
        for (u32 g = 0; s.pc < 0x10000 - reserve; g = (g + 1) % GROUPS) {
            bool m8 = rnd(5) == 0;
            u32 at = bk << 16 | s.pc;
            static const char *kinds[] = {"entry", "block", "entry", "pointer"};
            decl(kinds[rnd(4)], at, m8);
            s.m8 = m8;
            body(s, 8 + (int)rnd(40), 1 + (int)rnd(2));
            s.b({0x60}); // RTS
            s.m8 = false;
            group[g].push_back({at, m8});
        }
        // A jump table per group: four of its routines entered with 16-bit widths.
        std::vector<u32> table_at(GROUPS);
        std::vector<bool> has_table(GROUPS);
        for (u32 k = 0; k < GROUPS; k++) {
            std::vector<u32> wide;
            for (const Routine &r : group[k])
                if (!r.m8) wide.push_back(r.at);
            has_table[k] = !wide.empty();
            if (!has_table[k]) continue;
            table_at[k] = bk << 16 | s.pc;
            for (u32 t = 0; t < 4; t++) {
                u32 r = wide[rnd((u32)wide.size())];
                s.b({(int)(r & 0xFF), (int)(r >> 8 & 0xFF)});
            }
            man += "table " + addr(table_at[k]) + " 4 word 00\n";
        }
        // The groups: each routine in turn (8-bit A set around the narrow ones), one call
        // through the table (JSR (abs,X)), in every other group one more through a
        // dispatcher that jumps (JMP (abs,X)), then the far call.
        std::vector<u32> groups_at;
        for (u32 k = 0; k < GROUPS; k++) {
            u32 disp = 0;
            bool jumps = has_table[k] && k % 2;
            if (jumps) {
                disp = bk << 16 | s.pc; // entered with the entry number in A
                decl("block", disp, false);
                s.b({0x29, 3, 0, 0x0A, 0xAA}); // AND #3 ASL TAX
                s.abs(0x7C, table_at[k]);      // JMP (abs,X)
            }
            groups_at.push_back(bk << 16 | s.pc);
            decl("block", bk << 16 | s.pc, false);
            for (const Routine &r : group[k]) {
                if (r.m8) s.sep(0x20);
                s.abs(0x20, r.at); // JSR
                if (r.m8) s.rep(0x20);
            }
            if (has_table[k]) {
                s.b({0xA5, 0x10, 0xE6, 0x10, 0x29, 3, 0, 0x0A, 0xAA}); // LDA INC AND #3 ASL TAX
                s.abs(0xFC, table_at[k]);                              // JSR (abs,X)
            }
            if (jumps) s.b({0xA5, 0x12, 0xE6, 0x12}), s.abs(0x20, disp); // LDA INC JSR
            u32 next = bk + 1 < banks ? bk + 1 : 1;
            if (next != bk) s.lng(0x22, far[next][k]); // JSL
            s.b({0x60});
        }
        roots[bk] = bk << 16 | s.pc;
        decl("entry", roots[bk], false);
        for (u32 a : groups_at)
            s.abs(0x20, a);
        s.b({0x6B});
        if (s.pc > 0x10000) return 3;
    }

    // Start-up: native mode, 16-bit widths, the stack in the first 8 KiB, then every
    // bank's root in turn, forever.
    Asm s{rom};
    s.b({0x78, 0x18, 0xFB}); // SEI CLC XCE
    s.rep(0x30);
    s.imm_x(0xA2, 0x01FF), s.b({0x9A}); // LDX # TXS
    u32 top = s.pc;
    man += "entry " + addr(top) + " 00\n";
    for (u32 bk = 1; bk < banks; bk++)
        s.lng(0x22, roots[bk]); // JSL
    s.b({0xE6, 0x00});          // INC dp
    s.abs(0x4C, top);           // JMP
    rom[0x7FFC] = 0x00, rom[0x7FFD] = 0x80;
    std::filesystem::create_directories(dir + "/man");
    std::ofstream(dir + "/game.kvd", std::ios::binary)
        .write(reinterpret_cast<const char *>(rom.data()), (std::streamsize)rom.size());
    std::ofstream(dir + "/man/game.map") << man;
    return 0;
}
