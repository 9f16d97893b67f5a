#include "port/port.h"
#include "tests/ui/fixture.h"

#include "app/input.h"
#include "core/bus/bus.h"
#include "core/machine/machine.h"

#include <SDL2/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

std::vector<u8> tiny_rom_image() {
    std::vector<u8> r(0x8000, 0);
    // $8000: CLC; XCE; display on at full brightness with a red backdrop
    // (LDA #$0F; STA $2100; STZ $2121; LDA #$1F; STA $2122; STZ $2122); NMI on
    // (LDA #$80; STA $4200); loop: INC $0010; BRA loop
    const u8 code[] = {0x18, 0xFB, 0xA9, 0x0F, 0x8D, 0x00, 0x21, 0x9C, 0x21, 0x21,
                       0xA9, 0x1F, 0x8D, 0x22, 0x21, 0x9C, 0x22, 0x21, 0xA9, 0x80,
                       0x8D, 0x00, 0x42, 0xEE, 0x10, 0x00, 0x80, 0xFB};
    // $8040, the NMI: REP #$20; INC $0020; LDA $70:0020; INC A; STA $70:0020; RTI
    const u8 nmi[] = {0xC2, 0x20, 0xEE, 0x20, 0x00, 0xAF, 0x20, 0x00,
                      0x70, 0x1A, 0x8F, 0x20, 0x00, 0x70, 0x40};
    for (size_t i = 0; i < sizeof code; i++)
        r[i] = code[i];
    for (size_t i = 0; i < sizeof nmi; i++)
        r[0x40 + i] = nmi[i];
    r[0x7FFC] = 0x00; // reset vector $8000
    r[0x7FFD] = 0x80;
    r[0x7FEA] = 0x40; // native NMI vector $8040
    r[0x7FEB] = 0x80;
    // An NMI left pending by an earlier machine in the same process may arrive before
    // the switch to native mode: $8060 holds a plain RTI for it.
    r[0x60] = 0x40;
    r[0x7FFA] = 0x60;
    r[0x7FFB] = 0x80;
    return r;
}

void tiny_power_on() {
    static std::vector<u8> image;
    image = tiny_rom_image();
    rom = image.data();
    rom_size = (u32)image.size();
    port_attach();
    kovix_init();
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/vtr2_ui_XXXXXX";
    path = mkdtemp(tmpl);
    char buf[4096];
    old = getcwd(buf, sizeof buf) ? buf : "/";
    if (chdir(path.c_str()) != 0) std::abort();
}

TempDir::~TempDir() {
    if (chdir(old.c_str()) != 0) return;
    std::string cmd = "rm -rf '" + path + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path.c_str());
}

std::vector<u8> read_file(const std::string &path) {
    std::vector<u8> v;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return v;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        v.push_back((u8)c);
    std::fclose(f);
    return v;
}

void write_file(const std::string &path, const std::vector<u8> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void key(int vk, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    int sym = 0, sc = 0;
    if (vk >= 'A' && vk <= 'Z') sym = vk - 'A' + 'a';
    switch (vk) {
    case 8: sc = SDL_SCANCODE_BACKSPACE; break;
    case 9: sc = SDL_SCANCODE_TAB; break;
    case 13: sc = SDL_SCANCODE_RETURN; break;
    case 27: sc = SDL_SCANCODE_ESCAPE; break;
    case 37: sc = SDL_SCANCODE_LEFT; break;
    case 38: sc = SDL_SCANCODE_UP; break;
    case 39: sc = SDL_SCANCODE_RIGHT; break;
    case 40: sc = SDL_SCANCODE_DOWN; break;
    case 19: sc = SDL_SCANCODE_PAUSE; break;
    }
    if (vk >= 112 && vk <= 123) sc = SDL_SCANCODE_F1 + (vk - 112);
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = (SDL_Scancode)sc;
    input_event(e);
}
