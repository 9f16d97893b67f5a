// The first-launch ROM picker: the user picks or drops the game's ROM image, which is
// checked (size, header title, digest) and stored as "vtr2.kvd" in the data folder.
#include "app/canvas.h"
#include "app/dist/config.h"
#include "app/dist/internal.h"
#include "app/files.h"
#include "app/rom_size.h"
#include "game/sha1.h"
#include "app/dist/dist.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char *rom_expected_sha1 = VTR2_ROM_SHA1;
int rom_page;
u8 *rom_buf;
size_t rom_len;
std::string rom_reason;

static const char *const rom_lines[6][2] = {
    {"Pick your Vantrel 2 ROM.", "Only the Lumora (Mini) release is tested."},
    {"That's not Vantrel 2.", "Try another file."},
    {"That's not the Lumora (Mini) version.", "It might still work, but it's untested."},
    {"Couldn't save the ROM.", "Check the disk and try again."},
    {"No file picker found.", "Drop the ROM file on this window."},
    {"The stored ROM can't be used.", ""}, // the second line is rom_reason
};

void rom_sha1_hex(const u8 *data, size_t n, char out[41]) {
    std::snprintf(out, 41, "%s", sha1_hex(data, n).c_str());
}

void rom_free() {
    std::free(rom_buf);
    rom_buf = nullptr;
    rom_len = 0;
}

bool rom_store() {
    std::string why;
    bool ok = file_replace("vtr2.kvd", {{rom_buf, rom_len}}, &why) == FILE_WRITTEN;
    if (!ok) std::fprintf(stderr, "%s\n", why.c_str());
    std::remove("preview_cache.bin");
    return ok;
}

int rom_browse(const char *given) {
    char path[1024];
    if (given) {
        std::snprintf(path, sizeof path, "%s", given);
    } else if (gfx_drop[0]) {
        std::snprintf(path, sizeof path, "%s", gfx_drop);
        gfx_drop[0] = 0;
    } else {
        int r = plat_pick(0, path, sizeof path);
        if (r < 0) return rom_page = 4;
        if (r == 0) return rom_page;
    }
    // A FIFO or device would hang the read: regular files only.
    std::string why;
    FILE *f = file_fopen_regular(path, &why);
    if (!f) return 1;
    long size = -1;
    if (!std::fseek(f, 0, SEEK_END)) size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET)) {
        std::fclose(f);
        return 1;
    }
    rom_free();
    // The runner's own size rule, so that a stored image always starts.
    if (!rom_size_problem((u64)size).empty()) {
        std::fclose(f);
        return 1;
    }
    // A length with bit 9 set carries a 512-byte copier header, as when the shell loads it.
    if (size & ROM_HEADER) std::fseek(f, ROM_HEADER, SEEK_SET);
    size = (long)rom_image_size((u64)size);
    rom_buf = (u8 *)std::malloc(size);
    rom_len = rom_buf ? std::fread(rom_buf, 1, size, f) : 0;
    std::fclose(f);
    if (rom_len != (size_t)size ||
        std::memcmp(rom_buf + ROM_TITLE_AT, ROM_TITLE, sizeof ROM_TITLE - 1))
        return 1;
    char hex[41];
    rom_sha1_hex(rom_buf, rom_len, hex);
    if (std::strlen(rom_expected_sha1) != 40 || std::strcmp(hex, rom_expected_sha1)) return 2;
    return rom_store() ? 9 : 3;
}

// A pair of buttons side by side, as wide as the wider label needs (84 at least).
static int rom_button_w(const char *a, const char *b) {
    return std::max({84, text_w(f_item, a) + 12, text_w(f_item, b) + 12});
}

int rom_step() {
    logo(8, 2);
    text_r(cw - 8, 10, f_small, 0xB87868, MAC_NAME);
    panel(8, 36, cw - 16, ch - 44, 0x682820, 0xE8A088);
    tab(16, 30, "ROM");
    text(18, 48, f_item, 0xF8F8F8, rom_lines[rom_page][0]);
    if (rom_page == 5)
        text_wrap(18, 64, cw - 36, ch - 30 - 68, f_small, 0xB87868, rom_reason.c_str());
    else
        text(18, 64, f_small, 0xB87868, rom_lines[rom_page][1]);
    if (gfx_drop[0]) {
        int r = rom_browse(nullptr);
        if (r == 9) return 1;
        rom_page = r;
    }
    int by = ch - 30;
    // Without a picker tool only a drop brings a file: no button offers to pick one.
    bool picker = plat_can_pick();
    if (rom_page == 2) {
        int w = rom_button_w("Use it", "Pick another");
        if (gfx_button(18, by, w, "Use it")) {
            if (rom_store()) return 1;
            rom_page = 3;
            return 0;
        }
        if (picker && gfx_button(18 + w + 6, by, w, "Pick another")) {
            int r = rom_browse(nullptr);
            if (r == 9) return 1;
            rom_page = r;
        }
    } else {
        int w = rom_button_w("Browse...", "Quit");
        if (picker && gfx_button(18, by, w, "Browse...")) {
            int r = rom_browse(nullptr);
            if (r == 9) return 1;
            rom_page = r;
        }
        if (gfx_button(picker ? 18 + w + 6 : 18, by, w, "Quit")) return 2;
    }
    return gfx_key == 27 ? 2 : 0;
}

bool rom_wizard(const char *reason) {
    rom_page = reason ? 5 : plat_can_pick() ? 0 : 4;
    rom_reason = reason ? reason : "";
    int r = gfx_window(L"" MAC_NAME, 320, 160, rom_step);
    rom_free();
    return r == 1;
}
