#include "app/headless.h"

#include "app/bmp.h"
#include "app/coverage.h"
#include "app/files.h"
#include "app/options.h"
#include "app/script.h"
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/vxg.h"
#include "core/apu/apu.h"
#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/machine/machine.h"
#include "core/rc/rc.h"
#include "core/machine/serial.h"
#include "core/ppu/ppu.h"
#include "core/timing/timing.h"
#include "port/port.h"

#include <cstdio>
#include <cstring>
#include <string>

u32 wram_hash() {
    u32 h = 0;
    for (u32 i = 0; i < WRAM_SIZE; i++)
        h = h * 31 + wram[i];
    return h;
}

u32 framebuf_hash() {
    u32 h = 0;
    for (u32 i = 0; i < 256 * 224; i++)
        h = h * 31 + framebuf[i];
    return h;
}

static void put16(u8 *p, u32 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}
static void put32(u8 *p, u32 v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

void wav_header(u8 out[44], u32 frames) {
    u32 data = frames * 4;
    std::memcpy(out, "RIFF", 4);
    put32(out + 4, 36 + data);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    put32(out + 16, 16);
    put16(out + 20, 1);
    put16(out + 22, 2);
    put32(out + 24, 48000);
    put32(out + 28, 192000);
    put16(out + 32, 4);
    put16(out + 34, 16);
    std::memcpy(out + 36, "data", 4);
    put32(out + 40, data);
}

void write_file(const char *path, const void *p, size_t n) {
    FILE *f = std::fopen(path, "wb");
    if (!f) return;
    std::fwrite(p, 1, n, f);
    std::fclose(f);
}

static void write_shot(const std::string &base) {
    int h = ppu_overscan ? 239 : 224;
    int s = hd_active_scale;
    if (s && hd_framebuf) bmp_save((base + "_hd.bmp").c_str(), hd_framebuf, 256 * s, s * h);
    bmp_save((base + ".bmp").c_str(), framebuf, 256, h);
}

int run_headless(const RunOptions &o) {
    static u32 sb[4096];
    u32 wav_frames = 0;
    int code = 0;
    for (int d = 0; d < o.frames; d++) {
        kovix_set_pad(0, script_pad(d));
        port_run_frame();
        if (o.wav) {
            int n = apu_take_samples(sb, 4096);
            if (n > 0) {
                std::fwrite(sb, 4, (size_t)n, o.wav);
                wav_frames += (u32)n;
            }
        }
        if (d == o.savestate_frame) {
            std::vector<u8> state = kovix_save();
            // A state file that cannot be created is skipped like the other outputs; one
            // that fails part-way keeps the old file and fails the run.
            std::string why;
            if (file_replace(o.savestate_path, {{state.data(), state.size()}}, &why) == FILE_FAILED) {
                std::fprintf(stderr, "%s\n", why.c_str());
                code = 1;
            }
        }
        if (d == o.wramdump_frame) write_file("out/wramdump.bin", wram, WRAM_SIZE);
        if (o.hashlog)
            std::fprintf(o.hashlog, "%d %llu %08x %02x:%04x\n", d, (unsigned long long)master_clock,
                         wram_hash(), cpu.PB, cpu.PC);
        for (int i = 0; i < o.nshots; i++) {
            if (o.shots[i] != d) continue;
            char frame[16];
            std::snprintf(frame, sizeof frame, "_%05d", d);
            write_shot(o.shot_prefix + std::string(frame));
        }
    }
    if (o.cov_prefix) coverage_write(o.cov_prefix);
    if (hd_stat_vtx > 0)
        std::printf("hd vertices %lld, sub-pixel matched %.1f%%\n", (long long)hd_stat_vtx,
                    100.0 * (double)hd_stat_vtx_hit / (double)hd_stat_vtx);
    if (o.prof_path && vxg_prof) write_file(o.prof_path, vxg_prof, (size_t)PROF_COUNTERS * 4);
    if (o.wav) {
        u8 h[44];
        wav_header(h, wav_frames);
        std::fseek(o.wav, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, o.wav);
        std::fclose(o.wav);
    }
    if (o.hashlog) std::fclose(o.hashlog);
    if (rc_misslog) std::fflush(rc_misslog);
    std::printf("pc=%02x:%04x frames=%d fb=%08x wram=%08x clock=%llu rc_hits=%llu misses=%llu "
                "vxg_hits=%llu vxg_misses=%llu\n",
                cpu.PB, cpu.PC, o.frames, framebuf_hash(), wram_hash(),
                (unsigned long long)master_clock, (unsigned long long)rc_hits,
                (unsigned long long)rc_misses, (unsigned long long)vrc_hits,
                (unsigned long long)vrc_misses);
    std::fflush(stdout);
    return code;
}
