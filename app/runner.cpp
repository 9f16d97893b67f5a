#include "app/runner.h"
#include "app/bmp.h"
#include "game/rom_check.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include "app/app.h"
#include "app/cov.h"
#include "app/mac/mac.h"
#include "app/platform.h"
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/vxg.h"
#include "core/apu/apu.h"
#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/machine/machine.h"
#include "core/machine/pace.h"
#include "core/machine/rc.h"
#include "core/machine/serial.h"
#include "core/ppu/ppu.h"
#include "core/ppu/smooth.h"
#include "core/timing/timing.h"

char sram_path[512];
ScriptRecord script[SCRIPT_MAX];
i32 nscript;
const char *uitest_prefix;
CovSlot ramx[COV_SLOTS];
CovSlot jumps[COV_SLOTS];

static constexpr u32 WRAM_SIZE = 131072;
static constexpr u32 PROF_COUNTERS = 8388608;
static constexpr u32 COV_MAP = 16u << 20;
static constexpr u32 MIN_ROM = 32768;
static constexpr u32 MAX_ROM = 0x80000000u;

// ---- coverage sets ----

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

// ---- ROM ----

u32 rom_load_bytes(const u8 *data, u32 len) {
    if (len & 0x200) {
        data += 512;
        len -= 512;
    }
    u32 size = 1;
    while (size < len)
        size <<= 1;
    u8 *image = (u8 *)std::calloc(size, 1);
    if (len) std::memcpy(image, data, len);
    for (u32 i = len; i < size; i++)
        image[i] = image[i - size / 2];
    // The image lives until the process ends; only a later load replaces it.
    static u8 *loaded;
    if (rom == loaded) std::free(loaded);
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
    u8 *buf = (u8 *)std::malloc(n ? (size_t)n : 1);
    size_t got = std::fread(buf, 1, (size_t)n, f);
    u32 len = rom_load_bytes(buf, (u32)got);
    std::free(buf);
    return len;
}

// ---- pad script ----

bool script_read(const char *path) {
    FILE *f = std::fopen(path, "r");
    if (!f) return false;
    char line[256];
    int lineno = 0;
    while (nscript < SCRIPT_MAX && std::fgets(line, sizeof line, f)) {
        lineno++;
        int frame;
        unsigned pad;
        if (std::sscanf(line, "%d %x", &frame, &pad) == 2) {
            script[nscript++] = {frame, (u16)pad};
            continue;
        }
        const char *p = line;
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            p++;
        if (*p) std::fprintf(stderr, "%s:%d: not \"frame padword\", line skipped\n", path, lineno);
    }
    std::fclose(f);
    return true;
}

u16 script_pad(int frame) {
    u16 pad = 0;
    for (int i = 0; i < nscript; i++)
        if (script[i].frame <= frame) pad = script[i].pad;
    return pad;
}

// ---- hashes and files ----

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

static void write_file(const char *path, const void *p, size_t n) {
    FILE *f = std::fopen(path, "wb");
    if (!f) return;
    std::fwrite(p, 1, n, f);
    std::fclose(f);
}

static u8 *read_file(const char *path, size_t *size) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return nullptr;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (n < 0) n = 0;
    u8 *buf = (u8 *)std::malloc(n ? (size_t)n : 1);
    *size = std::fread(buf, 1, (size_t)n, f);
    std::fclose(f);
    return buf;
}

void save_sram() { write_file(sram_path, vxg_ram, 65536); }

// ---- command line ----

// A whole decimal int, nothing else.
static bool parse_int(const char *s, int *out) {
    if (!*s) return false;
    errno = 0;
    char *end;
    long v = std::strtol(s, &end, 10);
    if (*end || errno || v < INT_MIN || v > INT_MAX) return false;
    *out = (int)v;
    return true;
}

bool runner_parse(int argc, char **argv, RunOptions *o, char *err, size_t errn) {
    auto bad = [&](const char *opt, const char *val, const char *want) {
        std::snprintf(err, errn, "%s needs %s, not \"%s\"", opt, want, val);
        return false;
    };
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        bool has1 = i + 1 < argc;
        const char *v = has1 ? argv[i + 1] : nullptr;
        int n;
        if (!std::strcmp(a, "--version")) {
            o->version = true;
            return true;
        } else if (!std::strcmp(a, "--frames") && has1) {
            if (!parse_int(v, &n)) return bad(a, v, "a frame count");
            o->frames = n;
            i++;
        } else if (!std::strcmp(a, "--shot") && has1) {
            const char *p = v;
            for (;;) {
                char *end;
                errno = 0;
                long f = std::strtol(p, &end, 10);
                if (end == p || errno || f < INT_MIN || f > INT_MAX)
                    return bad(a, v, "comma-separated frame numbers");
                if (o->nshots < SHOT_MAX) o->shots[o->nshots++] = (int)f;
                if (*end != ',' || !end[1]) break;
                p = end + 1;
            }
            i++;
        } else if (!std::strcmp(a, "--shotprefix") && has1) {
            o->shot_prefix = v;
            i++;
        } else if (!std::strcmp(a, "--script") && has1) {
            script_read(v);
            i++;
        } else if (!std::strcmp(a, "--cov") && has1) {
            o->cov_prefix = v;
            i++;
        } else if (!std::strcmp(a, "--interp")) {
            rc_enabled = 0;
            vrc_enabled = 0;
        } else if (!std::strcmp(a, "--interp-vxg")) {
            vrc_enabled = 0;
        } else if (!std::strcmp(a, "--hd") && has1) {
            // The factor sizes the HD buffers (256N x 239N pixels); past 8 they would
            // take gigabytes for no visible gain.
            if (!parse_int(v, &n) || n < 0 || n > 8) return bad(a, v, "a factor from 0 to 8");
            hd_scale = n;
            i++;
        } else if (!std::strcmp(a, "--uitest") && has1) {
            uitest_prefix = v;
            i++;
        } else if (!std::strcmp(a, "--polydump") && has1) {
            if (!parse_int(v, &n) || n < 0) return bad(a, v, "a polygon count of 0 or more");
            vxg_hooks_enabled = 1;
            hd_debug = n;
            i++;
        } else if (!std::strcmp(a, "--vxgprof") && has1) {
            o->prof_path = v;
            if (!vxg_prof) vxg_prof = (u32 *)std::calloc(PROF_COUNTERS, 4);
            vrc_enabled = 0;
            i++;
        } else if (!std::strcmp(a, "--wav") && has1) {
            if (o->wav) std::fclose(o->wav);
            o->wav = std::fopen(v, "wb");
            if (o->wav) {
                static const u8 zero[44] = {};
                std::fwrite(zero, 1, sizeof zero, o->wav);
            }
            i++;
        } else if (!std::strcmp(a, "--misslog") && has1) {
            if (rc_misslog) std::fclose(rc_misslog);
            rc_misslog = std::fopen(v, "w");
            i++;
        } else if (!std::strcmp(a, "--wramdump") && has1) {
            if (!parse_int(v, &n)) return bad(a, v, "a frame number");
            o->wramdump_frame = n;
            i++;
        } else if (!std::strcmp(a, "--hashlog") && has1) {
            if (o->hashlog) std::fclose(o->hashlog);
            o->hashlog = std::fopen(v, "w");
            i++;
        } else if (!std::strcmp(a, "--state") && has1) {
            o->state_path = v;
            i++;
        } else if (!std::strcmp(a, "--vxgoc") && has1) {
            if (!parse_int(v, &n)) return bad(a, v, "a divisor from 1 to 256");
            char why[160];
            if (!vxg_set_divisor(n, why, sizeof why)) {
                std::snprintf(err, errn, "--vxgoc: %s", why);
                return false;
            }
            i++;
        } else if (!std::strcmp(a, "--pace") && has1) {
            if (!parse_int(v, &n) || n < 0) return bad(a, v, "a pace cap of 0 or more");
            pace_cap = n;
            i++;
        } else if (!std::strcmp(a, "--smooth")) {
            smooth_on = 1;
            pace_cap = 3;
        } else if (!std::strcmp(a, "--savestate") && i + 2 < argc) {
            if (!parse_int(v, &n)) return bad(a, v, "a frame number");
            o->savestate_frame = n;
            o->savestate_path = argv[i + 2];
            i += 2;
        } else {
            o->rom_path = a;
        }
    }
    return true;
}

// ---- the run ----

static void fail(const RunOptions &o, const char *msg) {
    if (o.frames >= 0)
        std::fprintf(stderr, "%s\n", msg);
    else
        plat_error(msg);
}

static void write_shot(const char *name, int d) {
    int h = ppu_overscan ? 239 : 224;
    int s = hd_active_scale;
    if (s && hd_framebuf) {
        char hd[520];
        std::snprintf(hd, sizeof hd, "%.*s_hd.bmp", (int)std::strlen(name) - 4, name);
        bmp_save(hd, hd_framebuf, 256 * s, s * h);
    }
    bmp_save(name, framebuf, 256, h);
    (void)d;
}

static void write_coverage(const char *prefix) {
    char name[600];
    auto named = [&](const char *suffix) {
        std::snprintf(name, sizeof name, "%s%s", prefix, suffix);
        return name;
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

static int run_headless(const RunOptions &o) {
    static u32 sb[4096];
    u32 wav_frames = 0;
    for (int d = 0; d < o.frames; d++) {
        kovix_set_pad(0, script_pad(d));
        smooth_frame_begin();
        kovix_run_frame();
        smooth_frame_end();
        smooth_present();
        if (o.wav) {
            int n = apu_take_samples(sb, 4096);
            if (n > 0) {
                std::fwrite(sb, 4, (size_t)n, o.wav);
                wav_frames += (u32)n;
            }
        }
        if (d == o.savestate_frame) {
            SerialBuffer b{};
            kovix_serialize(&b);
            write_file(o.savestate_path, b.data, b.pos);
            ser_free(&b);
        }
        if (d == o.wramdump_frame) write_file("out/wramdump.bin", wram, WRAM_SIZE);
        if (o.hashlog)
            std::fprintf(o.hashlog, "%d %llu %08x %02x:%04x\n", d, (unsigned long long)master_clock,
                         wram_hash(), cpu.PB, cpu.PC);
        for (int i = 0; i < o.nshots; i++) {
            if (o.shots[i] != d) continue;
            char name[512];
            std::snprintf(name, sizeof name, "%s_%05d.bmp", o.shot_prefix, d);
            write_shot(name, d);
        }
    }
    if (o.cov_prefix) write_coverage(o.cov_prefix);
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
    return 0;
}

int runner_main(int argc, char **argv) {
    RunOptions o;
    char err[300];
    if (!runner_parse(argc, argv, &o, err, sizeof err)) {
        std::fprintf(stderr, "%s\n", err);
        return 1;
    }
    if (o.version) {
        std::printf("Project Corvane (2) 1.0\n");
        return 0;
    }

    if (argc == 1 || (argc == 2 && !std::strncmp(argv[1], "-psn", 4))) {
        if (!plat_home()) return 0;
        o.rom_path = "vtr2.kvd";
        FILE *probe = std::fopen(o.rom_path, "rb");
        if (probe)
            std::fclose(probe);
        else if (!rom_wizard())
            return 0;
    }

    char msg[700];
    FILE *f = std::fopen(o.rom_path, "rb");
    if (!f) {
        std::snprintf(msg, sizeof msg,
                      "Cannot open %s.\n\nBuild it first:  python tools/build <your Vantrel 2 ROM>",
                      o.rom_path);
        fail(o, msg);
        return 1;
    }
    // Past 2 GiB the image size no longer fits a 32-bit power of two.
    std::fseek(f, 0, SEEK_END);
    long file_size = std::ftell(f);
    if (file_size > (long)MAX_ROM + 512) {
        std::fclose(f);
        std::snprintf(msg, sizeof msg, "%s is too large for a cartridge image (at most %u bytes).",
                      o.rom_path, MAX_ROM);
        fail(o, msg);
        return 1;
    }
    u32 len = rom_load_file(f);
    std::fclose(f);
    // The memory map and the reset vector need at least one 32 KiB bank.
    if (len < MIN_ROM) {
        std::snprintf(msg, sizeof msg,
                      "%s is too small for a cartridge image (%u bytes, at least %u).", o.rom_path,
                      len, MIN_ROM);
        fail(o, msg);
        return 1;
    }
    std::snprintf(sram_path, sizeof sram_path, "%s.srm", o.rom_path);

    // A state file is read before the machine is touched, so a wrong one leaves nothing half done.
    u8 *state = nullptr;
    size_t state_size = 0;
    if (o.state_path) {
        state = read_file(o.state_path, &state_size);
        char why[200];
        if (state && !kovix_state_check(state, state_size, why, sizeof why)) {
            std::snprintf(msg, sizeof msg, "%s: %s.", o.state_path, why);
            fail(o, msg);
            std::free(state);
            return 1;
        }
    }

    // Translated code from another ROM image must not run: both tables go off.
    game_tables_check();
    if (!rc_enabled || o.cov_prefix)
        rc_enabled = 0;
    else
        rc_init();
    if (!vrc_enabled || o.cov_prefix) {
        vrc_enabled = 0;
        if (o.cov_prefix) {
            cov_cpu = (u8 *)std::calloc(COV_MAP, 1);
            cov_vxg = (u8 *)std::calloc(COV_MAP, 1);
            cov_rom = (u8 *)std::calloc(rom_size, 1);
            wram_src = (u32 *)std::calloc(WRAM_SIZE, 4);
        }
    } else {
        vrc_init();
    }

    kovix_init();
    hd_reset();

    if (FILE *s = std::fopen(sram_path, "rb")) {
        std::fread(vxg_ram, 1, 65536, s);
        std::fclose(s);
    }

    if (state) {
        SerialBuffer b{state, 0, state_size, 1};
        kovix_serialize(&b);
        std::free(state);
        kovix_state_loaded();
        hd_reset();
    }

    if (o.frames < 0) return app_run();
    return run_headless(o);
}
