#include "app/rom.h"

#include "app/files.h"
#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

std::string sram_path;

u32 rom_load_bytes(const u8 *data, u32 len) {
    const u64 n = rom_image_size(len);
    if (n > ROM_MAX) return ROM_REFUSED;
    const u64 size = rom_mapped_size(n);
    u8 *image = (u8 *)std::malloc(size);
    if (!image) return ROM_REFUSED;
    rom_image_map(data, len, image);
    // The image lives until the process ends; only a later load replaces it (whether or
    // not rom still points at it).
    static u8 *loaded;
    std::free(loaded);
    loaded = image;
    rom = image;
    rom_size = (u32)size;
    return (u32)n;
}

u32 rom_load_file(FILE *f) {
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (n < 0) n = 0;
    // Anything past the largest image and a copier header is refused unread.
    if ((unsigned long)n > ROM_MAX + ROM_HEADER) return ROM_REFUSED;
    u8 *buf = (u8 *)std::malloc(n ? (size_t)n : 1);
    if (!buf) return ROM_REFUSED;
    size_t got = std::fread(buf, 1, (size_t)n, f);
    u32 len = rom_load_bytes(buf, (u32)got);
    std::free(buf);
    return len;
}

bool rom_open(const char *path, std::string *why) {
    std::string cause;
    FILE *f = file_fopen_regular(path, &cause);
    if (!f) {
        // A missing image is the usual case: it has to be built. Anything else (a folder,
        // a FIFO, no right to read) is said as it is.
        struct stat st {};
        if (lstat(path, &st) != 0 && errno == ENOENT)
            *why = std::string("Cannot open ") + path +
                   ".\n\nBuild it first:  python tools/build <your Vantrel 2 ROM>";
        else
            *why = "Cannot open " + cause + ".";
        return false;
    }
    struct stat rom_st {};
    bool rom_stat = fstat(fileno(f), &rom_st) == 0;
    std::string bad = rom_stat ? rom_size_problem((u64)rom_st.st_size) : "";
    u32 len = bad.empty() ? rom_load_file(f) : ROM_REFUSED;
    std::fclose(f);
    if (!bad.empty() || len == ROM_REFUSED) {
        *why = std::string(path) + " is " +
               (bad.empty() ? "a cartridge image that cannot be held in memory" : bad) + ".";
        return false;
    }
    sram_path = std::string(path) + ".srm";
    return true;
}

bool rom_open_stored(const char *path, bool (*pick)(const char *reason), std::string *why) {
    struct stat st {};
    if (lstat(path, &st) != 0 && !pick(nullptr)) return false;
    while (!rom_open(path, why)) {
        // A stored image this build refuses would fail every later start: the picker
        // takes another, saying why.
        std::string reason = why->substr(0, why->find("\n\n"));
        std::fprintf(stderr, "%s\n", reason.c_str());
        if (!pick(reason.c_str())) return false;
    }
    return true;
}

// Why the battery file is not written in this run, or empty.
std::string sram_held;
// The window's short form of it.
const char *sram_held_notice;

void load_sram() {
    sram_held.clear();
    sram_held_notice = nullptr;
    if (sram_path.empty()) return;
    std::string why;
    int fd = file_open_regular(sram_path, &why);
    struct stat st {};
    if (fd < 0 && lstat(sram_path.c_str(), &st) != 0 && errno == ENOENT) return; // none yet
    auto hold = [&](const std::string &what, const char *notice) {
        sram_held = what + "; it is kept as it is, and this run's saves are not written to it.";
        sram_held_notice = notice;
        std::fprintf(stderr, "%s\n", sram_held.c_str());
    };
    if (fd < 0) {
        hold(why, "The battery file could not be read: it is kept, and this run's saves are not "
                  "written to it.");
        return;
    }
    u64 size = fstat(fd, &st) == 0 ? (u64)st.st_size : 0;
    // One read past 64 KiB tells a longer file apart; a shorter one fills only its length.
    static u8 buf[65537];
    size_t got = 0;
    int err = 0;
    while (got < sizeof buf) {
        ssize_t k = read(fd, buf + got, sizeof buf - got);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) err = errno;
        if (k <= 0) break;
        got += (size_t)k;
    }
    close(fd);
    if (err) {
        hold(sram_path + ": could not be read (" + std::strerror(err) + ")",
             "The battery file could not be read: it is kept, and this run's saves are not "
             "written to it.");
        return;
    }
    std::memcpy(vxg_ram, buf, got < 65536 ? got : 65536);
    if (got != 65536)
        hold(sram_path + ": " + std::to_string(size) +
                 " bytes, not 65536 (loaded as far as it goes)",
             "The battery file has the wrong size: it is kept, and this run's saves are not "
             "written to it.");
}

bool save_sram(std::string *why) {
    if (sram_path.empty()) return true; // no ROM file was loaded, so no battery file is kept
    // Said when it was loaded: a file that could not be read, or not whole, stays.
    if (!sram_held.empty()) return true;
    return file_replace(sram_path, {{vxg_ram, 65536}}, why) == FILE_WRITTEN;
}
