#include "app/bmp.h"

#include <cstdio>
#include <cstring>

namespace {
void put16(u8 *p, u32 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}
void put32(u8 *p, u32 v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}
} // namespace

bool bmp_save(const char *path, const u32 *pixels, int width, int height) {
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    u8 h[54] = {'B', 'M'};
    u32 n = (u32)width * (u32)height;
    put32(h + 2, 54 + 4 * n);
    put32(h + 10, 54);
    put32(h + 14, 40);
    put32(h + 18, (u32)width);
    put32(h + 22, (u32)-height); // negative: rows top-down
    put16(h + 26, 1);
    put16(h + 28, 32);
    bool ok = std::fwrite(h, 1, 54, f) == 54;
    // 0xFFRRGGBB lies in memory as B, G, R, A on a little-endian host; write bytes
    // explicitly so the file is the same on any host.
    u8 row[4096];
    u32 done = 0;
    while (ok && done < n) {
        u32 k = n - done < 1024 ? n - done : 1024;
        for (u32 i = 0; i < k; i++) {
            u32 p = pixels[done + i];
            row[4 * i] = (u8)p;
            row[4 * i + 1] = (u8)(p >> 8);
            row[4 * i + 2] = (u8)(p >> 16);
            row[4 * i + 3] = 0xFF;
        }
        ok = std::fwrite(row, 4, k, f) == k;
        done += k;
    }
    return std::fclose(f) == 0 && ok;
}
