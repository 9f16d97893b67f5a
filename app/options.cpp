/*
 * Turns the command line into a RunOptions, rejects combinations a window run cannot honour,
 * copies the chosen values into the emulator's global switches, prints the usage, and lists the
 * files a run reads and writes. The options table drives both runner_parse, where each name is
 * matched exactly and its apply handler consumes the arguments that follow, and runner_usage,
 * which prints the same entries in the same order. runner_check is meant to follow parsing, and
 * run_inputs and run_outputs give the paths against which a run checks that no output overwrites
 * an input before any is opened.
 */
#include "app/options.h"

#include "app/capture.h"
#include "app/coverage.h"
#include "app/headless.h"
#include "app/script.h"
#include "app/settings.h"
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/vxg.h"
#include "core/rc/rc.h"
#include "port/pace.h"
#include "port/smooth.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

// A whole decimal int, nothing else.
static bool parse_int(const char *s, int *out) {
    // The empty string is rejected first: strtol would stop at once with end at the terminating
    // '\0', so "" would otherwise pass as 0.
    if (!*s) return false;
    // strtol sets errno on overflow but never clears it, so it is cleared here to see only this
    // call's ERANGE.
    errno = 0;
    char *end;
    long v = std::strtol(s, &end, 10);
    // Trailing characters, overflow of long, or a long outside int's range all fail, e.g. "12x"
    // leaves end at 'x'; leading whitespace and a sign are still accepted, so " -5" gives -5.
    if (*end || errno || v < INT_MIN || v > INT_MAX) return false;
    *out = (int)v;
    return true;
}

namespace {

// Where an option's handler says why a value is unusable.
struct Err {
    const char *opt;
    // text and n are the caller's message buffer and its size, passed through from runner_parse's
    // err and errn.
    char *text;
    size_t n;
    // Writes the message, truncated to n bytes, and returns false so a handler can end with "parse
    // || e.bad(...)".
    bool bad(const char *val, const char *want) const {
        std::snprintf(text, n, "%s needs %s, not \"%s\"", opt, want, val);
        return false;
    }
};

// One option: its name, the arguments it takes (as the usage names them), one line of
// help, and what it does with v[0..args-1]; false with a message when a value is unusable.
struct Option {
    const char *name;
    int args;
    const char *arg_names;
    const char *help;
    // v points just past the option name in argv, and runner_parse has already made sure that args
    // entries follow.
    bool (*apply)(RunOptions *o, char **v, const Err &e);
};

// In the order they are matched.
const Option options[] = {
    {"--version", 0, "", "print the version and exit",
     [](RunOptions *o, char **, const Err &) { return o->version = true; }},
    {"--help", 0, "", "print this list and exit",
     [](RunOptions *o, char **, const Err &) { return o->help = true; }},
    {"--frames", 1, "N", "run N frames without a window, then print the status line",
     [](RunOptions *o, char **v, const Err &e) {
         // e.bad runs only when parsing fails; any int is taken here, a negative one included.
         return parse_int(v[0], &o->frames) || e.bad(v[0], "a frame count");
     }},
    {"--shot", 1, "F,F,...", "write the pictures of these frames (PREFIX_FFFFF.bmp)",
     [](RunOptions *o, char **v, const Err &e) {
         // Each item whole: "0x5" or "5abc" read as far as it goes would be another frame.
         for (const char *p = v[0];;) {
             // n is the length of the current item, up to the next comma or the end of the string.
             size_t n = std::strcspn(p, ",");
             std::string item(p, n);
             int f;
             // The digits-only test rejects a sign or whitespace that parse_int would accept, and
             // parse_int still catches overflow, e.g. "99999999999".
             if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos ||
                 !parse_int(item.c_str(), &f)) {
                 o->misused = true;
                 std::snprintf(e.text, e.n, "--shot needs frame numbers, not \"%s\" (in \"%s\")",
                               item.c_str(), v[0]);
                 return false;
             }
             // Pictures beyond the list's room would be missing without a word.
             if (o->nshots == SHOT_MAX) {
                 o->misused = true;
                 std::snprintf(e.text, e.n, "--shot: more than %d frames (a run writes at most %d)",
                               SHOT_MAX, SHOT_MAX);
                 return false;
             }
             // Frames are stored in the order given, and duplicates are kept, so "5,5" stores 5
             // twice.
             o->shots[o->nshots++] = f;
             // A comma that ends the list ends it.
             if (p[n] != ',' || !p[n + 1]) break;
             p += n + 1;
         }
         return true;
     }},
    {"--shotprefix", 1, "PREFIX", "file-name prefix of the pictures (default \"shot\")",
     [](RunOptions *o, char **v, const Err &) { return o->shot_prefix = v[0], true; }},
    {"--script", 1, "FILE", "pad script: lines \"frame padword\", the pad word in hex",
     [](RunOptions *o, char **v, const Err &e) {
         std::string why;
         // The path is recorded before reading, and each --script adds one, so run_inputs lists
         // every script given.
         o->script_paths.push_back(v[0]);
         if (script_read(v[0], &o->script, &why)) return true;
         std::snprintf(e.text, e.n, "--script: %s", why.c_str());
         return false;
     }},
    {"--cov", 1, "PREFIX", "coverage run, translated code off; files PREFIX_* at the end",
     [](RunOptions *o, char **v, const Err &) { return o->cov_prefix = v[0], true; }},
    {"--interp", 0, "", "run everything in the interpreters",
     [](RunOptions *o, char **, const Err &) { return o->interp = true; }},
    {"--interp-vxg", 0, "", "run coprocessor programs in the interpreter",
     [](RunOptions *o, char **, const Err &) { return o->interp_vxg = true; }},
    {"--hd", 1, "N", "HD polygons at N times the resolution (0 off, at most 8)",
     [](RunOptions *o, char **v, const Err &e) {
         // The factor sizes the HD buffers (256N x 239N pixels); past 8 they would
         // take gigabytes for no visible gain.
         int n;
         // Zero passes the range check; a value outside 0..8 fails with the same message as a
         // value that does not parse.
         if (!parse_int(v[0], &n) || n < 0 || n > 8) return e.bad(v[0], "a factor from 0 to 8");
         o->hd_scale = n;
         return true;
     }},
    {"--uitest", 1, "PREFIX", "scripted run of the window, its pictures named from PREFIX",
     [](RunOptions *o, char **v, const Err &) { return o->uitest_prefix = v[0], true; }},
    {"--polydump", 1, "N", "print the HD renderer's first N polygons to standard error",
     [](RunOptions *o, char **v, const Err &e) {
         return (parse_int(v[0], &o->polydump) && o->polydump >= 0) ||
                e.bad(v[0], "a polygon count of 0 or more");
     }},
    {"--vxgprof", 1, "FILE", "count coprocessor instructions by address into FILE",
     // Counted by the interpreter: coprocessor programs run there.
     [](RunOptions *o, char **v, const Err &) { return o->prof_path = v[0], true; }},
    {"--wav", 1, "FILE", "write the sound of the run to FILE",
     // Outputs are only named here: none is opened before the run has checked that it
     // overwrites no input.
     [](RunOptions *o, char **v, const Err &) { return o->wav_path = v[0], true; }},
    {"--misslog", 1, "FILE", "list the entries that found no translated code in FILE",
     [](RunOptions *o, char **v, const Err &) { return o->misslog_path = v[0], true; }},
    {"--wramdump", 1, "F", "write work RAM to out/wramdump.bin after frame F",
     [](RunOptions *o, char **v, const Err &e) {
         return parse_int(v[0], &o->wramdump_frame) || e.bad(v[0], "a frame number");
     }},
    {"--hashlog", 1, "FILE", "one line a frame: frame, clock, work-RAM hash, PB:PC",
     [](RunOptions *o, char **v, const Err &) { return o->hashlog_path = v[0], true; }},
    {"--state", 1, "FILE", "load this save state before the first frame",
     [](RunOptions *o, char **v, const Err &) { return o->state_path = v[0], true; }},
    {"--vxgoc", 1, "D", "run the coprocessor D times as fast (1 to 256)",
     [](RunOptions *o, char **v, const Err &e) {
         int n;
         // Only the parse is done here; the range rule and its message come from
         // vxg_divisor_check.
         if (!parse_int(v[0], &n)) return e.bad(v[0], "a divisor from 1 to 256");
         char why[160];
         // The comma expression stores the divisor and yields true.
         if (vxg_divisor_check(n, why, sizeof why)) return o->vxg_divisor = n, true;
         std::snprintf(e.text, e.n, "--vxgoc: %s", why);
         return false;
     }},
    {"--pace", 1, "N", "pace boost once a game frame has taken N video frames (0 off)",
     [](RunOptions *o, char **v, const Err &e) {
         return (parse_int(v[0], &o->pace_cap) && o->pace_cap >= 0) ||
                e.bad(v[0], "a pace cap of 0 or more");
     }},
    {"--smooth", 0, "", "Smooth: in-between frames at 60 fps (pace cap 3)",
     [](RunOptions *o, char **, const Err &) {
         o->smooth = true;
         // Options apply in argument order, so a --pace after --smooth replaces this cap, and a
         // --pace before it is replaced.
         o->pace_cap = 3;
         return true;
     }},
    {"--savestate", 2, "F FILE", "write a save state to FILE after frame F",
     [](RunOptions *o, char **v, const Err &e) {
         // The frame is parsed first; when it fails, savestate_path stays as it was.
         if (!parse_int(v[0], &o->savestate_frame)) return e.bad(v[0], "a frame number");
         o->savestate_path = v[1];
         return true;
     }},
};

} // namespace

bool runner_parse(int argc, char **argv, RunOptions *o, char *err, size_t errn) {
    // Each argument is an option name followed by its arguments, or else the ROM path.
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const Option *op = nullptr;
        // Only whole names match: there are no abbreviations and no "--opt=value" form, so
        // "--frames=5" is an unknown option.
        for (const Option &c : options)
            if (!std::strcmp(a, c.name)) op = &c;
        // An option without room for its arguments is the ROM path.
        if (op && i + op->args < argc) {
            if (!op->apply(o, argv + i + 1, Err{op->name, err, errn})) return false;
            // --version or --help ends parsing at once, so later arguments are never looked at,
            // even unusable ones.
            if (o->version || o->help) return true;
            i += op->args;
            continue;
        }
        // The desktop may pass a "-psn..." argument of its own.
        if (!op && a[0] == '-' && a[1] && std::strncmp(a, "-psn", 4)) {
            o->unknown = a;
            std::snprintf(err, errn, "unknown option \"%s\"", a);
            return false;
        }
        // A later bare argument replaces an earlier one, so the last one wins.
        o->rom_path = a;
        o->rom_named = true;
    }
    return true;
}

bool runner_check(const RunOptions &o, char *err, size_t errn) {
    // A window run would take these and write nothing.
    if (o.frames < 0) {
        struct {
            bool named;
            const char *option;
        } headless_only[] = {
            {o.wav_path != nullptr, "--wav"},
            {o.hashlog_path != nullptr, "--hashlog"},
            {o.savestate_path != nullptr, "--savestate"},
            {o.nshots > 0, "--shot"},
            {o.wramdump_frame >= 0, "--wramdump"},
            {o.prof_path != nullptr, "--vxgprof"},
            {o.cov_prefix != nullptr, "--cov"},
        };
        // Only the first named option, in this table's order, is reported.
        for (auto &h : headless_only)
            if (h.named) {
                std::snprintf(err, errn,
                              "%s needs --frames N: only a run without a window writes it",
                              h.option);
                return false;
            }
    }
    return true;
}

void runner_apply(const RunOptions &o) {
    if (o.interp) rc_enabled = 0;
    // rc_enabled is cleared only by --interp, while vrc_enabled is also cleared by --interp-vxg
    // and by --vxgprof, whose counting happens in the interpreter.
    if (o.interp || o.interp_vxg || o.prof_path) vrc_enabled = 0;
    // A negative hd_scale, polydump or pace_cap, or a vxg_divisor of zero or less, leaves the
    // global as it was.
    if (o.hd_scale >= 0) hd_scale = o.hd_scale;
    if (o.polydump >= 0) {
        vxg_hooks_enabled = 1;
        hd_debug = o.polydump;
    }
    // The counters are allocated only once and zeroed by calloc, four bytes each; if calloc fails,
    // vxg_prof stays null.
    if (o.prof_path && !vxg_prof) vxg_prof = (u32 *)std::calloc(PROF_COUNTERS, 4);
    // No error buffer is passed, since runner_parse already checked the divisor with
    // vxg_divisor_check.
    if (o.vxg_divisor > 0) vxg_set_divisor(o.vxg_divisor, nullptr, 0);
    if (o.pace_cap >= 0) pace_cap = o.pace_cap;
    if (o.smooth) smooth_on = 1;
    if (o.uitest_prefix) uitest_prefix = o.uitest_prefix;
    // script_set is called on every apply, also with a script no --script has filled.
    script_set(o.script);
}

void runner_usage(FILE *f) {
    std::fprintf(f, "Usage: vtr2 [options] [ROM]\n"
                    "ROM: default build/vtr2.kvd, else build/cart/vtr2test.kvd when that exists.\n"
                    "Options:\n");
    for (const Option &c : options) {
        // A space goes between name and argument names only when the option takes arguments, e.g.
        // "--savestate F FILE", padded to 22 columns.
        std::string left = std::string(c.name) + (c.args ? " " : "") + c.arg_names;
        std::fprintf(f, "  %-22s %s\n", left.c_str(), c.help);
    }
}

std::vector<std::string> run_inputs(const RunOptions &o) {
    // The ROM path comes first, then the state file and every script path.
    std::vector<std::string> in = {o.rom_path};
    if (o.state_path) in.push_back(o.state_path);
    for (const char *s : o.script_paths)
        in.push_back(s);
    return in;
}

std::vector<RunOutput> run_outputs(const RunOptions &o) {
    // The battery file is listed on every run, named after the ROM path, e.g. "game.kvd.srm".
    std::vector<RunOutput> out = {{std::string(o.rom_path) + ".srm", OUT_BATTERY, nullptr}};
    // A capture run keeps the settings as they were and writes its pictures instead.
    if (o.frames < 0 && !o.uitest_prefix) out.push_back({SETTINGS_FILE, OUT_SETTINGS, nullptr});
    if (o.frames < 0 && o.uitest_prefix)
        for (const std::string &p : ut_picture_paths(o.uitest_prefix))
            out.push_back({p, OUT_BMP, "--uitest"});
    // An output tied to a frame the run never reaches is not written (the run says so).
    auto reached = [&](int frame) { return frame >= 0 && frame < o.frames; };
    struct Named {
        const char *path;
        OutputKind kind;
        const char *option;
    };
    // Entries with a null path are skipped, so the save state drops out when its frame is not
    // reached.
    for (Named n :
         {Named{reached(o.savestate_frame) ? o.savestate_path : nullptr, OUT_STATE, "--savestate"},
          {o.wav_path, OUT_WAV, "--wav"},
          {o.hashlog_path, OUT_HASHLOG, "--hashlog"},
          {o.misslog_path, OUT_MISSLOG, "--misslog"},
          {o.prof_path, OUT_PROF, "--vxgprof"}})
        if (n.path) out.push_back({n.path, n.kind, n.option});
    if (reached(o.wramdump_frame)) out.push_back({WRAMDUMP_PATH, OUT_WRAM, "--wramdump"});
    // Each reached shot frame gives two pictures, the names shot_path builds with false and with
    // true.
    for (int i = 0; i < o.nshots; i++) {
        if (!reached(o.shots[i])) continue;
        out.push_back({shot_path(o.shot_prefix, o.shots[i], false), OUT_BMP, "--shot"});
        out.push_back({shot_path(o.shot_prefix, o.shots[i], true), OUT_BMP, "--shot"});
    }
    if (o.cov_prefix) {
        // In coverage_files' order.
        const OutputKind kinds[] = {OUT_COV_MAP,  OUT_COV_MAP, OUT_COV_ROM, OUT_RAMEXEC,
                                    OUT_COV_WSRC, OUT_WRAM,    OUT_JUMPS};
        std::vector<std::string> names = coverage_files(o.cov_prefix);
        // Names are paired with kinds up to the shorter list; extra names are left out.
        for (size_t i = 0; i < names.size() && i < std::size(kinds); i++)
            out.push_back({names[i], kinds[i], "--cov"});
    }
    return out;
}
