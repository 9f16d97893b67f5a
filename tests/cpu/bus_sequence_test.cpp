// The exact bus cycles of one instruction, per addressing mode, width and mode.
#include "cpu_fixture.h"

namespace {

// Starting registers for a case; an empty {} keeps every default, and a case's designated
// initializers override only the fields they name.
struct Regs {
    // 0x30 sets P bits 4 and 5. Each case that lists .p replaces the whole byte, so {.p = 0x10}
    // leaves only bit 4 set.
    u8 p = 0x30; // M = X = 1 unless a case clears them
    u8 e = 0;
    // Defaults chosen to match fixture_memory. For example, (dp,X) with operand $10 and X = 4
    // reads the pointer at $14 ($12F0), and (dp),Y adds Y = $10 to $1234, giving $1244. A = $BBAA
    // makes 16-bit stores show AA before BB.
    u16 a = 0xBBAA, x = 4, y = 0x10, d = 0, s = 0x01F0;
};

// One instruction and its expected cycles. bus is compared with step(), which has already dropped
// the leading opcode-fetch token.
struct BusCase {
    const char *name;
    std::vector<u8> code; // placed at $00:8000
    Regs r;
    const char *bus; // cycles after the opcode fetch
    // Compared with PB << 16 | PC. For example, 0x059000 means bank $05, PC $9000.
    u32 to = 0;      // PB:PC afterwards, when non-zero
};

// Memory every case sees.
void fixture_memory() {
    CpuTest::poke(0x000010, {0x34, 0x12, 0x7F}); // (dp) -> $1234, [dp] -> $7F:1234
    CpuTest::poke(0x000014, {0xF0, 0x12});       // (dp,X) with X = 4 -> $12F0
    // With S = $01F0, pulls start at $01F1. RTS pulls $0030 and lands at $0031. RTL also pulls
    // bank $90, giving $90:0031. Native RTI pulls P = $30, PC = $9000 and PB = $02, giving
    // $02:9000.
    CpuTest::poke(0x0001F1, {0x30, 0x00, 0x90, 0x02, 0x00, 0x20}); // stack; $01F5 -> $2000
    // JMP (abs) at $1234 reads $A300. JML [abs] also reads bank $05, giving $05:A300.
    CpuTest::poke(0x001234, {0x00, 0xA3, 0x05});                   // indirect jump targets
    CpuTest::poke(0x009004, {0x78, 0x56});                         // (abs,X) table entry
    // Little-endian vector pairs: $FFE4 holds $A000 (native COP), $FFE6 holds $A100 (native BRK),
    // $FFEA holds $A400 (native NMI) and $FFEE holds $A500.
    CpuTest::poke(0x00FFE4, {0x00, 0xA0, 0x00, 0xA1, 0, 0, 0x00, 0xA4, 0, 0, 0x00, 0xA5});
    // $FFF4 holds $A600, the emulation-mode COP target.
    CpuTest::poke(0x00FFF4, {0x00, 0xA6});
    // $FFFA holds $A700, and $FFFE holds $A200, which emulation BRK and IRQ both jump to.
    CpuTest::poke(0x00FFFA, {0x00, 0xA7, 0, 0, 0x00, 0xA2});
}

// Each case runs from a fresh machine, so cases can be reordered freely.
const std::vector<BusCase> cases = {
    // Accumulator group, LDA unless named.
    {"(dp,X)", {0xA1, 0x10}, {}, "F I R000014 R000015 R7E12F0"},
    {"(dp,X) 16-bit", {0xA1, 0x10}, {.p = 0x10}, "F I R000014 R000015 R7E12F0 R7E12F1"},
    {"sr,S", {0xA3, 0x05}, {}, "F I R0001F5"},
    {"sr,S 16-bit", {0xA3, 0x05}, {.p = 0x10}, "F I R0001F5 R0001F6"},
    {"dp", {0xA5, 0x10}, {}, "F R000010"},
    {"dp, D low byte set", {0xA5, 0x10}, {.d = 0x0001}, "F I R000011"},
    {"dp, D page aligned", {0xA5, 0x10}, {.d = 0x0100}, "F R000110"},
    {"dp 16-bit wraps in bank 0", {0xA5, 0xFF}, {.p = 0x10, .d = 0xFF00}, "F R00FFFF R000000"},
    {"[dp]", {0xA7, 0x10}, {}, "F R000010 R000011 R000012 R7F1234"},
    {"[dp] 16-bit", {0xA7, 0x10}, {.p = 0x10}, "F R000010 R000011 R000012 R7F1234 R7F1235"},
    {"immediate", {0xA9, 0x01}, {}, "F"},
    {"immediate 16-bit", {0xA9, 0x01, 0x02}, {.p = 0x10}, "F F"},
    {"abs", {0xAD, 0x34, 0x12}, {}, "F F R7E1234"},
    {"abs 16-bit carries into next bank", {0xAD, 0xFF, 0xFF}, {.p = 0x10}, "F F R7EFFFF R7F0000"},
    {"long", {0xAF, 0x34, 0x12, 0x7F}, {}, "F F F R7F1234"},
    {"(dp),Y", {0xB1, 0x10}, {}, "F R000010 R000011 R7E1244"},
    {"(dp),Y page cross", {0xB1, 0x10}, {.y = 0xD0}, "F R000010 R000011 I R7E1304"},
    {"(dp),Y 16-bit index", {0xB1, 0x10}, {.p = 0x20}, "F R000010 R000011 I R7E1244"},
    {"STA (dp),Y", {0x91, 0x10}, {}, "F R000010 R000011 I W7E1244=AA"},
    {"(dp)", {0xB2, 0x10}, {}, "F R000010 R000011 R7E1234"},
    {"(sr,S),Y", {0xB3, 0x05}, {}, "F I R0001F5 R0001F6 I R7E2010"},
    {"dp,X", {0xB5, 0x10}, {}, "F I R000014"},
    {"dp,X, D low byte set", {0xB5, 0x10}, {.d = 0x0001}, "F I I R000015"},
    {"[dp],Y", {0xB7, 0x10}, {}, "F R000010 R000011 R000012 R7F1244"},
    {"abs,Y", {0xB9, 0x34, 0x12}, {}, "F F R7E1244"},
    {"abs,Y page cross", {0xB9, 0x34, 0x12}, {.y = 0xD0}, "F F I R7E1304"},
    {"abs,X 16-bit index carries into next bank",
     {0xBD, 0xFF, 0xFF},
     {.p = 0x20, .x = 1},
     "F F I R7F0000"},
    {"long,X", {0xBF, 0xFF, 0xFF, 0x7E}, {}, "F F F R7F0003"},
    {"STA abs,X", {0x9D, 0x34, 0x12}, {}, "F F I W7E1238=AA"},
    {"STA dp 16-bit", {0x85, 0x10}, {.p = 0x10}, "F W000010=AA W000011=BB"},
    {"STA long,X 16-bit",
     {0x9F, 0xFF, 0xFF, 0x7E},
     {.p = 0x00, .x = 0},
     "F F F W7EFFFF=AA W7F0000=BB"},
    {"emulation dp", {0xA5, 0x10}, {.e = 1}, "F R000010"},

    // Read-modify-write on memory.
    {"INC dp", {0xE6, 0x10}, {}, "F R000010 I W000010=35"},
    {"INC dp 16-bit wraps in bank 0",
     {0xE6, 0xFF},
     {.p = 0x10, .d = 0xFF00},
     "F R00FFFF R000000 I W000000=00 W00FFFF=A3"},
    {"ASL abs,X", {0x1E, 0x34, 0x12}, {}, "F F I R7E1238 I W7E1238=00"},
    {"TRB abs", {0x1C, 0x34, 0x12}, {}, "F F R7E1234 I W7E1234=00"},
    {"ROR dp,X 16-bit", {0x76, 0x10}, {.p = 0x10}, "F I R000014 R000015 I W000015=09 W000014=78"},

    // Index and other explicitly decoded memory forms.
    {"LDY abs,X", {0xBC, 0x34, 0x12}, {}, "F F R7E1238"},
    {"LDY abs,X 16-bit index", {0xBC, 0x34, 0x12}, {.p = 0x20}, "F F I R7E1238 R7E1239"},
    {"BIT abs,X page cross", {0x3C, 0xFF, 0x12}, {}, "F F I R7E1303"},
    {"STZ abs,X", {0x9E, 0x34, 0x12}, {}, "F F I W7E1238=00"},
    {"LDX dp,Y", {0xB6, 0x10}, {.y = 2}, "F I R000012"},
    {"STY dp 16-bit", {0x84, 0x10}, {.p = 0x20, .y = 0x1234}, "F W000010=34 W000011=12"},
    {"STZ dp width by M", {0x64, 0x10}, {.p = 0x10}, "F W000010=00 W000011=00"},
    {"LDX immediate 16-bit", {0xA2, 0x01, 0x02}, {.p = 0x20}, "F F"},

    // Stack.
    {"PEA", {0xF4, 0x34, 0x12}, {}, "F F W0001F0=12 W0001EF=34"},
    {"PEI", {0xD4, 0x10}, {.d = 0x0001}, "F I R000011 R000012 W0001F0=7F W0001EF=12"},
    {"PER", {0x62, 0x00, 0x01}, {}, "F F I W0001F0=81 W0001EF=03"},
    {"PHA 16-bit", {0x48}, {.p = 0x10}, "I W0001F0=BB W0001EF=AA"},
    {"PHD emulation stays in page 1",
     {0x0B},
     {.e = 1, .d = 0x1234, .s = 0x0100},
     "I W000100=12 W0001FF=34"},
    {"PLA", {0x68}, {}, "I I R0001F1"},
    {"PLD", {0x2B}, {}, "I I R0001F1 R0001F2"},
    {"PLP", {0x28}, {}, "I I R0001F1"},
    {"XBA", {0xEB}, {}, "I I"},
    {"REP", {0xC2, 0x30}, {}, "F I"},
    {"TCS", {0x1B}, {}, "I"},
    {"WAI", {0xCB}, {}, "I I"},
    {"WDM", {0x42, 0x00}, {}, "F"},
    {"MVN step",
     {0x54, 0x7F, 0x7E},
     {.p = 0x00, .x = 0x1234},
     "F F R7E1234 W7F0010=00 I I",
     0x008000},

    // Branches.
    {"BNE not taken", {0xD0, 0x10}, {.p = 0x32}, "F", 0x008002},
    {"BNE taken", {0xD0, 0x10}, {}, "F I", 0x008012},
    {"BRA across a page, native", {0x80, 0xF0}, {}, "F I", 0x007FF2},
    {"BRA across a page, emulation", {0x80, 0xF0}, {.e = 1}, "F I I", 0x007FF2},
    {"BRA within a page, emulation", {0x80, 0x10}, {.e = 1}, "F I", 0x008012},
    {"BRL", {0x82, 0x00, 0x10}, {}, "F F I", 0x009003},

    // Jumps, calls, returns.
    {"JMP abs", {0x4C, 0x00, 0x90}, {}, "F F", 0x009000},
    {"JML", {0x5C, 0x00, 0x90, 0x05}, {}, "F F F", 0x059000},
    {"JMP (abs)", {0x6C, 0x34, 0x12}, {}, "F F R001234 R001235", 0x00A300},
    {"JMP (abs,X)", {0x7C, 0x00, 0x90}, {}, "F F I R009004 R009005", 0x005678},
    {"JML [abs]", {0xDC, 0x34, 0x12}, {}, "F F R001234 R001235 R001236", 0x05A300},
    {"JSR", {0x20, 0x00, 0x90}, {}, "F F I W0001F0=80 W0001EF=02", 0x009000},
    {"JSR (abs,X)",
     {0xFC, 0x00, 0x90},
     {},
     "F F W0001F0=80 W0001EF=02 I R009004 R009005",
     0x005678},
    {"JSL", {0x22, 0x00, 0x90, 0x05}, {}, "F F W0001F0=00 I F W0001EF=80 W0001EE=03", 0x059000},
    {"RTS", {0x60}, {}, "I I R0001F1 R0001F2 I", 0x000031},
    {"RTL", {0x6B}, {}, "I I R0001F1 R0001F2 R0001F3", 0x900031},
    {"RTI native", {0x40}, {.p = 0x00}, "I I R0001F1 R0001F2 R0001F3 R0001F4", 0x029000},
    {"RTI emulation", {0x40}, {.e = 1}, "I I R0001F1 R0001F2 R0001F3", 0x009000},

    // Interrupts by instruction; emulation pushes P with bit 4 as the BRK flag.
    {"BRK native",
     {0x00, 0xEE},
     {},
     "F W0001F0=00 W0001EF=80 W0001EE=02 W0001ED=30 R00FFE6 R00FFE7",
     0x00A100},
    {"BRK emulation",
     {0x00, 0xEE},
     {.e = 1},
     "F W0001F0=80 W0001EF=02 W0001EE=30 R00FFFE R00FFFF",
     0x00A200},
    {"COP native",
     {0x02, 0xEE},
     {},
     "F W0001F0=00 W0001EF=80 W0001EE=02 W0001ED=30 R00FFE4 R00FFE5",
     0x00A000},
    {"COP emulation",
     {0x02, 0xEE},
     {.e = 1},
     "F W0001F0=80 W0001EF=02 W0001EE=20 R00FFF4 R00FFF5",
     0x00A600},
};

} // namespace

TEST_F(CpuTest, BusSequencePerAddressingMode) {
    for (const BusCase &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one TEST_F, so the fixture is reset by hand. SetUp zeroes the ROM image
        // and work RAM, which is why fixture_memory must come after it.
        SetUp();
        fixture_memory();
        // The registers are copied after SetUp, overriding its P and S. DB stays $7E from SetUp,
        // which is why absolute reads appear in bank $7E.
        cpu.P = c.r.p;
        cpu.E = c.r.e;
        cpu.A = c.r.a;
        cpu.X = c.r.x;
        cpu.Y = c.r.y;
        cpu.D = c.r.d;
        cpu.S = c.r.s;
        // ROM offset 0 is the byte at $00:8000, where SetUp leaves PC.
        for (size_t i = 0; i < c.code.size(); i++)
            image[i] = c.code[i];
        EXPECT_EQ(step(), c.bus);
        // Cases with to = 0 check only the bus cycles.
        if (c.to) {
            EXPECT_EQ((u32)cpu.PB << 16 | cpu.PC, c.to);
        }
    }
}

TEST_F(CpuTest, HardwareInterruptEntry) {
    fixture_memory();
    // NMI in native mode: two idle cycles, PB pushed, native vector.
    cpu.PB = 0x03;
    cpu.PC = 0x4567;
    cpu.P = 0x39; // M X D C
    // Set so that the NMI can be seen to end a pending wait.
    cpu.waiting = 1;
    cpu_nmi();
    // Two idle cycles, then PB, PC high, PC low and P are pushed downward from $01F0, and the
    // native NMI vector at $FFEA is read.
    EXPECT_EQ(take(), "I I W0001F0=03 W0001EF=45 W0001EE=67 W0001ED=39 R00FFEA R00FFEB");
    EXPECT_EQ(cpu.waiting, 0);
    EXPECT_EQ(cpu.PB, 0);
    EXPECT_EQ(cpu.PC, 0xA400);
    // 0x39 with I (0x04) set becomes 0x3D; with D (0x08) cleared it becomes 0x35.
    EXPECT_EQ(cpu.P, 0x35); // I set, D cleared

    // IRQ in emulation mode: no PB, bit 4 of the pushed P clear.
    SetUp();
    fixture_memory();
    cpu.E = 1;
    cpu.P = 0x30;
    cpu.PC = 0x8123;
    cpu_irq();
    // P = $30 is pushed as $20 because bit 4 is cleared for a hardware IRQ. The emulation vector
    // at $FFFE is then read.
    EXPECT_EQ(take(), "I I W0001F0=81 W0001EF=23 W0001EE=20 R00FFFE R00FFFF");
    EXPECT_EQ(cpu.PC, 0xA200);
    // Three byte pushes take S from $01F0 down to $01ED.
    EXPECT_EQ(cpu.S, 0x01ED);
}
