#include "app/runner.h"

#include "app/app.h"
#include "app/coverage.h"
#include "app/dist/dist.h"
#include "app/files.h"
#include "app/headless.h"
#include "app/options.h"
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

#include <cstdio>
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

int runner_main(int argc, char **argv) {
    RunOptions o;
    char err[4400]; // room for a whole path in the message
    if (!runner_parse(argc, argv, &o, err, sizeof err)) {
        std::fprintf(stderr, "%s\n", err);
        if (!o.unknown) return 1;
        runner_usage(stderr);
        return 2;
    }
    if (o.version) {
        std::printf("Project Corvane (2) 1.0\n");
        return 0;
    }
    if (o.help) {
        runner_usage(stdout);
        return 0;
    }

    if (argc == 1 || (argc == 2 && !std::strncmp(argv[1], "-psn", 4))) {
        if (!plat_home()) return 0;
        o.rom_path = "vtr2.kvd";
        o.rom_named = true;
        FILE *probe = std::fopen(o.rom_path, "rb");
        if (probe)
            std::fclose(probe);
        else if (!rom_wizard())
            return 0;
    }

    // Without a ROM of its own the program runs the test cartridge, when it was built.
    if (!o.rom_named && access(o.rom_path, F_OK) != 0 && access(TEST_CART, F_OK) == 0) {
        std::fprintf(stderr, "%s not found: running the test cartridge %s\n", o.rom_path,
                     TEST_CART);
        o.rom_path = TEST_CART;
    }
    std::string why;
    if (!rom_open(o.rom_path, &why)) {
        fail(o, why);
        return 1;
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
        std::string why;
        if (!kovix_load(state.data(), state.size(), &why)) {
            fail(o, std::string(o.state_path) + ": " + why + ".");
            return 1;
        }
        hd_reset();
    }

    if (o.frames < 0) return app_run();
    return run_headless(o);
}
