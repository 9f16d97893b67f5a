// SHA-1 of a byte image, as 40 lower-case hex digits. Shared by the recompiler (which
// stamps its tables with the digest of the ROM they came from), the start-up check that
// compares it with the loaded ROM, and the ROM picker.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include <openssl/evp.h>

inline std::string sha1_hex(const uint8_t *data, uint64_t size) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(data, size, md, &len, EVP_sha1(), nullptr);
    char hex[41] = {};
    for (unsigned i = 0; i < 20 && i < len; i++)
        std::snprintf(hex + 2 * i, 3, "%02x", md[i]);
    return hex;
}
