/*
 * Runs the machine for a fixed number of frames with no window, feeding each frame the pad word
 * script_pad gives for it, and writes what the options ask for at chosen frames: screenshots, a
 * save state and a work RAM dump, plus streamed sound and a per-frame hash log. The signal handler
 * only sets headless_stop. run_headless checks it before every frame and between its final steps,
 * and on a stop drops the open streams instead of finishing them. A closing status line prints
 * hashes and counters so that two runs can be compared.
 */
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

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Polynomial hash with base 31 that wraps at 2^32 through u32 overflow. Example: bytes 1 then 2
// give (0*31+1)*31+2 = 33. Equal hashes in two runs suggest equal memory but do not prove it.
u32 wram_hash() {
    u32 h = 0;
    for (u32 i = 0; i < WRAM_SIZE; i++)
        h = h * 31 + wram[i];
    return h;
}

// Covers only the first 256*224 entries, so with overscan on, the lower 15 rows of a 239-row
// picture do not change it.
u32 framebuf_hash() {
    u32 h = 0;
    for (u32 i = 0; i < 256 * 224; i++)
        h = h * 31 + framebuf[i];
    return h;
}

// Little-endian stores, as the RIFF header fields need.
static void put16(u8 *p, u32 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}
static void put32(u8 *p, u32 v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

u32 wav_frames_limit = WAV_FRAMES_MAX;

// Header of 16-bit stereo PCM at 48000 Hz. Each frame is 4 bytes, so the byte rate is 48000*4 =
// 192000 and the block align is 4. The RIFF size counts the 36 header bytes after it plus the
// data, and frames*4 fits in 32 bits only up to WAV_FRAMES_MAX.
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

// Writes one buffer through file_replace. On any result other than FILE_WRITTEN it prints the
// reason file_replace filled in and returns false.
bool write_output(const std::string &path, const void *p, size_t n) {
    std::string why;
    if (file_replace(path, {{p, n}}, &why) == FILE_WRITTEN) return true;
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
}

// Example: prefix "out/run" with d 7 gives "out/run_00007.bmp", or "out/run_00007_hd.bmp" with hd.
// Frames past 99999 just get more digits, and the 16-byte buffer holds even a negative int.
std::string shot_path(const std::string &prefix, int d, bool hd) {
    char frame[16];
    std::snprintf(frame, sizeof frame, "_%05d", d);
    return prefix + frame + (hd ? "_hd.bmp" : ".bmp");
}

volatile std::sig_atomic_t headless_stop = 0;

// The captureless lambda converts to a plain handler that only stores the signal number; the run
// loop reads it between frames. SA_RESTART makes system calls the signal interrupts resume instead
// of failing with EINTR.
void headless_catch_stops() {
    struct sigaction sa {};
    sa.sa_handler = [](int sig) { headless_stop = sig; };
    sigemptyset(&sa.sa_mask);
    // A second signal of the same kind ends the program at once.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction was {};
        // A signal that was already ignored when the program started keeps being ignored.
        if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

namespace {

bool write_shot(const std::string &prefix, int d) {
    // With overscan the picture has 239 rows, otherwise 224. The HD picture is hd_active_scale
    // times larger on each side and is written only when a scale is active and its buffer exists.
    // Both files are attempted even when the first one fails.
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

// A streamed output (sound, hash log) finished after the last frame; false after a
// message when it could not be.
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
    // Now that the frame count is known, the header is written over the file's first 44 bytes
    // before the stream is finished.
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
int stopped(const RunOptions &o, int done, RunStreams *s) {
    outputs_drop(s);
    int sig = headless_stop;
    std::fprintf(stderr,
                 "run stopped by %s after %d of %d frames: the files not yet finished were not "
                 "written, and the files they would have replaced are kept\n",
                 signal_name(sig), done, o.frames);
    // The exit code is 128 plus the signal number, so SIGINT (2) gives 130, the code shells report
    // for a process a signal ended.
    return HEADLESS_STOPPED + sig;
}

} // namespace

int run_headless(const RunOptions &o, RunStreams *s) {
    // Static, so the 16 KB buffer is not on the stack; each call takes at most 4096 stereo frames
    // of 4 bytes.
    static u32 sb[4096];
    u32 wav_frames = 0;
    int code = 0;
    FileOut &wav = s->wav, &hashlog = s->hashlog;
    // An output tied to a frame the run never reaches would silently be missing.
    auto beyond = [&](const char *option, int frame) {
        std::fprintf(stderr, "%s: frame %d is not run (the run has frames 0 to %d)\n", option,
                     frame, o.frames - 1);
        code = 1;
    };
    // A bad frame number only sets code 1; the run still goes on and writes the other outputs.
    if (o.savestate_path && (o.savestate_frame < 0 || o.savestate_frame >= o.frames))
        beyond("--savestate", o.savestate_frame);
    if (o.wramdump_frame >= o.frames) beyond("--wramdump", o.wramdump_frame);
    for (int i = 0; i < o.nshots; i++)
        if (o.shots[i] < 0 || o.shots[i] >= o.frames) beyond("--shot", o.shots[i]);
    for (int d = 0; d < o.frames; d++) {
        // Checked before each frame, so exactly d frames have finished when the run stops here.
        if (headless_stop) return stopped(o, d, s);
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
        // Every per-frame output comes after port_run_frame, so the state, dump, hash line and
        // shots of frame d show the machine after frame d has run.
        if (d == o.savestate_frame && o.savestate_path) {
            std::vector<u8> state = kovix_save();
            if (!write_output(o.savestate_path, state.data(), state.size())) code = 1;
        }
        if (d == o.wramdump_frame && !write_output(WRAMDUMP_PATH, wram, WRAM_SIZE)) code = 1;
        // One line per frame: frame number, master clock, work RAM hash and the CPU's PB:PC.
        if (hashlog.f)
            std::fprintf(hashlog.f, "%d %llu %08x %02x:%04x\n", d,
                         (unsigned long long)timing.master_clock, wram_hash(), cpu.PB, cpu.PC);
        for (int i = 0; i < o.nshots; i++)
            if (o.shots[i] == d && !write_shot(o.shot_prefix, d)) code = 1;
    }
    // Checked again after each final step, so a signal that arrives during them still drops the
    // streams rather than finishing them.
    if (headless_stop) return stopped(o, o.frames, s);
    if (o.cov_prefix && !coverage_write(o.cov_prefix)) code = 1;
    // Share of HD vertices counted as sub-pixel matches; skipped when none were counted, which
    // avoids a division by zero.
    if (hd_stat_vtx > 0)
        std::printf("hd vertices %lld, sub-pixel matched %.1f%%\n", (long long)hd_stat_vtx,
                    100.0 * (double)hd_stat_vtx_hit / (double)hd_stat_vtx);
    if (headless_stop) return stopped(o, o.frames, s);
    if (o.prof_path && vxg_prof && !write_output(o.prof_path, vxg_prof, (size_t)PROF_COUNTERS * 4))
        code = 1;
    if (headless_stop) return stopped(o, o.frames, s);
    if (wav.f && !finish_wav(&wav, wav_frames)) code = 1;
    if (hashlog.f && !finish_stream(&hashlog)) code = 1;
    // Printed only when the run was not stopped. It shows the final CPU position, frame and work
    // RAM hashes, the clock and the cache counters.
    std::printf("pc=%02x:%04x frames=%d fb=%08x wram=%08x clock=%llu rc_hits=%llu misses=%llu "
                "vxg_hits=%llu vxg_misses=%llu\n",
                cpu.PB, cpu.PC, o.frames, framebuf_hash(), wram_hash(),
                (unsigned long long)timing.master_clock, (unsigned long long)rc_hits,
                (unsigned long long)rc_misses, (unsigned long long)vrc_hits,
                (unsigned long long)vrc_misses);
    return code;
}
