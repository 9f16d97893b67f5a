#include "app/runner.h"

#include "app/app.h"
#include "app/capture.h"
#include "app/coverage.h"
#include "app/dist/dist.h"
#include "app/files.h"
#include "app/headless.h"
#include "app/options.h"
#include "app/outputs.h"
#include "app/platform.h"
#include "app/preview.h"
#include "app/rom.h"
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "core/machine/machine.h"
#include "core/rc/rc.h"
#include "core/machine/serial.h"
#include "game/rom_check.h"
#include "port/port.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

static constexpr const char *TEST_CART = "build/cart/vtr2test.kvd";

static void fail(const RunOptions &o, const std::string &msg) {
    if (o.frames >= 0)
        std::fprintf(stderr, "%s\n", msg.c_str());
    else
        plat_error(msg.c_str());
}

namespace {

// A standard stream the program was started without would be taken by the first file
// it opens, and its messages would land inside that file: /dev/null stands in.
void fill_standard_streams() {
    for (int fd = 0; fd <= 2; fd++)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", O_RDWR); // the lowest free descriptor: this one
}

// What was printed must have reached standard output: a failed write ends with 1.
int check_standard_output(int code) {
    errno = 0;
    bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (ok) return code;
    std::fprintf(stderr, "standard output could not be written (%s)\n",
                 std::strerror(errno ? errno : EIO));
    return code ? code : 1;
}

int run(int argc, char **argv);

} // namespace

int runner_main(int argc, char **argv) {
    fill_standard_streams();
    return check_standard_output(run(argc, argv));
}

namespace {

// The run's ROM: the one the command line names, or the one stored from the desktop.
// False when the run ends here, with the exit code in *code.
bool open_rom(int argc, char **argv, RunOptions *o, int *code) {
    std::string why;
    *code = 0;
    if (argc == 1 || (argc == 2 && !std::strncmp(argv[1], "-psn", 4))) {
        if (!plat_home()) return false;
        o->rom_path = "vtr2.kvd";
        o->rom_named = true;
        return rom_open_stored(
            o->rom_path, [](const char *reason) { return rom_wizard(reason); }, &why);
    }
    // Without a ROM of its own the program runs the test cartridge, when it was built.
    if (!o->rom_named && access(o->rom_path, F_OK) != 0 && access(TEST_CART, F_OK) == 0) {
        std::fprintf(stderr, "%s not found: running the test cartridge %s\n", o->rom_path,
                     TEST_CART);
        o->rom_path = TEST_CART;
    }
    if (rom_open(o->rom_path, &why)) return true;
    fail(*o, why);
    *code = 1;
    return false;
}

// Without a display the video library may settle for a driver that shows nothing, and
// the window run would go on unseen until killed. A driver asked for by name is its own.
bool no_display() {
#if defined(__APPLE__) || defined(_WIN32)
    return false;
#else
    auto set = [](const char *name) {
        const char *v = std::getenv(name);
        return v && *v;
    };
    return !set("SDL_VIDEODRIVER") && !set("DISPLAY") && !set("WAYLAND_DISPLAY");
#endif
}

int run(int argc, char **argv) {
    // A file-size limit makes a write fail (and be reported) instead of killing the run.
    signal(SIGXFSZ, SIG_IGN);
    RunOptions o;
    char err[4400]; // room for a whole path in the message
    if (!runner_parse(argc, argv, &o, err, sizeof err)) {
        std::fprintf(stderr, "%s\n", err);
        if (o.misused) return 2;
        if (!o.unknown) return 1;
        runner_usage(stderr);
        return 2;
    }
    if (o.frames >= 0) headless_catch_stops();
    if (o.version) {
        std::printf(MAC_NAME " %s\n", update_release());
        return 0;
    }
    if (o.help) {
        runner_usage(stdout);
        return 0;
    }
    if (!runner_check(o, err, sizeof err)) {
        std::fprintf(stderr, "%s\n", err);
        return 2;
    }
    runner_apply(o);
    if (o.frames < 0 && no_display()) {
        std::fprintf(stderr, "There is no display to open a window on (neither DISPLAY nor "
                             "WAYLAND_DISPLAY is set); --frames N runs without a window.\n");
        return 1;
    }

    int code;
    if (!open_rom(argc, argv, &o, &code)) return code;
    std::string why;
    if (int refused = outputs_check(o, &why)) {
        fail(o, why);
        return refused;
    }
    pv_set_rom(rom, rom_size);

    // A state file is read before the machine is touched, so a wrong one leaves nothing half done.
    std::vector<u8> state;
    if (o.state_path) {
        char check[200];
        // Far larger than any state: the check refuses it by its size anyway.
        if (!file_read(o.state_path, &state, u64{1} << 24, &why)) {
            fail(o, why);
            return 1;
        }
        if (!kovix_state_check(state.data(), state.size(), check, sizeof check)) {
            fail(o, std::string(o.state_path) + ": " + check + ".");
            return 1;
        }
    }

    // Translated code from another ROM image must not run: both tables go off.
    game_tables_check();
    if (!rc_enabled || o.cov_prefix)
        rc_enabled = 0;
    else
        rc_init();
    if (!vrc_enabled || o.cov_prefix) {
        vrc_enabled = 0;
        if (o.cov_prefix) coverage_alloc();
    } else {
        vrc_init();
    }

    port_attach();
    kovix_init();
    hd_reset();

    load_sram();

    if (o.state_path) {
        if (!kovix_load(state.data(), state.size(), &why)) {
            fail(o, std::string(o.state_path) + ": " + why + ".");
            return 1;
        }
        hd_reset();
    }

    // Every stream is open before the first frame, or none is and the old files stay.
    RunStreams streams;
    if (!outputs_open(o, &streams, &why)) {
        fail(o, why);
        return 1;
    }
    rc_misslog = streams.misslog.f;
    code = o.frames < 0 ? app_run() : run_headless(o, &streams);
    rc_misslog = nullptr;
    if (o.frames < 0 && uitest_prefix) code = ut_finish(code);
    // A window that failed before the game's first frame has nothing to say: the old
    // miss log stays, as it does when a headless run cannot start.
    if (o.frames < 0 && code != 0 && !app_started()) outputs_drop(&streams);
    if (streams.misslog.f && !file_out_finish(&streams.misslog, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        code = 1;
    }
    return code;
}

} // namespace
