#include "app/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

void say(std::string *why, const std::string &path, const char *what, int err) {
    if (why) *why = path + ": " + what + " (" + std::strerror(err) + ")";
}

bool write_all(int fd, const void *p, size_t n) {
    const u8 *b = static_cast<const u8 *>(p);
    while (n) {
        ssize_t k = ::write(fd, b, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            if (k == 0) errno = EIO;
            return false;
        }
        b += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

} // namespace

FileWrite file_replace(const std::string &path, const FilePart *parts, size_t n,
                       std::string *why) {
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        say(why, path, "cannot be created", errno);
        return FILE_UNCREATABLE;
    }
    bool ok = true;
    for (size_t i = 0; ok && i < n; i++)
        if (parts[i].size) ok = write_all(fd, parts[i].data, parts[i].size);
    if (ok) ok = ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        say(why, path, "could not be written, the old file is kept", err);
        return FILE_FAILED;
    }
    return FILE_WRITTEN;
}

bool file_read(const std::string &path, std::vector<u8> *out, u64 max, std::string *why) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        say(why, path, "cannot be opened", errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = errno;
        ::close(fd);
        say(why, path, "is not a file that can be read", S_ISDIR(st.st_mode) ? EISDIR : err);
        return false;
    }
    u64 size = static_cast<u64>(st.st_size);
    if (size > max) {
        ::close(fd);
        if (why)
            *why = path + ": too large (" + std::to_string(size) + " bytes, at most " +
                   std::to_string(max) + ")";
        return false;
    }
    try {
        out->assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc &) {
        ::close(fd);
        say(why, path, "cannot be held in memory", ENOMEM);
        return false;
    }
    size_t got = 0;
    while (got < size) {
        ssize_t k = ::read(fd, out->data() + got, static_cast<size_t>(size) - got);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        got += static_cast<size_t>(k);
    }
    int err = errno;
    ::close(fd);
    if (got != size) {
        say(why, path, "could not be read whole", got < size && err ? err : EIO);
        return false;
    }
    return true;
}
