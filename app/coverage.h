// Coverage runs: the maps the interpreters mark and the files a run leaves (the sets of
// the interpreter's notes are the console's, core/cpu/cov.h).
#pragma once
#include "core/cpu/cov.h"

// The zeroed maps a coverage run fills: code and data bytes of both processors, ROM
// bytes, and where each work-RAM byte was copied from.
void coverage_alloc();
// Writes the maps and sets to files named from prefix.
void coverage_write(const char *prefix);
