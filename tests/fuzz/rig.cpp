#include "port/port.h"
#include "tests/fuzz/rig.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "coprocessor/vxg/vxg.h"
#include "core/apu/apu.h"
#include "core/bus/bus.h"
#include "core/machine/machine.h"
#include "core/rc/rc.h"

namespace {

std::vector<u8> image;
std::vector<u8> power_on;

void put(std::vector<u8> &rom, u32 at, std::initializer_list<u8> bytes) {
    for (u8 b : bytes)
        rom[at++] = b;
}

} // namespace

std::vector<u8> fuzz_cartridge() {
    std::vector<u8> rom(0x10000, 0);
    // $00:8000 (ROM offset 0): CLC; XCE; REP #$30; LDA #$00B1; STA $4200 (NMI, V timer,
    // auto-joypad); LDA #$0064; STA $4209 (line 100); SEP #$20; LDA #$01; STA $420C
    // (HDMA on channel 0); LDA #$01; STA $420B (DMA channel 0); CLI; BRA *.
    put(rom, 0x0000, {0x18, 0xFB, 0xC2, 0x30, 0xA9, 0xB1, 0x00, 0x8D, 0x00, 0x42, 0xA9,
                      0x64, 0x00, 0x8D, 0x09, 0x42, 0xE2, 0x20, 0xA9, 0x01, 0x8D, 0x0C,
                      0x42, 0xA9, 0x01, 0x8D, 0x0B, 0x42, 0x58, 0x80, 0xFE});
    put(rom, 0x1000, {0xAD, 0x10, 0x42, 0x40}); // NMI: LDA $4210; RTI
    put(rom, 0x1100, {0xAD, 0x11, 0x42, 0x40}); // IRQ: LDA $4211; RTI
    put(rom, 0x7FFC, {0x00, 0x80});             // reset
    put(rom, 0x7FEA, {0x00, 0x90});             // native NMI
    put(rom, 0x7FEE, {0x00, 0x91});             // native IRQ
    return rom;
}

void fuzz_power_on() {
    if (power_on.empty()) {
        image = fuzz_cartridge();
        rom = image.data();
        rom_size = (u32)image.size();
        rc_enabled = 0;
        vrc_enabled = 0;
        apu_set_silent(0);
        port_attach();
        kovix_init();
        power_on = kovix_save();
    }
    rom = image.data();
    rom_size = (u32)image.size();
    kovix_load(power_on.data(), power_on.size(), nullptr);
}

void fuzz_frames(int n) {
    static u32 samples[4096];
    for (int i = 0; i < n; i++) {
        kovix_run_frame();
        while (apu_take_samples(samples, 4096) > 0) {
        }
    }
}

const std::string &fuzz_dir() {
    static std::string dir;
    if (dir.empty()) {
        // In memory where there is room: the loaders' writes end in fsync, which on a
        // busy disk would take longer than an input may.
        char shm[] = "/dev/shm/vtr2_fuzz_XXXXXX", tmp[] = "/tmp/vtr2_fuzz_XXXXXX";
        char *tmpl = mkdtemp(shm) ? shm : mkdtemp(tmp) ? tmp : nullptr;
        if (!tmpl) std::abort();
        dir = tmpl;
        if (chdir(dir.c_str()) != 0) std::abort();
    }
    return dir;
}

void fuzz_write(const char *path, const u8 *data, size_t size) {
    FILE *f = std::fopen(path, "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}
