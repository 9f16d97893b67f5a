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

void coverage_write(const char *prefix) {
    std::string name;
    auto named = [&](const char *suffix) {
        name = std::string(prefix) + suffix;
        return name.c_str();
    };
    write_file(named("_cpu.bin"), cov_cpu, COV_MAP);
    write_file(named("_vxg.bin"), cov_vxg, COV_MAP);
    write_file(named("_rom.bin"), cov_rom, rom_size);
    if (FILE *f = std::fopen(named("_ramexec.txt"), "w")) {
        for (const CovSlot &s : ramx)
            if (s.key) std::fprintf(f, "%06x %x\n", s.key & 0xFFFFFF, s.value);
        std::fclose(f);
    }
    write_file(named("_wsrc.bin"), wram_src, WRAM_SIZE * 4);
    write_file(named("_wram.bin"), wram, WRAM_SIZE);
    if (FILE *f = std::fopen(named("_jumps.txt"), "w")) {
        for (const CovSlot &s : jumps)
            if (s.key) std::fprintf(f, "%06x %06x\n", s.key & 0xFFFFFF, s.value);
        std::fclose(f);
    }
}
