// The main CPU's side of the boot program's upload handshake, driven through the
// four ports exactly as the game's upload routine does it, one bus access per step.
#pragma once
#include "core/apu/apu.h"
#include "core/timing/timing.h"

#include <vector>

struct Uploader {
    int step; // master clocks per CPU bus access
    std::vector<u8> stream;
    size_t pos = 0;
    std::vector<u8> markers;
    bool stuck = false;

    explicit Uploader(int st) : step(st) {}

    void bus() {
        timing.master_clock += static_cast<u64>(step);
        apu_catchup();
    }
    u8 rd(int p) {
        bus();
        return apu_read(p);
    }
    void wr(int p, u8 v) {
        bus();
        apu_write(p, v);
    }
    u8 next() { return stream[pos++]; }
    // A port wait: read, compare, branch.
    template <typename F> void wait(F done) {
        for (int i = 0; i < 200000; i++) {
            if (done()) return;
            timing.master_clock += static_cast<u64>(step); // compare and branch
        }
        stuck = true;
    }

    void upload() {
        wait([&] {
            u8 p0 = rd(0);
            u8 p1 = rd(1);
            return p0 == 0xAA && p1 == 0xBB;
        });
        u8 marker = 0xCC;
        while (!stuck) {
            u16 len = next();
            len |= static_cast<u16>(next() << 8);
            wr(2, next());
            wr(3, next());
            wr(1, len ? 1 : 0);
            wr(0, marker);
            markers.push_back(marker);
            wait([&] { return rd(0) == marker; });
            if (len == 0) return;
            u8 counter = 0;
            u8 b = next();
            wr(0, counter); // one 16-bit store: port 0, then port 1
            wr(1, b);
            for (u32 x = len - 1u; x != 0 && !stuck; x--) {
                b = next(); // read before waiting for the previous echo
                wait([&] { return rd(0) == counter; });
                counter++;
                wr(0, counter);
                wr(1, b);
            }
            wait([&] { return rd(0) == counter; });
            marker = static_cast<u8>(counter + 4);
            if (marker == 0) marker = 4;
        }
    }
};

inline void add_block(std::vector<u8> *st, u16 dest, const std::vector<u8> &data) {
    u16 len = static_cast<u16>(data.size());
    st->insert(st->end(), {static_cast<u8>(len), static_cast<u8>(len >> 8), static_cast<u8>(dest),
                           static_cast<u8>(dest >> 8)});
    st->insert(st->end(), data.begin(), data.end());
}
