// Coverage runs: the maps the interpreters mark and the files a run leaves (the sets of
// the interpreter's notes are the console's, core/cpu/cov.h).
#pragma once
#include "core/cpu/cov.h"

#include <string>
#include <vector>

// The zeroed maps a coverage run fills: code and data bytes of both processors, ROM
// bytes, and where each work-RAM byte was copied from.
void coverage_alloc();
// The files a coverage run writes, named from prefix, in the order they are written.
std::vector<std::string> coverage_files(const std::string &prefix);
// Writes the maps and sets to those files; false when any could not be written (each
// failure has been said on standard error).
bool coverage_write(const char *prefix);
