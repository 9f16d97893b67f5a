#include "app/coverage.h"

#include "app/cov.h"
#include "app/headless.h"
#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "core/cpu/cpu.h"

#include <cstdio>
#include <cstdlib>
#include <string>

CovSlot ramx[COV_SLOTS];
CovSlot jumps[COV_SLOTS];

static constexpr u32 COV_MAP = 16u << 20;

void cov_insert(CovSlot *set, u32 a, u32 b) {
    u32 slot = (a * 31153u ^ b * 40503u) & 0xFFFF;
    u32 key = a | 0x80000000u;
    for (u32 i = 0; i < COV_SLOTS; i++, slot = (slot + 1) & 0xFFFF) {
        CovSlot &s = set[slot];
        if (s.key == 0) {
            s.key = key;
            s.value = b;
            return;
        }
        if (s.key == key && s.value == b) return;
    }
}

void cov_note_ramexec(u32 addr, i32 source) { cov_insert(ramx, addr, (u32)source); }
void cov_note_jump(u32 from, u32 to) { cov_insert(jumps, from, to); }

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
