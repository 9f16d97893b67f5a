// Writes the translation test cartridge and its manifest into the given folder.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/recomp/cases.h"

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    std::string dir = argv[1];
    std::filesystem::create_directories(dir + "/man");
    auto rom = rcases::image();
    std::ofstream(dir + "/cases.kvd", std::ios::binary)
        .write(reinterpret_cast<const char *>(rom.data()), (std::streamsize)rom.size());
    std::ofstream(dir + "/man/cases.map") << rcases::manifest();
    return 0;
}
