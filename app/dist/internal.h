// Internals of the distribution helpers shared by their units and tests.
#pragma once
#include "core/types.h"

#include <cstddef>
#include <string>

#include "app/dist/dist.h" // MAC_NAME

// ---- Places ---------------------------------------------------------------------------
// The per-user data home: XDG_DATA_HOME when it is an absolute path, else
// HOME/.local/share (HOME unset counts as empty).
std::string mac_data_home();
std::string mac_data_dir();   // the data folder "Project Corvane (2)" there
std::string mac_older_dir();  // the earlier release's "Project Corvane"
std::string mac_home();       // HOME, or empty
const char *mac_app_suffix(); // "/Project Corvane (2)" plus the platform's application suffix
std::string mac_link_path();  // the desktop link
std::string mac_menu_entry_path();
// The desktop entry that launches the application at app.
std::string mac_desktop_entry(const char *app);
// True when the file at path is a regular file whose whole text is want.
bool mac_file_is(const char *path, const std::string &want);
// Copies a regular file to dst through a temporary file beside it, executable.
bool mac_copy_file(const char *src, const char *dst);
// Removes a folder and everything in it (nothing follows symbolic links).
void mac_remove_tree(const char *path);

// ---- Installer ------------------------------------------------------------------------
struct InstallRecord {
    char path[1024];
    int desk;
};
enum { RECORD_NONE, RECORD_OK, RECORD_DAMAGED };
// Parses the text of "install_path": the resolved application path on the first line and
// the desktop-link flag (0 or 1; missing counts as 0).
int inst_parse_record(const char *text, size_t n, InstallRecord &r);
// The record names something the installer could have made: an absolute, resolved path
// ending in the installed name, a regular file (not a link) of this user.
bool inst_record_valid(const char *path);
// The folder holding the application is an installed place, or it is the recorded copy.
bool inst_is_installed(const char *self, const char *old);

struct Installer {
    char self[1024];
    char old[1024];
    int old_desk;
    bool dropped; // a record existed but failed its check
    char link_path[1024];
    char dir[1024];
    char dst[1024];
    int page;
    const char *err;
    int dock, desk;
    char shown[1024], shown_for[1024];
};
extern Installer inst;
// Sets up the installer for the running application self: reads and checks the record in
// the working directory, chooses the folder to propose.
void inst_open(const char *self);
void inst_install();   // page 1 or 2
void inst_uninstall(); // page 11 or 12
void inst_shown();     // the display form of inst.dir
int inst_step();

// ---- ROM picker -----------------------------------------------------------------------
extern const char *rom_expected_sha1; // 40 lower-case hex digits, or empty: none tested
extern int rom_page;                  // 0-4, or 5: the stored image was refused for rom_reason
extern std::string rom_reason;
extern u8 *rom_buf;
extern size_t rom_len;
// Takes the candidate at path (null: ask the file picker): the page to show, or 9 when
// the image passed every check and was stored.
int rom_browse(const char *path);
bool rom_store();
void rom_free();
int rom_step();
void rom_sha1_hex(const u8 *data, size_t n, char out[41]);

// ---- Updater --------------------------------------------------------------------------
// Build settings, replaceable by tests.
extern std::string update_build_id, update_tag_url, update_image_url, update_pubkey;
extern std::string update_cacert; // extra trusted certificate for curl (tests only)
// The running build's release version (dotted numbers): a signed image must name a
// newer one in its trusted comment ("version:1.2" among its tab-separated fields).
extern std::string update_version;
// The most bytes a release image may have; a larger download is stopped and deleted.
extern u64 update_max_image;
// Compares two versions of dotted decimal numbers (missing parts count as 0): <0, 0 or
// >0; false in ok when either is not such a version.
int update_version_cmp(const std::string &a, const std::string &b, bool *ok);
// The state a tag reference reply leads to: 2 same commit, 3 another, 0 unusable.
int update_parse_tag(const char *json, const char *build_id);
// Checks a minisign signature of file against the base64 public key, reading the file
// in pieces (only the prehashed kind is taken), and that its trusted comment names a
// version newer than update_version; on failure why says what was wrong.
bool update_verify(const char *file, const char *sig, const char *pubkey, std::string &why);
// Waits for the running worker, if any, to finish (tests).
void update_wait();
// Back to the first state of a run (tests).
void update_reset();
extern std::string update_image; // the verified image while the state is 5
