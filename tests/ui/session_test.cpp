// The interactive program for real, in a window on a private X server, driven with
// synthetic key presses: the menu, a setting, a game with save, load and screenshot,
// and the scripted capture run. Window grabs of every step are kept in
// <build>/artifacts/ui/ for a look by eye.
//
// Two programs are driven: the test driver on a tiny cartridge (always), and the real
// program on the test cartridge once that is built.
#include "app/bmp.h"
#include "app/preview.h"
#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "core/machine/machine.h"
#include "core/machine/serial.h"
#include "tests/ui/fixture.h"

#include "tests/ui/xgrab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string BIN = VTR2_BINARY_DIR;
const std::string ART = BIN + "/artifacts/ui";

bool exists(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

std::string sh_out(const std::string &cmd) {
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

std::vector<std::string> list_dir(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

struct BmpInfo {
    int w = 0, h = 0;
    size_t size = 0;
    std::vector<u8> bytes;
    u32 pixel(int x, int y) const {
        size_t at = 54 + 4 * ((size_t)y * w + x);
        if (at + 4 > bytes.size()) return 0;
        return 0xFF000000u | (u32)bytes[at + 2] << 16 | (u32)bytes[at + 1] << 8 | bytes[at];
    }
    // Pixels that are clearly red.
    size_t reds() const {
        size_t n = 0;
        for (size_t at = 54; at + 4 <= bytes.size(); at += 4)
            n += bytes[at + 2] > 200 && bytes[at + 1] < 60 && bytes[at] < 60;
        return n;
    }
};
BmpInfo bmp_info(const std::string &path) {
    std::vector<u8> f = read_file(path);
    BmpInfo b;
    b.size = f.size();
    b.bytes = f;
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return b;
    std::memcpy(&b.w, &f[18], 4);
    std::memcpy(&b.h, &f[22], 4);
    b.h = -b.h;
    return b;
}

// What the driver's canvas drew in its last frame (--record): the header and every text
// with its inked bounds and its box.
struct Drawn {
    bool panel; // a framed panel: its rectangle is the box
    int x0, y0, x1, y1, bx, by, bw, bh;
    u32 colour;
    std::string s;
    bool inside() const {
        if (x1 <= x0) return true; // nothing inked (a space)
        return x0 >= bx && y0 >= by && x1 <= bx + bw && y1 <= by + bh;
    }
};
struct Record {
    long frame = -1;
    int win_w = 0, win_h = 0, px = 0, cw = 0, ch = 0, min_w = 0, min_h = 0;
    std::vector<Drawn> texts;
    const Drawn *find(const std::string &prefix) const {
        for (const Drawn &d : texts)
            if (!d.panel && d.s.rfind(prefix, 0) == 0) return &d;
        return nullptr;
    }
    // The text drawn in the selection colour (the selected row's label).
    std::string selected() const {
        for (const Drawn &d : texts)
            if (!d.panel && d.colour == 0x38c8f8 && d.s != "<" && d.s != ">") return d.s;
        return "";
    }
};
Record read_record(const std::string &path) {
    Record r;
    std::vector<u8> f = read_file(path);
    std::string all(f.begin(), f.end());
    size_t at = 0;
    bool first = true;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos) break;
        std::string line = all.substr(at, end - at);
        at = end + 1;
        if (first) {
            first = false;
            if (std::sscanf(line.c_str(), "frame %ld window %d %d px %d canvas %d %d min %d %d",
                            &r.frame, &r.win_w, &r.win_h, &r.px, &r.cw, &r.ch, &r.min_w,
                            &r.min_h) != 8)
                return Record{};
            continue;
        }
        Drawn d{};
        int used = 0;
        char kind = 0;
        if (std::sscanf(line.c_str(), "%c %d %d %d %d %d %d %d %d %x %n", &kind, &d.x0, &d.y0,
                        &d.x1, &d.y1, &d.bx, &d.by, &d.bw, &d.bh, &d.colour, &used) < 10)
            continue;
        d.panel = kind == 'P';
        d.s = line.substr(used);
        r.texts.push_back(d);
    }
    return r;
}

// How long a wait for a condition may take. What it waits for normally takes well under
// a second; a machine busy with other builds can stretch that many times over, and the
// wait ends as soon as the condition holds.
constexpr std::chrono::milliseconds PATIENCE = 180s;

// One program run in the current folder.
struct Session {
    pid_t pid = -1;
    std::string win; // X window id
    int status = -1;

    void start(const std::vector<std::string> &argv, const char *audio = nullptr,
               bool display = true) {
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (!freopen("stdout.txt", "w", stdout) || !freopen("stderr.txt", "w", stderr))
                _exit(126);
            if (audio) setenv("SDL_AUDIODRIVER", audio, 1);
            // A program that cannot reach the X server ends with its error instead of
            // running on with SDL's off-screen driver, where no window ever shows.
            if (display) setenv("SDL_VIDEODRIVER", "x11", 1);
            if (!display) {
                // No video at all, and no display for the error box to wait on.
                setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
                unsetenv("DISPLAY");
            }
            std::vector<char *> args;
            for (const std::string &a : argv)
                args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    bool running() {
        if (status >= 0) return false;
        int st;
        if (waitpid(pid, &st, WNOHANG) == pid) {
            status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return false;
        }
        return true;
    }
    // Waits for the end; false on timeout (the program is then killed).
    bool wait_exit(std::chrono::milliseconds limit = PATIENCE) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (running()) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                status = 999;
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    // Waits for the program's window to show, as long as the program runs.
    bool find_window(std::chrono::milliseconds limit = PATIENCE) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (running() && std::chrono::steady_clock::now() < end) {
            win =
                sh_out("xdotool search --onlyvisible --name '^Vantrel 2$' 2>/dev/null | head -n 1");
            if (!win.empty()) {
                sh_out("xdotool windowfocus --sync " + win + " 2>/dev/null");
                std::this_thread::sleep_for(300ms);
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // Why a wait failed: whether the program still runs or how it ended, and the end of
    // what it printed.
    std::string why() {
        auto tail = [](const char *file) {
            std::vector<u8> f = read_file(file);
            std::string t(f.begin(), f.end());
            return t.size() > 2000 ? "..." + t.substr(t.size() - 2000) : t;
        };
        std::string state = running() ? "the program is still running"
                            : status == 999
                                ? "the program was killed after the deadline"
                                : "the program ended with status " + std::to_string(status);
        return state + "; its standard output: \"" + tail("stdout.txt") +
               "\"; its standard error: \"" + tail("stderr.txt") + "\"";
    }
    // A key held long enough for the loop to see it, then released long enough for the
    // menu to count the release.
    void press(const std::string &k) {
        sh_out("xdotool keydown " + k + " sleep 0.25 keyup " + k + " sleep 0.2");
    }
    // The window as it is on screen, kept as an artefact.
    BmpInfo grab(const std::string &name) {
        std::vector<u32> px;
        int w, h;
        if (win.empty() || !x_grab(std::stoul(win), px, w, h)) return {};
        mkdir((BIN + "/artifacts").c_str(), 0755);
        mkdir(ART.c_str(), 0755);
        std::string path = ART + "/" + name + ".bmp";
        bmp_save(path.c_str(), px.data(), w, h);
        return bmp_info(path);
    }
    ~Session() {
        if (pid > 0 && running()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

template <typename F> bool eventually(F pred, std::chrono::milliseconds limit = PATIENCE) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A program that cannot reach its X server ends with its error: it does not run on with
// SDL's off-screen driver, where no window ever shows and a wait lasts its whole span.
TEST(SessionWaits, NoServerEndsTheProgram) {
    TempDir dir;
    write_file("cart.kvd", tiny_rom_image());
    const char *was = std::getenv("DISPLAY");
    std::string display = was ? was : "";
    setenv("DISPLAY", ":4093", 1); // no server there
    Session s;
    s.start({BIN + "/tests/ui/ui_driver", dir.path + "/cart.kvd"});
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_FALSE(s.find_window(60s));
    EXPECT_FALSE(s.running()) << "running on without a window: " << s.why();
}

std::string ini_value(const std::string &key) {
    std::vector<u8> f = read_file("vtr2.ini");
    std::string s(f.begin(), f.end());
    size_t at = s.find("\n" + key + " = ");
    if (at == std::string::npos) return "";
    at += key.size() + 4;
    return s.substr(at, s.find('\n', at) - at);
}

// Where the tiny cartridge's two frame counters (work RAM and cartridge RAM $0020) lie
// in a save state of this machine.
struct Counters {
    size_t wram_at = 0, vxg_at = 0;
    Counters() {
        tiny_power_on();
        for (int i = 0; i < 8; i++) {
            wram[0x20 + i] = (u8)(0xA1 + i);
            vxg_ram[0x20 + i] = (u8)(0xB1 + i);
        }
        std::vector<u8> v = kovix_save();
        std::string st(v.begin(), v.end());
        wram_at = st.find("\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8");
        vxg_at = st.find("\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8");
    }
    // Frames since power-on by the work-RAM counter (which starts at 0x5555) and by the
    // cartridge-RAM counter, as a slot file holds them.
    void read(const std::string &file, int &w, int &v) const {
        std::vector<u8> f = read_file(file);
        w = v = -1;
        if (f.size() < vxg_at + 2 || f.size() < wram_at + 2) return;
        w = (f[wram_at] | f[wram_at + 1] << 8) - 0x5555;
        v = f[vxg_at] | f[vxg_at + 1] << 8;
    }
};

// Which program on which cartridge.
struct Target {
    const char *name;
    bool real; // the real program: it also writes the battery file
};

struct Ui : ::testing::TestWithParam<Target> {
    TempDir dir;
    std::string rom;
    std::vector<std::string> argv(std::vector<std::string> extra = {}) {
        std::vector<std::string> a;
        a.push_back(GetParam().real ? BIN + "/vtr2" : BIN + "/tests/ui/ui_driver");
        a.push_back(rom);
        for (auto &e : extra)
            a.push_back(e);
        return a;
    }
    void SetUp() override {
        rom = dir.path + "/cart.kvd";
        if (GetParam().real) {
            std::string cart = BIN + "/cart/vtr2test.kvd";
            if (!exists(cart)) GTEST_SKIP() << "the test cartridge is not built yet";
            write_file(rom, read_file(cart));
        } else {
            write_file(rom, tiny_rom_image());
        }
    }
    std::string art(const std::string &step) { return std::string(GetParam().name) + "_" + step; }
};

// Cases that read the record of what was drawn, which only the driver writes.
struct UiDriver : Ui {};
// Cases that need the test cartridge's polygons, which only the real program runs.
struct UiProgram : Ui {};

TEST_P(Ui, MenuGameSlotsScreenshotQuit) {
    Session s;
    s.start(argv());
    ASSERT_TRUE(s.find_window()) << "no window: " << s.why();
    s.grab(art("01_menu"));
    // The preview run ends by writing its cache; then the monitor shows the game.
    ASSERT_TRUE(eventually([] {
        return read_file("preview_cache.bin").size() == (size_t)PV_CACHE_SIZE;
    })) << s.why();
    std::this_thread::sleep_for(300ms);
    BmpInfo menu = s.grab(art("02_menu_preview"));
    size_t window = (size_t)menu.w * menu.h;
    ASSERT_GT(window, 0u) << "no window grab";
    if (!GetParam().real) {
        EXPECT_GT(menu.reds(), window / 20) << "the monitor shows the preview";
        EXPECT_LT(menu.reds(), window / 2);
    }

    s.press("Down");  // Filter
    s.press("Right"); // Smooth to Scale4x
    s.grab(art("03_menu_filter"));
    s.press("Up");
    // Start game with the Menu key (Escape) held all along: no bounce back to the menu.
    sh_out("xdotool keydown Escape sleep 0.1 keydown Return sleep 0.25 keyup Return sleep 0.6 "
           "keyup Escape sleep 0.2");
    // Entering the game saves the settings.
    ASSERT_TRUE(eventually([] { return exists("vtr2.ini"); })) << s.why();
    EXPECT_EQ(ini_value("filter"), "2");
    std::this_thread::sleep_for(500ms);
    BmpInfo game = s.grab(art("04_game"));
    if (!GetParam().real) {
        EXPECT_GT(game.reds(), window / 2) << "the game fills the window";
    }

    s.press("F2");
    ASSERT_TRUE(eventually([] { return read_file("saves/slot0.state").size() > 8; })) << s.why();
    std::vector<u8> st = read_file("saves/slot0.state");
    EXPECT_EQ(std::memcmp(st.data(), "SVT2", 4), 0);
    Counters counters;
    if (!GetParam().real) {
        // The game began at power-on, not where the 3,301-frame preview run left it.
        int w, v;
        counters.read("saves/slot0.state", w, v);
        EXPECT_GT(w, 0);
        EXPECT_LT(w, 1500);
        EXPECT_NEAR(v, w, 2);
    }
    s.grab(art("05_saved"));
    std::this_thread::sleep_for(300ms);
    s.press("F4");
    s.grab(art("06_loaded"));

    // Paused, F12 still saves the last picture.
    s.press("p");
    s.press("F12");
    ASSERT_TRUE(eventually([] { return !list_dir("screenshots").empty(); })) << s.why();
    std::vector<std::string> shots = list_dir("screenshots");
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].rfind("vtr2_", 0), 0u);
    EXPECT_EQ(shots[0].size(), std::string("vtr2_20261216_210000.bmp").size());
    BmpInfo b = bmp_info("screenshots/" + shots[0]);
    EXPECT_TRUE((b.w == 256 && b.h == 224) || (b.w == 1024 && b.h == 896) ||
                (b.w == 512 && b.h == 448) || (b.w == 768 && b.h == 672))
        << b.w << " x " << b.h;
    EXPECT_EQ(b.size, 54 + 4 * (size_t)b.w * b.h);
    if (!GetParam().real) {
        EXPECT_EQ(b.pixel(b.w / 2, b.h / 2), 0xFFFF0000u) << "the red screen";
    }
    s.grab(art("07_screenshot"));
    s.press("p");

    // A damaged slot is refused and the game goes on.
    write_file("saves/slot1.state", std::vector<u8>(100, 0x55));
    s.press("F3");
    s.press("F4");
    s.grab(art("08_refused"));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(s.running());

    s.press("Escape"); // back to the menu, "Resume" selected
    BmpInfo paused = s.grab(art("09_paused_menu"));
    if (!GetParam().real) {
        EXPECT_LT(paused.reds(), window / 2) << "the menu is back";
    }
    // Escape resumes; held on, it does not bounce back to the menu.
    sh_out("xdotool keydown Escape sleep 0.8 keyup Escape sleep 0.2");
    BmpInfo resumed = s.grab(art("10_resumed"));
    if (!GetParam().real) {
        EXPECT_GT(resumed.reds(), window / 2) << "still in the game";
    }
    if (!GetParam().real) {
        // Reset restarts from power-on but keeps the cartridge RAM.
        s.press("Escape");
        s.press("Up");
        s.press("Up");     // "Reset"
        s.press("Return"); // asks
        s.press("Return"); // resets
        std::this_thread::sleep_for(500ms);
        s.press("F2"); // slot 1 now
        std::this_thread::sleep_for(300ms);
        int w, v;
        counters.read("saves/slot1.state", w, v);
        EXPECT_GT(w, 0);
        EXPECT_LT(w, 1500);
        EXPECT_GT(v, w + 100) << "the cartridge RAM counted on from before the reset";
    }
    s.press("Escape");
    s.press("Up"); // "Quit"
    s.press("Return");
    s.press("Return");
    ASSERT_TRUE(s.wait_exit()) << s.why();
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(ini_value("filter"), "2");
    if (GetParam().real) {
        EXPECT_EQ(read_file(rom + ".srm").size(), 65536u) << "battery file";
    }
}

TEST_P(Ui, QuitDuringThePreviewRun) {
    Session s;
    s.start(argv());
    ASSERT_TRUE(s.find_window()) << "no window: " << s.why();
    // SDL turns the termination signal into a quit event.
    auto asked = std::chrono::steady_clock::now();
    kill(s.pid, SIGTERM);
    ASSERT_TRUE(s.wait_exit()) << s.why();
    EXPECT_EQ(s.status, 0);
    bool cache = exists("preview_cache.bin");
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    // Either the run was already over (and its cache complete) or it was dropped.
    if (cache) {
        EXPECT_EQ(read_file("preview_cache.bin").size(), (size_t)PV_CACHE_SIZE);
    } else {
        EXPECT_LT(took, 5.0);
    }
    EXPECT_TRUE(exists("vtr2.ini"));
    EXPECT_FALSE(exists(rom + ".srm")) << "no game was started: no battery file";
}

// A closed terminal (hang-up), an interrupt and a terminate signal during a game each
// end the program as the menu's Quit does: the settings and the battery file written,
// status 0.
TEST_P(Ui, SignalsDuringAGameQuitAsTheMenuDoes) {
    struct {
        int sig;
        const char *name;
    } cases[] = {{SIGHUP, "hang-up"}, {SIGINT, "interrupt"}, {SIGTERM, "terminate"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("vtr2.ini");
        std::remove((rom + ".srm").c_str());
        Session s;
        s.start(argv());
        ASSERT_TRUE(s.find_window()) << "no window: " << s.why();
        s.press("Return"); // Start game, once the preview run is over
        // Entering the game saves the settings; what the signal writes comes after.
        ASSERT_TRUE(eventually([] { return exists("vtr2.ini"); })) << s.why();
        std::this_thread::sleep_for(300ms);
        ASSERT_EQ(std::remove("vtr2.ini"), 0);
        kill(s.pid, c.sig);
        ASSERT_TRUE(s.wait_exit()) << s.why();
        EXPECT_EQ(s.status, 0) << s.why();
        EXPECT_TRUE(exists("vtr2.ini")) << "the settings were not written";
        if (GetParam().real) {
            EXPECT_EQ(read_file(rom + ".srm").size(), 65536u) << "battery file";
        }
    }
}

TEST_P(Ui, CaptureRun) {
    Session s;
    s.start(argv({"--uitest", dir.path + "/ut"}), "dummy");
    ASSERT_TRUE(s.wait_exit(std::max<std::chrono::milliseconds>(300s, PATIENCE)))
        << "the capture run did not end: " << s.why();
    EXPECT_EQ(s.status, 0);
    std::vector<u8> out = read_file("stdout.txt");
    std::string text(out.begin(), out.end());
    EXPECT_NE(text.find("uitest: "), std::string::npos) << text;
    EXPECT_NE(text.find("emulated frames/s with audio pacing (audio device "), std::string::npos);
    const char *names[] = {"01_filter_smooth",  "02_crt_aperture", "03_crt_shadow",
                           "04_pixelart",       "05_hd_off",       "06_hd_4x",
                           "07_aspect_ambient", "08_controls",     "09_game_crt_hd",
                           "10_game_smooth_hd", "11_game_ambient", "12_game_smooth_1x"};
    BmpInfo first = bmp_info(std::string("ut_") + names[0] + ".bmp");
    EXPECT_GT(first.w, 0);
    mkdir((BIN + "/artifacts").c_str(), 0755);
    mkdir(ART.c_str(), 0755);
    for (const char *n : names) {
        std::string f = std::string("ut_") + n + ".bmp";
        BmpInfo b = bmp_info(f);
        EXPECT_EQ(b.w, first.w) << f;
        EXPECT_EQ(b.h, first.h) << f;
        EXPECT_EQ(b.size, 54 + 4 * (size_t)b.w * b.h) << f;
        write_file(ART + "/" + art(n) + ".bmp", read_file(f));
    }
    BmpInfo menu = bmp_info("ut_01_filter_smooth.bmp"), controls = bmp_info("ut_08_controls.bmp"),
            game = bmp_info("ut_10_game_smooth_hd.bmp");
    size_t window = (size_t)first.w * first.h;
    EXPECT_NE(controls.bytes, bmp_info("ut_07_aspect_ambient.bmp").bytes);
    EXPECT_EQ(controls.reds(), 0u) << "the controls page has no preview";
    if (!GetParam().real) {
        EXPECT_GT(menu.reds(), window / 20) << "the monitor shows the preview";
        EXPECT_GT(game.reds(), window / 2) << "the game fills the window";
    }
    EXPECT_FALSE(exists(rom + ".srm")) << "the capture run writes no battery file";
    EXPECT_FALSE(exists("vtr2.ini")) << "the capture run writes no settings file";
}

// The capture run shows settings of its own; the user's settings file stays as it was,
// byte for byte.
TEST_P(Ui, CaptureRunLeavesTheUsersSettingsFile) {
    const std::string text = "; mine\nvolume = 70\nfilter = 3\n\ncrt_mask = 2 ; shadow\n"
                             "aspect = 0\nhd3d = 2\nvexel = 1\n";
    const std::vector<u8> mine(text.begin(), text.end());
    write_file("vtr2.ini", mine);
    Session s;
    s.start(argv({"--uitest", dir.path + "/ut"}), "dummy");
    ASSERT_TRUE(s.wait_exit(std::max<std::chrono::milliseconds>(300s, PATIENCE)))
        << "the capture run did not end: " << s.why();
    EXPECT_EQ(s.status, 0) << s.why();
    std::vector<u8> after = read_file("vtr2.ini");
    EXPECT_EQ(std::string(after.begin(), after.end()), text);
}

// The driver with its canvas listing what it draws (the real program draws the same
// menu; only the driver takes the option).
struct Recorded : Session {
    std::string rec;
    Record last;
    void start_recording(const std::vector<std::string> &argv, const std::string &dir) {
        rec = dir + "/drawn.txt";
        std::vector<std::string> a = argv;
        a.push_back("--record");
        a.push_back(rec);
        start(a);
    }
    Record now() { return last = read_record(rec); }
    // Started, its window shown, the preview made and the menu on "Start game": where
    // most cases begin.
    bool start_at_menu(const std::vector<std::string> &argv, const std::string &dir) {
        start_recording(argv, dir);
        return find_window() && eventually([] {
                   return read_file("preview_cache.bin").size() == (size_t)PV_CACHE_SIZE;
               }) &&
               eventually([&] { return now().selected() == "Start game"; });
    }
    // Waits for a frame drawn after this call, `frames` frames on.
    Record fresh(int frames = 3, std::chrono::milliseconds limit = PATIENCE) {
        long from = now().frame;
        eventually([&] { return now().frame >= from + frames; }, limit);
        return last;
    }
    // The selected row's label after a key: a frame that has seen it.
    std::string after(const std::string &keys) {
        sh_out("xdotool " + keys);
        return fresh().selected();
    }
    // Moves the selection up to the row with this label.
    bool select(const std::string &label) {
        for (int i = 0; i < 24; i++) {
            if (fresh().selected() == label) return true;
            after("key Up");
        }
        return false;
    }
};

// Every text of the frame inside its box, the boxes inside the canvas; no text runs
// into a panel's border (it lies inside the panel or clear of it; the tab labels that
// sit on the borders are drawn dark on light, 0x300c08, and are left out).
void expect_fits(const Record &r, const std::string &what) {
    ASSERT_GE(r.frame, 0) << what << ": no record";
    ASSERT_FALSE(r.texts.empty()) << what;
    for (const Drawn &d : r.texts) {
        if (d.panel) continue;
        EXPECT_TRUE(d.inside()) << what << ": \"" << d.s << "\" inked " << d.x0 << "," << d.y0
                                << " - " << d.x1 << "," << d.y1 << " outside its box " << d.bx
                                << "," << d.by << " " << d.bw << "x" << d.bh;
        EXPECT_TRUE(d.bx >= 0 && d.by >= 0 && d.bx + d.bw <= r.cw && d.by + d.bh <= r.ch)
            << what << ": the box of \"" << d.s << "\" leaves the canvas";
        if (d.x1 <= d.x0 || d.colour == 0x300c08) continue;
        for (const Drawn &p : r.texts) {
            if (!p.panel) continue;
            bool within = d.x0 > p.bx && d.y0 > p.by && d.x1 < p.bx + p.bw && d.y1 < p.by + p.bh;
            bool clear = d.x1 <= p.bx || d.x0 >= p.bx + p.bw || d.y1 <= p.by || d.y0 >= p.by + p.bh;
            EXPECT_TRUE(within || clear)
                << what << ": \"" << d.s << "\" runs into the border of the panel at " << p.bx
                << "," << p.by << " " << p.bw << "x" << p.bh;
        }
    }
}

// A first start: Start pressed while the preview run warms up. The window keeps drawing
// (the run's progress), answers the press while the run still goes on, and the game
// starts when the run has ended and written its cache. What is asserted is what was
// drawn, not how fast: a busy machine slows the window and the run alike.
TEST_P(UiDriver, StartDuringTheWarmUpKeepsTheWindowAnswering) {
    Recorded s;
    s.start_recording(argv(), dir.path);
    ASSERT_TRUE(s.find_window()) << "no window: " << s.why();
    ASSERT_TRUE(eventually([&] { return s.now().find("Warming up...") != nullptr; })) << s.why();
    ASSERT_FALSE(exists("preview_cache.bin")) << "a cold start";
    sh_out("xdotool key Return");
    auto pressed = std::chrono::steady_clock::now();
    bool answered = eventually([&] { return s.now().find("Starting...") != nullptr; });
    bool run_over = exists("preview_cache.bin");
    auto took = std::chrono::steady_clock::now() - pressed;
    ASSERT_TRUE(answered) << "no sign of the start: " << s.why();
    int first_pct = std::atoi(s.last.find("Starting...")->s.c_str() + 12);
    EXPECT_FALSE(run_over) << "the window answered only once the preview run was over";
    EXPECT_LT(first_pct, 100);
    s.grab(art("20_starting"));
    // While it waits, frames keep coming, and the figure goes up.
    auto seen = std::chrono::steady_clock::now();
    long frame = s.last.frame;
    std::chrono::steady_clock::duration worst{};
    int last_pct = first_pct, frames_waiting = 0;
    while (s.running()) {
        Record r = s.now();
        auto t = std::chrono::steady_clock::now();
        const Drawn *d = r.find("Starting...");
        if (!d) break; // the game has started
        if (r.frame != frame) {
            worst = std::max(worst, t - seen);
            seen = t;
            frame = r.frame;
            frames_waiting++;
            int pct = std::atoi(d->s.c_str() + 12);
            EXPECT_GE(pct, last_pct) << "the figure went back";
            last_pct = pct;
        }
        ASSERT_LT(t - pressed, PATIENCE) << "the game never started: " << s.why();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GE(frames_waiting, 10) << "the window stood still while the start waited";
    EXPECT_GE(last_pct, first_pct);
    std::printf("start answered after %.3f s; %d frames drawn while waiting, the longest "
                "pause %.3f s\n",
                std::chrono::duration<double>(took).count(), frames_waiting,
                std::chrono::duration<double>(worst).count());
    // Started from power-on once the run ended whole: its cache is complete.
    ASSERT_TRUE(eventually([] {
        return read_file("preview_cache.bin").size() == (size_t)PV_CACHE_SIZE;
    })) << s.why();
    std::this_thread::sleep_for(500ms);
    BmpInfo game = s.grab(art("21_started"));
    EXPECT_GT(game.reds(), (size_t)game.w * game.h / 2) << "the game fills the window";
    s.press("F2");
    ASSERT_TRUE(eventually([] { return read_file("saves/slot0.state").size() > 8; })) << s.why();
    Counters counters;
    int w, v;
    counters.read("saves/slot0.state", w, v);
    EXPECT_GT(w, 0);
    EXPECT_LT(w, 1500) << "the game began at power-on";
    kill(s.pid, SIGTERM);
    ASSERT_TRUE(s.wait_exit()) << s.why();
    EXPECT_EQ(s.status, 0);
}

// Taps far shorter than a frame, 12 ms apart: each one moves the selection, in the menu
// and on the controls page.
TEST_P(UiDriver, QuickTapsAllCount) {
    Recorded s;
    s.start_recording(argv(), dir.path);
    ASSERT_TRUE(s.find_window()) << "no window: " << s.why();
    ASSERT_TRUE(eventually([&] { return s.now().selected() == "Start game"; })) << s.why();
    auto taps = [](const std::string &k, int n) {
        std::string keys = "key --delay 12";
        for (int i = 0; i < n; i++)
            keys += " " + k;
        return keys;
    };
    EXPECT_EQ(s.after(taps("Down", 8)), "HD 3D") << "8 taps, 8 rows";
    EXPECT_EQ(s.after(taps("Down", 8)), "Controls");
    EXPECT_EQ(s.after(taps("Up", 3)), "VSync");
    EXPECT_EQ(s.after(taps("Down", 3)), "Controls");
    s.after("key Return");
    ASSERT_NE(s.last.find("CONTROLS"), nullptr) << "the controls page";
    EXPECT_EQ(s.after(taps("Down", 5)), "A");
    EXPECT_EQ(s.after(taps("Up", 6)), "Back") << "wraps past the first row";
    s.grab(art("22_quick_taps_controls"));
    kill(s.pid, SIGTERM);
    ASSERT_TRUE(s.wait_exit()) << s.why();
}

// Every text drawn stays inside its box: the main page with each row's help, the
// controls page, the paused menu and the game's notices, at the smallest window the
// program allows, at its default size and at a large one.
TEST_P(UiDriver, TextFitsItsBoxesAtThreeSizes) {
    Recorded s;
    s.start_recording(argv(), dir.path);
    ASSERT_TRUE(s.find_window()) << "no window: " << s.why();
    ASSERT_TRUE(eventually([&] { return s.now().frame > 0; })) << s.why();
    int min_w = s.last.min_w, min_h = s.last.min_h;
    ASSERT_GT(min_w, 0);
    // The window tells the window manager its minimum size (no manager here enforces it).
    std::string hints = sh_out("xprop -id " + s.win + " WM_NORMAL_HINTS");
    EXPECT_NE(hints.find("minimum size: " + std::to_string(min_w) + " by " + std::to_string(min_h)),
              std::string::npos)
        << hints;
    // The preview's picture in the monitor, not the warm-up text.
    ASSERT_TRUE(eventually([] {
        return read_file("preview_cache.bin").size() == (size_t)PV_CACHE_SIZE;
    })) << s.why();
    const int sizes[3][2] = {{min_w, min_h}, {1184, 740}, {1600, 1100}};
    bool in_game = false;
    for (auto &sz : sizes) {
        std::string at = std::to_string(sz[0]) + "x" + std::to_string(sz[1]);
        // At the screen's corner, so that the whole window can be read back.
        sh_out("xdotool windowmove " + s.win + " 0 0 windowsize " + s.win + " " +
               std::to_string(sz[0]) + " " + std::to_string(sz[1]));
        ASSERT_TRUE(eventually([&] {
            Record r = s.now();
            return r.win_w == sz[0] && r.win_h == sz[1];
        })) << at
            << ": the window did not take the size; " << s.why();
        Record r = s.fresh();
        EXPECT_GE(r.cw, min_w);
        EXPECT_GE(r.ch, min_h);
        // Main page, every row (each shows its own help text).
        for (int row = 0; row < (in_game ? 19 : 18); row++) {
            Record f = s.fresh();
            expect_fits(f, at + " main page, row " + f.selected());
            if (row == 6) s.grab(art("30_fit_" + at + "_aspect"));
            s.after("key Down");
        }
        // The controls page, also while it waits for a key.
        ASSERT_TRUE(s.select("Controls")) << at;
        s.after("key Return");
        ASSERT_NE(s.last.find("CONTROLS"), nullptr) << at;
        expect_fits(s.fresh(), at + " controls page");
        s.grab(art("31_fit_" + at + "_controls"));
        s.after("key Return");
        ASSERT_NE(s.last.find("Press a key"), nullptr) << at;
        expect_fits(s.last, at + " controls page, waiting for a key");
        s.after("key Up"); // the row's own key: unchanged
        s.after("key Escape");
        ASSERT_NE(s.last.find(in_game ? "PAUSED" : "SETUP"), nullptr) << at;
        // Into the game (Start or Resume on the first row), pause, a screenshot, back to
        // the paused menu.
        ASSERT_TRUE(s.select(in_game ? "Resume" : "Start game")) << at;
        s.press("Return");
        in_game = true;
        std::this_thread::sleep_for(300ms);
        s.press("p");
        s.press("F12");
        // Paused, a picture is drawn only when something on it changes: wait for it.
        ASSERT_TRUE(eventually([&] { return s.now().find("Screenshot saved:") != nullptr; }))
            << at << "; " << s.why();
        Record shot = s.last;
        // The notice names the file by its whole path, wrapped over as many lines as it
        // takes: joined again, they hold all of it.
        std::string notice;
        for (size_t i = shot.find("Screenshot saved:") - shot.texts.data(); i < shot.texts.size();
             i++)
            if (!shot.texts[i].panel) notice += shot.texts[i].s;
        EXPECT_NE(notice.find(dir.path + "/screenshots/vtr2_"), std::string::npos)
            << at << ": the whole path, in " << notice;
        EXPECT_NE(notice.find(".bmp"), std::string::npos) << at << ": the whole name";
        expect_fits(shot, at + " screenshot notice");
        s.grab(art("32_fit_" + at + "_screenshot"));
        // The notice runs out; the pause mark stays.
        ASSERT_TRUE(eventually([&] { return s.now().find("Screenshot saved") == nullptr; })) << at;
        Record mark = s.last;
        EXPECT_NE(mark.find("Paused"), nullptr) << at << ": the pause mark";
        expect_fits(mark, at + " pause mark");
        s.grab(art("33_fit_" + at + "_pause_mark"));
        s.press("p");
        s.press("Escape");
        Record paused = s.fresh();
        ASSERT_NE(paused.find("PAUSED"), nullptr) << at;
        expect_fits(paused, at + " paused menu");
        s.grab(art("34_fit_" + at + "_paused_menu"));
    }
    kill(s.pid, SIGTERM);
    ASSERT_TRUE(s.wait_exit()) << s.why();
}

// Keys held when the menu hands over act in the game only once pressed again, and taps
// far shorter than a frame all count: slots, save, the menu.
TEST_P(UiDriver, HeldKeysWaitAndQuickTapsCount) {
    Recorded s;
    ASSERT_TRUE(s.start_at_menu(argv(), dir.path)) << s.why();
    // F2 (Save state) held down through the start and a while into the game: no save.
    sh_out("xdotool keydown F2 sleep 0.2 key Return sleep 1.0 keyup F2 sleep 0.3");
    ASSERT_TRUE(eventually([&] { return s.now().find("SETUP") == nullptr; })) << "in game";
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(exists("saves/slot0.state")) << "the held F2 saved";
    // Three quick F3 taps and a quick F2: slot 3.
    sh_out("xdotool key --delay 12 F3 F3 F3 F2");
    EXPECT_TRUE(eventually([] { return exists("saves/slot3.state"); }))
        << "taps lost: " << (exists("saves/slot1.state") ? "slot 1" : "")
        << (exists("saves/slot2.state") ? "slot 2" : "");
    // One quick Esc opens the menu.
    sh_out("xdotool key Escape");
    EXPECT_TRUE(eventually([&] { return s.now().find("PAUSED") != nullptr; }));
    kill(s.pid, SIGTERM);
    ASSERT_TRUE(s.wait_exit()) << s.why();
}

// CPU time of a process in seconds (user and system), from /proc.
double cpu_seconds(pid_t pid) {
    std::vector<u8> f = read_file("/proc/" + std::to_string(pid) + "/stat");
    std::string st(f.begin(), f.end());
    size_t at = st.rfind(')');
    if (at == std::string::npos) return 0;
    std::vector<std::string> fields;
    size_t i = at + 2;
    while (i < st.size()) {
        size_t e = st.find(' ', i);
        if (e == std::string::npos) e = st.size();
        fields.push_back(st.substr(i, e - i));
        i = e + 1;
    }
    if (fields.size() < 13) return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / sysconf(_SC_CLK_TCK);
}

// A paused game draws again only when something on it changes, and the menu no faster
// than the display refreshes. The pictures drawn are counted (the record's frame
// number), and the CPU time is printed for the record.
TEST_P(UiDriver, PausedAndMenuDrawOnlyWhatIsDue) {
    Recorded s;
    ASSERT_TRUE(s.start_at_menu(argv(), dir.path)) << s.why();
    std::this_thread::sleep_for(500ms);
    long f0 = s.now().frame;
    double c0 = cpu_seconds(s.pid);
    std::this_thread::sleep_for(4s);
    long menu_frames = s.now().frame - f0;
    double menu_cpu = (cpu_seconds(s.pid) - c0) / 4;
    // The display's rate is 60 Hz or unknown (then 60) on the test server.
    EXPECT_LE(menu_frames, 4 * 60 + 8) << "menu pictures in 4 s";
    EXPECT_GE(menu_frames, 8) << "the menu keeps drawing";

    s.press("Return");
    ASSERT_TRUE(eventually([&] { return s.now().find("SETUP") == nullptr; })) << "in game";
    s.press("p");
    // The "Paused" notice runs out after 2.5 s; the mark stays.
    std::this_thread::sleep_for(3500ms);
    f0 = s.now().frame;
    c0 = cpu_seconds(s.pid);
    std::this_thread::sleep_for(4s);
    long paused_frames = s.now().frame - f0;
    double paused_cpu = (cpu_seconds(s.pid) - c0) / 4;
    EXPECT_LE(paused_frames, 3) << "pictures drawn in 4 s of an unchanging pause";
    // Something new on it is drawn at once.
    s.press("F12");
    EXPECT_TRUE(eventually([&] { return s.now().find("Screenshot saved") != nullptr; }));
    std::printf("cpu: menu %.0f %% of a core (%ld pictures in 4 s), paused %.0f %% (%ld)\n",
                menu_cpu * 100, menu_frames, paused_cpu * 100, paused_frames);
    kill(s.pid, SIGTERM);
    ASSERT_TRUE(s.wait_exit()) << s.why();
}

// A Start queued during the warm-up: Esc takes it back; the figure shows on the controls
// page too; a key being bound there is not cut short when the warm-up ends. The warm-up is
// held at its last frame until the binding has begun.
TEST_P(UiDriver, QueuedStartCanBeTakenBackAndWaitsForABinding) {
    Recorded s;
    s.start_recording(argv({"--hold-warmup", dir.path + "/go"}), dir.path);
    ASSERT_TRUE(s.find_window()) << "no window: " << s.why();
    ASSERT_TRUE(eventually([&] { return s.now().find("Warming up...") != nullptr; }));
    sh_out("xdotool key Return");
    ASSERT_TRUE(eventually([&] { return s.now().find("Starting...") != nullptr; }));
    sh_out("xdotool key Escape");
    ASSERT_TRUE(eventually([&] { return s.now().find("Warming up...") != nullptr; }))
        << "Esc took the start back";
    EXPECT_NE(s.last.find("SETUP"), nullptr);
    // Queue it again, then go to the controls page and start binding Up.
    sh_out("xdotool key Return");
    ASSERT_TRUE(eventually([&] { return s.now().find("Starting...") != nullptr; }));
    ASSERT_TRUE(s.select("Controls"));
    s.after("key Return");
    ASSERT_NE(s.last.find("CONTROLS"), nullptr);
    s.after("key Return");
    ASSERT_NE(s.last.find("Press a key"), nullptr);
    ASSERT_FALSE(exists("preview_cache.bin")) << "the warm-up ended while held";
    Record page = s.fresh();
    EXPECT_TRUE(page.find("Starting...") != nullptr) << "the figure on the controls page";
    expect_fits(page, "controls page while starting");
    write_file("go", {});
    ASSERT_TRUE(
        eventually([] { return read_file("preview_cache.bin").size() == (size_t)PV_CACHE_SIZE; }));
    std::this_thread::sleep_for(500ms);
    EXPECT_NE(s.fresh().find("Press a key"), nullptr) << "the binding was cut short";
    s.after("key Up"); // Up's own key: the binding ends unchanged, and the start goes ahead
    EXPECT_TRUE(eventually([&] { return s.now().find("CONTROLS") == nullptr; }));
    kill(s.pid, SIGTERM);
    ASSERT_TRUE(s.wait_exit()) << s.why();
}

TEST_P(Ui, NoWindowEndsWithOne) {
    Session s;
    s.start(argv(), nullptr, false);
    ASSERT_TRUE(s.wait_exit()) << s.why();
    EXPECT_EQ(s.status, 1);
    std::vector<u8> err = read_file("stderr.txt");
    EXPECT_NE(std::string(err.begin(), err.end()).find("OpenGL initialisation failed."),
              std::string::npos);
}

// A wait that cannot succeed ends when the program does, and says how it ended and
// what it printed.
TEST(SessionWaits, AFailedWaitSaysWhy) {
    TempDir dir;
    Session s;
    s.start({"/bin/sh", "-c", "echo started; echo 'no display' >&2; exit 3"});
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.find_window());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, PATIENCE / 2) << "the wait saw the end";
    EXPECT_EQ(s.why(), "the program ended with status 3; its standard output: \"started\n\"; "
                       "its standard error: \"no display\n\"");
}

// The fps counter's figure in a record, or -1 when none is drawn.
double fps_figure(const Record &r) {
    for (const Drawn &d : r.texts)
        if (!d.panel && d.s.size() > 4 && d.s.compare(d.s.size() - 4, 4, " fps") == 0)
            return std::atof(d.s.c_str());
    return -1;
}

// The lowest figure the counter shows over the next `span` of drawn frames.
double lowest_fps(Recorded &s, std::chrono::milliseconds span) {
    double lowest = 1e9;
    auto end = std::chrono::steady_clock::now() + span;
    long frame = -1;
    while (std::chrono::steady_clock::now() < end) {
        Record r = s.now();
        if (r.frame != frame && fps_figure(r) >= 0) lowest = std::min(lowest, fps_figure(r));
        frame = r.frame;
        std::this_thread::sleep_for(5ms);
    }
    return lowest;
}

// The fps counter counts the game running only: after the menu and after a pause it
// starts over, so the figure never drops for the time the game stood still (the tiny
// cartridge runs at the console's 60 frames a second).
TEST_P(UiDriver, FpsCountsOnlyTheGameRunning) {
    std::string ini = "show_fps = 1\n";
    write_file("vtr2.ini", std::vector<u8>(ini.begin(), ini.end()));
    Recorded s;
    ASSERT_TRUE(s.start_at_menu(argv(), dir.path)) << s.why();
    s.press("Return");
    ASSERT_TRUE(eventually([&] { return s.now().find("SETUP") == nullptr; })) << "in game";
    std::this_thread::sleep_for(2500ms);
    EXPECT_GT(fps_figure(s.fresh()), 30) << "the game runs at full speed";
    s.press("Escape");
    ASSERT_TRUE(eventually([&] { return s.now().find("PAUSED") != nullptr; }));
    std::this_thread::sleep_for(3s);
    s.press("Return"); // Resume
    ASSERT_TRUE(eventually([&] { return s.now().find("PAUSED") == nullptr; })) << "resumed";
    EXPECT_GT(lowest_fps(s, 2500ms), 30) << "after Resume";
    s.press("p");
    std::this_thread::sleep_for(3s);
    EXPECT_GT(fps_figure(s.now()), 30) << "paused";
    s.press("p");
    EXPECT_GT(lowest_fps(s, 2500ms), 30) << "after the pause";
    kill(s.pid, SIGTERM);
    ASSERT_TRUE(s.wait_exit()) << s.why();
}

// How many 4 x 4 blocks of a 4x picture hold more than one colour: none when the
// picture is a 1x one made larger.
int detailed_blocks(const BmpInfo &b) {
    int count = 0;
    for (int y = 0; y + 4 <= b.h; y += 4)
        for (int x = 0; x + 4 <= b.w; x += 4) {
            bool flat = true;
            for (int r = 0; r < 4 && flat; r++)
                for (int m = 0; m < 4 && flat; m++)
                    flat = b.pixel(x + m, y + r) == b.pixel(x, y);
            count += !flat;
        }
    return count;
}

// Paused with HD 3D at 4x, a loaded state shows, and F12 saves, an HD picture of the
// test cartridge's cube: not the 1x picture made larger.
TEST_P(UiProgram, PausedLoadShowsAndSavesTheHdPicture) {
    Session s;
    s.start(argv());
    ASSERT_TRUE(s.find_window()) << "no window: " << s.why();
    ASSERT_TRUE(eventually([] {
        return read_file("preview_cache.bin").size() == (size_t)PV_CACHE_SIZE;
    })) << s.why();
    s.press("Return");
    ASSERT_TRUE(eventually([] { return exists("vtr2.ini"); })) << s.why();
    EXPECT_EQ(ini_value("hd3d"), "4");
    std::this_thread::sleep_for(1500ms);
    s.press("F2");
    ASSERT_TRUE(eventually([] { return read_file("saves/slot0.state").size() > 8; })) << s.why();
    std::this_thread::sleep_for(500ms);
    s.press("p");
    s.press("F4");
    s.press("F12");
    ASSERT_TRUE(eventually([] { return !list_dir("screenshots").empty(); })) << s.why();
    std::this_thread::sleep_for(300ms);
    s.grab(art("40_paused_load_hd"));
    BmpInfo b = bmp_info("screenshots/" + list_dir("screenshots")[0]);
    ASSERT_EQ(b.w, 1024);
    ASSERT_EQ(b.h, 896);
    write_file(ART + "/" + art("41_paused_load_hd_shot") + ".bmp", b.bytes);
    EXPECT_GT(detailed_blocks(b), 50) << "the screenshot holds the HD picture";
    kill(s.pid, SIGTERM);
    ASSERT_TRUE(s.wait_exit()) << s.why();
}

// Hidden, the window draws nothing, in the menu and in a running game, and it draws
// again at once when shown; the game runs on meanwhile. The pictures drawn are counted
// (the record's frame number), and the CPU time is printed for the record.
TEST_P(UiDriver, HiddenWindowDrawsNothing) {
    Recorded s;
    ASSERT_TRUE(s.start_at_menu(argv(), dir.path)) << s.why();
    // Pictures drawn and CPU share over 3 s hidden; then shown again, it draws at once.
    auto while_hidden = [&](const char *what) {
        sh_out("xdotool windowunmap --sync " + s.win);
        std::this_thread::sleep_for(500ms);
        long f0 = s.now().frame;
        double c0 = cpu_seconds(s.pid);
        std::this_thread::sleep_for(3s);
        long drawn = s.now().frame - f0;
        double cpu = (cpu_seconds(s.pid) - c0) / 3;
        sh_out("xdotool windowmap --sync " + s.win + " windowfocus --sync " + s.win);
        EXPECT_TRUE(eventually([&] { return s.now().frame > f0 + drawn + 3; }))
            << what << ": drawing resumed";
        std::printf("hidden %s: %ld pictures in 3 s, cpu %.0f %% of a core\n", what, drawn,
                    cpu * 100);
        return drawn;
    };
    EXPECT_EQ(while_hidden("menu"), 0) << "menu pictures drawn while hidden";
    s.press("Return");
    ASSERT_TRUE(eventually([&] { return s.now().find("SETUP") == nullptr; })) << "in game";
    s.press("F2");
    ASSERT_TRUE(eventually([] { return read_file("saves/slot0.state").size() > 8; })) << s.why();
    EXPECT_EQ(while_hidden("game"), 0) << "game pictures drawn while hidden";
    s.press("F3");
    s.press("F2");
    ASSERT_TRUE(eventually([] { return read_file("saves/slot1.state").size() > 8; })) << s.why();
    Counters counters;
    int w0, w1, v;
    counters.read("saves/slot0.state", w0, v);
    counters.read("saves/slot1.state", w1, v);
    EXPECT_GT(w1 - w0, 150) << "the game ran on while hidden (frames in about 4 s)";
    kill(s.pid, SIGTERM);
    ASSERT_TRUE(s.wait_exit()) << s.why();
}

// Each side is registered only where it checks something.
auto target_name = [](const auto &info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Programs, Ui,
                         ::testing::Values(Target{"driver", false}, Target{"program", true}),
                         target_name);
INSTANTIATE_TEST_SUITE_P(Programs, UiDriver, ::testing::Values(Target{"driver", false}),
                         target_name);
INSTANTIATE_TEST_SUITE_P(Programs, UiProgram, ::testing::Values(Target{"program", true}),
                         target_name);

// Small things of the menu's look: the Volume slider's number clear of its ">", the grey
// CRT rows' help saying what they wait for, the controls page listing F11 with the
// other fixed keys.
TEST_P(UiDriver, VolumeGreyRowsAndFixedKeysRead) {
    Recorded s;
    s.start_recording(argv(), dir.path);
    ASSERT_TRUE(s.find_window()) << "no window: " << s.why();
    ASSERT_TRUE(eventually([&] { return s.now().selected() == "Start game"; })) << s.why();
    ASSERT_TRUE(s.select("Volume"));
    Record v = s.fresh();
    const Drawn *number = v.find("100"), *arrow = v.find(">");
    ASSERT_TRUE(number && arrow) << "the selected slider's number and arrow";
    EXPECT_GE(arrow->x0 - number->x1, 6) << "a space between \"100\" and \">\"";
    s.grab(art("40_volume"));
    // Grey, the row's label is not drawn in the selection colour: one down from Filter.
    ASSERT_TRUE(s.select("Filter"));
    s.after("key Down");
    std::string help;
    for (const Drawn &d : s.fresh().texts)
        if (!d.panel) help += d.s + " ";
    EXPECT_NE(help.find("Needs the CRT filter."), std::string::npos) << help;
    ASSERT_TRUE(s.select("Controls"));
    s.after("key Return");
    Record c = s.fresh();
    ASSERT_NE(c.find("CONTROLS"), nullptr);
    const Drawn *fixed = c.find("Pause: P or Pause");
    ASSERT_NE(fixed, nullptr) << "the fixed keys' line";
    EXPECT_NE(fixed->s.find("Full screen: F11"), std::string::npos) << fixed->s;
    expect_fits(c, "controls page");
    s.grab(art("41_controls_fixed_keys"));
    kill(s.pid, SIGTERM);
    ASSERT_TRUE(s.wait_exit()) << s.why();
}

// Alt with either Enter key, the main one or the keypad's, switches full screen and
// nothing else: on "Start game" it starts nothing, also when Alt goes up before Enter; a
// plain Enter afterwards starts the game.
TEST_P(UiDriver, AltEnterOnlySwitchesFullScreen) {
    for (std::string enter : {"Return", "KP_Enter"}) {
        Recorded s;
        ASSERT_TRUE(s.start_at_menu(argv(), dir.path)) << enter << ": " << s.why();
        // (Back out of full screen the window may keep the screen's size with no window
        // manager to restore it: only the first switch is measured.)
        int w = s.last.win_w;
        bool first = true;
        for (std::string order :
             {"keyup " + enter + " sleep 0.2 keyup alt", "keyup alt sleep 0.2 keyup " + enter}) {
            sh_out("xdotool keydown alt keydown " + enter + " sleep 0.3 " + order + " sleep 0.3");
            Record r = s.fresh(10);
            EXPECT_NE(r.find("SETUP"), nullptr) << order << ": the game started";
            if (first) {
                EXPECT_NE(r.win_w, w) << order << ": full screen did not switch";
            }
            first = false;
        }
        s.press(enter);
        EXPECT_TRUE(eventually([&] { return s.now().find("SETUP") == nullptr; }))
            << enter << ": in game";
        kill(s.pid, SIGTERM);
        ASSERT_TRUE(s.wait_exit()) << s.why();
    }
}

// A key capture on the Controls page leaves the window's chords to the window: Alt with
// either Enter switches full screen and binds neither Alt nor Enter, whichever key goes
// up first, and the capture waits on; Alt pressed alone is then bound, named "Alt".
TEST_P(UiDriver, AWindowChordDuringAKeyCaptureBindsNothing) {
    Recorded s;
    ASSERT_TRUE(s.start_at_menu(argv(), dir.path)) << s.why();
    ASSERT_TRUE(s.select("Controls"));
    s.after("key Return");
    ASSERT_NE(s.last.find("CONTROLS"), nullptr);
    ASSERT_EQ(s.last.selected(), "Up");
    s.after("key Return");
    ASSERT_NE(s.fresh().find("Press a key"), nullptr) << "the capture began";
    int w = s.last.win_w;
    bool first = true;
    for (std::string enter : {"Return", "KP_Enter"})
        for (std::string order :
             {"keyup " + enter + " sleep 0.2 keyup alt", "keyup alt sleep 0.2 keyup " + enter}) {
            std::string what = "Alt+" + enter + ", " + order;
            sh_out("xdotool keydown alt keydown " + enter + " sleep 0.3 " + order + " sleep 0.3");
            Record r = s.fresh(10);
            EXPECT_NE(r.find("Press a key"), nullptr) << what << ": the capture took a key";
            EXPECT_EQ(r.find("Alt"), nullptr) << what << ": Alt was bound";
            if (first) {
                EXPECT_NE(r.win_w, w) << what << ": full screen did not switch";
            }
            first = false;
        }
    s.press("alt");
    EXPECT_TRUE(eventually([&] { return s.now().find("Press a key") == nullptr; }))
        << "Alt alone was not taken";
    EXPECT_NE(s.fresh().find("Alt"), nullptr) << "Alt alone bound under its name";
    kill(s.pid, SIGTERM);
    ASSERT_TRUE(s.wait_exit()) << s.why();
    EXPECT_EQ(ini_value("key_0").substr(0, 3), "18 ") << ini_value("key_0");
}

// The window point (in window pixels) at the middle of a text the record holds exactly.
bool text_point(const Record &r, const std::string &text, int *x, int *y) {
    for (const Drawn &d : r.texts)
        if (!d.panel && d.s == text && d.x1 > d.x0) {
            *x = (d.x0 + d.x1) / 2 * r.px;
            *y = (d.y0 + d.y1) / 2 * r.px;
            return true;
        }
    return false;
}

// A double-click on a row that changes the page acts on that page only: its second click
// does not press the row that takes the first's place ("Reset to defaults" after
// "Controls", "Quit" after "Back"); a click a moment later acts again. Both clicks of a
// double-click are made where the pointer is, as a player makes them: the second in the
// new page's row, as near the first as that row allows.
TEST_P(UiDriver, ADoubleClickActsOnlyOnThePageItWasMadeOn) {
    const std::string ini = "key_0 = 75\n"; // Up on K
    write_file("vtr2.ini", std::vector<u8>(ini.begin(), ini.end()));
    Recorded s;
    ASSERT_TRUE(s.start_at_menu(argv(), dir.path)) << s.why();
    // Where the rows are on each page, found with the keys.
    int controls_x, controls_y, back_x, back_y;
    Record main = s.fresh();
    ASSERT_TRUE(text_point(main, "Controls", &controls_x, &controls_y));
    ASSERT_TRUE(s.select("Controls"));
    s.after("key Return");
    Record page = s.last;
    ASSERT_TRUE(text_point(page, "Back", &back_x, &back_y));
    s.after("key Escape");
    ASSERT_NE(s.last.find("SETUP"), nullptr);
    auto at = [&](int x, int y) {
        return "mousemove --window " + s.win + " " + std::to_string(x) + " " + std::to_string(y);
    };
    // Both clicks well inside the double-click time.
    auto two_clicks = [&](int x, int y, const Record &then, const std::string &row) {
        const Drawn *d = then.find(row);
        ASSERT_NE(d, nullptr) << row;
        int y2 = std::clamp(y, d->by * then.px, (d->by + d->bh) * then.px - 1);
        sh_out("xdotool " + at(x, y) + " click 1 sleep 0.12 " + at(x, y2) + " click 1");
    };

    two_clicks(controls_x, controls_y, page, "Reset to defaults");
    Record c = s.fresh(10);
    ASSERT_NE(c.find("CONTROLS"), nullptr) << "the first click opened the controls page";
    EXPECT_EQ(c.selected(), "Up") << "the second click selected a row of the new page";
    int k_x, k_y;
    EXPECT_TRUE(text_point(c, "K", &k_x, &k_y)) << "the bindings were reset";
    EXPECT_EQ(c.find("Enter or click again"), nullptr) << "the second click asked to reset";

    std::this_thread::sleep_for(700ms);
    two_clicks(back_x, back_y, main, "Quit");
    Record m = s.fresh(10);
    EXPECT_TRUE(s.running()) << "the second click quit: " << s.why();
    ASSERT_NE(m.find("SETUP"), nullptr) << "the first click went back";
    EXPECT_EQ(m.selected(), "Controls") << "the second click selected a row of the main page";

    // A click after the double-click time acts.
    std::this_thread::sleep_for(700ms);
    sh_out("xdotool " + at(controls_x, controls_y) + " click 1");
    EXPECT_TRUE(eventually([&] { return s.now().find("CONTROLS") != nullptr; }));
    kill(s.pid, SIGTERM);
    ASSERT_TRUE(s.wait_exit()) << s.why();
}

// The xdotool words that put the pointer at a window point.
std::string pointer_at(const Session &s, int x, int y) {
    return "mousemove --window " + s.win + " " + std::to_string(x) + " " + std::to_string(y);
}

// Clicks, wheel steps and pointer moves made while the game has the window stay in the
// game: a wheel step does not lower Volume when the menu opens (nor is that saved), a
// click does not switch on the row under the pointer, and after a double-click on Resume
// (its first click resumes) the first Esc opens the menu.
TEST_P(UiDriver, PointerInputInPlayStaysInPlay) {
    Recorded s;
    ASSERT_TRUE(s.start_at_menu(argv(), dir.path)) << s.why();
    s.press("Return");
    ASSERT_TRUE(eventually([&] { return s.now().find("SETUP") == nullptr; })) << "in game";
    // What the settings are; every return to the game writes them again.
    ASSERT_TRUE(eventually([] { return exists("vtr2.ini"); })) << s.why();
    auto settings_file = [] {
        std::vector<u8> f = read_file("vtr2.ini");
        return std::string(f.begin(), f.end());
    };
    const std::string settings = settings_file();
    // Where the rows are on the paused menu (it has a row more than the start menu).
    s.press("Escape");
    ASSERT_TRUE(eventually([&] { return s.now().find("PAUSED") != nullptr; }));
    int volume_x, volume_y, fps_x, fps_y, resume_x, resume_y;
    Record paused = s.fresh();
    ASSERT_TRUE(text_point(paused, "Volume", &volume_x, &volume_y));
    ASSERT_TRUE(text_point(paused, "Show FPS", &fps_x, &fps_y));
    ASSERT_TRUE(text_point(paused, "Resume", &resume_x, &resume_y));
    s.press("Escape");
    struct Step {
        const char *what;
        std::string in_play; // xdotool words, in the game
    } steps[] = {
        {"a wheel step over Volume", pointer_at(s, volume_x, volume_y) + " click 5"},
        {"a click over Show FPS", pointer_at(s, fps_x, fps_y) + " click 1"},
        {"a double-click on Resume", "key Escape sleep 0.5 " + pointer_at(s, resume_x, resume_y) +
                                         " click --repeat 2 --delay 120 1"},
    };
    for (const Step &st : steps) {
        ASSERT_TRUE(eventually([&] {
            return s.now().find("SETUP") == nullptr && s.last.find("PAUSED") == nullptr;
        })) << st.what
            << ": in game";
        ASSERT_EQ(std::remove("vtr2.ini"), 0);
        sh_out("xdotool " + st.in_play + " sleep 0.5");
        s.press("Escape");
        std::this_thread::sleep_for(500ms);
        Record m = s.fresh(10);
        EXPECT_NE(m.find("PAUSED"), nullptr) << st.what << ": the first Esc opens the menu";
        EXPECT_EQ(m.selected(), "Resume") << st.what;
        s.grab(art("60_" + std::string(st.what)));
        if (m.find("PAUSED")) s.press("Escape"); // resumes, writing the settings
        ASSERT_TRUE(eventually([] { return exists("vtr2.ini"); })) << st.what << ": " << s.why();
        EXPECT_EQ(settings_file(), settings) << st.what << ": a setting changed";
    }
    kill(s.pid, SIGTERM);
    ASSERT_TRUE(s.wait_exit()) << s.why();
}

// Only the press sequence that opened a page stays on the page it was made on: click Back
// on the controls page, then click Aspect on the main page three times, 0.4 s apart (the
// system counts them as one sequence, begun on the new page): each click steps it.
TEST_P(UiDriver, QuickClicksOnAPageAClickOpenedEachAct) {
    Recorded s;
    ASSERT_TRUE(s.start_at_menu(argv(), dir.path)) << s.why();
    int aspect_x, aspect_y, back_x, back_y;
    ASSERT_TRUE(text_point(s.fresh(), "Aspect", &aspect_x, &aspect_y));
    ASSERT_TRUE(s.select("Controls"));
    s.after("key Return");
    ASSERT_TRUE(text_point(s.last, "Back", &back_x, &back_y));
    sh_out("xdotool " + pointer_at(s, back_x, back_y) + " click 1 sleep 0.2 " +
           pointer_at(s, aspect_x, aspect_y) + " click --repeat 3 --delay 400 1 sleep 0.3");
    Record m = s.fresh();
    ASSERT_NE(m.find("SETUP"), nullptr) << "the click on Back went back";
    EXPECT_EQ(m.selected(), "Aspect");
    s.grab(art("61_quick_clicks"));
    kill(s.pid, SIGTERM);
    ASSERT_TRUE(s.wait_exit()) << s.why();
    EXPECT_EQ(ini_value("aspect"), "0") << "4:3 stepped three times: 16:9 fill, 16:9 stretch, 8:7";
}

// A question asked by a click is answered only by a later, separate click: a double-click
// on "Reset to defaults" only asks, and so does one on Quit in a game; a click a moment
// later answers.
TEST_P(UiDriver, ADoubleClickOnlyAsks) {
    const std::string ini = "key_0 = 75\n"; // Up on K
    write_file("vtr2.ini", std::vector<u8>(ini.begin(), ini.end()));
    Recorded s;
    ASSERT_TRUE(s.start_at_menu(argv(), dir.path)) << s.why();
    ASSERT_TRUE(s.select("Controls"));
    s.after("key Return");
    int reset_x, reset_y, k_x, k_y;
    ASSERT_TRUE(text_point(s.last, "Reset to defaults", &reset_x, &reset_y));
    auto double_click = [&](int x, int y) {
        sh_out("xdotool " + pointer_at(s, x, y) + " click --repeat 2 --delay 120 1 sleep 0.3");
    };
    double_click(reset_x, reset_y);
    Record c = s.fresh(10);
    EXPECT_TRUE(text_point(c, "K", &k_x, &k_y)) << "the double-click reset the bindings";
    EXPECT_NE(c.find("Enter or click again to reset"), nullptr) << "the question";
    std::this_thread::sleep_for(700ms);
    sh_out("xdotool " + pointer_at(s, reset_x, reset_y) + " click 1");
    EXPECT_TRUE(eventually([&] {
        return s.now().find("Every key and pad button is back") != nullptr;
    })) << "a click a moment later answers";
    EXPECT_FALSE(text_point(s.last, "K", &k_x, &k_y));

    s.after("key Escape");
    ASSERT_TRUE(s.select("Start game"));
    s.press("Return");
    ASSERT_TRUE(eventually([&] { return s.now().find("SETUP") == nullptr; })) << "in game";
    s.press("Escape");
    ASSERT_TRUE(eventually([&] { return s.now().find("PAUSED") != nullptr; }));
    int quit_x, quit_y;
    ASSERT_TRUE(text_point(s.fresh(), "Quit", &quit_x, &quit_y));
    double_click(quit_x, quit_y);
    Record q = s.fresh(10);
    EXPECT_TRUE(s.running()) << "the double-click quit: " << s.why();
    EXPECT_NE(q.find("Press Enter or click again to quit."), nullptr) << "the question";
    std::this_thread::sleep_for(700ms);
    sh_out("xdotool " + pointer_at(s, quit_x, quit_y) + " click 1");
    ASSERT_TRUE(s.wait_exit()) << "a click a moment later answers: " << s.why();
    EXPECT_EQ(s.status, 0);
}

// An X server of its own with a screen of the given size, the display of this process
// while it lives (the programs started meanwhile open their windows there).
struct Screen {
    pid_t pid = -1, wm = -1;
    std::string display, was;
    Screen(int w, int h, bool with_wm = false) {
        const char *d = std::getenv("DISPLAY");
        was = d ? d : "";
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 3);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::string size = std::to_string(w) + "x" + std::to_string(h) + "x24";
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", size.c_str(), "-nolisten",
                   "tcp", "-noreset", (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number, then a line end, once it accepts clients.
        std::string number;
        char c;
        ssize_t n;
        while ((n = read(fds[0], &c, 1)) != 0 && (n < 0 ? errno == EINTR : c != '\n'))
            if (n > 0) number += c;
        close(fds[0]);
        if (number.empty() || n <= 0) return;
        display = ":" + number;
        setenv("DISPLAY", display.c_str(), 1);
        if (with_wm) start_wm();
    }
    // A window manager that frames windows as a desktop's does; wm stays -1 when it did
    // not come up.
    void start_wm() {
        pid_t p = fork();
        if (p == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("openbox", "openbox", "--sm-disable", (char *)nullptr);
            _exit(127);
        }
        if (p < 0) return;
        if (eventually([] { return x_wm_running(); }, 30s))
            wm = p;
        else
            kill(p, SIGKILL), waitpid(p, nullptr, 0);
    }
    ~Screen() {
        setenv("DISPLAY", was.c_str(), 1);
        if (wm > 0) {
            kill(wm, SIGTERM);
            waitpid(wm, nullptr, 0);
        }
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// On the common laptop screens the menu opens as large as on a 1280 x 800 one: two window
// pixels to a canvas pixel (whole pixels, so every one is as wide as the next), rows as
// far apart or nearly, and the list, the monitor and the help box reaching down the
// window's height. The layout is read from the record of the window the program opens.
TEST_P(UiDriver, MenuIsFullSizeOnLaptopScreens) {
    struct Look {
        int win_w, win_h, px;
        int pitch;     // of the list's rows, window pixels
        int list_end;  // the list panel's lower edge, window pixels
        int help_end;  // the help box's
        int monitor_h; // the monitor panel's height
    };
    auto look_on = [&](int w, int h, Look *l) {
        Screen screen(w, h);
        ASSERT_FALSE(screen.display.empty()) << "no X server of " << w << "x" << h;
        Recorded s;
        s.start_recording(argv(), dir.path);
        ASSERT_TRUE(s.find_window()) << "no window: " << s.why();
        ASSERT_TRUE(eventually([&] { return s.now().find("SETUP") != nullptr; })) << s.why();
        Record r = s.fresh();
        s.grab(art("50_screen_" + std::to_string(w) + "x" + std::to_string(h)));
        kill(s.pid, SIGTERM);
        ASSERT_TRUE(s.wait_exit()) << s.why();
        const Drawn *first = r.find("Start game"), *last = r.find("Quit");
        ASSERT_TRUE(first && last);
        const Drawn *list = nullptr, *help = nullptr, *monitor = nullptr;
        for (const Drawn &d : r.texts) {
            if (!d.panel) continue;
            if (d.bx == 6 && d.by == 34) list = &d;
            if (d.by == 36) monitor = &d;
            if (d.colour == 0xf8f8f8) help = &d;
        }
        ASSERT_TRUE(list && help && monitor);
        *l = {r.win_w,
              r.win_h,
              r.px,
              (last->by - first->by) / 17 * r.px,
              (list->by + list->bh) * r.px,
              (help->by + help->bh) * r.px,
              monitor->bh * r.px};
        std::printf("screen %dx%d: window %dx%d, px %d, row pitch %d, list ends at %d, help box "
                    "at %d, monitor %d high\n",
                    w, h, l->win_w, l->win_h, l->px, l->pitch, l->list_end, l->help_end,
                    l->monitor_h);
        std::fflush(stdout); // before the next fork copies the buffer
    };
    Look ref;
    ASSERT_NO_FATAL_FAILURE(look_on(1280, 800, &ref));
    const int screens[3][2] = {{1366, 768}, {1280, 720}, {1536, 864}};
    for (auto &sc : screens) {
        std::string at = std::to_string(sc[0]) + "x" + std::to_string(sc[1]);
        Look l;
        ASSERT_NO_FATAL_FAILURE(look_on(sc[0], sc[1], &l)) << at;
        EXPECT_EQ(l.px, ref.px) << at << ": text of another size than at 1280x800";
        EXPECT_GE(l.pitch * 10, ref.pitch * 8) << at << ": rows closer than at 1280x800";
        EXPECT_GE(l.list_end * 10, l.win_h * 9) << at << ": an empty band under the list";
        EXPECT_GE(l.help_end * 10, l.win_h * 9) << at << ": the help box far from the bottom";
        EXPECT_GE(l.monitor_h * 2, l.win_h) << at << ": a small monitor";
    }
}

// Under a window manager that frames the window, the window and its frame lie inside the
// screen's work area on the common screens, and the menu keeps its size on the laptop
// ones (two window pixels to a canvas pixel: the frame leaves room for it there).
TEST_P(UiDriver, TheWindowAndItsFrameFitTheScreen) {
    const int screens[5][2] = {{1280, 720}, {1366, 768}, {1536, 864}, {1280, 800}, {1920, 1080}};
    for (auto &sc : screens) {
        std::string at = std::to_string(sc[0]) + "x" + std::to_string(sc[1]);
        Screen screen(sc[0], sc[1], true);
        ASSERT_FALSE(screen.display.empty()) << "no X server of " << at;
        ASSERT_GT(screen.wm, 0) << at << ": the window manager (openbox) did not start";
        Recorded s;
        s.start_recording(argv(), dir.path);
        ASSERT_TRUE(s.find_window()) << at << ": no window: " << s.why();
        ASSERT_TRUE(eventually([&] { return s.now().find("SETUP") != nullptr; })) << s.why();
        XPlace p{};
        auto inside = [&] {
            return x_place(std::stoul(s.win), p) && p.x - p.left >= p.area_x &&
                   p.y - p.top >= p.area_y && p.x + p.w + p.right <= p.area_x + p.area_w &&
                   p.y + p.h + p.bottom <= p.area_y + p.area_h;
        };
        EXPECT_TRUE(eventually(inside, 30s))
            << at << ": the window " << p.w << "x" << p.h << " at " << p.x << "," << p.y
            << " in a frame of " << p.left << ", " << p.right << ", " << p.top << ", " << p.bottom
            << " (left, right, top, bottom) leaves the work area " << p.area_w << "x" << p.area_h
            << " at " << p.area_x << "," << p.area_y;
        Record r = s.fresh();
        EXPECT_EQ(r.px, 2) << at << ": the menu is not at two window pixels a canvas pixel";
        s.grab(art("51_framed_" + at));
        kill(s.pid, SIGTERM);
        ASSERT_TRUE(s.wait_exit()) << s.why();
    }
}

} // namespace
