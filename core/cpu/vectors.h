// Where the 65816 finds its handlers: a word each in bank $00. Native mode has one vector
// a source; emulation mode shares one between IRQ and BRK, and starts at RESET.
#pragma once
#include "core/types.h"

struct CpuVector {
    u16 native, emu;
};
constexpr CpuVector CPU_VEC_COP{0xFFE4, 0xFFF4};
constexpr CpuVector CPU_VEC_BRK{0xFFE6, 0xFFFE};
constexpr CpuVector CPU_VEC_ABORT{0xFFE8, 0xFFF8};
constexpr CpuVector CPU_VEC_NMI{0xFFEA, 0xFFFA};
constexpr CpuVector CPU_VEC_IRQ{0xFFEE, 0xFFFE};
constexpr u16 CPU_VEC_RESET = 0xFFFC;
