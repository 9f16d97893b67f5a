// The data folder and the installer: started from the desktop, the program settles its
// data folder, and an application outside an installed place offers to install itself.
#include "app/canvas.h"
#include "app/dist/internal.h"
#include "app/dist/dist.h"
#include "app/platform.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The installer's one shared state: inst_open fills it, inst_step pages through it, and
// inst_install and inst_uninstall update the recorded path and desktop flag.
Installer inst;

static bool home_ends_with(const char *s, const char *tail) {
    size_t n = std::strlen(s), t = std::strlen(tail);
    return n >= t && !std::strcmp(s + n - t, tail);
}

// Copies into one of the installer's 1024-byte text buffers, cut to fit.
static void home_copy(char *dst, const char *src) {
    // At most 1023 bytes are kept, leaving room for the terminator; memmove allows source and
    // destination to overlap.
    size_t n = strnlen(src, 1023);
    std::memmove(dst, src, n);
    dst[n] = 0;
}

// ---------------------------------------------------------------------------------------
// The record of the installation

int inst_parse_record(const char *text, size_t n, InstallRecord &r) {
    // Reset first, so a damaged record leaves an empty path and flag 0.
    r.path[0] = 0;
    r.desk = 0;
    size_t eol = 0;
    while (eol < n && text[eol] != '\n')
        eol++;
    size_t len = eol;
    if (len && text[len - 1] == '\r') len--;
    // The path line must be non-empty and fit r.path with its terminator.
    if (len == 0 || len >= sizeof r.path) return RECORD_DAMAGED;
    for (size_t i = 0; i < len; i++)
        if ((u8)text[i] < 0x20 || text[i] == 0x7f) return RECORD_DAMAGED;
    std::memcpy(r.path, text, len);
    r.path[len] = 0;
    // The flag line: missing counts as 0; anything but a lone 0 or 1 is damage.
    size_t p = eol < n ? eol + 1 : n;
    size_t e = p;
    while (e < n && text[e] != '\n')
        e++;
    std::string flag(text + p, e - p);
    if (!flag.empty() && flag.back() == '\r') flag.pop_back();
    // e + (e < n) steps over the flag line's newline. Anything after it other than blank lines and
    // spaces is damage, so "/a/App\n1\nx" is refused.
    for (size_t i = e + (e < n); i < n; i++)
        if (text[i] != '\n' && text[i] != '\r' && text[i] != ' ') return RECORD_DAMAGED;
    if (flag.empty()) return RECORD_OK;
    if (flag != "0" && flag != "1") return RECORD_DAMAGED;
    r.desk = flag[0] - '0';
    return RECORD_OK;
}

bool inst_record_valid(const char *path) {
    // The path must be absolute and end in the application suffix.
    if (path[0] != '/' || !home_ends_with(path, mac_app_suffix())) return false;
    char real[PATH_MAX];
    if (!realpath(path, real) || std::strcmp(real, path))
        return false; // not resolved: it holds a link or a . or .. component
    struct stat st;
    // lstat does not follow a final link, so only a regular file owned by the current user passes.
    return !lstat(path, &st) && S_ISREG(st.st_mode) && st.st_uid == getuid();
}

bool inst_is_installed(const char *self, const char *old) {
    std::string dir(self);
    // dir is self up to its last '/'. With no '/', dir is empty and only the recorded path can
    // match.
    dir.resize(dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));
    if (home_ends_with(dir.c_str(), "/Applications") || home_ends_with(dir.c_str(), "/.local/bin"))
        return true;
    return old[0] && !std::strcmp(self, old);
}

// Written beside the record and renamed over it, so a full disk keeps the old record
// whole and a link in its place is replaced rather than followed.
static bool inst_write_record() {
    // Created in the working directory, which plat_home has made the data folder.
    char tmp[] = "install_path.XXXXXX";
    int fd = mkstemp(tmp);
    if (fd < 0) return false;
    FILE *f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        unlink(tmp);
        return false;
    }
    bool ok = std::fprintf(f, "%s\n%d\n", inst.old, inst.old_desk) > 0;
    ok = fchmod(fileno(f), 0644) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    // On any failure the temporary file is removed and the old record stays as it was.
    if (ok && rename(tmp, "install_path") == 0) return true;
    unlink(tmp);
    return false;
}

// Reads "install_path" from the working directory into inst.old and inst.old_desk;
// RECORD_NONE when there is none.
static int inst_read_record() {
    inst.old[0] = 0;
    inst.old_desk = 0;
    FILE *f = std::fopen("install_path", "rb");
    if (!f) return RECORD_NONE;
    char buf[4096];
    size_t n = std::fread(buf, 1, sizeof buf, f);
    // A record longer than the 4096-byte buffer is treated as damaged, not cut.
    bool more = std::fgetc(f) != EOF;
    std::fclose(f);
    InstallRecord r;
    if (more || inst_parse_record(buf, n, r) != RECORD_OK) return RECORD_DAMAGED;
    home_copy(inst.old, r.path);
    inst.old_desk = r.desk;
    return RECORD_OK;
}

// ---------------------------------------------------------------------------------------
// Installer state

void inst_open(const char *self) {
    home_copy(inst.self, self);
    int rec = inst_read_record();
    inst.dropped = false;
    // A damaged record, or one naming a file that fails inst_record_valid, is dropped.
    // inst.dropped makes page 0 say so.
    if (rec == RECORD_DAMAGED || (rec == RECORD_OK && !inst_record_valid(inst.old))) {
        inst.dropped = true;
        inst.old[0] = 0;
        inst.old_desk = 0;
    }
    home_copy(inst.link_path, mac_link_path().c_str());
    if (inst.old[0]) {
        home_copy(inst.dir, inst.old);
        *std::strrchr(inst.dir, '/') = 0;
        if (!inst.dir[0]) home_copy(inst.dir, "/");
    } else {
        std::string apps = mac_home() + "/Applications";
        // mkdir fails harmlessly when the folder already exists.
        mkdir(apps.c_str(), 0755);
        home_copy(inst.dir, apps.c_str());
    }
    inst.dst[0] = 0;
    inst.page = 0;
    inst.err = nullptr;
    inst.dock = 1;
    inst.desk = 0;
    inst.shown[0] = inst.shown_for[0] = 0;
}

void inst_shown() {
    // Cached: the shown text is rebuilt only when inst.dir changes.
    if (inst.shown_for[0] && !std::strcmp(inst.shown_for, inst.dir)) return;
    std::string form = inst.dir, home = mac_home();
    // Home is shortened to "~" only at a component boundary: with home "/home/u", "/home/u/x"
    // becomes "~/x", but "/home/u2" is kept whole.
    if (!home.empty() && form.compare(0, home.size(), home) == 0 &&
        (form.size() == home.size() || form[home.size()] == '/'))
        form = "~" + form.substr(home.size());
    std::string s = form;
    // Leading characters are dropped one at a time behind "..." until the text fits cw - 105
    // pixels, or none are left to drop.
    for (size_t drop = 1; text_w(f_item, s.c_str()) > cw - 105 && drop <= form.size(); drop++)
        s = "..." + form.substr(drop);
    home_copy(inst.shown, s.c_str());
    home_copy(inst.shown_for, inst.dir);
}

static bool inst_fail(const char *why, int page) {
    inst.err = why;
    inst.page = page;
    return false;
}

void inst_install() {
    struct stat st;
    if (stat(inst.dir, &st) || !S_ISDIR(st.st_mode)) {
        inst_fail("That folder is gone. Pick another one.", 2);
        return;
    }
    // A line end in the path could not be recorded nor put in a desktop entry.
    if (access(inst.dir, W_OK) || std::strchr(inst.dir, '\n')) {
        inst_fail("Can't write there. Pick another folder.", 2);
        return;
    }
    // A folder too deep for the installed name would get a cut name of its own.
    if (std::snprintf(inst.dst, sizeof inst.dst, "%s%s", std::strcmp(inst.dir, "/") ? inst.dir : "",
                      mac_app_suffix()) >= (int)sizeof inst.dst) {
        inst.dst[0] = 0;
        inst_fail("Can't write there. Pick another folder.", 2);
        return;
    }
    char real[PATH_MAX];
    // Installing onto the running file itself skips the copy.
    bool same = realpath(inst.dst, real) && !std::strcmp(real, inst.self);
    if (!same) {
        // Only a regular file (an earlier copy) is ever replaced; the copy lands beside it
        // and is renamed over it.
        if ((!lstat(inst.dst, &st) && !S_ISREG(st.st_mode)) ||
            !mac_copy_file(inst.self, inst.dst)) {
            inst_fail("Copy failed. Out of space?", 2);
            return;
        }
    }
    const char *app = realpath(inst.dst, real) ? real : inst.dst;
    mac_register(app);
    if (inst.dock && mac_has_dock()) mac_dock(app, 1);
    // Desktop entries are handled when asked for now or made by an earlier install.
    if (inst.desk || inst.old_desk) {
        std::string entry = mac_desktop_entry(inst.old[0] ? inst.old : app);
        // An existing entry is removed only when its content exactly matches what the installer
        // writes for the old or the new path.
        if (mac_file_is(inst.link_path, entry) ||
            mac_file_is(inst.link_path, mac_desktop_entry(app)))
            unlink(inst.link_path);
        bool made = false;
        if (inst.desk) {
            std::string desk = inst.link_path;
            mkdir(desk.substr(0, desk.rfind('/')).c_str(), 0755);
            FILE *f = nullptr;
            struct stat ls;
            // A failing lstat means nothing is there, and "wx" opens only a new file, so an
            // existing file or link is never written through.
            if (lstat(inst.link_path, &ls) && (f = std::fopen(inst.link_path, "wx"))) {
                std::string e = mac_desktop_entry(app);
                made = std::fwrite(e.data(), 1, e.size(), f) == e.size();
                made = std::fclose(f) == 0 && made;
                chmod(inst.link_path, 0755);
            }
        }
        // The flag becomes whether an entry now exists; it is saved with the path in the record.
        inst.old_desk = made;
    }
    home_copy(inst.old, app);
    inst_write_record();
    inst.err = nullptr;
    inst.page = 1;
}

void inst_uninstall() {
    // Only what the record names, and only while it is still what the installer made.
    if (!inst.old[0] || !inst_record_valid(inst.old)) {
        inst_fail("That's not the installed copy. Nothing was removed.", 12);
        return;
    }
    // Trashing is tried first; removal fails only when both trashing and unlink fail.
    if (!mac_trash(inst.old) && unlink(inst.old)) {
        inst_fail("Couldn't remove it. Is it running?", 12);
        return;
    }
    mac_dock(inst.old, 0);
    if (inst.old_desk && mac_file_is(inst.link_path, mac_desktop_entry(inst.old)))
        unlink(inst.link_path);
    unlink("install_path");
    inst.old[0] = 0;
    inst.old_desk = 0;
    inst.page = 11;
}

// ---------------------------------------------------------------------------------------
// The window

static void inst_frame(const char *title, const char *line1, const char *line2) {
    logo(8, 2);
    text_r(cw - 8, 10, f_small, 0xB87868, MAC_NAME);
    panel(8, 36, cw - 16, ch - 44, 0x682820, 0xE8A088);
    tab(16, 30, title);
    if (line1) text(18, 48, f_item, 0xF8F8F8, line1);
    if (line2) text(18, 64, f_small, 0xB87868, line2);
}

int inst_step() {
    int by = ch - 30;
    // 27 is the Escape key code.
    bool esc = gfx_key == 27;
    // Pages: 0 choose, 1 installed, 2 install error, 10 confirm removal, 11 removed, 12 removal
    // error. A return of 0 keeps the window; 1 after finishing, 2 on cancel or an unknown page.
    switch (inst.page) {
    case 0: {
        inst_frame("INSTALL", nullptr, nullptr);
        text(18, 46, f_item, 0xF8F8F8, "Install to");
        fill(18, 61, cw - 98, 15, 0x300C08);
        inst_shown();
        text(22, 62, f_item, 0x40E040, inst.shown);
        if (gfx_button(cw - 74, 61, 56, "Change")) {
            char picked[1024];
            // The folder changes only on an actual pick; a cancel keeps it.
            if (plat_pick(1, picked, sizeof picked) == 1) home_copy(inst.dir, picked);
        }
        if (mac_has_dock()) {
            gfx_check(26, 86, "Add to Dock", &inst.dock);
            gfx_check(130, 86, "Desktop alias", &inst.desk);
        } else {
            gfx_check(26, 86, "Desktop alias", &inst.desk);
        }
        const char *note = inst.old[0]    ? "Already installed. This updates it."
                           : inst.dropped ? "The old install record was ignored."
                                          : nullptr;
        if (note) text(18, 104, f_small, 0xB87868, note);
        // The else-if chain acts on at most one button per frame.
        if (gfx_button(18, by, 84, "Install"))
            inst_install();
        else if (gfx_button(108, by, 84, "Cancel") || esc)
            return 2;
        else if (inst.old[0] && gfx_button(198, by, 84, "Uninstall"))
            inst.page = 10;
        return 0;
    }
    case 1:
        inst_frame("DONE", "Installed.", "Pick your ROM on first launch.");
        if (gfx_button(18, by, 84, "Play")) {
            mac_spawn(inst.dst);
            return 1;
        }
        if (gfx_button(108, by, 84, "Close") || esc) return 1;
        return 0;
    case 2:
    case 12:
        inst_frame("OOPS", inst.err, nullptr);
        // Back returns to the page whose action failed: 2 to 0, 12 to 10.
        if (gfx_button(18, by, 84, "Back") || esc) inst.page = inst.page == 2 ? 0 : 10;
        return 0;
    case 10:
        inst_frame("UNINSTALL", "Remove " MAC_NAME "?", "Saves, settings and your ROM are kept.");
        if (gfx_button(18, by, 84, "Remove"))
            inst_uninstall();
        else if (gfx_button(108, by, 84, "Cancel") || esc)
            inst.page = 0;
        return 0;
    case 11:
        inst_frame("BYE", "Removed.", nullptr);
        if (gfx_button(18, by, 84, "Close") || esc) return 1;
        return 0;
    }
    return 2;
}

// ---------------------------------------------------------------------------------------
// Start from the desktop

bool plat_home() {
    std::string data = mac_data_dir(), older = mac_older_dir();
    std::string older_rom = older + "/vtr2.kvd";
    struct stat st;
    // The older data folder is moved to the new place only when the new one is missing and the
    // older one holds a ROM.
    if (stat(data.c_str(), &st) && !stat(older_rom.c_str(), &st))
        rename(older.c_str(), data.c_str());
    // The data home itself may not exist yet in a fresh account.
    std::string parent = data.substr(0, data.rfind('/'));
    // Each ancestor is made in turn, errors ignored; for "/home/u/.local/share" that is "/home",
    // "/home/u", "/home/u/.local", then the whole path.
    for (size_t i = 1; i <= parent.size(); i++)
        if (i == parent.size() || parent[i] == '/') mkdir(parent.substr(0, i).c_str(), 0755);
    mkdir(data.c_str(), 0755);
    if (chdir(data.c_str())) {
        plat_error("Can't open the data folder.");
        return false;
    }
    // The application is the AppImage we run from; without one there is nothing to install.
    const char *image = std::getenv("APPIMAGE");
    char self[PATH_MAX];
    // Without a usable image path, or with one too long for inst.self, the program just starts.
    if (!image || !image[0] || !realpath(image, self) || stat(self, &st) || !S_ISREG(st.st_mode) ||
        std::strlen(self) >= sizeof inst.self)
        return true;
    // Only the recorded path is needed here; inst_open reads and checks the record again.
    inst_read_record();
    if (inst_is_installed(self, inst.old)) return true;
    inst_open(self);
    gfx_window(L"Install " MAC_NAME, 320, 160, inst_step);
    // The installer window has been shown, so the process ends instead of starting the game.
    return false;
}
