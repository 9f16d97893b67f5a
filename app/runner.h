// Process entry and headless runner: command line, ROM load, pad script, headless
// outputs (pictures, sound, dumps, hash log, coverage, profile, status line).
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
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

// The battery file: the ROM path with ".srm" appended, whole.
extern std::string sram_path;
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

// The largest image the memory map reaches: 64 banks of 32 KiB, or the 2 MiB of
// banks $40-$5F.
constexpr u32 ROM_MAX = 0x200000;
// What the ROM loaders return when they refuse.
constexpr u32 ROM_REFUSED = 0xFFFFFFFF;

// Loads a ROM file into rom/rom_size: copier header skipped when the size has bit 9
// set, image padded to a power of two by mirroring. Returns the bytes read (after the
// header), or ROM_REFUSED, with rom unchanged, when they are more than ROM_MAX or their
// memory cannot be had. rom_load_bytes does the same from memory.
u32 rom_load_file(FILE *f);
u32 rom_load_bytes(const u8 *data, u32 len);

// Appends the records of a pad script file. False when it cannot be opened or read, or
// when a line is longer than 255 characters, its frame number does not fit an int, its
// pad word has more than 16 bits, or there are more than SCRIPT_MAX records; why then
// names the file and line. Other lines that are not "frame padword" are skipped with
// a warning.
bool script_read(const char *path, std::string *why = nullptr);
u16 script_pad(int frame);

// Reads the battery file into coprocessor RAM: a short file fills only its length, a
// missing one nothing.
void load_sram();
// Writes the battery file (the first 64 KiB of coprocessor RAM) through a temporary
// file; false, with why, when it was not written (the old file then stays).
bool save_sram(std::string *why);

u32 wram_hash();
u32 framebuf_hash();

void wav_header(u8 out[44], u32 frames);

void cov_insert(CovSlot *set, u32 a, u32 b);
