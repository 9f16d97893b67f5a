// Runs the interactive program on a cartridge file without the command-line runner:
//   ui_driver ROM [--uitest PREFIX] [--record FILE] [--hold-warmup FILE]
// --record writes, every frame, the texts drawn and the boxes they belong in to FILE.
// --hold-warmup keeps the preview run from its last frame until FILE exists.
#include "port/port.h"
#include "app/app.h"
#include "app/canvas.h"
#include "app/capture.h"
#include "app/preview.h"
#include "coprocessor/hd/hd.h"
#include "core/bus/bus.h"
#include "core/machine/machine.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: ui_driver ROM [--uitest PREFIX] [--record FILE] [--hold-warmup FILE]\n");
        return 2;
    }
    const char *hold_until = nullptr;
    for (int i = 2; i + 1 < argc; i++)
        if (!std::strcmp(argv[i], "--uitest"))
            uitest_prefix = argv[i + 1];
        else if (!std::strcmp(argv[i], "--record"))
            gfx_record_path = argv[i + 1];
        else if (!std::strcmp(argv[i], "--hold-warmup"))
            hold_until = argv[i + 1];
    FILE *f = std::fopen(argv[1], "rb");
    if (!f) return 1;
    static std::vector<u8> image;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        image.push_back((u8)c);
    std::fclose(f);
    u32 size = 1;
    while (size < image.size())
        size *= 2;
    image.resize(size);
    rom = image.data();
    rom_size = size;
    if (hold_until) {
        pv_hold = 1;
        std::thread([hold_until] {
            while (access(hold_until, F_OK) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pv_hold = 0;
        }).detach();
    }
    port_attach();
    kovix_init();
    hd_reset();
    return app_run();
}
