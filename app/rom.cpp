#include "app/rom.h"

#include "app/files.h"
#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

std::string sram_path;

static constexpr u32 MIN_ROM = 32768;

u32 rom_load_bytes(const u8 *data, u32 len) {
    if (len & 0x200) {
        data += 512;
        len -= 512;
    }
    if (len > ROM_MAX) return ROM_REFUSED;
    u32 size = 1;
    while (size < len)
        size <<= 1;
    u8 *image = (u8 *)std::calloc(size, 1);
    if (!image) return ROM_REFUSED;
    if (len) std::memcpy(image, data, len);
    for (u32 i = len; i < size; i++)
        image[i] = image[i - size / 2];
    // The image lives until the process ends; only a later load replaces it (whether or
    // not rom still points at it).
    static u8 *loaded;
    std::free(loaded);
    loaded = image;
    rom = image;
    rom_size = size;
    return len;
}

u32 rom_load_file(FILE *f) {
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (n < 0) n = 0;
    // Anything past the largest image and a copier header is refused unread.
    if ((unsigned long)n > ROM_MAX + 512ul) return ROM_REFUSED;
    u8 *buf = (u8 *)std::malloc(n ? (size_t)n : 1);
    if (!buf) return ROM_REFUSED;
    size_t got = std::fread(buf, 1, (size_t)n, f);
    u32 len = rom_load_bytes(buf, (u32)got);
    std::free(buf);
    return len;
}

bool rom_open(const char *path, std::string *why) {
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        *why = std::string("Cannot open ") + path +
               ".\n\nBuild it first:  python tools/build <your Vantrel 2 ROM>";
        return false;
    }
    u32 len = rom_load_file(f);
    struct stat rom_st {};
    bool rom_stat = fstat(fileno(f), &rom_st) == 0;
    std::fclose(f);
    if (len == ROM_REFUSED) {
        *why = std::string(path) + " is too large for a cartridge image (at most " +
               std::to_string(ROM_MAX) + " bytes, plus a 512-byte copier header).";
        return false;
    }
    // The memory map and the reset vector need at least one 32 KiB bank.
    if (len < MIN_ROM) {
        *why = std::string(path) + " is too small for a cartridge image (" + std::to_string(len) +
               " bytes, at least " + std::to_string(MIN_ROM) + ").";
        return false;
    }
    sram_path = std::string(path) + ".srm";
    // Written at the stop, a battery file that is the ROM itself (a link, say) would
    // overwrite the game.
    struct stat sram_st {};
    if (rom_stat && stat(sram_path.c_str(), &sram_st) == 0 && sram_st.st_dev == rom_st.st_dev &&
        sram_st.st_ino == rom_st.st_ino) {
        *why = sram_path + ": the battery file is the ROM itself.";
        return false;
    }
    return true;
}

void load_sram() {
    if (FILE *s = std::fopen(sram_path.c_str(), "rb")) {
        std::fread(vxg_ram, 1, 65536, s);
        std::fclose(s);
    }
}

bool save_sram(std::string *why) {
    if (sram_path.empty()) return true; // no ROM file was loaded, so no battery file is kept
    return file_replace(sram_path, {{vxg_ram, 65536}}, why) == FILE_WRITTEN;
}
