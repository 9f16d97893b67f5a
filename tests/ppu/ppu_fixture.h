// Shared set-up for picture-unit tests: a clean unit and small register helpers.
#pragma once
#include "core/machine/serial.h"
#include "core/ppu/ppu.h"

#include <gtest/gtest.h>
#include <vector>

enum { PPU_SECTION_SIZE = 66685 };

// Every register, latch and memory back to zero, display on at full brightness.
inline void ppu_clean() {
    const std::vector<u8> zero(PPU_SECTION_SIZE, 0);
    ser_load(zero.data(), zero.size(), ppu_serialize);
    ppu.ppu_inidisp = 0x0F;
    ppu_br16 = -1;
    ppu_br_base = 0;
}

inline void w(u16 addr, u8 v) { ppu_write(addr, v); }
inline void w16(u16 addr, u16 v) {
    ppu_write(addr, u8(v));
    ppu_write(addr, u8(v >> 8));
}
inline void set_colour(int i, u16 c) {
    w(0x2121, u8(i));
    w16(0x2122, c);
}
inline u32 px(int line, int x) { return framebuf[(line - 1) * 256 + x]; }

// The 32-bit pixel of a BGR555 colour at full brightness.
inline u32 rgb(u16 c) {
    auto e = [](u32 v) { return (v << 3) | (v >> 2); };
    return 0xFF000000u | (e(c & 31) << 16) | (e((c >> 5) & 31) << 8) | e((c >> 10) & 31);
}

// Moves every sprite below the picture so only the ones a test places are drawn.
inline void hide_sprites() {
    for (int s = 0; s < 128; s++)
        oam[s * 4 + 1] = 0xE0;
}

struct PpuTest : ::testing::Test {
    void SetUp() override { ppu_clean(); }
};
