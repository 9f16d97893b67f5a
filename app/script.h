// Pad scripts: the console pad word of each frame of a headless run, from a file.
#pragma once
#include <string>
#include <vector>
#include "core/types.h"

// One pad-script record: from this frame on (unless a later record also applies).
struct ScriptRecord {
    i32 frame;
    u16 pad;
};

enum { SCRIPT_MAX = 4096 };

extern ScriptRecord script[SCRIPT_MAX];
extern i32 nscript;

// Appends the records of a pad script file to records. False when it cannot be opened or
// read, or when a line is longer than 255 characters, its frame number does not fit an
// int, its pad word has more than 16 bits, or there would be more than SCRIPT_MAX records
// in all; why then names the file and line (the records before that line are kept).
// Other lines that are not "frame padword" are skipped with a warning.
bool script_read(const char *path, std::vector<ScriptRecord> *records, std::string *why);
// The same, appending to the run's script.
bool script_read(const char *path, std::string *why = nullptr);
// Makes records the run's script.
void script_set(const std::vector<ScriptRecord> &records);
u16 script_pad(int frame);
