// The policy under which the recompiler runs a coprocessor instruction's body
// (instructions.h) to learn what it does: every value is 0 and nothing is charged. With
// the prefix state live, as the interpreter has it, it shows the state left in f and s;
// with it known, as in a translated program, whether the body touches anything at all (a
// prefix or NOP does not).
#pragma once
#include "coprocessor/vxg/instructions.h"

// Where an instruction sends control, and what else the generator and the checks ask.
struct VxgFlow {
    enum Kind { NORMAL, JUMP, COND, GENERIC } kind = NORMAL;
    bool refetch = false; // the cache window may have changed
    bool plots = false;   // it writes a pixel
};

template <bool KNOWN> struct VxgProbe {
    static constexpr bool prefix_known = KNOWN;
    u16 prefix = 0;
    VxgState s{};
    u16 f = 0;
    VxgFlow e;
    bool touched = false;
    u16 &sfr() { return touched = true, f; }
    VxgState &st() { return touched = true, s; }
    u16 r(int) { return touched = true, 0; }
    void jump(u16) { touched = true, e.kind = VxgFlow::JUMP; }
    void jump_if(bool, u16) { touched = true, e.kind = VxgFlow::COND; }
    u8 operand() { return touched = true, 0; }
    void charge_mem(u32) { touched = true; }
    void charge_fast(u32) { touched = true; }
    u8 rd8(u16) { return touched = true, 0; }
    u16 rd16(u16) { return touched = true, 0; }
    void wr8(u16, u8) { touched = true; }
    void wr16(u16, u16) { touched = true; }
    u8 rom(u8, u16) { return touched = true, 0; }
    void plot(int, int) { touched = true, e.plots = true; }
    u8 rpix(int, int) { return touched = true, 0; }
    void cache_base(u16) { touched = true, e.refetch = true; }
    // They change what a translated program keeps in locals: the interpreter's body runs.
    void stop() { touched = true, e.kind = VxgFlow::GENERIC; }
    void long_jump(u8, u16) { touched = true, e.kind = VxgFlow::GENERIC; }
};
