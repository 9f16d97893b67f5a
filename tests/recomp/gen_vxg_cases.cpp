// Writes the coprocessor translation test cartridge and its manifest.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/recomp/vxg_cases.h"

int main(int argc, char **argv) {
    // Exactly one argument, the output directory, is required; anything else exits with status 2
    // and writes nothing.
    if (argc != 2) return 2;
    std::string dir = argv[1];
    // Creating dir/man also creates dir, so both files below can be opened.
    std::filesystem::create_directories(dir + "/man");
    auto rom = vcases::image();
    std::ofstream(dir + "/vxg.kvd", std::ios::binary)
        .write(reinterpret_cast<const char *>(rom.data()), (std::streamsize)rom.size());
    std::ofstream(dir + "/man/vxg.map") << vcases::manifest();
    return 0;
}
