// Process entry and headless runner: command line, ROM load, pad script, headless
// outputs (pictures, sound, dumps, hash log, coverage, profile, status line).
#pragma once
#include <cstddef>
#include <cstdio>
#include "core/types.h"

// One pad-script record: from this frame on (unless a later record also applies).
struct ScriptRecord {
    i32 frame;
    u16 pad;
};

// One slot of a coverage set; key 0 is an empty slot.
struct CovSlot {
    u32 key;
    u32 value;
};

enum { SCRIPT_MAX = 4096, SHOT_MAX = 256, COV_SLOTS = 65536 };

extern char sram_path[512];
extern ScriptRecord script[SCRIPT_MAX];
extern i32 nscript;
extern CovSlot ramx[COV_SLOTS];
extern CovSlot jumps[COV_SLOTS];

// The options of one run, as the command line gave them.
struct RunOptions {
    const char *rom_path = "build/vtr2.kvd";
    int frames = -1;
    int shots[SHOT_MAX] = {};
    int nshots = 0;
    const char *shot_prefix = "shot";
    const char *cov_prefix = nullptr;
    const char *prof_path = nullptr;
    FILE *wav = nullptr;
    FILE *hashlog = nullptr;
    int savestate_frame = -1;
    const char *savestate_path = nullptr;
    int wramdump_frame = -1;
    const char *state_path = nullptr;
    bool version = false;
};

// Reads the command line into o (and sets the machine's flags it names). Returns
// false with a message in err when an option's value is unusable.
bool runner_parse(int argc, char **argv, RunOptions *o, char *err, size_t errn);

// The whole process: returns the exit code.
int runner_main(int argc, char **argv);

// Loads a ROM file into rom/rom_size: copier header skipped when the size has bit 9
// set, image padded to a power of two by mirroring. Returns the bytes read (after the
// header). rom_load_bytes does the same from memory.
u32 rom_load_file(FILE *f);
u32 rom_load_bytes(const u8 *data, u32 len);

// Appends the records of a pad script file; false when it cannot be opened.
bool script_read(const char *path);
u16 script_pad(int frame);

u32 wram_hash();
u32 framebuf_hash();

void wav_header(u8 out[44], u32 frames);

void cov_insert(CovSlot *set, u32 a, u32 b);
