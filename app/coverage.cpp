/*
 * Allocates the zeroed maps a coverage run fills and later writes them, together with the
 * interpreter's two note sets as text, to the files coverage_files names. Both functions use the
 * same suffix order, so index i of the names is the i-th file written. coverage_alloc must run
 * before the interpreters mark anything and before coverage_write reads the maps.
 */
#include "app/coverage.h"

#include "app/headless.h"
#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "core/cpu/cpu.h"

#include <cstdio>
#include <cstdlib>
#include <string>

static constexpr u32 COV_MAP = 16u << 20;

void coverage_alloc() {
    cov_cpu = (u8 *)std::calloc(COV_MAP, 1);
    cov_vxg = (u8 *)std::calloc(COV_MAP, 1);
    cov_rom = (u8 *)std::calloc(rom_size, 1);
    wram_src = (u32 *)std::calloc(WRAM_SIZE, 4);
}

std::vector<std::string> coverage_files(const std::string &prefix) {
    std::vector<std::string> names;
    for (const char *suffix : {"_cpu.bin", "_vxg.bin", "_rom.bin", "_ramexec.txt", "_wsrc.bin",
                               "_wram.bin", "_jumps.txt"})
        names.push_back(prefix + suffix);
    return names;
}

namespace {

// A coverage set as text: one line per occupied slot, in slot order.
std::string set_text(const CovSlot *set, const char *format) {
    std::string text;
    char line[40];
    for (u32 i = 0; i < COV_SLOTS; i++)
        if (set[i].key) {
            // Only the key's low 24 bits are printed, as six hex digits; slots whose key is 0 are
            // taken as empty and skipped.
            std::snprintf(line, sizeof line, format, set[i].key & 0xFFFFFF, set[i].value);
            text += line;
        }
    return text;
}

} // namespace

bool coverage_write(const char *prefix) {
    std::vector<std::string> names = coverage_files(prefix);
    std::string ramexec = set_text(ramx, "%06x %x\n"), jumped = set_text(jumps, "%06x %06x\n");
    // The call comes before "&& ok", so every file is still attempted after an earlier write
    // fails.
    bool ok = write_output(names[0], cov_cpu, COV_MAP);
    ok = write_output(names[1], cov_vxg, COV_MAP) && ok;
    ok = write_output(names[2], cov_rom, rom_size) && ok;
    ok = write_output(names[3], ramexec.data(), ramexec.size()) && ok;
    ok = write_output(names[4], wram_src, WRAM_SIZE * 4) && ok;
    ok = write_output(names[5], wram, WRAM_SIZE) && ok;
    ok = write_output(names[6], jumped.data(), jumped.size()) && ok;
    return ok;
}
