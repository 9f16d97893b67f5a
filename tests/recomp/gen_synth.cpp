// Synthetic cartridges for measuring the translated code.
//   gen_synth DIR bench   a CPU-bound loop reached from the reset vector (256 KiB)
//   gen_synth DIR large   the loop plus 512 KiB of generated routines, about the amount
//                         of 65816 code of a whole game, to time generation and building;
//                         the routines are declared by every kind of manifest line that
//                         names code (range with its exact block count, block, entry,
//                         pointer), so that the check of the lines is timed too
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

uint32_t off(uint32_t addr) { return ((addr >> 16) & 0x3F) * 0x8000 + (addr & 0x7FFF); }

// Reset: native mode, 16-bit A, 8/16-bit loop over work RAM with arithmetic, shifts,
// stack traffic and a far call, forever.
const std::vector<uint8_t> loop = {
    0x78, 0x18, 0xFB,       // SEI CLC XCE
    0xC2, 0x30,             // REP #$30
    0xA2, 0x00, 0x08,       // top: LDX #$0800
    0xBD, 0x00, 0x10,       // l: LDA $1000,X
    0x69, 0x03, 0x00,       // ADC #3
    0x9D, 0x00, 0x10,       // STA $1000,X
    0x45, 0x20,             // EOR $20
    0x2A,                   // ROL
    0x85, 0x20,             // STA $20
    0x48, 0x68,             // PHA PLA
    0x22, 0x00, 0x90, 0x00, // JSL $00:9000
    0xCA, 0xCA,             // DEX DEX
    0xD0, 0xE8,             // BNE l
    0x4C, 0x05, 0x80,       // JMP top
};
const std::vector<uint8_t> callee = {0xE6, 0x22, 0xA5, 0x22, 0x4A, 0x6B}; // INC LDA LSR RTL

// Straight-line instructions the large image's routines are built from (M = X = 0).
const std::vector<std::vector<uint8_t>> pieces = {
    {0xA9, 0x34, 0x12},
    {0x8D, 0x00, 0x10},
    {0xAD, 0x02, 0x10},
    {0x69, 0x01, 0x00},
    {0xE9, 0x02, 0x00},
    {0x85, 0x10},
    {0xA5, 0x12},
    {0x9D, 0x00, 0x11},
    {0xBD, 0x00, 0x11},
    {0xE8},
    {0xC8},
    {0x0A},
    {0x4A},
    {0xAA},
    {0x98},
    {0x48, 0x68},
    {0xB7, 0x14},
    {0x97, 0x16},
    {0x29, 0xFF, 0x00},
    {0xC9, 0x00, 0x80},
    {0xE6, 0x18},
    {0x1A},
    {0xA0, 0x04, 0x00},
    {0xEB},
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    std::string dir = argv[1], mode = argv[2];
    bool large = mode == "large";
    std::vector<uint8_t> rom(large ? 0x100000 : 0x40000, 0xDB);
    for (size_t i = 0; i < loop.size(); i++)
        rom[off(0x008000) + i] = loop[i];
    for (size_t i = 0; i < callee.size(); i++)
        rom[off(0x009000) + i] = callee[i];
    rom[off(0xFFFC)] = 0x00, rom[off(0xFFFD)] = 0x80;
    std::string man = "entry 00:8005 00\n";
    if (large) {
        uint32_t r = 12345;
        auto rnd = [&] { return (r = r * 1103515245u + 12345u) >> 16; };
        char line[64];
        int routine = 0;
        for (uint32_t bank = 0x10; bank < 0x20; bank++) {
            uint32_t a = 0x8000;
            while (a < 0xFF00) {
                uint32_t start = a;
                int blocks = 1; // each branch ends one
                int n = 4 + (int)(rnd() % 24);
                for (int i = 0; i < n; i++) {
                    auto &p = pieces[rnd() % pieces.size()];
                    for (uint8_t b : p)
                        rom[off(bank << 16 | a++)] = b;
                    if (rnd() % 6 == 0) { // a forward branch over the next piece
                        rom[off(bank << 16 | a++)] = 0xD0;
                        rom[off(bank << 16 | a++)] = 0x00;
                        blocks++;
                    }
                }
                rom[off(bank << 16 | a)] = 0x60; // RTS
                static const char *kinds[] = {"block", "entry", "pointer"};
                if (routine % 4 == 0)
                    std::snprintf(line, sizeof line, "range %02x:%04x %02x:%04x %d 00\n", bank,
                                  start, bank, a, blocks);
                else
                    std::snprintf(line, sizeof line, "%s %02x:%04x 00\n", kinds[routine % 4 - 1],
                                  bank, start);
                man += line;
                routine++;
                a++;
            }
        }
    }
    std::filesystem::create_directories(dir + "/man");
    std::ofstream(dir + "/synth.kvd", std::ios::binary)
        .write(reinterpret_cast<const char *>(rom.data()), (std::streamsize)rom.size());
    std::ofstream(dir + "/man/synth.map") << man;
    return 0;
}
