// SHA-1 of a byte image, as 40 lower-case hex digits. Shared by the recompiler (which
// stamps its tables with the digest of the ROM they came from) and the start-up check
// that compares it with the loaded ROM.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

inline std::string sha1_hex(const uint8_t *data, uint64_t size) {
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    auto rol = [](uint32_t v, int n) { return (v << n) | (v >> (32 - n)); };
    auto block = [&](const uint8_t *p) {
        uint32_t w[80];
        for (int i = 0; i < 16; i++)
            w[i] = (uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 |
                   (uint32_t)p[4 * i + 2] << 8 | p[4 * i + 3];
        for (int i = 16; i < 80; i++)
            w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; i++) {
            uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            uint32_t t = rol(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rol(b, 30);
            b = a;
            a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    };
    uint64_t full = size / 64 * 64;
    for (uint64_t i = 0; i < full; i += 64)
        block(data + i);
    uint8_t tail[128] = {};
    uint64_t rest = size - full;
    for (uint64_t i = 0; i < rest; i++)
        tail[i] = data[full + i];
    tail[rest] = 0x80;
    uint64_t tlen = rest + 1 + 8 <= 64 ? 64 : 128;
    uint64_t bits = size * 8;
    for (int i = 0; i < 8; i++)
        tail[tlen - 1 - i] = (uint8_t)(bits >> (8 * i));
    block(tail);
    if (tlen == 128) block(tail + 64);
    char out[41];
    for (int i = 0; i < 5; i++)
        std::snprintf(out + 8 * i, 9, "%08x", h[i]);
    return std::string(out, 40);
}
