// Preview material: downsampling, the cache file, the thread's run and its early stop;
// and the picture file format.
#include "app/bmp.h"
#include "app/platform.h"
#include "app/preview.h"
#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "tests/ui/fixture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

void clear_sets() {
    pv_alloc();
    for (int s = 0; s < 2; s++) {
        std::memset(pv1x[s], 0, PV_W * PV_H * 4);
        std::memset(preview_mask[s], 0, PV_W * PV_H);
        for (int n = 2; n <= 4; n++)
            std::memset(pvhd[s * 5 + n], 0, (size_t)n * n * PV_W * PV_H * 4);
        std::memset(pvclip[s], 0, (size_t)PV_CLIP_MAX * 4);
    }
    pvclip_frames = 0;
    preview_ready = 0;
    pv_stop = 0;
}

TEST(Preview, DownsampleAveragesBoxes) {
    clear_sets();
    u32 *p4 = pvhd[4];
    for (int i = 0; i < 1024 * 896; i++)
        p4[i] = 0xFF123456;
    pv_downsample(0);
    for (int n = 2; n <= 3; n++)
        for (int i = 0; i < n * n * PV_W * PV_H; i += 997)
            ASSERT_EQ(pvhd[n][i], 0xFF123456u) << n << "x, flat colour stays";
    // Alternating black and white columns: every 2x box holds two of each.
    for (int y = 0; y < 896; y++)
        for (int x = 0; x < 1024; x++)
            p4[y * 1024 + x] = x % 2 ? 0xFFFFFFFF : 0xFF000000;
    pv_downsample(0);
    EXPECT_EQ(pvhd[2][0], 0xFF7F7F7Fu);
    EXPECT_EQ(pvhd[2][512 * 448 - 1], 0xFF7F7F7Fu);
    // At 3x the boxes overlap: one white 4x column (2) falls in 3x columns 1 (1..2) and
    // 2 (2..3), not in 0 (0..1) or 3 (4..5).
    for (int y = 0; y < 896; y++)
        for (int x = 0; x < 1024; x++)
            p4[y * 1024 + x] = x == 2 ? 0xFFFFFFFF : 0xFF000000;
    pv_downsample(0);
    const u32 want[4] = {0xFF000000, 0xFF7F7F7F, 0xFF7F7F7F, 0xFF000000};
    for (int x = 0; x < 4; x++)
        EXPECT_EQ(pvhd[3][5 * 768 + x], want[x]) << x;
}

TEST(Preview, HdPictureByFactor) {
    pv_alloc();
    EXPECT_EQ(preview_hd(0, 1), nullptr);
    EXPECT_EQ(preview_hd(0, 5), nullptr);
    EXPECT_EQ(preview_hd(0, 0), nullptr);
    EXPECT_EQ(preview_hd(0, 2), pvhd[2]);
    EXPECT_EQ(preview_hd(1, 4), pvhd[9]);
}

std::vector<u8> cache_bytes(char mark) {
    std::vector<u8> v(PV_CACHE_SIZE, 0);
    std::memcpy(v.data(), "QPV1", 4);
    v[4] = (u8)mark; // first pixel of set 0
    return v;
}

TEST(Preview, CacheLoading) {
    TempDir dir;
    clear_sets();
    EXPECT_FALSE(pv_load_cache("preview_cache.bin")) << "missing";

    std::vector<u8> bytes = cache_bytes(7);
    bytes[0] = 'X';
    write_file("preview_cache.bin", bytes);
    EXPECT_FALSE(pv_load_cache("preview_cache.bin")) << "right size, other magic";
    EXPECT_EQ(preview_ready.load(), 0);

    bytes = cache_bytes(7);
    bytes[3956740 + 4 * 191999] = 0x55; // last frame of clip 0
    bytes.resize(PV_CACHE_SIZE - 1000); // cut inside set 1
    write_file("preview_cache.bin", bytes);
    EXPECT_FALSE(pv_load_cache("preview_cache.bin")) << "cut short";
    EXPECT_EQ(preview_ready.load(), 0);
    // Nothing of the damaged file stays for the preview run to write back.
    EXPECT_EQ(pv1x[0][0], 0u);
    EXPECT_EQ(pvclip[0][2 * 191999], 0);

    bytes = cache_bytes(7);
    // Set 0's 4x picture one flat colour: the 2x and 3x pictures follow it.
    for (size_t i = 286724; i < 286724 + 3670016; i += 4) {
        bytes[i] = 0x10;
        bytes[i + 1] = 0x20;
        bytes[i + 2] = 0x30;
        bytes[i + 3] = 0xFF;
    }
    bytes[3956740] = 0x34;     // first sample of clip 0
    bytes[8681476 + 2] = 0x12; // right sample of clip 1's first frame
    write_file("preview_cache.bin", bytes);
    pvclip_frames = 5;
    ASSERT_TRUE(pv_load_cache("preview_cache.bin"));
    EXPECT_EQ(preview_ready.load(), 1);
    EXPECT_EQ(pvclip_frames, 192000);
    EXPECT_EQ(pv1x[0][0], 7u);
    EXPECT_EQ(pvhd[2][0], 0xFF302010u);
    EXPECT_EQ(pvhd[3][3 * 256 * 3 * 224 - 1], 0xFF302010u);
    EXPECT_EQ(pvclip[0][0], 0x34);
    EXPECT_EQ(pvclip[1][1], 0x12);
}

TEST(Preview, RunWritesTheCacheAndPublishes) {
    TempDir dir;
    clear_sets();
    tiny_power_on();
    EXPECT_EQ(pv_thread(nullptr), 0);
    EXPECT_EQ(preview_ready.load(), 1);
    EXPECT_EQ(read_file("preview_cache.bin").size(), (size_t)PV_CACHE_SIZE);
    // Both moments show the cartridge's red screen.
    EXPECT_EQ(pv1x[0][100 * 256 + 128], 0xFFFF0000u);
    EXPECT_EQ(pv1x[1][100 * 256 + 128], 0xFFFF0000u);
    // One NMI a frame, counted from power-on (work RAM starts filled with 0x55).
    EXPECT_NEAR((wram[0x20] | wram[0x21] << 8) - 0x5555, 3301, 1);
    EXPECT_NEAR(vxg_ram[0x20] | vxg_ram[0x21] << 8, 3301, 1);
}

TEST(Preview, StopsEarlyWithoutACache) {
    TempDir dir;
    clear_sets();
    tiny_power_on();
    SDL_Thread *t = plat_thread(pv_thread);
    ASSERT_NE(t, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pv_stop = 1;
    plat_join(t);
    EXPECT_EQ(preview_ready.load(), 0);
    EXPECT_TRUE(read_file("preview_cache.bin").empty());
    pv_stop = 0;
}

TEST(Bmp, HeaderAndPixelOrder) {
    TempDir dir;
    const u32 px[6] = {0xFF112233, 0x00445566, 0xFF778899, 0xFFAABBCC, 0xFFDDEEFF, 0xFF000000};
    ASSERT_TRUE(bmp_save("p.bmp", px, 3, 2));
    std::vector<u8> f = read_file("p.bmp");
    ASSERT_EQ(f.size(), 54u + 24);
    auto u32at = [&](int at) {
        return (u32)f[at] | (u32)f[at + 1] << 8 | (u32)f[at + 2] << 16 | (u32)f[at + 3] << 24;
    };
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(u32at(2), 78u);
    EXPECT_EQ(u32at(6), 0u);
    EXPECT_EQ(u32at(10), 54u);
    EXPECT_EQ(u32at(14), 40u);
    EXPECT_EQ((i32)u32at(18), 3);
    EXPECT_EQ((i32)u32at(22), -2) << "top-down";
    EXPECT_EQ(f[26] | f[27] << 8, 1);
    EXPECT_EQ(f[28] | f[29] << 8, 32);
    for (int at = 30; at < 54; at++)
        EXPECT_EQ(f[at], 0) << at;
    const u8 first[8] = {0x33, 0x22, 0x11, 0xFF, 0x66, 0x55, 0x44, 0xFF};
    EXPECT_EQ(std::memcmp(f.data() + 54, first, 8), 0);
    EXPECT_FALSE(bmp_save("no/such/folder/p.bmp", px, 3, 2));
}

} // namespace
