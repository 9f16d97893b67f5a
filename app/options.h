// The command line.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "app/script.h"

enum { SHOT_MAX = 256 };

// The options of one run, as the command line gave them. The parser only fills this
// record; runner_apply sets up the machine and the port from it.
struct RunOptions {
    const char *rom_path = "build/vtr2.kvd";
    bool rom_named = false; // the command line named the ROM
    int frames = -1;
    int shots[SHOT_MAX] = {};
    int nshots = 0;
    const char *shot_prefix = "shot";
    const char *cov_prefix = nullptr;
    const char *prof_path = nullptr;
    const char *wav_path = nullptr;
    const char *hashlog_path = nullptr;
    const char *misslog_path = nullptr;
    int savestate_frame = -1;
    const char *savestate_path = nullptr;
    int wramdump_frame = -1;
    const char *state_path = nullptr;
    std::vector<const char *> script_paths; // read while the command line is
    std::vector<ScriptRecord> script;       // their records, in order
    // For the machine and the port; -1 (or false, or null) leaves the default.
    bool interp = false;     // 65816 code in the interpreter too
    bool interp_vxg = false; // coprocessor programs in the interpreter
    int hd_scale = -1;
    int polydump = -1;    // polygons the HD renderer prints
    int vxg_divisor = -1; // the coprocessor runs this many times as fast
    int pace_cap = -1;
    bool smooth = false;
    const char *uitest_prefix = nullptr;
    bool version = false;
    bool help = false;
    const char *unknown = nullptr; // an option that is none of ours
    bool misused = false;          // the command line asks for what no run does
};

// What an output writes: an existing file is replaced only by an output of its kind.
enum OutputKind {
    OUT_BATTERY,
    OUT_SETTINGS,
    OUT_STATE,
    OUT_BMP,
    OUT_WAV,
    OUT_HASHLOG,
    OUT_MISSLOG,
    OUT_PROF,
    OUT_WRAM,
    OUT_COV_MAP,
    OUT_COV_ROM,
    OUT_COV_WSRC,
    OUT_RAMEXEC,
    OUT_JUMPS,
};
struct RunOutput {
    std::string path;
    OutputKind kind;
    const char *option; // the option that names it; null for the battery and settings files
};

// The run's inputs (ROM, state, scripts) and every file it may write, by name: the
// battery file, and in a window run the settings file and a capture run's pictures too. A file that
// is both is refused by the runner.
std::vector<std::string> run_inputs(const RunOptions &o);
std::vector<RunOutput> run_outputs(const RunOptions &o);

// Reads the command line into o, and nothing else. Returns false with a message in err
// when an option's value is unusable, an argument that looks like an option is none
// (o->unknown then names it) or the options ask for what no run does (o->misused).
bool runner_parse(int argc, char **argv, RunOptions *o, char *err, size_t errn);

// Whether the options make a run: false, with the message in err, when they name an
// output that only a run without a window writes but give no --frames (a usage error).
bool runner_check(const RunOptions &o, char *err, size_t errn);

// Sets up the machine and the port as o asks (interpreters, HD factor, coprocessor speed,
// pace cap, Smooth, profile counters, pad script, capture run), before the run.
void runner_apply(const RunOptions &o);

// The usage: every option on one line.
void runner_usage(FILE *f);
