#include "app/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <map>
#include <new>
#include <utility>

namespace {

void say(std::string *why, const std::string &path, const char *what, int err) {
    if (why) *why = path + ": " + what + " (" + std::strerror(err) + ")";
}

bool write_all(int fd, const void *p, size_t n) {
    const u8 *b = static_cast<const u8 *>(p);
    while (n) {
        ssize_t k = file_calls.write(fd, b, n);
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

const char *kind_of(mode_t m);
bool replaceable(const std::string &target, const std::string &path, std::string *why);

std::string folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a write to path lands in: a symbolic link is followed to its target (also
// a target that does not exist yet), so the link stays a link.
std::string write_target(const std::string &path) {
    std::string p = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string to(PATH_MAX, '\0');
        ssize_t n = ::readlink(p.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<size_t>(n) >= to.size()) return p;
        to.resize(static_cast<size_t>(n));
        p = to[0] == '/' ? to : folder_of(p) + "/" + to;
    }
    return p; // a loop of links: the rename below then fails with the open's reason
}

std::string name_of(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The longest name the folder takes, in bytes.
size_t name_max(const std::string &dir) {
    long n = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    return n > 0 ? static_cast<size_t>(n) : 255;
}

// Temporary files are ".<name>.<pid>.<tag>.tmp": the writer's process id names who may
// still be writing it. A name too long for that keeps only as much of its start as fits,
// cut between characters, so any name the folder takes can be written.
std::string temp_name(const std::string &base, unsigned long pid, u32 tag, size_t max) {
    char tail[40];
    std::snprintf(tail, sizeof tail, ".%lu.%08x.tmp", pid, static_cast<unsigned>(tag));
    size_t room = max > std::strlen(tail) + 2 ? max - std::strlen(tail) - 1 : 1;
    size_t keep = std::min(base.size(), room);
    // Never end inside a UTF-8 sequence: a file system may refuse the broken name.
    while (keep < base.size() && keep > 0 && (static_cast<u8>(base[keep]) & 0xC0) == 0x80)
        keep--;
    return "." + base.substr(0, keep) + tail;
}

// Whether name is a temporary file of ours for a file named base, and whose.
bool ours_for(const std::string &name, const std::string &base, size_t max, pid_t *pid) {
    const size_t tail = 4 + 9; // ".tmp" and "." with the eight digits of the tag
    if (name.size() < 1 + tail + 2 || name[0] != '.' ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
        return false;
    size_t tag = name.size() - tail;
    if (name[tag] != '.') return false;
    // The writer's own form only: lower-case hex digits.
    for (size_t i = tag + 1; i < tag + 9; i++)
        if (!std::isdigit(static_cast<u8>(name[i])) && (name[i] < 'a' || name[i] > 'f'))
            return false;
    size_t dot = name.rfind('.', tag - 1);
    if (dot == std::string::npos || dot == 0 || dot + 1 == tag || tag - dot - 1 > 10) return false;
    unsigned long long p = 0;
    for (size_t i = dot + 1; i < tag; i++) {
        if (!std::isdigit(static_cast<u8>(name[i]))) return false;
        p = p * 10 + static_cast<unsigned>(name[i] - '0');
    }
    if (p == 0 || p > 0x7FFFFFFF) return false;
    *pid = static_cast<pid_t>(p);
    std::string kept = name.substr(1, dot - 1);
    if (kept == base) return true;
    // A shortened name kept a start of base and fills the folder's limit.
    return !kept.empty() && kept.size() < base.size() && base.compare(0, kept.size(), kept) == 0 &&
           name.size() + 3 >= max;
}

// Temporary files for target left by a writer that is gone (a killed run): the process
// in the name no longer exists and nothing holds the file's lock. Others are kept.
void sweep_stale(const std::string &dir, const std::string &base, size_t max) {
    DIR *d = ::opendir(dir.c_str());
    if (!d) return;
    int dfd = ::dirfd(d);
    while (const dirent *e = ::readdir(d)) {
        std::string name = e->d_name;
        pid_t pid;
        if (!ours_for(name, base, max, &pid) || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno == EPERM) continue; // the writer may be at work
        // Only a regular file is opened: a pipe or device of that name is not ours.
        struct stat named {};
        if (::fstatat(dfd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode))
            continue;
        int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                     (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK);
        if (stale) ::unlinkat(dfd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(d);
}

// Gives the new file fd the old file's mode. Where the file system already made it so,
// or cannot set modes at all (FAT through FUSE), there is nothing to do; false, with
// errno, only for a real failure.
bool take_mode(int fd, unsigned mode) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) == mode) return true;
    if (file_calls.fchmod(fd, static_cast<mode_t>(mode)) == 0) return true;
    return errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM;
}

// A new file of a unique name beside target, opened without following links and only
// if nothing of that name is there; mode from the file it will replace. It is locked
// while written; *lock holds the lock on until the file is in place or dropped.
int open_temp(const std::string &target, std::string *tmp, unsigned *mode, bool *keep_mode,
              int *lock) {
    static std::atomic<unsigned> serial{0};
    struct stat st {};
    *keep_mode = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    *mode = *keep_mode ? st.st_mode & 07777 : 0;
    std::string dir = folder_of(target), base = name_of(target);
    size_t max = name_max(dir);
    sweep_stale(dir, base, max);
    for (int tries = 0; tries < 100; tries++) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        unsigned long long r = (static_cast<unsigned long long>(ts.tv_nsec) << 20) ^
                               (serial.fetch_add(1) * 0x9E3779B97F4A7C15ull);
        *tmp = dir + "/" +
               temp_name(base, static_cast<unsigned long>(::getpid()),
                         static_cast<u32>(r ^ (r >> 32)), max);
        int fd = ::open(tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (*keep_mode && !take_mode(fd, *mode)) {
                int err = errno;
                ::close(fd);
                ::unlink(tmp->c_str());
                errno = err;
                return -1;
            }
            // A file system without locks leaves the process id alone to say it is ours.
            ::flock(fd, LOCK_EX | LOCK_NB);
            *lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

void unlock(int *lock) {
    if (*lock >= 0) ::close(*lock);
    *lock = -1;
}

// The rename's flush: without it a crash could bring back the old name's old file.
// A folder that cannot be flushed (some file systems) changes nothing already done.
void flush_folder(const std::string &target) {
    int d = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    ::fsync(d);
    ::close(d);
}

// Why a temporary file could not be made, saying whether a file was being replaced.
void say_unmade(std::string *why, const std::string &path, bool replacing, int err) {
    say(why, path, replacing ? "cannot be replaced" : "cannot be created", err);
}

// Where nothing may be replaced: the rename that refuses an existing name; where the
// file system lacks it, a hard link; where it has no hard links either (FAT, exFAT),
// the name claimed with O_EXCL and the file renamed over its own claim.
int place_new(const std::string &tmp, const std::string &target) {
    if (file_calls.rename_noreplace(tmp.c_str(), target.c_str()) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    if (file_calls.link(tmp.c_str(), target.c_str()) == 0) {
        ::unlink(tmp.c_str());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    int claim = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (claim < 0) return errno;
    struct stat mine {};
    ::fstat(claim, &mine);
    ::close(claim);
    if (::rename(tmp.c_str(), target.c_str()) == 0) return 0;
    int err = errno;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && st.st_dev == mine.st_dev && st.st_ino == mine.st_ino)
        ::unlink(target.c_str());
    return err;
}

// Puts the finished temporary file in place: over the target, or (no_replace) only
// where nothing of that name is. 0, or the errno; EEXIST for an existing name.
int put_in_place(const std::string &tmp, const std::string &target, bool no_replace) {
    if (!no_replace) return ::rename(tmp.c_str(), target.c_str()) == 0 ? 0 : errno;
    return place_new(tmp, target);
}

// A write that failed says whether an old file is still there, and only then.
void say_failed(std::string *why, const std::string &path, const std::string &target, int err) {
    struct stat st {};
    bool old = ::lstat(target.c_str(), &st) == 0;
    say(why, path, old ? "could not be written, the old file is kept" : "could not be written",
        err);
}

FileWrite write_file(const std::string &path, const FilePart *parts, size_t n, std::string *why,
                     bool no_replace) {
    std::string target = no_replace ? path : write_target(path), tmp;
    unsigned mode;
    bool keep_mode;
    int lock = -1;
    if (no_replace) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0) {
            say(why, path, "already exists", EEXIST);
            return FILE_EXISTS;
        }
    }
    if (!replaceable(target, path, why)) return FILE_UNCREATABLE;
    int fd = open_temp(target, &tmp, &mode, &keep_mode, &lock);
    if (fd < 0) {
        say_unmade(why, path, keep_mode, errno);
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
    if (ok) {
        err = put_in_place(tmp, target, no_replace);
        ok = err == 0;
    }
    if (!ok) ::unlink(tmp.c_str());
    unlock(&lock);
    if (!ok) {
        if (no_replace && err == EEXIST) {
            say(why, path, "already exists", EEXIST);
            return FILE_EXISTS;
        }
        say_failed(why, path, target, err);
        return FILE_FAILED;
    }
    flush_folder(target);
    return FILE_WRITTEN;
}

const char *kind_of(mode_t m) {
    if (S_ISDIR(m)) return "is not a file (it is a folder)";
    if (S_ISFIFO(m)) return "is not a file (it is a named pipe)";
    if (S_ISCHR(m) || S_ISBLK(m)) return "is not a file (it is a device)";
    if (S_ISSOCK(m)) return "is not a file (it is a socket)";
    return "is not a regular file";
}

// Only a regular file (or nothing yet) is replaced: a name that leads to a folder,
// a FIFO or a device (/dev/null, say) keeps it.
bool replaceable(const std::string &target, const std::string &path, std::string *why) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
    if (why) *why = path + ": " + kind_of(st.st_mode);
    return false;
}

} // namespace

FileCalls file_calls = {
    [](const char *from, const char *to) {
#ifdef RENAME_NOREPLACE
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
        (void)from, (void)to;
        errno = ENOSYS; // a system without it: the next way is taken
        return -1;
#endif
    },
    ::link,
    ::fchmod,
    ::write,
};

FileWrite file_replace(const std::string &path, const FilePart *parts, size_t n, std::string *why) {
    return write_file(path, parts, n, why, false);
}

FileWrite file_create(const std::string &path, const FilePart *parts, size_t n, std::string *why) {
    return write_file(path, parts, n, why, true);
}

FileOut::~FileOut() { file_out_abandon(this); }

namespace {

// The stream of a FileOut writes through these, so that the first failed write's own
// reason is kept (a stream keeps only that one failed): a full disk is said as such, even
// when room was made again before the end.
ssize_t out_write(void *cookie, const char *p, size_t n) {
    FileOut *o = static_cast<FileOut *>(cookie);
    if (write_all(o->fd, p, n)) return static_cast<ssize_t>(n);
    if (!o->err) o->err = errno;
    return -1;
}

int out_seek(void *cookie, off64_t *at, int whence) {
    off_t to = ::lseek(static_cast<FileOut *>(cookie)->fd, *at, whence);
    if (to < 0) return -1;
    *at = to;
    return 0;
}

// The descriptor stays open until the file is flushed to disk and in place.
int out_close(void *) { return 0; }

void out_close_fd(FileOut *o) {
    if (o->fd >= 0) ::close(o->fd);
    o->fd = -1;
}

} // namespace

bool file_out_open(FileOut *o, const std::string &path, std::string *why) {
    file_out_abandon(o);
    o->path = write_target(path);
    o->err = 0;
    if (!replaceable(o->path, path, why)) return false;
    o->fd = open_temp(o->path, &o->tmp, &o->mode, &o->keep_mode, &o->lock);
    if (o->fd < 0) {
        say_unmade(why, path, o->keep_mode, errno);
        o->tmp.clear();
        return false;
    }
    o->f = ::fopencookie(o, "wb", cookie_io_functions_t{nullptr, out_write, out_seek, out_close});
    if (!o->f) {
        int err = errno;
        out_close_fd(o);
        ::unlink(o->tmp.c_str());
        o->tmp.clear();
        unlock(&o->lock);
        say_unmade(why, path, o->keep_mode, err);
        return false;
    }
    return true;
}

void file_out_stream(FileOut *o, FILE *f, const std::string &path) {
    file_out_abandon(o);
    o->path = path;
    o->f = f;
    o->stream = true;
}

bool file_out_finish(FileOut *o, std::string *why) {
    if (!o->f) {
        say(why, o->path, "was not written", EBADF);
        return false;
    }
    if (o->stream) {
        errno = 0;
        bool ok = std::fflush(o->f) == 0 && !std::ferror(o->f);
        if (!ok) say(why, o->path, "could not be written", errno ? errno : EIO);
        o->f = nullptr;
        o->stream = false;
        return ok;
    }
    errno = 0;
    bool ok = std::fflush(o->f) == 0 && !std::ferror(o->f) && !o->err;
    int err = o->err ? o->err : errno ? errno : EIO;
    if (ok && ::fsync(o->fd) != 0) {
        ok = false;
        err = errno;
    }
    std::fclose(o->f);
    o->f = nullptr;
    if (::close(o->fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    o->fd = -1;
    if (ok) {
        err = put_in_place(o->tmp, o->path, false);
        ok = err == 0;
    }
    if (!ok) ::unlink(o->tmp.c_str());
    unlock(&o->lock);
    if (!ok)
        say_failed(why, o->path, o->path, err);
    else
        flush_folder(o->path);
    o->tmp.clear();
    return ok;
}

void file_out_abandon(FileOut *o) {
    // What went to a stream is out already; the stream stays the program's.
    if (o->stream) {
        std::fflush(o->f);
        o->f = nullptr;
        o->stream = false;
        return;
    }
    if (o->f) std::fclose(o->f);
    o->f = nullptr;
    out_close_fd(o);
    if (!o->tmp.empty()) ::unlink(o->tmp.c_str());
    o->tmp.clear();
    unlock(&o->lock);
}

int file_open_regular(const std::string &path, std::string *why) {
    // What is no file is refused by its name alone: opening a FIFO would release a writer
    // waiting on it, opening a device may act on it (a tape rewinds).
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        if (why) *why = path + ": " + kind_of(named.st_mode);
        return -1;
    }
    // Without O_NONBLOCK the open itself would wait for a FIFO's writer (one put in the
    // file's place since).
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        say(why, path, "cannot be opened", errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        say(why, path, "cannot be opened", err);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (why) *why = path + ": " + kind_of(st.st_mode);
        return -1;
    }
    int fl = ::fcntl(fd, F_GETFL);
    if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

FILE *file_fopen_regular(const std::string &path, std::string *why) {
    int fd = file_open_regular(path, why);
    if (fd < 0) return nullptr;
    FILE *f = ::fdopen(fd, "rb");
    if (!f) {
        int err = errno;
        ::close(fd);
        say(why, path, "cannot be opened", err);
    }
    return f;
}

bool file_read(const std::string &path, std::vector<u8> *out, u64 max, std::string *why) {
    int fd = file_open_regular(path, why);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        say(why, path, "cannot be read", err);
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
    int err = 0;
    while (got < size) {
        ssize_t k = ::read(fd, out->data() + got, static_cast<size_t>(size) - got);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) err = errno;
        if (k <= 0) break;
        got += static_cast<size_t>(k);
    }
    ::close(fd);
    if (got != size) {
        say(why, path, "could not be read whole", err ? err : EIO);
        return false;
    }
    return true;
}

bool file_same(const std::string &a, const std::string &b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool file_probe(const std::string &path, std::string *why) {
    std::string target = write_target(path);
    if (!replaceable(target, path, why)) return false;
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 &&
        (errno == ENAMETOOLONG || name_of(target).size() > name_max(folder_of(target)))) {
        say(why, path, "cannot be created", ENAMETOOLONG);
        return false;
    }
    std::string tmp;
    unsigned mode;
    bool keep_mode;
    int lock = -1;
    int fd = open_temp(target, &tmp, &mode, &keep_mode, &lock);
    if (fd < 0) {
        say_unmade(why, path, keep_mode, errno);
        return false;
    }
    ::close(fd);
    ::unlink(tmp.c_str());
    unlock(&lock);
    return true;
}

namespace {

std::string lower(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<u8>(c)));
    return s;
}

// Whether the folder takes a name in another case for the same file (FAT, a folder set
// to fold case): a new file is made and looked for in upper case. Such a file system may
// give each spelling of one file its own inode number, so only the names can tell. The
// probe bears the name of a temporary file of base's writer, so that one left by a killed
// run is swept when base is next written.
bool folds_case(const std::string &dir, const std::string &base) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return false;
    static std::map<std::pair<dev_t, ino_t>, bool> known;
    auto [at, fresh] = known.emplace(std::make_pair(st.st_dev, st.st_ino), false);
    if (!fresh) return at->second;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::string name = temp_name(base, static_cast<unsigned long>(::getpid()),
                                 static_cast<u32>(ts.tv_nsec), name_max(dir));
    std::string made = dir + "/" + name, upper = name;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<u8>(c)));
    int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    struct stat other {};
    at->second = ::lstat((dir + "/" + upper).c_str(), &other) == 0;
    ::unlink(made.c_str());
    return at->second;
}

} // namespace

std::string file_place(const std::string &path) {
    struct stat st {};
    auto id = [&] { return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino); };
    std::string target = write_target(path), dir = folder_of(target);
    if (folds_case(dir, name_of(target))) {
        char *real = ::realpath(dir.c_str(), nullptr);
        std::string where = real ? real : dir;
        std::free(real);
        ::stat(dir.c_str(), &st);
        return "folded " + std::to_string(st.st_dev) + ":" + lower(where) + "/" +
               lower(name_of(target));
    }
    if (::stat(path.c_str(), &st) == 0) return "file " + id();
    if (::stat(folder_of(target).c_str(), &st) == 0) return "name " + id() + "/" + name_of(target);
    return "path " + target;
}
