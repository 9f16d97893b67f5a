/*
 * Tests for the installer and the data folder: parsing the install record, deciding whether a
 * running AppImage already sits in an installed place, choosing and taking over the data folder,
 * and copying, recording, linking and trashing the program. Every test runs inside a TempHome, so
 * all paths land in a throwaway home. The Installing fixture puts a pretend AppImage in Downloads
 * and enters the data folder, which is where plat_home leaves the process. The shared inst state
 * is filled by inst_open; tests then adjust fields such as desk or dir before inst_install or
 * inst_uninstall, and read the outcome from inst.page and inst.err.
 */
#include "app/canvas.h"
#include "app/dist/dist.h"
#include "fixture.h"

#include <cstring>

namespace {

// Each text either parses to RECORD_OK with the expected path and flag, or is RECORD_DAMAGED. CRLF
// endings are accepted. An empty path, a flag other than 0 or 1, a third line, or a control byte
// in the path all damage the record.
TEST(InstallRecord, Parsing) {
    struct Case {
        const char *text;
        int result;
        const char *path;
        int desk;
    } cases[] = {
        {"/home/a/Applications/x.AppImage\n1\n", RECORD_OK, "/home/a/Applications/x.AppImage", 1},
        {"/a/b\n0\n", RECORD_OK, "/a/b", 0},
        {"/a/b\r\n1\r\n", RECORD_OK, "/a/b", 1},
        {"/a/b\n", RECORD_OK, "/a/b", 0}, // a missing flag counts as 0
        {"/a/b", RECORD_OK, "/a/b", 0},
        {"", RECORD_DAMAGED, "", 0},
        {"\n1\n", RECORD_DAMAGED, "", 0},
        {"/a/b\n2\n", RECORD_DAMAGED, "", 0},
        {"/a/b\nyes\n", RECORD_DAMAGED, "", 0},
        {"/a/b\n1\nrm -rf /\n", RECORD_DAMAGED, "", 0},
        {"/a/\x01b\n1\n", RECORD_DAMAGED, "", 0},
    };
    for (const Case &c : cases) {
        InstallRecord r;
        int got = inst_parse_record(c.text, std::strlen(c.text), r);
        EXPECT_EQ(got, c.result) << c.text;
        if (got == RECORD_OK) {
            EXPECT_STREQ(r.path, c.path) << c.text;
            EXPECT_EQ(r.desk, c.desk) << c.text;
        }
    }
    // A single overlong path line is refused as damaged rather than accepted.
    std::string long_line(1100, 'a');
    InstallRecord r;
    EXPECT_EQ(inst_parse_record(long_line.c_str(), long_line.size(), r), RECORD_DAMAGED);
}

// The table shows which places count as installed: a file directly inside any folder named exactly
// Applications, at any depth, or inside .local/bin. A subfolder of Applications, or a folder whose
// name only ends in Applications, does not count. Anywhere else, the file counts only when its
// path equals the recorded old path.
TEST(InstallRecord, InstalledPlaces) {
    struct Case {
        const char *self, *old;
        bool installed;
    } cases[] = {
        {"/Applications/x.AppImage", "", true},
        {"/home/a/Applications/x.AppImage", "", true},
        {"/home/a/Stuff/Applications/x.AppImage", "", true},
        {"/home/a/.local/bin/x.AppImage", "", true},
        {"/home/a/Applications/Games/x.AppImage", "", false},
        {"/home/a/Downloads/x.AppImage", "", false},
        {"/home/a/Downloads/x.AppImage", "/home/a/Downloads/x.AppImage", true},
        {"/home/a/Downloads/x.AppImage", "/home/a/Downloads/y.AppImage", false},
        {"/home/a/MyApplications/x.AppImage", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(inst_is_installed(c.self, c.old), c.installed) << c.self;
}

using Home = TempHome;

// Each case wipes .local and puts either the image vtr2.kvd or only vtr2.ini in the older folder;
// the new folder may already exist. plat_home must leave the cwd in the new folder. The older
// folder is moved over only when the new one is missing and the older one holds the image; an
// older folder with only settings stays where it is.
TEST_F(Home, DataFolderFollowsXdgAndTakesOverTheOlderOne) {
    struct Case {
        bool new_exists, old_has_rom;
        bool moved;
    } cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
    for (const Case &c : cases) {
        std::string share = home + "/.local/share";
        mac_remove_tree((home + "/.local").c_str());
        std::string older = share + "/Project Corvane", data = share + "/Project Corvane (2)";
        put(older + (c.old_has_rom ? "/vtr2.kvd" : "/vtr2.ini"), "old");
        if (c.new_exists) put(data + "/vtr2.ini", "new");
        ASSERT_TRUE(plat_home());
        char here[PATH_MAX];
        EXPECT_EQ(std::string(getcwd(here, sizeof here)), data);
        EXPECT_EQ(exists(data + "/vtr2.kvd"), c.moved);
        EXPECT_EQ(exists(older), !c.moved);
    }
    // XDG_DATA_HOME is taken only when absolute.
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    ASSERT_TRUE(plat_home());
    EXPECT_TRUE(exists(root + "/xdg/Project Corvane (2)"));
    setenv("XDG_DATA_HOME", "relative/xdg", 1);
    // A relative XDG_DATA_HOME is ignored, and the folder falls back to ~/.local/share.
    EXPECT_EQ(mac_data_dir(), home + "/.local/share/Project Corvane (2)");
}

// plat_home succeeds in each of these cases without the installer: no APPIMAGE, an AppImage in an
// installed place, an APPIMAGE naming a missing file, and a copy outside the installed places
// whose path matches the install_path record.
TEST_F(Home, InstalledOrBareProgramStartsWithoutInstaller) {
    EXPECT_TRUE(plat_home()); // no AppImage
    put(home + "/Applications/x.AppImage", "image", 0755);
    setenv("APPIMAGE", (home + "/Applications/x.AppImage").c_str(), 1);
    EXPECT_TRUE(plat_home());
    setenv("APPIMAGE", (root + "/missing.AppImage").c_str(), 1);
    EXPECT_TRUE(plat_home());
    // The recorded copy outside an installed place.
    put(home + "/Games/Project Corvane (2).AppImage", "image", 0755);
    setenv("APPIMAGE", (home + "/Games/Project Corvane (2).AppImage").c_str(), 1);
    // The record has two lines: the installed path, then the desktop-link flag.
    put(mac_data_dir() + "/install_path", home + "/Games/Project Corvane (2).AppImage\n0\n");
    EXPECT_TRUE(plat_home());
}

// A regular file where the data folder should be makes plat_home fail instead of starting
// somewhere else.
TEST_F(Home, DataFolderThatCannotBeEnteredEndsTheStart) {
    put(home + "/.local/share/Project Corvane (2)", "a file in the way");
    EXPECT_FALSE(plat_home());
}

struct Installing : TempHome {
    std::string image = "\x7f"
                        "ELF pretend AppImage",
                self, data, app, entry, link;
    void SetUp() override {
        TempHome::SetUp();
        self = home + "/Downloads/corvane.AppImage";
        put(self, image, 0755);
        data = home + "/.local/share/Project Corvane (2)";
        mkdir((home + "/.local").c_str(), 0755);
        mkdir((home + "/.local/share").c_str(), 0755);
        mkdir(data.c_str(), 0755);
        ASSERT_EQ(chdir(data.c_str()), 0);
        app = home + "/Applications/Project Corvane (2).AppImage";
        // entry and link are relative to home, so they can be compared directly against tree(home)
        // results.
        entry = "/.local/share/applications/project-corvane-2.desktop";
        link = "/Desktop/Project Corvane (2).desktop";
    }
};

TEST_F(Installing, InstallThenUninstallLeavesOnlyTheDataAndTheTrash) {
    inst_open(self.c_str());
    EXPECT_EQ(std::string(inst.dir), home + "/Applications");
    EXPECT_FALSE(inst.old[0]);
    // desk = 1 also asks for a desktop link next to the menu entry.
    inst.desk = 1;
    inst_install();
    // Page 1 follows a successful install; on failure, inst.err holds the message that is printed.
    ASSERT_EQ(inst.page, 1) << (inst.err ? inst.err : "");
    EXPECT_EQ(get(app), image);
    struct stat st;
    ASSERT_EQ(stat(app.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_EQ(get(data + "/install_path"), app + "\n1\n");
    EXPECT_EQ(get(home + entry), mac_desktop_entry(app.c_str()));
    EXPECT_EQ(get(home + link), mac_desktop_entry(app.c_str()));
    // Only the original download, the copy, the record and both desktop files exist; tree lists no
    // folders.
    EXPECT_EQ(tree(home), (std::set<std::string>{"/Downloads/corvane.AppImage",
                                                 "/Applications/Project Corvane (2).AppImage",
                                                 "/.local/share/Project Corvane (2)/install_path",
                                                 entry, link}));

    // A later start of the installer finds the record and removes exactly that.
    inst_open(self.c_str());
    EXPECT_EQ(std::string(inst.old), app);
    EXPECT_EQ(inst.old_desk, 1);
    // Page 11 follows a successful uninstall. The copy goes to the trash as a files/info pair, and
    // the menu entry, the desktop link and the record are all removed.
    inst_uninstall();
    ASSERT_EQ(inst.page, 11) << (inst.err ? inst.err : "");
    EXPECT_EQ(tree(home), (std::set<std::string>{
                              "/Downloads/corvane.AppImage",
                              "/.local/share/Trash/files/Project Corvane (2).AppImage",
                              "/.local/share/Trash/info/Project Corvane (2).AppImage.trashinfo"}));
    std::string info =
        get(home + "/.local/share/Trash/info/Project Corvane (2).AppImage.trashinfo");
    // The trashinfo Path is percent-encoded: a space becomes %20, and the parentheses become %28
    // and %29.
    EXPECT_NE(info.find("Path=" + home + "/Applications/Project%20Corvane%20%282%29.AppImage\n"),
              std::string::npos)
        << info;
}

TEST_F(Installing, ReinstallOverTheRunningCopyAndDropTheDesktopLink) {
    inst_open(self.c_str());
    inst.desk = 1;
    inst_install();
    ASSERT_EQ(inst.page, 1);
    // Now run from the installed copy's folder under the installed name.
    inst_open(app.c_str());
    // Opening from the installed copy starts with desk at 0, even though the record says 1, so
    // this install drops the link and rewrites the flag as 0.
    EXPECT_EQ(inst.desk, 0);
    inst_install();
    ASSERT_EQ(inst.page, 1);
    EXPECT_EQ(get(app), image);
    EXPECT_FALSE(exists(home + link));
    EXPECT_EQ(get(data + "/install_path"), app + "\n0\n");
    // A link in place of the record is replaced, not written through.
    std::string elsewhere = root + "/elsewhere";
    put(elsewhere, "not the record");
    std::remove((data + "/install_path").c_str());
    ASSERT_EQ(symlink(elsewhere.c_str(), (data + "/install_path").c_str()), 0);
    // The record is replaced by a regular file; the link's target keeps its text.
    inst_install();
    ASSERT_EQ(inst.page, 1);
    EXPECT_EQ(get(elsewhere), "not the record");
    struct stat st;
    ASSERT_EQ(lstat((data + "/install_path").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(get(data + "/install_path"), app + "\n0\n");
}

TEST_F(Installing, ForeignOrDamagedRecordsRemoveNothing) {
    std::string victim = home + "/Documents/Project Corvane (2).AppImage";
    put(victim + "/precious.txt", "keep me"); // a folder under the installed name
    std::string elsewhere = home + "/Documents/notes.txt";
    put(elsewhere, "keep me too");
    mkdir((home + "/Documents/Link").c_str(), 0755);
    symlink(elsewhere.c_str(), (home + "/Documents/Link/Project Corvane (2).AppImage").c_str());
    // Each record points at something the installer must not touch: a folder under the installed
    // name, a link, a file with another name, home itself, or garbage.
    const std::string records[] = {
        victim + "\n0\n",    home + "/Documents/Link/Project Corvane (2).AppImage\n0\n",
        elsewhere + "\n0\n", home + "\n1\n",
        "garbage\x01\n7\n",
    };
    // An empty record is written first so that before already lists install_path; the later puts
    // change only its contents, not the tree.
    put(data + "/install_path", "");
    auto before = tree(home);
    for (const std::string &rec : records) {
        put(data + "/install_path", rec);
        inst_open(self.c_str());
        EXPECT_FALSE(inst.old[0]) << rec;
        EXPECT_TRUE(inst.dropped) << rec;
        // Even when the removal is asked for, nothing goes.
        std::snprintf(inst.old, sizeof inst.old, "%s", rec.substr(0, rec.find('\n')).c_str());
        inst_uninstall();
        EXPECT_EQ(inst.page, 12) << rec;
        EXPECT_EQ(tree(home), before) << rec;
    }
}

TEST_F(Installing, InstallErrors) {
    inst_open(self.c_str());
    std::snprintf(inst.dir, sizeof inst.dir, "%s/gone", root.c_str());
    inst_install();
    EXPECT_EQ(inst.page, 2);
    EXPECT_STREQ(inst.err, "That folder is gone. Pick another one.");
    // Root ignores permission bits, so the read-only case runs only for other users.
    if (getuid() != 0) { // root writes anywhere
        std::string ro = root + "/readonly";
        mkdir(ro.c_str(), 0555);
        std::snprintf(inst.dir, sizeof inst.dir, "%s", ro.c_str());
        inst_install();
        EXPECT_STREQ(inst.err, "Can't write there. Pick another folder.");
    }
    // A folder so deep that the installed name would not fit in the path gets nothing.
    std::string deep = root;
    while (deep.size() < 800)
        deep += "/" + std::string(200, 'd');
    deep += "/" + std::string(1009 - deep.size(), 'e'); // 1010 characters
    for (size_t i = root.size() + 1; i <= deep.size(); i++)
        if (i == deep.size() || deep[i] == '/') mkdir(deep.substr(0, i).c_str(), 0755);
    std::snprintf(inst.dir, sizeof inst.dir, "%s", deep.c_str());
    inst_install();
    EXPECT_EQ(inst.page, 2);
    EXPECT_STREQ(inst.err, "Can't write there. Pick another folder.");
    // The refusal comes before anything is written into deep.
    EXPECT_TRUE(tree(deep).empty());
    // A folder in the way of the copy is never replaced.
    put(home + "/Apps/Project Corvane (2).AppImage/keep", "x");
    std::snprintf(inst.dir, sizeof inst.dir, "%s/Apps", home.c_str());
    inst_install();
    EXPECT_STREQ(inst.err, "Copy failed. Out of space?");
    EXPECT_TRUE(exists(home + "/Apps/Project Corvane (2).AppImage/keep"));
    EXPECT_FALSE(exists(data + "/install_path"));
}

// gfx_canvas sets up the canvas whose width cw limits the shown text. The home prefix becomes ~
// only when a '/' or the end of the path follows it. A long path is cut from the front behind
// "..." and keeps its tail.
TEST_F(Installing, FolderShownWithTildeAndCutFromTheFront) {
    gfx_canvas(320, 160);
    inst_open(self.c_str());
    inst_shown();
    EXPECT_STREQ(inst.shown, "~/Applications");
    std::snprintf(inst.dir, sizeof inst.dir, "%s", home.c_str());
    inst_shown();
    EXPECT_STREQ(inst.shown, "~");
    std::snprintf(inst.dir, sizeof inst.dir, "%sx", home.c_str()); // HOME is a prefix, not a parent
    inst_shown();
    EXPECT_NE(inst.shown[0], '~');
    std::string deep = home + "/" + std::string(200, 'd') + "/tail";
    std::snprintf(inst.dir, sizeof inst.dir, "%s", deep.c_str());
    inst_shown();
    std::string shown = inst.shown;
    EXPECT_EQ(shown.compare(0, 3, "..."), 0);
    EXPECT_EQ(shown.substr(shown.size() - 5), "/tail");
    EXPECT_LE(text_w(f_item, inst.shown), cw - 105);
}

TEST(DesktopEntry, ExecQuotesThePath) {
    std::string e = mac_desktop_entry("/home/a b/$x\"y\\z%.AppImage");
    EXPECT_NE(e.find("Exec=\"/home/a b/\\\\$x\\\\\"y\\\\\\\\z%%.AppImage\"\n"), std::string::npos)
        << e;
}

} // namespace

namespace {

TEST_F(Installing, EscapeGoesBackOrCloses) {
    gfx_canvas(320, 160);
    inst_open(self.c_str());
    struct Case {
        int page, result, next;
    } cases[] = {{0, 2, 0}, {1, 1, 1}, {2, 0, 0}, {10, 0, 0}, {11, 1, 11}, {12, 0, 10}};
    for (const Case &c : cases) {
        inst.page = c.page;
        inst.err = "error";
        gfx_begin();
        // 27 is the ASCII Escape key code.
        gfx_key = 27;
        EXPECT_EQ(gfx_frame(inst_step, false), c.result) << c.page;
        EXPECT_EQ(inst.page, c.next) << c.page;
    }
    // Change, Desktop alias, Install, Cancel: two Tabs and Enter install.
    inst.page = 0;
    gfx_begin();
    for (int key : {0, 9, 9, 13}) {
        gfx_key = key;
        EXPECT_EQ(gfx_frame(inst_step, false), 0);
    }
    // Enter on the focused Install button installs into the default folder, so the copy appears at
    // app.
    EXPECT_EQ(inst.page, 1);
    EXPECT_TRUE(exists(app));
}

} // namespace
