// Desktop operations of the distribution helpers on Linux: the application is an AppImage,
// the desktop knows it through desktop entries, removed items go to the freedesktop trash
// and files are picked with zenity or kdialog.
#include "app/dist/internal.h"
#include "app/dist/dist.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared here so that posix_spawn can hand every child program the current environment.
extern char **environ;

// ---------------------------------------------------------------------------------------
// Places

std::string mac_home() {
    const char *h = std::getenv("HOME");
    return h ? h : "";
}

std::string mac_data_home() {
    const char *x = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME is taken. An unset, empty or relative value such as "data"
    // falls back to HOME/.local/share, and an unset HOME gives "/.local/share".
    if (x && x[0] == '/') return x;
    return mac_home() + "/.local/share";
}

std::string mac_data_dir() { return mac_data_home() + "/" MAC_NAME; }
std::string mac_older_dir() { return mac_data_home() + "/Project Corvane"; }
const char *mac_app_suffix() { return "/" MAC_NAME ".AppImage"; }
std::string mac_link_path() { return mac_home() + "/Desktop/" MAC_NAME ".desktop"; }
std::string mac_menu_entry_path() {
    return mac_data_home() + "/applications/project-corvane-2.desktop";
}

std::string mac_desktop_entry(const char *app) {
    // Exec takes the path quoted, with the quoting rule's escapes; the string escape of
    // backslashes applies on top of that, and a literal percent sign is doubled.
    std::string q = "\"";
    // Two escaping layers are built here. First the Exec quoting: for app /a "b"/x, q becomes "/a
    // \"b\"/x", and a percent sign in 50% becomes 50%%. Then the loop below doubles every
    // backslash for the string escape, giving "/a \\"b\\"/x".
    for (const char *p = app; *p; p++) {
        if (*p == '"' || *p == '`' || *p == '$' || *p == '\\') q += '\\';
        if (*p == '%') q += '%';
        q += *p;
    }
    q += '"';
    std::string exec;
    for (char c : q)
        exec += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" MAC_NAME "\n"
           "Exec=" +
           exec +
           "\n"
           "Terminal=false\n"
           "Categories=Game;\n";
}

bool mac_file_is(const char *path, const std::string &want) {
    struct stat st;
    // lstat is used, so a symbolic link never matches. The owner and size checks reject a file
    // before any reading, so a large or foreign file is never read.
    if (lstat(path, &st) || !S_ISREG(st.st_mode) || st.st_uid != getuid() ||
        (size_t)st.st_size != want.size())
        return false;
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    std::string got(want.size(), '\0');
    size_t n = std::fread(got.data(), 1, got.size(), f);
    std::fclose(f);
    return n == want.size() && got == want;
}

// The text goes to a mkstemp sibling that is then renamed over path, so path holds either its old
// or its whole new text. On any failure the temporary file is removed and path is left untouched.
// The fchmod is needed because mkstemp creates the file with mode 0600.
static bool mac_write_file(const char *path, const std::string &text, mode_t mode) {
    std::string tmp = std::string(path) + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    ok = fchmod(fd, mode) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok && rename(tmp.c_str(), path) == 0) return true;
    unlink(tmp.c_str());
    return false;
}

static void mac_mkdirs(const std::string &path, mode_t mode) {
    // Every prefix that ends before a slash is made, and then the whole path. For "/a/b" that is
    // mkdir("/a") and then mkdir("/a/b"). Starting at 1 skips the empty prefix before the leading
    // slash. Failures, such as a folder that already exists, are ignored.
    for (size_t i = 1; i <= path.size(); i++)
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), mode);
}

bool mac_copy_file(const char *src, const char *dst) {
    int in = open(src, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    std::string tmp = std::string(dst) + ".XXXXXX";
    int out = mkstemp(tmp.data());
    bool ok = out >= 0;
    // The 64 KiB buffer is static, so calls to mac_copy_file must not overlap.
    static char buf[1 << 16];
    while (ok) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // A write may take only part of the chunk, so the loop goes on from the offset reached. A
        // zero or failed write that is not EINTR ends the copy as failed.
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = write(out, buf + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    close(in);
    if (out >= 0) {
        // The data is flushed with fsync and the mode set to executable before the rename. The
        // destination then only ever names a complete copy, and a failed copy is unlinked.
        ok = fchmod(out, 0755) == 0 && fsync(out) == 0 && ok;
        ok = close(out) == 0 && ok;
        if (ok && rename(tmp.c_str(), dst) == 0) return true;
        unlink(tmp.c_str());
    }
    return false;
}

void mac_remove_tree(const char *path) {
    struct stat st;
    // lstat means a symbolic link is unlinked rather than followed. Folders are emptied depth
    // first before rmdir, and every error is ignored.
    if (lstat(path, &st)) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR *d = opendir(path)) {
            while (dirent *e = readdir(d)) {
                if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
                mac_remove_tree((std::string(path) + "/" + e->d_name).c_str());
            }
            closedir(d);
        }
        rmdir(path);
    } else {
        unlink(path);
    }
}

// ---------------------------------------------------------------------------------------
// Processes

static int mac_wait(pid_t pid) {
    int status;
    // waitpid is retried after EINTR. A child stopped by a signal, like a wait that fails, gives
    // -1.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs tool with args, its standard output into out when given; the exit status or -1.
static int mac_run_capture(const char *tool, const char *const *args, std::string *out) {
    const char *argv[32];
    int n = 0;
    argv[n++] = tool;
    // n starts at 1, so args[n-1] is the next argument, copied until its null. At most 31 entries
    // including tool fit, and any further arguments are dropped.
    for (; args && args[n - 1] && n < 31; n++)
        argv[n] = args[n - 1];
    argv[n] = nullptr;
    int fds[2] = {-1, -1};
    // Both pipe ends are close-on-exec. The dup2 onto descriptor 1 gives the child a copy without
    // that flag, so only the child's standard output stays open across exec.
    if (out && pipe2(fds, O_CLOEXEC)) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (out) posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    pid_t pid;
    int rc = posix_spawn(&pid, tool, &fa, nullptr, (char *const *)argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (out) {
        // The parent closes its write end so that the read below sees end of file once the child
        // has closed its output.
        close(fds[1]);
        if (rc == 0) {
            char buf[4096];
            ssize_t k;
            while ((k = read(fds[0], buf, sizeof buf)) != 0) {
                if (k < 0 && errno == EINTR) continue;
                if (k < 0) break;
                out->append(buf, k);
            }
        }
        close(fds[0]);
    }
    // When the spawn itself failed there is no child, so -1 is returned without waiting.
    return rc ? -1 : mac_wait(pid);
}

bool mac_spawn(const char *path) {
    const char *argv[] = {path, nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child gets /dev/null as standard input and its own session. This call never waits for
    // it.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSID);
    pid_t pid;
    int rc = posix_spawn(&pid, path, &fa, &at, (char *const *)argv, environ);
    posix_spawnattr_destroy(&at);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0;
}

// The full path of a program found in PATH, or empty.
static std::string mac_which(const char *name) {
    const char *path = std::getenv("PATH");
    // An unset PATH falls back to "/usr/bin:/bin". Empty and relative entries are skipped, and
    // stat follows links, so a link to an executable regular file counts.
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') {
            std::string p = dir + "/" + name;
            struct stat st;
            if (!stat(p.c_str(), &st) && S_ISREG(st.st_mode) && !access(p.c_str(), X_OK)) return p;
        }
        start = end + 1;
    }
    return "";
}

bool plat_can_pick() { return !mac_which("zenity").empty() || !mac_which("kdialog").empty(); }

int plat_pick(int folder, char *out, int size) {
    std::string tool = mac_which("zenity"), got;
    int status;
    // Titled as the program; a file is offered among cartridge images first, and any
    // other file is one choice of the filter away.
    if (!tool.empty()) {
        const char *file_args[] = {"--file-selection", "--title=" MAC_NAME,
                                   "--file-filter=Cartridge images (*.kvd) | *.kvd *.KVD",
                                   "--file-filter=All files | *", nullptr};
        const char *dir_args[] = {"--file-selection", "--directory", "--title=" MAC_NAME, nullptr};
        // zenity is preferred, and kdialog is only tried when zenity is not found.
        status = mac_run_capture(tool.c_str(), folder ? dir_args : file_args, &got);
    } else if (!(tool = mac_which("kdialog")).empty()) {
        std::string home = mac_home();
        const char *start = home.empty() ? "/" : home.c_str();
        const char *file_args[] = {"--title",
                                   MAC_NAME,
                                   "--getopenfilename",
                                   start,
                                   "*.kvd *.KVD|Cartridge images (*.kvd)\n*|All files",
                                   nullptr};
        const char *dir_args[] = {"--title", MAC_NAME, "--getexistingdirectory", start, nullptr};
        status = mac_run_capture(tool.c_str(), folder ? dir_args : file_args, &got);
    } else {
        return -1;
    }
    // Exit status 1 is treated as no choice (0). Any other nonzero status, or a failed spawn,
    // gives -1.
    if (status == 1) return 0;
    if (status != 0) return -1;
    while (!got.empty() && (got.back() == '\n' || got.back() == '\r'))
        got.pop_back();
    struct stat st;
    // The reply is refused when it does not fit out with its terminator (with size 1024, at most
    // 1023 characters), does not exist, or is a folder when a file was asked for or the reverse.
    if (got.empty() || (int)got.size() >= size || stat(got.c_str(), &st) ||
        (S_ISDIR(st.st_mode) != (folder != 0)))
        return 0;
    std::memcpy(out, got.c_str(), got.size() + 1);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Desktop integration

void mac_register(const char *app) {
    std::string path = mac_menu_entry_path();
    // The applications folder is made first. A failed write is not reported to the caller.
    mac_mkdirs(path.substr(0, path.rfind('/')), 0755);
    mac_write_file(path.c_str(), mac_desktop_entry(app), 0644);
}

bool mac_has_dock() { return false; }

// No dock here: the menu entry that mac_register made is the launcher, and removing the
// tile withdraws it, when it is still the one made for this application.
void mac_dock(const char *app, int add) {
    if (add) return;
    std::string path = mac_menu_entry_path();
    // The entry is removed only when its text is exactly what mac_desktop_entry(app) yields, so an
    // edited entry or one for another path stays.
    if (mac_file_is(path.c_str(), mac_desktop_entry(app))) unlink(path.c_str());
}

bool mac_trash(const char *path) {
    // Only absolute paths are taken. That guarantees a slash for strrchr, so base is always valid.
    if (path[0] != '/') return false;
    std::string trash = mac_data_home() + "/Trash";
    mac_mkdirs(trash + "/files", 0700);
    mac_mkdirs(trash + "/info", 0700);
    const char *base = std::strrchr(path, '/') + 1;
    std::string enc;
    // The original path is percent-encoded byte by byte with upper-case hex. For example a space
    // becomes %20, while letters, digits and "/-._~" stay as they are.
    for (const u8 *p = (const u8 *)path; *p; p++) {
        if (std::isalnum(*p) || std::strchr("/-._~", *p))
            enc += (char)*p;
        else {
            char h[4];
            std::snprintf(h, sizeof h, "%%%02X", *p);
            enc += h;
        }
    }
    char when[32];
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    // The deletion date is local time without a zone.
    strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string info_text = "[Trash Info]\nPath=" + enc + "\nDeletionDate=" + when + "\n";
    // Candidate names are base, base.2 up to base.999. O_EXCL reserves each info name, so an
    // existing one moves on to the next number. The info file is written before the move, so a
    // trashed file always has its info.
    for (int i = 1; i < 1000; i++) {
        std::string name = i == 1 ? base : std::string(base) + "." + std::to_string(i);
        std::string info = trash + "/info/" + name + ".trashinfo";
        int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        bool ok = write(fd, info_text.data(), info_text.size()) == (ssize_t)info_text.size();
        ok = close(fd) == 0 && ok;
        std::string target = trash + "/files/" + name;
        // RENAME_NOREPLACE never overwrites an existing trashed file. When the target exists, the
        // reserved info file is removed and the next name is tried. Any other failure, such as a
        // path on another filesystem, returns false.
        if (ok && renameat2(AT_FDCWD, path, AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        int err = errno;
        unlink(info.c_str());
        if (ok && err == EEXIST) continue;
        return false;
    }
    return false;
}
