// Shared pieces of the shell's tests: a tiny cartridge, a private working folder, and
// synthetic keys.
#pragma once
#include "core/types.h"

#include <string>
#include <vector>

// A 32 KiB cartridge whose reset code shows a red screen and then counts work-RAM byte
// $0010 up forever. Its NMI counts the frames since power-on in the work-RAM word $0020
// and in the cartridge-RAM word $70:0020.
std::vector<u8> tiny_rom_image();
// Installs the tiny cartridge and powers the machine on.
void tiny_power_on();

// Makes a fresh folder the working directory for the test's lifetime.
struct TempDir {
    std::string path, old;
    TempDir();
    ~TempDir();
};

std::vector<u8> read_file(const std::string &path);
void write_file(const std::string &path, const std::vector<u8> &bytes);

// Feeds a press or release of a key (virtual-key code: letters, arrows, Return, Escape,
// Tab, Backspace, Pause, F1-F12) to the input layer.
void key(int vk, bool down);
