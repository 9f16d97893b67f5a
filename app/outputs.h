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

// 1 or 2 when path names the program's own standard output or error ("-", /dev/stdout,
// /dev/fd/2, or any name of the file that is open there), else 0.
int output_stream(const std::string &path);

// Whether the outputs o names may be written: none is an input, no two lead to one file,
// only a log goes to the program's own stream, none would replace a file of another kind,
// and each can be created where it is named. 0 when they may; else the exit code (2 for
// two outputs in one file or a file written to a stream, usage errors; 1 for the rest)
// with the message in why.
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
