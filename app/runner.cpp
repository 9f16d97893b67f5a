#include "app/runner.h"
#include "app/bmp.h"
#include "game/rom_check.h"
#include <cctype>
#include <cerrno>
#include <string>
#include <vector>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include "app/app.h"
#include "app/cov.h"
#include "app/files.h"
#include "app/preview.h"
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

std::string sram_path;
ScriptRecord script[SCRIPT_MAX];
i32 nscript;
const char *uitest_prefix;
CovSlot ramx[COV_SLOTS];
CovSlot jumps[COV_SLOTS];

static constexpr u32 WRAM_SIZE = 131072;
static constexpr u32 PROF_COUNTERS = 8388608;
static constexpr u32 COV_MAP = 16u << 20;
static constexpr u32 MIN_ROM = 32768;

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

// ---- pad script ----

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One line of a pad script: 1 with a record, 0 for a line that is not "frame padword",
// -1 with what for a record whose numbers do not fit.
int script_line(const char *line, ScriptRecord *rec, const char **what) {
    const char *p = line;
    while (is_blank(*p))
        p++;
    char *end;
    errno = 0;
    long long frame = std::strtoll(p, &end, 10);
    if (end == p) return 0;
    bool frame_fits = errno != ERANGE && frame >= INT_MIN && frame <= INT_MAX;
    p = end;
    if (!is_blank(*p)) return 0;
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p == '-' || *p == '+' || !std::isxdigit((unsigned char)*p)) return 0;
    errno = 0;
    unsigned long long pad = std::strtoull(p, &end, 16);
    if (end == p) return 0;
    if (!frame_fits) {
        *what = "frame number out of range";
        return -1;
    }
    if (errno == ERANGE || pad > 0xFFFF) {
        *what = "pad word has more than 16 bits";
        return -1;
    }
    *rec = {(i32)frame, (u16)pad};
    return 1;
}

} // namespace

bool script_read(const char *path, std::string *why) {
    auto refuse = [&](int lineno, const char *what) {
        if (why) {
            *why = path;
            if (lineno) *why += ":" + std::to_string(lineno);
            *why += std::string(": ") + what;
        }
        return false;
    };
    FILE *f = std::fopen(path, "r");
    if (!f) return refuse(0, std::strerror(errno));
    char line[257];
    int lineno = 0;
    bool ok = true;
    while (std::fgets(line, sizeof line, f)) {
        lineno++;
        // Longer lines would be read in pieces that each look like a record.
        if (!std::strchr(line, '\n') && !std::feof(f)) {
            ok = refuse(lineno, "line longer than 255 characters");
            break;
        }
        ScriptRecord rec;
        const char *what = nullptr;
        int r = script_line(line, &rec, &what);
        if (r < 0) {
            ok = refuse(lineno, what);
            break;
        }
        if (r == 1) {
            if (nscript >= SCRIPT_MAX) {
                ok = refuse(lineno, "more than 4096 records");
                break;
            }
            script[nscript++] = rec;
            continue;
        }
        const char *p = line;
        while (is_blank(*p))
            p++;
        if (*p) std::fprintf(stderr, "%s:%d: not \"frame padword\", line skipped\n", path, lineno);
    }
    if (ok && std::ferror(f)) ok = refuse(lineno + 1, "read error");
    std::fclose(f);
    return ok;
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

// A headless output: one that cannot be created is skipped without a message.
static void write_file(const char *path, const void *p, size_t n) {
    FILE *f = std::fopen(path, "wb");
    if (!f) return;
    std::fwrite(p, 1, n, f);
    std::fclose(f);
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
            std::string why;
            if (!script_read(v, &why)) {
                std::snprintf(err, errn, "--script: %s", why.c_str());
                return false;
            }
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

static void fail(const RunOptions &o, const std::string &msg) {
    if (o.frames >= 0)
        std::fprintf(stderr, "%s\n", msg.c_str());
    else
        plat_error(msg.c_str());
}

static void write_shot(const std::string &base) {
    int h = ppu_overscan ? 239 : 224;
    int s = hd_active_scale;
    if (s && hd_framebuf) bmp_save((base + "_hd.bmp").c_str(), hd_framebuf, 256 * s, s * h);
    bmp_save((base + ".bmp").c_str(), framebuf, 256, h);
}

static void write_coverage(const char *prefix) {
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

static int run_headless(const RunOptions &o) {
    static u32 sb[4096];
    u32 wav_frames = 0;
    int code = 0;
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
            // A state file that cannot be created is skipped like the other outputs; one
            // that fails part-way keeps the old file and fails the run.
            std::string why;
            if (file_replace(o.savestate_path, {{b.data, (size_t)b.pos}}, &why) == FILE_FAILED) {
                std::fprintf(stderr, "%s\n", why.c_str());
                code = 1;
            }
            ser_free(&b);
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
    return code;
}

int runner_main(int argc, char **argv) {
    RunOptions o;
    char err[4400]; // room for a whole path in the message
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

    FILE *f = std::fopen(o.rom_path, "rb");
    if (!f) {
        fail(o, std::string("Cannot open ") + o.rom_path +
                    ".\n\nBuild it first:  python tools/build <your Vantrel 2 ROM>");
        return 1;
    }
    u32 len = rom_load_file(f);
    struct stat rom_st {};
    bool rom_stat = fstat(fileno(f), &rom_st) == 0;
    std::fclose(f);
    if (len == ROM_REFUSED) {
        fail(o, std::string(o.rom_path) + " is too large for a cartridge image (at most " +
                    std::to_string(ROM_MAX) + " bytes, plus a 512-byte copier header).");
        return 1;
    }
    // The memory map and the reset vector need at least one 32 KiB bank.
    if (len < MIN_ROM) {
        fail(o, std::string(o.rom_path) + " is too small for a cartridge image (" +
                    std::to_string(len) + " bytes, at least " + std::to_string(MIN_ROM) + ").");
        return 1;
    }
    sram_path = std::string(o.rom_path) + ".srm";
    // Written at the stop, a battery file that is the ROM itself (a link, say) would
    // overwrite the game.
    struct stat sram_st {};
    if (rom_stat && stat(sram_path.c_str(), &sram_st) == 0 && sram_st.st_dev == rom_st.st_dev &&
        sram_st.st_ino == rom_st.st_ino) {
        fail(o, sram_path + ": the battery file is the ROM itself.");
        return 1;
    }
    pv_set_rom(rom, rom_size);

    // A state file is read before the machine is touched, so a wrong one leaves nothing half done.
    std::vector<u8> state;
    if (o.state_path) {
        std::string why;
        char check[200];
        // Far larger than any state: the check refuses it by its size anyway.
        if (!file_read(o.state_path, &state, u64{1} << 24, &why)) {
            fail(o, why);
            return 1;
        }
        if (!kovix_state_check(state.data(), state.size(), check, sizeof check)) {
            fail(o, std::string(o.state_path) + ": " + check + ".");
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

    load_sram();

    if (o.state_path) {
        SerialBuffer b{state.data(), 0, state.size(), 1};
        kovix_serialize(&b);
        kovix_state_loaded();
        hd_reset();
    }

    if (o.frames < 0) return app_run();
    return run_headless(o);
}
