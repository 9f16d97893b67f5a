#include "app/canvas.h"
#include "app/dist/dist.h"
#include "fixture.h"

#include <cstring>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// An image of n bytes with the given title at 0x7FC0, its other bytes varied by seed.
std::string image(size_t n, const char *title = "VANTREL2", u32 seed = 1) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        s[i] = (char)(seed >> 16);
    }
    if (n >= 0x7FC0 + 8) std::memcpy(&s[0x7FC0], title, 8);
    return s;
}

std::string sha1(const std::string &s) {
    char hex[41];
    rom_sha1_hex((const u8 *)s.data(), s.size(), hex);
    return hex;
}

struct Picker : TempHome {
    std::string digest;
    void SetUp() override {
        TempHome::SetUp();
        ASSERT_EQ(chdir(home.c_str()), 0);
        rom_page = 0;
        rom_free();
        gfx_drop[0] = 0;
    }
    void TearDown() override {
        rom_free();
        rom_expected_sha1 = "";
        TempHome::TearDown();
    }
    void expect(const char *digest_of) { rom_expected_sha1 = digest_of; }
};

TEST_F(Picker, ChecksSizeHeaderTitleAndDigest) {
    std::string tested = image(0x10000, "VANTREL2", 7);
    digest = sha1(tested);
    std::string header(512, 'H');
    struct Case {
        const char *name;
        std::string data;
        int page;
    } cases[] = {
        {"smallest", image(0x8000), 2},
        // The runner's largest: a larger image stored would never start.
        {"largest", image(0x200000), 2},
        {"one past largest", image(0x200001), 1},
        {"3 MiB", image(0x300000), 1},
        {"8 MiB", image(0x800000), 1},
        {"one short of smallest", image(0x7fff), 1},
        {"largest with copier header", header + image(0x200000), 2},
        {"bit 9 set without a header", image(0x8200), 1},
        {"wrong title", image(0x10000, "VANTREL3"), 1},
        {"empty", "", 1},
        {"tested release", tested, 9},
        {"tested release with copier header", header + tested, 9},
    };
    expect(digest.c_str());
    for (const Case &c : cases) {
        std::string path = root + "/" + c.name;
        put(path, c.data);
        std::remove("vtr2.kvd");
        put("preview_cache.bin", "old previews");
        EXPECT_EQ(rom_browse(path.c_str()), c.page) << c.name;
        EXPECT_EQ(exists("vtr2.kvd"), c.page == 9) << c.name;
        EXPECT_EQ(exists("preview_cache.bin"), c.page != 9) << c.name;
        if (c.page == 9) {
            EXPECT_EQ(get("vtr2.kvd"), tested) << c.name;
        }
    }
    EXPECT_EQ(rom_browse((root + "/no such file").c_str()), 1);
    // Neither a FIFO nor a device holds the picker up.
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);
    EXPECT_EQ(rom_browse((root + "/fifo").c_str()), 1);
    EXPECT_EQ(rom_browse("/dev/zero"), 1);
    EXPECT_EQ(rom_browse(root.c_str()), 1);
}

TEST_F(Picker, UntestedImageIsStoredOnlyOnUseIt) {
    std::string other = image(0x8000 + 512, "VANTREL2", 3); // bit 9 set: header skipped
    other.replace(512 + 0x7FC0, 8, "VANTREL2");
    put(root + "/other.kvd", other);
    for (const char *expected : {"", "0000000000000000000000000000000000000000"}) {
        expect(expected);
        std::remove("vtr2.kvd");
        EXPECT_EQ(rom_browse((root + "/other.kvd").c_str()), 2);
        EXPECT_FALSE(exists("vtr2.kvd"));
        // "Use it" is the focused first button of page 2.
        rom_page = 2;
        gfx_canvas(320, 160);
        gfx_begin();
        gfx_key = 13;
        EXPECT_EQ(gfx_frame(rom_step, false), 1);
        EXPECT_EQ(get("vtr2.kvd"), other.substr(512));
    }
}

TEST_F(Picker, StoreFailureShowsPageThree) {
    std::string tested = image(0x8000);
    digest = sha1(tested);
    expect(digest.c_str());
    put(root + "/rom", tested);
    mkdir("vtr2.kvd", 0755); // cannot be created as a file
    EXPECT_EQ(rom_browse((root + "/rom").c_str()), 3);
    rmdir("vtr2.kvd");
    // A name that leads to a device is not written through, nor replaced.
    ASSERT_EQ(symlink("/dev/full", "vtr2.kvd"), 0);
    EXPECT_EQ(rom_browse((root + "/rom").c_str()), 3);
    struct stat st {};
    EXPECT_EQ(lstat("vtr2.kvd", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    std::remove("vtr2.kvd");
    // A disk that fills up during the write keeps the image stored before, whole.
    put("vtr2.kvd", "the image stored before");
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &r);
        _exit(rom_browse((root + "/rom").c_str()));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    EXPECT_EQ(get("vtr2.kvd"), "the image stored before");
}

TEST_F(Picker, DropOnAnyPageReplacesTheCandidate) {
    gfx_canvas(320, 160);
    put(root + "/a", image(0x8000, "VANTREL2", 1));
    put(root + "/b", image(0x8000, "VANTREL2", 2));
    put(root + "/bad", image(0x8000, "NOTTHIS!", 2));
    std::snprintf(gfx_drop, sizeof gfx_drop, "%s/a", root.c_str());
    EXPECT_EQ(rom_step(), 0);
    EXPECT_EQ(rom_page, 2);
    EXPECT_EQ(gfx_drop[0], 0);
    std::snprintf(gfx_drop, sizeof gfx_drop, "%s/b", root.c_str());
    rom_step();
    EXPECT_EQ(rom_page, 2);
    EXPECT_TRUE(rom_store());
    EXPECT_EQ(get("vtr2.kvd"), image(0x8000, "VANTREL2", 2));
    std::snprintf(gfx_drop, sizeof gfx_drop, "%s/bad", root.c_str());
    rom_step();
    EXPECT_EQ(rom_page, 1);
    gfx_key = 27;
    EXPECT_EQ(rom_step(), 2); // Esc quits from any page
}

// PATH is the one folder bin (made) for the test's lifetime; later tests in this process
// run tools from the real PATH again.
struct OnlyPath {
    std::string saved;
    explicit OnlyPath(const std::string &bin) {
        mkdir(bin.c_str(), 0755);
        const char *was = std::getenv("PATH");
        saved = was ? was : "";
        setenv("PATH", bin.c_str(), 1);
    }
    ~OnlyPath() { setenv("PATH", saved.c_str(), 1); }
};

// The file picker is whichever of zenity or kdialog is found first on PATH.
TEST_F(Picker, FilePickerCancelledMissingOrPicking) {
    std::string bin = root + "/bin";
    OnlyPath only(bin);
    put(root + "/a", image(0x8000, "VANTREL2", 1));
    EXPECT_EQ(rom_browse((root + "/a").c_str()), 2);
    rom_page = 2;

    EXPECT_EQ(rom_browse(nullptr), 4); // no picker at all
    rom_page = 2;
    put(bin + "/zenity", "#!/bin/sh\nexit 1\n", 0755); // cancelled: nothing changes
    EXPECT_EQ(rom_browse(nullptr), 2);
    EXPECT_TRUE(rom_store());
    EXPECT_EQ(get("vtr2.kvd"), image(0x8000, "VANTREL2", 1));

    // Titled as the program, cartridge images first, every file one filter away.
    put(bin + "/zenity",
        "#!/bin/sh\nfor a; do echo \"$a\"; done > " + root +
            "/args\n"
            "[ \"$1\" = --file-selection ] && echo " +
            root + "/a\n",
        0755);
    char out[1024];
    EXPECT_EQ(plat_pick(0, out, sizeof out), 1);
    EXPECT_EQ(std::string(out), root + "/a");
    EXPECT_EQ(get(root + "/args"), "--file-selection\n--title=Project Corvane (2)\n"
                                   "--file-filter=Cartridge images (*.kvd) | *.kvd *.KVD\n"
                                   "--file-filter=All files | *\n");
    EXPECT_EQ(plat_pick(0, out, 5), 0);          // does not fit
    EXPECT_EQ(plat_pick(1, out, sizeof out), 0); // folder mode never returns a file
    put(bin + "/zenity", "#!/bin/sh\necho " + root + "\n", 0755);
    EXPECT_EQ(plat_pick(1, out, sizeof out), 1);
    EXPECT_EQ(plat_pick(0, out, sizeof out), 0); // file mode never returns a folder

    // kdialog gets the same title and filter in its own words.
    std::remove((bin + "/zenity").c_str());
    put(bin + "/kdialog",
        "#!/bin/sh\nfor a; do echo \"$a\"; done > " + root + "/args\necho " + root + "/a\n", 0755);
    EXPECT_EQ(plat_pick(0, out, sizeof out), 1);
    std::string args = get(root + "/args");
    EXPECT_EQ(args.rfind("--title\nProject Corvane (2)\n--getopenfilename\n", 0), 0u) << args;
    EXPECT_NE(args.find("*.kvd *.KVD|Cartridge images (*.kvd)\n*|All files"), std::string::npos)
        << args;
}

// Without a picker tool the window offers no "Browse..." and opens on the page that says
// to drop the file; with one it offers it.
TEST_F(Picker, BrowseOnlyWithAPickerTool) {
    std::string bin = root + "/bin";
    OnlyPath only(bin);
    gfx_canvas(320, 160);
    const char *had = gfx_record_path;
    gfx_record_path = "unused";
    auto labels = [] {
        gfx_record_begin();
        rom_step();
        std::string all;
        for (const GfxText &t : gfx_texts)
            all += t.s + "|";
        return all;
    };
    for (int page : {0, 1, 2, 4}) {
        rom_page = page;
        std::string shown = labels();
        EXPECT_EQ(shown.find("Browse..."), std::string::npos) << page << ": " << shown;
        EXPECT_EQ(shown.find("Pick another"), std::string::npos) << page << ": " << shown;
    }
    EXPECT_FALSE(plat_can_pick());
    put(bin + "/zenity", "#!/bin/sh\nexit 1\n", 0755);
    EXPECT_TRUE(plat_can_pick());
    rom_page = 0;
    EXPECT_NE(labels().find("Browse..."), std::string::npos);
    gfx_record_path = had;
    gfx_recording = false;
}

} // namespace
