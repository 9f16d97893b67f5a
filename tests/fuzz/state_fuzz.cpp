// Save-state loader: a damaged state is refused with a reason, or it loads and runs
// without undefined behaviour. A state is 400 KB, nearly all of it the units' memories,
// which the code only indexes; so an input here is a short list of changes to the other
// bytes (the units' registers, counters and positions) of a real state of the fuzz
// cartridge. Inputs stay small and every change lands on a field the code computes with.
//
// Input: byte 0 picks the state (bit 0: power-on, or after 5 frames); then records of
// 3 bytes: the field byte's number (16 bits, little-endian, modulo the number of such
// bytes) and its new value.
#include <cstdint>
#include <cstring>
#include <vector>

#include "coprocessor/vxg/vxg.h"
#include "core/apu/apu.h"
#include "core/bus/bus.h"
#include "core/machine/machine.h"
#include "core/ppu/ppu.h"
#include "tests/fuzz/rig.h"

namespace {

std::vector<u8> base[2];
std::vector<u32> fields; // offsets of the bytes outside the memories
std::vector<u8> state;

void fill_memories(u8 v) {
    std::memset(wram, v, sizeof wram);
    std::memset(vram, v, sizeof vram);
    std::memset(apu.aram, v, sizeof apu.aram);
    std::memset(vxg_ram, v, sizeof vxg_ram);
}

void setup() {
    fuzz_power_on();
    base[0] = kovix_save();
    fuzz_frames(5);
    base[1] = kovix_save();
    // The memories' bytes are those that follow the memories' contents.
    fill_memories(0x00);
    std::vector<u8> a = kovix_save();
    fill_memories(0xFF);
    std::vector<u8> b = kovix_save();
    for (u32 i = 0; i < a.size(); i++)
        if (a[i] == b[i]) fields.push_back(i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (fields.empty()) setup();
    state = base[size && (data[0] & 1)];
    for (size_t i = 1; i + 3 <= size; i += 3) {
        u32 at = fields[(data[i] | data[i + 1] << 8) % fields.size()];
        state[at] = data[i + 2];
    }
    fuzz_power_on();
    if (!kovix_load(state.data(), state.size(), nullptr)) return 0;
    fuzz_frames(1);
    return 0;
}
