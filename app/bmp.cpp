#include "app/bmp.h"

#include <cstring>
#include <new>
#include <vector>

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

FileWrite bmp_write(const std::string &path, const u32 *pixels, int width, int height,
                    std::string *why, bool create_only) {
    u32 n = (u32)width * (u32)height;
    std::vector<u8> file;
    try {
        file.assign(54 + 4 * (size_t)n, 0);
    } catch (const std::bad_alloc &) {
        if (why) *why = path + ": no memory for the picture";
        return FILE_FAILED;
    }
    u8 *h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, 54 + 4 * n);
    put32(h + 10, 54);
    put32(h + 14, 40);
    put32(h + 18, (u32)width);
    put32(h + 22, (u32)-height); // negative: rows top-down
    put16(h + 26, 1);
    put16(h + 28, 32);
    // 0xFFRRGGBB lies in memory as B, G, R, A on a little-endian host; write bytes
    // explicitly so the file is the same on any host.
    u8 *o = h + 54;
    for (u32 i = 0; i < n; i++, o += 4) {
        u32 p = pixels[i];
        o[0] = (u8)p;
        o[1] = (u8)(p >> 8);
        o[2] = (u8)(p >> 16);
        o[3] = 0xFF;
    }
    FilePart part{file.data(), file.size()};
    return create_only ? file_create(path, &part, 1, why) : file_replace(path, &part, 1, why);
}

bool bmp_save(const char *path, const u32 *pixels, int width, int height, std::string *why) {
    return bmp_write(path, pixels, width, height, why, false) == FILE_WRITTEN;
}
