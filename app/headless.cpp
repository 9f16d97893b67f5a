#include "app/headless.h"

#include "app/bmp.h"
#include "app/coverage.h"
#include "app/files.h"
#include "app/options.h"
#include "app/rom_size.h"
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

u32 wav_frames_limit = WAV_FRAMES_MAX;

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

bool write_output(const std::string &path, const void *p, size_t n) {
    std::string why;
    if (file_replace(path, {{p, n}}, &why) == FILE_WRITTEN) return true;
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
}

std::string shot_path(const std::string &prefix, int d, bool hd) {
    char frame[16];
    std::snprintf(frame, sizeof frame, "_%05d", d);
    return prefix + frame + (hd ? "_hd.bmp" : ".bmp");
}

namespace {

// Whether every line of text is shaped like pattern: '#' one hex digit, 'x' one or
// more, 'd' a decimal number (perhaps negative), anything else itself. When the file
// went on past text, its last, cut line is not looked at, but one whole line must be.
bool lines_like(const std::string &text, bool whole, const char *pattern) {
    size_t at = 0;
    for (;;) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) return whole ? at == text.size() : at > 0;
        const char *q = pattern;
        size_t i = at;
        for (; *q && i < end; q++) {
            auto hex = [&] { return i < end && std::isxdigit(static_cast<u8>(text[i])); };
            auto digit = [&] { return i < end && std::isdigit(static_cast<u8>(text[i])); };
            if (*q == '#') {
                if (!hex()) return false;
                i++;
            } else if (*q == 'x') {
                if (!hex()) return false;
                while (hex())
                    i++;
            } else if (*q == 'd') {
                if (text[i] == '-') i++;
                if (!digit()) return false;
                while (digit())
                    i++;
            } else if (text[i++] != *q) {
                return false;
            }
        }
        if (*q || i != end) return false;
        at = end + 1;
    }
}

struct KindOf {
    const char *what;
    const char *lines; // a text output: the shape of its lines
    u64 size;          // a binary output of one size
};

KindOf kind_of(OutputKind k) {
    switch (k) {
    case OUT_BATTERY: return {"a battery file", nullptr, 0};
    case OUT_STATE: return {"a save state", nullptr, 0};
    case OUT_BMP: return {"a BMP picture", nullptr, 0};
    case OUT_WAV: return {"a WAV sound file", nullptr, 0};
    case OUT_HASHLOG: return {"a hash log", "d d ######## ##:####", 0};
    case OUT_MISSLOG: return {"a miss log", "###### d", 0};
    case OUT_PROF: return {"a coprocessor profile", nullptr, u64{PROF_COUNTERS} * 4};
    case OUT_WRAM: return {"a work-RAM dump", nullptr, WRAM_SIZE};
    case OUT_COV_MAP: return {"a coverage map", nullptr, u64{16} << 20};
    case OUT_COV_ROM: return {"a ROM coverage map", nullptr, 0};
    case OUT_COV_WSRC: return {"a work-RAM source map", nullptr, u64{WRAM_SIZE} * 4};
    case OUT_RAMEXEC: return {"a coverage list", "###### x", 0};
    case OUT_JUMPS: return {"a coverage list", "###### ######", 0};
    }
    return {"an output", nullptr, 0};
}

// Whether the file's bytes (head: its first ones, of size in all) are of the kind.
bool fits(OutputKind k, const std::string &head, u64 size) {
    KindOf kind = kind_of(k);
    if (kind.lines) return lines_like(head, head.size() == size, kind.lines);
    if (kind.size) return size == kind.size;
    switch (k) {
    case OUT_STATE: return head.compare(0, 4, "SVT2") == 0;
    case OUT_BMP: return size >= 26 && head.compare(0, 2, "BM") == 0;
    case OUT_WAV:
        return size >= 44 && head.compare(0, 4, "RIFF") == 0 && head.compare(8, 4, "WAVE") == 0;
    // Coverage marks of ROM bytes (five bits each), at most a ROM's size.
    case OUT_COV_ROM:
        return head.size() == size && std::all_of(head.begin(), head.end(),
                                                  [](char c) { return static_cast<u8>(c) < 0x20; });
    default: return true;
    }
}

} // namespace

std::string output_refused(const std::string &path, OutputKind kind) {
    struct stat st {};
    // The battery file is the ROM's own, never named by an option; it has rules of its own.
    if (kind == OUT_BATTERY || ::stat(path.c_str(), &st) != 0 ||
        (S_ISREG(st.st_mode) && st.st_size == 0))
        return "";
    std::string why;
    int fd = file_open_regular(path, &why);
    if (fd < 0) return why;
    // Enough to see the kind; a ROM coverage map is read whole, being at most a ROM.
    size_t want = kind == OUT_COV_ROM ? ROM_MAX : 65536;
    std::string head(std::min<u64>(want, (u64)st.st_size), '\0');
    size_t got = 0;
    while (got < head.size()) {
        ssize_t k = ::read(fd, head.data() + got, head.size() - got);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        got += (size_t)k;
    }
    ::close(fd);
    head.resize(got);
    if (fits(kind, head, (u64)st.st_size)) return "";
    return path + ": not written over, it is not " + kind_of(kind).what +
           " (an output replaces only a file of its own kind)";
}

volatile std::sig_atomic_t headless_stop = 0;

void headless_catch_stops() {
    struct sigaction sa {};
    sa.sa_handler = [](int sig) { headless_stop = sig; };
    sigemptyset(&sa.sa_mask);
    // A second signal of the same kind ends the program at once.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction was {};
        if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

namespace {

bool write_shot(const std::string &prefix, int d) {
    int h = ppu.ppu_overscan ? 239 : 224;
    int s = hd_active_scale;
    bool ok = true;
    std::string why;
    if (s && hd_framebuf &&
        !bmp_save(shot_path(prefix, d, true).c_str(), hd_framebuf, 256 * s, s * h, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        ok = false;
    }
    if (!bmp_save(shot_path(prefix, d, false).c_str(), framebuf, 256, h, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        ok = false;
    }
    return ok;
}

// A streamed output (sound, hash log): open before the first frame, finished after the
// last; false after a message when it could not be.
bool open_stream(FileOut *out, const char *path) {
    std::string why;
    if (file_out_open(out, path, &why)) return true;
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
}

bool finish_stream(FileOut *out) {
    std::string why;
    if (file_out_finish(out, &why)) return true;
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
}

// The WAV's header for the frames written, then the file put in place.
bool finish_wav(FileOut *wav, u32 frames) {
    u8 h[44];
    wav_header(h, frames);
    std::fseek(wav->f, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, wav->f);
    return finish_stream(wav);
}

const char *signal_name(int sig) {
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    }
    return "a signal";
}

// A stopped run: the streams still open are dropped (their old files stay).
int stopped(const RunOptions &o, int done, FileOut *wav, FileOut *hashlog) {
    file_out_abandon(wav);
    file_out_abandon(hashlog);
    int sig = headless_stop;
    std::fprintf(stderr,
                 "run stopped by %s after %d of %d frames: the files not yet finished were not "
                 "written, and the files they would have replaced are kept\n",
                 signal_name(sig), done, o.frames);
    return HEADLESS_STOPPED + sig;
}

} // namespace

int run_headless(const RunOptions &o) {
    static u32 sb[4096];
    u32 wav_frames = 0;
    int code = 0;
    FileOut wav, hashlog;
    if (o.wav_path) {
        static const u8 zero[44] = {};
        if (!open_stream(&wav, o.wav_path)) return 1;
        std::fwrite(zero, 1, sizeof zero, wav.f); // the header is filled in at the end
    }
    if (o.hashlog_path && !open_stream(&hashlog, o.hashlog_path)) return 1;
    // An output tied to a frame the run never reaches would silently be missing.
    auto beyond = [&](const char *option, int frame) {
        std::fprintf(stderr, "%s: frame %d is not run (the run has frames 0 to %d)\n", option,
                     frame, o.frames - 1);
        code = 1;
    };
    if (o.savestate_path && (o.savestate_frame < 0 || o.savestate_frame >= o.frames))
        beyond("--savestate", o.savestate_frame);
    if (o.wramdump_frame >= o.frames) beyond("--wramdump", o.wramdump_frame);
    for (int i = 0; i < o.nshots; i++)
        if (o.shots[i] < 0 || o.shots[i] >= o.frames) beyond("--shot", o.shots[i]);
    for (int d = 0; d < o.frames; d++) {
        if (headless_stop) return stopped(o, d, &wav, &hashlog);
        kovix_set_pad(0, script_pad(d));
        port_run_frame();
        if (wav.f) {
            int n = apu_take_samples(sb, 4096);
            // Past what its size fields can count the WAV would lie: it ends there, whole.
            u32 room = wav_frames_limit - wav_frames;
            u32 take = n > 0 ? std::min((u32)n, room) : 0;
            if (take) {
                std::fwrite(sb, 4, take, wav.f);
                wav_frames += take;
            }
            if (take == room) {
                std::fprintf(stderr,
                             "%s: the sound reached the most a WAV file can hold (%u stereo "
                             "frames) in frame %d; the rest of the run is not in it\n",
                             o.wav_path, wav_frames, d);
                finish_wav(&wav, wav_frames);
                code = 1;
            }
        }
        if (d == o.savestate_frame && o.savestate_path) {
            std::vector<u8> state = kovix_save();
            if (!write_output(o.savestate_path, state.data(), state.size())) code = 1;
        }
        if (d == o.wramdump_frame && !write_output(WRAMDUMP_PATH, wram, WRAM_SIZE)) code = 1;
        if (hashlog.f)
            std::fprintf(hashlog.f, "%d %llu %08x %02x:%04x\n", d,
                         (unsigned long long)timing.master_clock, wram_hash(), cpu.PB, cpu.PC);
        for (int i = 0; i < o.nshots; i++)
            if (o.shots[i] == d && !write_shot(o.shot_prefix, d)) code = 1;
    }
    if (headless_stop) return stopped(o, o.frames, &wav, &hashlog);
    if (o.cov_prefix && !coverage_write(o.cov_prefix)) code = 1;
    if (hd_stat_vtx > 0)
        std::printf("hd vertices %lld, sub-pixel matched %.1f%%\n", (long long)hd_stat_vtx,
                    100.0 * (double)hd_stat_vtx_hit / (double)hd_stat_vtx);
    if (headless_stop) return stopped(o, o.frames, &wav, &hashlog);
    if (o.prof_path && vxg_prof && !write_output(o.prof_path, vxg_prof, (size_t)PROF_COUNTERS * 4))
        code = 1;
    if (headless_stop) return stopped(o, o.frames, &wav, &hashlog);
    if (wav.f && !finish_wav(&wav, wav_frames)) code = 1;
    if (hashlog.f && !finish_stream(&hashlog)) code = 1;
    std::printf("pc=%02x:%04x frames=%d fb=%08x wram=%08x clock=%llu rc_hits=%llu misses=%llu "
                "vxg_hits=%llu vxg_misses=%llu\n",
                cpu.PB, cpu.PC, o.frames, framebuf_hash(), wram_hash(),
                (unsigned long long)timing.master_clock, (unsigned long long)rc_hits,
                (unsigned long long)rc_misses, (unsigned long long)vrc_hits,
                (unsigned long long)vrc_misses);
    return code;
}
