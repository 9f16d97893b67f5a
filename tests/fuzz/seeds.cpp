// Writes the fuzz targets' seed inputs, made by the program itself, into DIR/<target>:
// save states of the fuzz cartridge, its image, a settings file, a pad script, a
// preview cache header, a battery file and a cartridge image for the recompiler.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/settings.h"
#include "coprocessor/vxg/vxg.h"
#include "core/machine/machine.h"
#include "tests/fuzz/rig.h"

namespace {

std::string out;

void put(const std::string &target, const std::string &name, const void *p, size_t n) {
    std::string d = out + "/" + target;
    mkdir(d.c_str(), 0755);
    std::string path = d + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(p, 1, n, f) != n || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    out = argv[1];
    mkdir(out.c_str(), 0755);
    std::string dir = out;

    fuzz_power_on();
    std::vector<u8> s0 = kovix_save();
    fuzz_frames(5);
    vxg_ram[0] = 0x42;
    std::vector<u8> s5 = kovix_save();
    // As saved before the frames owed were kept: version 1, without the machine section's
    // last byte (after the 8-byte header, 18 CPU bytes and 131,245 machine bytes).
    std::vector<u8> v1 = s5;
    v1[4] = 1;
    v1.erase(v1.begin() + 26 + 131245);
    put("slot", "power_on.state", s0.data(), s0.size());
    put("slot", "frame5.state", s5.data(), s5.size());
    put("slot", "version1.state", v1.data(), v1.size());
    // The state target takes changes to a state it makes itself: none, on either state.
    put("state", "power_on", "\0", 1);
    put("state", "frame5", "\1", 1);
    std::vector<u8> cart = fuzz_cartridge();
    put("rom", "cart.kvd", cart.data(), cart.size());
    std::vector<u8> flow = {0x00, 0x00, 0x03, 0x00, 0x10, 0x23, 0x00, 0x00};
    flow.insert(flow.end(), cart.begin(), cart.begin() + 0x1000);
    put("flow", "cart.bin", flow.data(), flow.size());
    put("battery", "game.srm", vxg_ram, 65536);
    put("battery", "short.srm", "abc", 3);

    fuzz_dir(); // cfg_save writes beside itself: a scratch folder
    cfg_defaults(cfg);
    cfg_save("vtr2.ini");
    FILE *f = std::fopen("vtr2.ini", "rb");
    std::vector<char> ini(8192);
    size_t n = f ? std::fread(ini.data(), 1, ini.size(), f) : 0;
    if (f) std::fclose(f);
    put("settings", "vtr2.ini", ini.data(), n);

    const char script[] = "# frame pad\n0 0000\n10 1000\n20 8000\n-1 ffff\n30 0010 start\n";
    put("script", "pad.txt", script, sizeof script - 1);

    const u8 raw_head[] = {0, 'Q', 'P', 'V', '1'};
    put("preview", "raw.bin", raw_head, sizeof raw_head);
    const u8 laid[] = {2, 0, 0, 0, 'Q', 'P', 'V', '1', 7, 0, 0, 0};
    put("preview", "whole.bin", laid, sizeof laid);
    const u8 foreign[] = {3, 0, 0, 1, 0x11, 0x22};
    put("preview", "foreign.bin", foreign, sizeof foreign);
    return 0;
}
