// Files the user keeps (battery file, save-state slots and files, preview cache): whole
// reads, and writes that replace the old file only once the new one is complete.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/types.h"

struct FilePart {
    const void *data;
    size_t size;
};

enum FileWrite {
    FILE_WRITTEN,
    FILE_UNCREATABLE, // the temporary file could not be made (no such folder, no right)
    FILE_FAILED,      // a write, the flush or the rename failed part-way
};

// Writes the parts in order to a temporary file in path's folder, checking every write,
// the flush to disk and the close, then renames it over path. On anything but
// FILE_WRITTEN the file at path is as it was, the temporary file is gone and why (when
// given) says what failed.
FileWrite file_replace(const std::string &path, const FilePart *parts, size_t n,
                       std::string *why);
inline FileWrite file_replace(const std::string &path, std::initializer_list<FilePart> parts,
                              std::string *why) {
    return file_replace(path, parts.begin(), parts.size(), why);
}

// Reads the whole file into out. False, with why, when it cannot be opened or read, is
// larger than max bytes, or memory for it cannot be had.
bool file_read(const std::string &path, std::vector<u8> *out, u64 max, std::string *why);
