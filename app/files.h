// Files the user keeps (battery file, save-state slots and files, settings, preview
// cache, screenshots, headless outputs): whole reads of regular files only, and writes
// that replace the old file only once the new one is complete.
#pragma once
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <sys/types.h>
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
    FILE_EXISTS,      // only with file_create: something of that name is there already
};

// Writes the parts in order to a new temporary file of a unique name in the folder of
// path (of a symbolic link: of the file it leads to, which is the one replaced), with
// the old file's permissions (where the file system keeps permissions), checking every
// write, the flush to disk and the close;
// then renames it over the file and flushes the folder. Two writers at once each leave
// a whole file; the last rename wins. On anything but FILE_WRITTEN the file is as it
// was, the temporary file is gone and why (when given) says what failed. Temporary
// files for the same file left by a writer that was killed are removed first.
FileWrite file_replace(const std::string &path, const FilePart *parts, size_t n, std::string *why);
inline FileWrite file_replace(const std::string &path, std::initializer_list<FilePart> parts,
                              std::string *why) {
    return file_replace(path, parts.begin(), parts.size(), why);
}
// The same for a file that must not exist yet: FILE_EXISTS, with nothing written, when
// anything of that name is there. Also on file systems without hard links.
FileWrite file_create(const std::string &path, const FilePart *parts, size_t n, std::string *why);
inline FileWrite file_create(const std::string &path, std::initializer_list<FilePart> parts,
                             std::string *why) {
    return file_create(path, parts.begin(), parts.size(), why);
}

// A file written piece by piece (a sound track, a log), put in place by file_replace's
// rules when it is finished. The FILE* takes the writes; the first failure is kept and
// reported, with its own reason, by finish.
struct FileOut {
    std::string path; // the file to replace (of a link: its target)
    std::string tmp;  // the temporary file while open
    FILE *f = nullptr;
    int fd = -1; // the temporary file, which f writes to
    int err = 0; // the errno of the first write that failed
    unsigned mode = 0;
    bool keep_mode = false;
    int lock = -1;       // holds the temporary file's lock until it is in place or gone
    bool stream = false; // f is the program's own standard output or error
    ~FileOut();
};
// Opens a temporary file for path; false, with why, when it cannot be made.
bool file_out_open(FileOut *o, const std::string &path, std::string *why);
// Writes path straight to f, the program's own standard output or error, which path
// names: in order with what else is printed there, never renamed over or truncated.
void file_out_stream(FileOut *o, FILE *f, const std::string &path);
// Flushes, checks and renames into place; false, with why naming path, when any write
// failed (the old file then stays and the temporary file is removed).
bool file_out_finish(FileOut *o, std::string *why);
// Drops an open output: the temporary file goes, the old file stays.
void file_out_abandon(FileOut *o);

// The calls through which files are written and put in place; tests play file systems
// and disks through these.
struct FileCalls {
    // How a new file is put where nothing may be replaced, each tried when the file
    // system lacks the one before (see file_create).
    int (*rename_noreplace)(const char *from, const char *to);
    int (*link)(const char *from, const char *to);
    // Gives a temporary file the mode of the file it replaces.
    int (*fchmod)(int fd, mode_t mode);
    ssize_t (*write)(int fd, const void *p, size_t n);
};
extern FileCalls file_calls;

// Opens path for reading when it is a regular file: anything else (a FIFO, a device, a
// folder) is refused from its name without being opened. The descriptor, or -1 with why
// ("path: reason") naming the real cause.
int file_open_regular(const std::string &path, std::string *why);
// The same as a stdio stream, mode "rb".
FILE *file_fopen_regular(const std::string &path, std::string *why);

// Reads the whole file into out. False, with why, when it cannot be opened, is no
// regular file, cannot be read, is larger than max bytes, or memory for it cannot be
// had.
bool file_read(const std::string &path, std::vector<u8> *out, u64 max, std::string *why);

// Whether two paths lead to the same file (device and inode, links followed); false
// when either does not exist.
bool file_same(const std::string &a, const std::string &b);
// Whether a write could put a new file at path now, checked as a write would: the name
// fits its folder, and the folder is there and takes a new file (a temporary file is
// made and removed). False, with why ("path: cannot be created (reason)").
bool file_probe(const std::string &path, std::string *why);

// Where a write to path lands, as a key: writes to two paths land in one file when their
// keys are equal (the same file by any name or link, or, where nothing is yet, the same
// name in the same folder). In a folder that folds case (FAT) names that differ only in
// case are one name, whether the file is there or not.
std::string file_place(const std::string &path);
