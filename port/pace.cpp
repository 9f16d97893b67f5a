// Pace boost: when a game frame runs late, the CPU and the coprocessor get faster for
// a few video frames; lines, DMA, HDMA and sound keep their time.
#include "port/pace.h"

#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "port/game_ram.h"

i32 pace_vbl = 255;
i32 pace_cap;
u8 pace_off;

namespace {

constexpr i32 BOOST_VXG_MUL = 8;

u8 saved_boost;
u32 saved_cfrac;
i32 saved_mul;

void boost_off() {
    pace_boost = 0;
    pace_cfrac = 0;
    vxg_mul = vxg_base_mul;
}

} // namespace

void pace_reset() {
    pace_vbl = 255;
    if (pace_boost) boost_off();
}

void pace_clone(int off) {
    if (off) {
        saved_boost = pace_boost;
        saved_cfrac = pace_cfrac;
        saved_mul = vxg_mul;
        pace_boost = 0;
    } else {
        pace_boost = saved_boost;
        pace_cfrac = saved_cfrac;
        vxg_mul = saved_mul;
    }
    pace_off = static_cast<u8>(off);
}

void pace_tick_written() {
    pace_vbl = 0;
    if (pace_boost) boost_off();
}

void pace_vblank() {
    if (pace_vbl <= 254) pace_vbl++;
    u8 boost = pace_cap != 0 && pace_cap <= pace_vbl && pace_vbl <= pace_cap + 2 &&
               wram[WRAM_MAIN_MODE] == MAIN_MODE_PLAY;
    if (boost == pace_boost) return;
    pace_boost = boost;
    pace_cfrac = 0;
    vxg_mul = boost ? BOOST_VXG_MUL : vxg_base_mul;
}
