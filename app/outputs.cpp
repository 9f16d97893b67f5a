#include "app/outputs.h"

#include "app/headless.h"
#include "app/rom_size.h"
#include "core/bus/bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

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
    case OUT_SETTINGS: return {"a settings file", nullptr, 0};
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
    // The battery and settings files are never named by an option; they have rules of
    // their own.
    if (kind == OUT_BATTERY || kind == OUT_SETTINGS || ::stat(path.c_str(), &st) != 0 ||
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

int output_stream(const std::string &path) {
    if (path == "-") return 1;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    // Where both are one file (2>&1) the name says which stream is meant.
    bool err = path == "/dev/stderr" || path == "/dev/fd/2" || path == "/proc/self/fd/2";
    for (int fd : {err ? 2 : 1, err ? 1 : 2}) {
        struct stat open {};
        if (::fstat(fd, &open) == 0 && open.st_dev == st.st_dev && open.st_ino == st.st_ino)
            return fd;
    }
    return 0;
}

namespace {

// Who writes an output, as a message names it.
std::string writer(const RunOutput &out) {
    if (out.option) return out.option;
    return out.kind == OUT_SETTINGS ? "the settings file" : "the battery file";
}

// Where an output's writes land, as a key: a stream (fd, else 0) by its open file.
std::string place(const RunOutput &out, int fd) {
    if (!fd) return file_place(out.path);
    struct stat st {};
    ::fstat(fd, &st);
    return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// Only the logs are lines a stream can take; the rest are files finished as a whole (a
// WAV's header is written last, at its start) that the status line or the messages
// would break into.
bool streamable(OutputKind k) { return k == OUT_HASHLOG || k == OUT_MISSLOG; }

// Two outputs that lead to one file: the last to write would keep it, the other be lost.
std::string shared(const RunOutput &a, const RunOutput &b) {
    std::string said;
    if (a.path != b.path)
        said = a.path + " (" + writer(a) + ") and " + b.path + " (" + writer(b) + ") are one file";
    else if (!a.option)
        said = a.path + ": " + writer(b) + " names " + writer(a);
    else
        said = a.path + ": named by both " + writer(a) + " and " + writer(b);
    return said + "; two outputs never share one file; nothing was written";
}

} // namespace

int outputs_check(const RunOptions &o, std::string *why) {
    std::vector<std::string> inputs = run_inputs(o);
    std::vector<RunOutput> outputs = run_outputs(o);
    // The program's own stream each names (1 or 2), or 0 for a file.
    std::vector<int> stream(outputs.size());
    for (size_t i = 0; i < outputs.size(); i++)
        stream[i] = output_stream(outputs[i].path);
    // Two outputs in one file, by one name or by any other way to it. One picture named
    // twice (--shot 5,5) is one output written twice.
    std::map<std::string, size_t> places;
    for (size_t i = 0; i < outputs.size(); i++) {
        auto [at, first] = places.emplace(place(outputs[i], stream[i]), i);
        if (first) continue;
        const RunOutput &was = outputs[at->second];
        if (writer(was) == writer(outputs[i]) && was.path == outputs[i].path) continue;
        *why = shared(was, outputs[i]);
        return 2;
    }
    // A file that is no log, named as the program's own stream, is a mistake of the
    // command line.
    for (size_t i = 0; i < outputs.size(); i++) {
        const RunOutput &output = outputs[i];
        if (!stream[i] || streamable(output.kind)) continue;
        *why = output.path + ": " + writer(output) + " names the program's own standard " +
               (stream[i] == 1 ? "output" : "error") + ", and " + kind_of(output.kind).what +
               " is written only to a file (the hash log and the miss log may go to a stream); "
               "nothing was written";
        return 2;
    }
    // An output that is an input (the same file by any name) would destroy it.
    for (size_t n = 0; n < outputs.size(); n++) {
        const RunOutput &output = outputs[n];
        const std::string &out = output.path;
        for (size_t i = 0; i < inputs.size() && !stream[n]; i++) {
            if (!file_same(out, inputs[i])) continue;
            const char *kind = i == 0                   ? "the ROM"
                               : o.state_path && i == 1 ? "the --state file"
                                                        : "a --script file";
            if (!output.option)
                *why = out + ": " + writer(output) + " is " + kind + " itself.";
            else
                *why = out + ": this output is " + kind + " " + inputs[i] +
                       " itself; an input is never written over.";
            return 1;
        }
    }
    // A file of another kind (a ROM the option's own file name was forgotten before)
    // is refused before anything runs.
    for (size_t i = 0; i < outputs.size(); i++) {
        if (stream[i]) continue;
        std::string refused = output_refused(outputs[i].path, outputs[i].kind);
        if (refused.empty()) continue;
        *why = refused + "; nothing was written.";
        return 1;
    }
    // What a write would meet at the end (no folder, no room for the name, no right to
    // make a file) is met now, before the first frame. The battery and settings files
    // are the window's, which says at quit when it cannot write them.
    for (size_t i = 0; i < outputs.size(); i++) {
        if (!outputs[i].option || stream[i]) continue;
        if (file_probe(outputs[i].path, why)) continue;
        *why += "; nothing was written.";
        return 1;
    }
    return 0;
}

namespace {

// A log the command line named: the program's own stream written through, else a file.
bool open_log(FileOut *out, const char *path, std::string *why) {
    if (!path) return true;
    if (int fd = output_stream(path)) {
        file_out_stream(out, fd == 1 ? stdout : stderr, path);
        return true;
    }
    return file_out_open(out, path, why);
}

} // namespace

bool outputs_open(const RunOptions &o, RunStreams *s, std::string *why) {
    bool ok = open_log(&s->misslog, o.misslog_path, why);
    if (o.frames >= 0) {
        ok = ok && (!o.wav_path || file_out_open(&s->wav, o.wav_path, why));
        ok = ok && open_log(&s->hashlog, o.hashlog_path, why);
    }
    if (!ok) {
        outputs_drop(s);
        return false;
    }
    static const u8 zero[44] = {};
    if (s->wav.f) std::fwrite(zero, 1, sizeof zero, s->wav.f); // the header is filled in at the end
    return true;
}

void outputs_drop(RunStreams *s) {
    file_out_abandon(&s->misslog);
    file_out_abandon(&s->wav);
    file_out_abandon(&s->hashlog);
}
