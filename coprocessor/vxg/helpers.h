// What the interpreter and every translated program share: costs, memory, the pipe, and
// the two policies under which both run the same instruction bodies (instructions.h), so
// both give the same registers, flags, memory bytes and clock. Each including unit
// carries its own copy (static inline).
#pragma once
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/instructions.h"
#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "core/bus/map.h"
#include "core/machine/face.h"
#include "core/timing/timing.h"

// ---- costs -------------------------------------------------------------------------

static inline void vxg_charge(u32 units) {
    u32 f = g.clock_frac + units * static_cast<u32>(vxg_mul);
    g.clock += f >> 8;
    g.clock_frac = f & 255;
}
// One memory byte (RAM, ROM, uncached fetch, cache-line byte): 5 fast, 6 slow.
static inline u32 vxg_mem_units() { return (g.CLSR & 1) ? 5 : 6; }
// One cached fetch: 1 fast, 2 slow.
static inline u32 vxg_fast_units() { return (g.CLSR & 1) ? 1 : 2; }

// ---- memory ------------------------------------------------------------------------

static inline u8 vxg_map_read(u8 bank, u16 addr) {
    if (map_vxg_rom_bank(bank))
        return rom ? rom[map_vxg_rom_offset(bank, addr) & (rom_size - 1)] : 0;
    if (map_vxg_ram_bank(bank)) return vxg_ram[addr];
    return 0;
}

static inline void vxg_invalidate_cache() {
    for (int i = 0; i < 32; i++)
        g.cache_valid[i] = 0;
}

// A cached byte inline; the rest (outside the window, a line to fill) out of line, so
// the hit, taken for nearly every byte of cached code, saves no registers.
static inline u8 vxg_fetch(u16 a) {
    const u16 d = static_cast<u16>(a - g.CBR);
    if (d <= 511 && g.cache_valid[d / VXG_CACHE_LINE]) {
        vxg_charge(vxg_fast_units());
        return g.cache[d];
    }
    return vxg_fetch_slow(a);
}

// ---- the pipe ----------------------------------------------------------------------

// Starts an instruction: the pipe shifts, the byte at R15 is prefetched.
static inline u8 peekpipe() {
    g.exec_addr = g.pipe_addr;
    g.pipe_addr = static_cast<u32>(g.PBR) << 16 | g.R[15];
    g.pipe_byte = vxg_fetch(g.R[15]);
    g.r15_written = 0;
    return g.pipe_byte;
}
// Takes one operand byte (the caller read it from pipe_byte) and prefetches the next.
static inline u8 pipe() {
    g.R[15]++;
    g.pipe_addr = static_cast<u32>(g.PBR) << 16 | g.R[15];
    g.pipe_byte = vxg_fetch(g.R[15]);
    g.r15_written = 0;
    return g.pipe_byte;
}
// End of an instruction: R15 steps unless the instruction wrote it.
static inline void vxg_step_r15() {
    if (!g.r15_written) g.R[15]++;
}
// Before an instruction at one of the HD renderer's hook offsets.
static inline void vrc_hook(u32 rom_offset) {
    if (vxg_hooks_enabled) vxg_hook(rom_offset);
}
// A translated program hands control back when the run ended or the clock caught up.
static inline bool vrc_yield() { return !(g.SFR & SFR_GO) || g.clock >= timing.master_clock; }

// Ends a run: STOP, and a run the user skips.
static inline void vxg_stop() {
    g.SFR &= ~(SFR_GO | SFR_ALT1 | SFR_ALT2 | SFR_B);
    if (!(g.CFGR & 0x80)) g.SFR |= SFR_IRQ;
    g.pipe_byte = 0x01;
    g.pipe_addr = VXG_NO_ADDR;
    g.Sreg = g.Dreg = 0;
}

// ---- the policies' common part -----------------------------------------------------

// RAM, ROM, the cache window and the plotter as both policies see them; C charges the
// clock its own way.
template <class C> struct VxgMemory {
    VXG_MEMBER C &self() { return static_cast<C &>(*this); }
    VXG_MEMBER u8 rd8(u16 a) {
        self().charge_mem(1);
        return vxg_ram[a];
    }
    VXG_MEMBER u16 rd16(u16 a) {
        self().charge_mem(2);
        return static_cast<u16>(vxg_ram[a] | vxg_ram[a ^ 1] << 8);
    }
    VXG_MEMBER void wr8(u16 a, u8 v) {
        self().charge_mem(1);
        vxg_ram[a] = v;
        if (hd_active_scale) hd_vxg_ram_written(a);
    }
    VXG_MEMBER void wr16(u16 a, u16 v) {
        wr8(a, static_cast<u8>(v));
        wr8(a ^ 1, static_cast<u8>(v >> 8));
    }
    static VXG_MEMBER u8 rom(u8 bank, u16 a) { return vxg_map_read(bank, a); }
    static VXG_MEMBER VxgState &st() { return g; }
    static VXG_MEMBER void cache_base(u16 base) {
        if (base != g.CBR) {
            g.CBR = base;
            vxg_invalidate_cache();
        }
    }
};

// ---- the interpreter's policy ------------------------------------------------------

// Everything in g; the prefix state read as it is; operands taken from the pipe.
struct VxgRun : VxgMemory<VxgRun> {
    static constexpr bool prefix_known = false;
    static VXG_MEMBER u16 &sfr() { return g.SFR; }
    static VXG_MEMBER u16 r(int n) { return g.R[n]; }
    static VXG_MEMBER void jump(u16 v) {
        g.R[15] = v;
        g.r15_written = 1;
    }
    static VXG_MEMBER void jump_if(bool t, u16 v) {
        if (t) jump(v);
    }
    static VXG_MEMBER u8 operand() {
        u8 b = g.pipe_byte;
        pipe();
        return b;
    }
    static VXG_MEMBER void charge_mem(u32 n) { vxg_charge(n * vxg_mem_units()); }
    static VXG_MEMBER void charge_fast(u32 n) { vxg_charge(n * vxg_fast_units()); }
    static VXG_MEMBER void plot(int x, int y) { vxg_plot(x, y); }
    static VXG_MEMBER u8 rpix(int x, int y) { return vxg_rpix(x, y); }
    static VXG_MEMBER void stop() { vxg_stop(); }
    static VXG_MEMBER void long_jump(u8 bank, u16 to) {
        g.PBR = bank;
        g.R[15] = to;
        g.CBR = static_cast<u16>(to & ~(VXG_CACHE_LINE - 1));
        vxg_invalidate_cache();
        g.r15_written = 1;
    }
};

// One instruction as the interpreter runs it, after the pipe shift.
VXG_INLINE void vxg_execute(u8 op) {
    VxgRun c;
    vxg_op_at(c, op);
}

// ---- primitives of translated programs ---------------------------------------------
//
// A translated program keeps the clock in a local, t = clock * 256 + clock_frac, so a
// charge of n units is t += n * vxg_mul and the hand-back test is t >= master_clock * 256:
// both exact, since the charges only ever add up. It knows the prefix state (ALT1, ALT2,
// B, Sreg, Dreg) and R15 of every instruction from its position, and writes them, with
// the clock, the status word (a local too) and the pipe, only where control leaves it.
// Registers and memory stay in g and vxg_ram throughout, so the plotter and the HD hooks
// see them as they are. Translated programs run from ROM banks only (PBR at most $5F).

#define VRC_INLINE static inline __attribute__((always_inline))

// The prefix state packed as the generator writes it (vxg_prefix_pack).
VRC_INLINE u16 vrc_prefix() { return vxg_prefix_pack(g.SFR, g.Sreg, g.Dreg); }
VRC_INLINE void vrc_set_prefix(u16 p) {
    g.SFR = static_cast<u16>((g.SFR & ~VXG_PREFIX_BITS) | (p & VXG_PREFIX_BITS));
    g.Sreg = static_cast<u8>(vxg_prefix_sreg(p));
    g.Dreg = static_cast<u8>(vxg_prefix_dreg(p));
}

VRC_INLINE u64 vrc_clock() { return g.clock << 8 | g.clock_frac; }
VRC_INLINE void vrc_put_clock(u64 t) {
    g.clock = t >> 8;
    g.clock_frac = static_cast<u32>(t & 255);
}

// One instruction position of a translated program, for its entries and its exits.
struct VrcInsn {
    u16 addr;  // program address (upper half of a LoROM bank)
    u16 len;   // 1-3 bytes
    u16 pfx;   // prefix state before it, when reached in ROM order
    u16 after; // prefix state after it
};

// The locals of a translated program, made where it starts running its own code.
struct VrcFrame {
    u64 t = vrc_clock();
    u64 unit = 0; // the cost of one more byte of the current cache line
    // One memory byte and one cached fetch (the speed only the CPU changes).
    const u64 mem = ((g.CLSR & 1) ? 5 : 6) * static_cast<u64>(static_cast<u32>(vxg_mul));
    const u64 fast = ((g.CLSR & 1) ? 1 : 2) * static_cast<u64>(static_cast<u32>(vxg_mul));
    u16 f = g.SFR; // the status word
    u16 nt = 0;    // where a jump goes
    u16 delta = 0; // the program address less the one the program was made at
    // The program address of a, made at address a.
    u16 at(u32 a) const { return static_cast<u16>(a + delta); }
};

// The first fetch from the cache line of a: charges it (filling an invalid line within
// the cache window) and sets unit to the cost of the line's further bytes, the same until
// CACHE or LJMP changes the window, since CBR is a multiple of 16.
VRC_INLINE void vrc_line(VrcFrame &k, u16 a) {
    u16 d = static_cast<u16>(a - g.CBR);
    if (d > 511) {
        k.unit = k.mem;
        k.t += k.mem;
        return;
    }
    k.unit = k.fast;
    if (g.cache_valid[d / VXG_CACHE_LINE])
        k.t += k.fast;
    else
        k.t = vrc_fill(d, k.t);
}

// The translated programs' policy: the clock and the status word in the frame; the
// prefix state, R15 and the operands are constants of the position, as generated.
struct VrcOp : VxgMemory<VrcOp> {
    static constexpr bool prefix_known = true;
    VrcFrame &k;
    const u16 prefix;
    const u16 r15;  // R15 while it runs
    const u16 exec; // its own address, for the plotter's HD path
    const u8 b[2];
    int taken = 0;       // operand bytes taken
    bool jumped = false; // wrote R15: its value is in k.nt
    VXG_MEMBER VrcOp(VrcFrame &frame, u16 pfx, u16 r15_, u16 exec_, u8 b1, u8 b2)
        : k(frame), prefix(pfx), r15(r15_), exec(exec_), b{b1, b2} {}
    VXG_MEMBER u16 &sfr() { return k.f; }
    VXG_MEMBER u16 r(int n) const { return n == 15 ? r15 : g.R[n]; }
    VXG_MEMBER void jump(u16 v) {
        k.nt = v;
        jumped = true;
    }
    // The target is stored either way: only the paths of a jump read it.
    VXG_MEMBER void jump_if(bool t, u16 v) {
        k.nt = v;
        jumped = t;
    }
    VXG_MEMBER u8 operand() { return b[taken++]; }
    VXG_MEMBER void charge_mem(u32 n) { k.t += n * k.mem; }
    VXG_MEMBER void charge_fast(u32 n) { k.t += n * k.fast; }
    VXG_MEMBER void plot(int x, int y) {
        g.exec_addr = static_cast<u32>(g.PBR) << 16 | exec;
        vrc_put_clock(k.t);
        vxg_plot(x, y);
        k.t = vrc_clock();
    }
    VXG_MEMBER u8 rpix(int x, int y) {
        vrc_put_clock(k.t);
        u8 c = vxg_rpix(x, y);
        k.t = vrc_clock();
        return c;
    }
    // The generator leaves these to the interpreter's own body (vrc_sync, vrc_finish).
    static void stop() { __builtin_trap(); }
    static void long_jump(u8, u16) { __builtin_trap(); }
};

// Instruction OP at program address a (made at) in prefix state pfx, with its operands
// b1 b2, after its fetches; whether it wrote R15 (the target then in k.nt).
template <int OP> VRC_INLINE bool vrc_op(VrcFrame &k, u16 pfx, u16 a, u8 b1 = 0, u8 b2 = 0) {
    VrcOp c(k, pfx, k.at(a + vxg_length(OP)), k.at(a), b1, b2);
    vxg_op<OP>(c);
    return c.jumped;
}
// A one-byte instruction at a in the delay slot of a jump to k.nt.
template <int OP> VRC_INLINE void vrc_slot(VrcFrame &k, u16 pfx, u16 a) {
    VrcOp c(k, pfx, k.nt, k.at(a), 0, 0);
    vxg_op<OP>(c);
}

// Where control leaves a translated program: the clock, the prefix state and the pipe as
// the interpreter would have them. It only stores them, and the program returns by itself
// (rc_leave, by contrast, jumps out of a translated 65816 block). pipe is the address the
// pipe byte came from; the byte is read again (a cached line holds the same ROM byte).
VRC_INLINE void vrc_leave(const VrcFrame &k, u16 pfx, u16 exec, u16 pipe, u16 r15, u8 written) {
    vrc_put_clock(k.t);
    g.SFR = k.f;
    vrc_set_prefix(pfx);
    u32 bank = static_cast<u32>(g.PBR) << 16;
    g.exec_addr = bank | exec;
    g.pipe_addr = bank | pipe;
    g.pipe_byte = vxg_map_read(g.PBR, pipe);
    g.R[15] = r15;
    g.r15_written = written;
}
// Before the interpreter's body of an instruction at a of length l (made at): the pipe
// has shifted and the operands are taken.
VRC_INLINE void vrc_sync(const VrcFrame &k, u16 pfx, u16 a, u16 l) {
    u16 exec = k.at(a), pipe = static_cast<u16>(exec + l);
    vrc_leave(k, pfx, exec, pipe, pipe, 0);
}
