// The console runs the test cartridge with nothing of the port hooked in, and with
// Smooth off and no pace cap the port's features change nothing: the machine ends where
// the program's own run ends.
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <string>
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "core/machine/face.h"
#include "core/machine/machine.h"
#include "core/rc/rc.h"
#include "core/timing/timing.h"
#include "run_util.h"

TEST(ConsoleAlone, RunsTheCartridgeAsTheProgramDoes) {
    const int frames = 300;
    std::string cart = slurp(std::string(VTR2_BINARY_DIR) + "/cart/vtr2test.kvd");
    ASSERT_GE(cart.size(), 32768u);
    ASSERT_EQ(cart.size() & (cart.size() - 1), 0u) << "a whole power-of-two image";

    std::string dir = scratch_dir("console_alone");
    spit(dir + "/cart.kvd", cart);
    std::filesystem::create_directory(dir + "/out");
    RunResult r =
        run_vtr2(dir, {"--frames", std::to_string(frames), "--interp", "--interp-vxg", "--hashlog",
                       "h.txt", "--wramdump", std::to_string(frames - 1), "cart.kvd"});
    ASSERT_EQ(r.code, 0) << r.err;

    EXPECT_EQ(kovix_face.wram_written, nullptr);
    EXPECT_EQ(kovix_face.line, nullptr);
    rom = reinterpret_cast<u8 *>(cart.data());
    rom_size = static_cast<u32>(cart.size());
    rc_enabled = 0;
    vrc_enabled = 0;
    kovix_init();
    hd_reset();
    for (int f = 0; f < frames; f++)
        kovix_run_frame();

    std::string log = slurp(dir + "/h.txt");
    std::string last = log.substr(log.rfind('\n', log.size() - 2) + 1);
    EXPECT_EQ(last.substr(0, last.find(' ', last.find(' ') + 1)),
              std::to_string(frames - 1) + " " + std::to_string(timing.master_clock));
    std::string dump = slurp(dir + "/out/wramdump.bin");
    ASSERT_EQ(dump.size(), sizeof wram);
    EXPECT_TRUE(std::memcmp(dump.data(), wram, sizeof wram) == 0) << "work RAM differs";
}
