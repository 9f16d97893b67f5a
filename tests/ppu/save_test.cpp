/*
 * Checks the PPU's save section, where ser_save and ser_load both run ppu_serialize over a byte
 * vector. One test pins each field's byte offset and value. One shows that latches of
 * half-finished register writes survive a ppu_clean and a reload. One shows that a truncated
 * buffer restores only the fields it holds whole.
 */
#include "ppu_fixture.h"

#include <cstdlib>
#include <cstring>

namespace {
std::vector<u8> save_section() { return ser_save(ppu_serialize); }
void load_section(const std::vector<u8> &bytes) {
    ser_load(bytes.data(), bytes.size(), ppu_serialize);
}
} // namespace

using Save = PpuTest;

TEST_F(Save, SectionLayoutPutsEachFieldAtItsOffset) {
    vram[0] = 0x2211;
    cgram[255] = 0x7ABC;
    oam[543] = 0x5A;
    ppu.ppu_inidisp = 0x8F;
    w(0x2133, 0x04); // setini and overscan
    ppu.bgsc[3] = 0x44;
    ppu.bghofs[0] = 0x3FF;
    ppu.bgvofs[3] = 0x123;
    ppu.m7y = -2;
    ppu.vmadd = 0xBEEF;
    ppu.cgadd = 0x66;
    ppu.oam_prio = 1;
    ppu.wsel[2] = 0x77;
    ppu.cgadsub = 0x99;
    ppu.fixed_color = 0x1357;
    ppu.mpy = -1;
    ppu.vlatch = 0x0102;
    ppu.ppu2_mdr = 0xEE;
    std::vector<u8> s = save_section();
    ASSERT_EQ(s.size(), size_t(PPU_SECTION_SIZE));
    // Multi-byte values are stored low byte first: cgram[255] = 0x7ABC lands at 65536 + 2*255 =
    // 66046 as BC 7A, just after the 65536 bytes of VRAM.
    struct Field {
        size_t off;
        std::vector<u8> bytes;
    } fields[] = {
        {0, {0x11, 0x22}},
        {66046, {0xBC, 0x7A}},
        {66591, {0x5A}},
        {66592, {0x8F}},
        {66593, {0x01}},
        {66600, {0x44}},
        {66605, {0x04}},
        {66606, {0xFF, 0x03}},
        {66620, {0x23, 0x01}},
        {66639, {0xFE, 0xFF}},
        {66641, {0xEF, 0xBE}},
        {66646, {0x66}},
        {66654, {0x01}},
        {66657, {0x77}},
        {66669, {0x99}},
        {66670, {0x57, 0x13}},
        {66672, {0xFF, 0xFF, 0xFF, 0xFF}},
        {66678, {0x02, 0x01}},
        {66684, {0xEE}},
    };
    for (const Field &f : fields)
        for (size_t i = 0; i < f.bytes.size(); i++)
            EXPECT_EQ(s[f.off + i], f.bytes[i]) << "offset " << f.off + i;
}

TEST_F(Save, RoundTripKeepsHalfWrittenWordsPending) {
    w(0x2121, 9);
    w(0x2122, 0x34); // low byte latched, high byte still due
    w(0x2102, 0x10);
    w(0x2103, 0x00);
    w(0x2104, 0x56); // even OAM byte waiting for its partner
    w(0x210F, 0x05); // a scroll latch mid-way
    ppu_latch_counters();
    ppu_read(0x213C);
    std::vector<u8> s = save_section();

    ppu_clean();
    load_section(s);
    // Saving again straight after the load must give the same bytes, so the reload restored every
    // field the section holds.
    EXPECT_EQ(save_section(), s);
    // Only the high byte is written now, so 0x1234 in cgram[9] proves the low byte latched before
    // the save came back with the load.
    w(0x2122, 0x12);
    EXPECT_EQ(cgram[9], 0x1234);
    w(0x2104, 0x78);
    EXPECT_EQ(oam[0x20], 0x56);
    EXPECT_EQ(oam[0x21], 0x78);
    w(0x2110, 0x13);
    w(0x210F, 0x02);
    EXPECT_EQ(ppu.bghofs[1], 0x215);
}

TEST_F(Save, ShortBufferLoadsOnlyWholeFields) {
    vram[5] = 0x1111;
    ppu.cgadd = 0x22;
    ppu.cg_latch = 0x33;
    std::vector<u8> s = save_section();
    ppu_clean();
    vram[5] = 0xAAAA;
    ppu.cgadd = 0xBB;
    ppu.cg_latch = 0xCC;
    ppu.m7a = 0x4444;
    // Cut after cgadd: cg_latch and everything later keep their values.
    std::vector<u8> cut(s.begin(), s.begin() + 66647);
    // An m7a whose two bytes straddle the end: cut inside it on a second buffer.
    load_section(cut);
    EXPECT_EQ(vram[5], 0x1111);
    EXPECT_EQ(ppu.cgadd, 0x22);
    EXPECT_EQ(ppu.cg_latch, 0xCC);
    // A length of 66630 ends partway into m7a, so the load stops before that field and the value
    // set just above stays.
    std::vector<u8> mid(s.begin(), s.begin() + 66630);
    ppu.m7a = 0x4444;
    load_section(mid);
    EXPECT_EQ(ppu.m7a, 0x4444);
}
