// The memory map asked the other way: every ROM offset and work-RAM index the map
// reaches, turned back into an address, maps forward to itself again; and every address
// that reads ROM or work RAM comes back as an address of the same byte. Each sweep stops
// at the first place where that fails and names it.
#include <gtest/gtest.h>

#include "core/bus/map.h"

namespace {

constexpr u32 NONE = ~0u;

// The first v in [0, n) for which ok(v) is false, or NONE.
template <class F> u32 first_wrong(u32 n, F ok) {
    for (u32 v = 0; v < n; v++)
        if (!ok(v)) return v;
    return NONE;
}

TEST(MapInverse, RomOffsetsRoundTrip) {
    u32 wrong = first_wrong(MAP_ROM_REACH, [](u32 off) {
        const u32 a = map_rom_address(off), bank = a >> 16, end = map_rom_bank_end(off);
        return map_is_rom(a) && map_rom_at(a) == off && map_low_bank(bank) &&
               map_low_rom(a & 0xFFFF) && bank == map_rom_bank_of(off) &&
               // The coprocessor reads the same byte at the same bank and address.
               map_vxg_rom_offset(bank, a & 0xFFFF) == off &&
               // The bank ends after its $FFFF, where the next bank's offsets begin.
               end > off && (map_rom_address(end - 1) & 0xFFFF) == 0xFFFF &&
               map_rom_same_bank(off, end - 1) && !map_rom_same_bank(off, end);
    });
    EXPECT_EQ(wrong, NONE) << "offset " << std::hex << wrong;
}

TEST(MapInverse, EveryRomAddressComesBackAsItsBanksAddress) {
    u32 wrong = first_wrong(0x1000000, [](u32 a) {
        if (!map_is_rom(a)) return true;
        const u32 off = map_rom_at(a), back = map_rom_address(off);
        // A low bank's own address, not a mirror's, comes back as it stands.
        return off < MAP_ROM_REACH && map_rom_at(back) == off && (a >> 16 >= 0x40 || back == a);
    });
    EXPECT_EQ(wrong, NONE) << "address " << std::hex << wrong;
}

// The coprocessor's banks: a low bank's 32 KiB (both halves of its addresses read it) and a
// linear bank's 64 KiB come back as the bank and the address the coprocessor runs them at.
TEST(MapInverse, CoprocessorRomAddressesComeBackInTheirBanks) {
    u32 wrong = first_wrong(0x600000, [](u32 a) {
        const u32 bank = a >> 16, off = map_vxg_rom_offset(bank, a & 0xFFFF);
        const u32 back = map_vxg_rom_address(bank, off), end = map_vxg_rom_bank_end(bank, off);
        const u32 own = bank < 0x40 ? a | 0x8000 : a; // a low bank's lower half mirrors
        return back == own && map_vxg_rom_offset(back >> 16, back & 0xFFFF) == off && end > off &&
               end - 1 - off == 0xFFFF - (own & 0xFFFF);
    });
    EXPECT_EQ(wrong, NONE) << "address " << std::hex << wrong;
}

TEST(MapInverse, WorkRamIndexesRoundTrip) {
    u32 wrong = first_wrong(WRAM_SIZE, [](u32 idx) {
        const u32 a = map_wram_address(idx);
        // The first 8 KiB by bank $00's window, the rest in banks $7E-$7F.
        return map_wram_index(a) == (i32)idx &&
               a >> 16 == (idx < WRAM_LOW ? 0x00 : 0x7E + (idx >> 16));
    });
    EXPECT_EQ(wrong, NONE) << "index " << std::hex << wrong;
    wrong = first_wrong(0x1000000, [](u32 a) {
        const i32 idx = map_wram_index(a);
        return idx < 0 || map_wram_index(map_wram_address((u32)idx)) == idx;
    });
    EXPECT_EQ(wrong, NONE) << "address " << std::hex << wrong;
}

} // namespace
