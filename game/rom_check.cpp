#include "game/rom_check.h"

#include <cstdio>
#include <string>

#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "core/rc/rc.h"
#include "game/sha1.h"

// Digest of the image each table was generated from; empty for the empty tables, absent
// for a table made by hand (a test's own), which has nothing to check.
extern const char rc_rom_sha1[] __attribute__((weak));
extern const char vrc_rom_sha1[] __attribute__((weak));

int game_tables_check() {
    bool rc_has = rc_count && rc_rom_sha1 && rc_rom_sha1[0];
    bool vrc_has = vrc_count && vrc_rom_sha1 && vrc_rom_sha1[0];
    if (!rc_has && !vrc_has) return 1;
    std::string d = rom ? sha1_hex(rom, rom_size) : std::string();
    if ((!rc_has || d == rc_rom_sha1) && (!vrc_has || d == vrc_rom_sha1)) return 1;
    rc_enabled = 0;
    vrc_enabled = 0;
    std::fprintf(stderr, "The translated code was built from another ROM image; running "
                         "interpreted (rebuild with: python tools/build <your ROM>)\n");
    return 0;
}
