// The files a run writes: checked all together before anything runs, and the streamed
// ones (sound, hash log, miss log) opened in one place before the first frame.
#pragma once
#include <string>

#include "app/files.h"
#include "app/options.h"

// Empty when path may take an output of this kind: nothing is there, an empty file, or
// a file of that kind (so a run replaces its own earlier output). Else why not, naming
// path: a ROM or any other file is never written over by a mistyped option, and what is
// no file (a FIFO, a device, a folder) is refused without being opened.
std::string output_refused(const std::string &path, OutputKind kind);

// Whether the outputs o names may be written: none is an input, no two lead to one file
// and none would replace a file of another kind. 0 when they may; else the exit code (2
// for two outputs in one file, a usage error, 1 for the rest) with the message in why.
int outputs_check(const RunOptions &o, std::string *why);

// The streamed outputs of a run, open from before its first frame to its end.
struct RunStreams {
    FileOut misslog;      // any run
    FileOut wav, hashlog; // a headless run
};
// Opens every stream o names and writes the WAV's room for its header. False, with why,
// when one cannot be opened: then none is open and every old file is as it was.
bool outputs_open(const RunOptions &o, RunStreams *s, std::string *why);
// Drops the streams still open: their temporary files go, the old files stay.
void outputs_drop(RunStreams *s);
