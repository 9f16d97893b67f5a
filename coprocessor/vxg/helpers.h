// Instruction helpers of the coprocessor: the interpreter and every translated program
// perform their instructions through these, so both give the same registers, flags,
// memory bytes and clock. Each including unit carries its own copy (static inline).
#pragma once
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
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
    bank &= 0x7F;
    if (bank < 0x40) {
        if (!rom) return 0;
        return rom[((static_cast<u32>(bank) << 15) | (addr & 0x7FFF)) & (rom_size - 1)];
    }
    if (bank < 0x60) {
        if (!rom) return 0;
        return rom[((static_cast<u32>(bank & 0x1F) << 16) | addr) & (rom_size - 1)];
    }
    if (bank == 0x70 || bank == 0x71) return vxg_ram[addr];
    return 0;
}

static inline void vxg_invalidate_cache() {
    for (int i = 0; i < 32; i++)
        g.cache_valid[i] = 0;
}

static inline u8 vxg_fetch(u16 a) {
    u16 d = static_cast<u16>(a - g.CBR);
    if (d > 511) {
        vxg_charge(vxg_mem_units());
        return vxg_map_read(g.PBR, a);
    }
    u32 line = d >> 4;
    if (g.cache_valid[line]) {
        vxg_charge(vxg_fast_units());
        return g.cache[d];
    }
    u32 off = d & ~15u;
    u16 base = static_cast<u16>((g.CBR + off) & 0xFFF0);
    for (u32 i = 0; i < 16; i++) {
        vxg_charge(vxg_mem_units());
        g.cache[off + i] = vxg_map_read(g.PBR, static_cast<u16>(base + i));
    }
    g.cache_valid[line] = 1;
    return g.cache[d];
}

static inline u8 ram_rd8(u16 a) {
    vxg_charge(vxg_mem_units());
    return vxg_ram[a];
}
static inline u16 ram_rd16(u16 a) {
    u8 lo = ram_rd8(a);
    u8 hi = ram_rd8(a ^ 1);
    return static_cast<u16>(lo | hi << 8);
}
static inline void ram_wr8(u16 a, u8 v) {
    vxg_charge(vxg_mem_units());
    vxg_ram[a] = v;
    if (hd_active_scale) hd_vxg_ram_written(a);
}
static inline void ram_wr16(u16 a, u16 v) {
    ram_wr8(a, static_cast<u8>(v));
    ram_wr8(a ^ 1, static_cast<u8>(v >> 8));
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

// ---- registers and flags -----------------------------------------------------------

static inline void g_wr(int n, u16 v) {
    g.R[n] = v;
    if (n == 15) {
        g.r15_written = 1;
    } else if (n == 14) {
        vxg_charge(vxg_mem_units());
        g.rom_buffer = vxg_map_read(g.ROMBR, v);
    }
}
static inline u16 g_rs() { return g.R[g.Sreg]; }
static inline void g_wd(u16 v) { g_wr(g.Dreg, v); }
static inline void g_setf(u16 bit, bool on) { g.SFR = on ? (g.SFR | bit) : (g.SFR & ~bit); }
static inline void g_sz(u16 v) {
    g.SFR = static_cast<u16>((g.SFR & ~(SFR_S | SFR_Z)) | ((v & 0x8000) ? SFR_S : 0) |
                             (v == 0 ? SFR_Z : 0));
}
static inline bool g_alt1() { return g.SFR & SFR_ALT1; }
static inline bool g_alt2() { return g.SFR & SFR_ALT2; }
// Every instruction but the prefixes and the branches ends by dropping the prefix state.
static inline void g_done() {
    g.SFR &= ~(SFR_ALT1 | SFR_ALT2 | SFR_B);
    g.Sreg = g.Dreg = 0;
}

// ---- prefixes and small control instructions (inline in translated programs) -------

static inline void g_nop() { g_done(); }
static inline void g_stop() {
    g.SFR &= ~(SFR_GO | SFR_ALT1 | SFR_ALT2 | SFR_B);
    if (!(g.CFGR & 0x80)) g.SFR |= SFR_IRQ;
    g.pipe_byte = 0x01;
    g.pipe_addr = VXG_NO_ADDR;
    g.Sreg = g.Dreg = 0;
}
static inline void g_cache() {
    u16 base = g.R[15] & 0xFFF0;
    if (base != g.CBR) {
        g.CBR = base;
        vxg_invalidate_cache();
    }
    g_done();
}
static inline void g_link(int n) {
    g.R[11] = static_cast<u16>(g.R[15] + n);
    g_done();
}
static inline void g_with(int n) {
    g.Sreg = g.Dreg = static_cast<u8>(n);
    g.SFR |= SFR_B;
}
static inline void g_alt(u16 bits) { g.SFR = static_cast<u16>((g.SFR | bits) & ~SFR_B); }

static inline void g_to(int n) {
    if (g.SFR & SFR_B) {
        g_wr(n, g_rs());
        g_done();
    } else {
        g.Dreg = static_cast<u8>(n);
    }
}
static inline void g_from(int n) {
    if (g.SFR & SFR_B) {
        u16 v = g.R[n];
        g_setf(SFR_OV, v & 0x80);
        g_sz(v);
        g_wd(v);
        g_done();
    } else {
        g.Sreg = static_cast<u8>(n);
    }
}

// Branch opcodes $05-$0F; keeps the prefix state. Returns whether it was taken.
static inline bool g_branch(int op, i8 disp) {
    u16 f = g.SFR;
    bool s = f & SFR_S, ov = f & SFR_OV, z = f & SFR_Z, cy = f & SFR_CY;
    bool t;
    switch (op) {
    case 0x05: t = true; break;
    case 0x06: t = s == ov; break;
    case 0x07: t = s != ov; break;
    case 0x08: t = !z; break;
    case 0x09: t = z; break;
    case 0x0A: t = !s; break;
    case 0x0B: t = s; break;
    case 0x0C: t = !cy; break;
    case 0x0D: t = cy; break;
    case 0x0E: t = !ov; break;
    default: t = ov; break;
    }
    if (t) {
        g.R[15] = static_cast<u16>(g.R[15] + disp);
        g.r15_written = 1;
    }
    return t;
}

static inline void g_loop() {
    u16 v = static_cast<u16>(g.R[12] - 1);
    g.R[12] = v;
    g_sz(v);
    if (v) {
        g.R[15] = g.R[13];
        g.r15_written = 1;
    }
    g_done();
}

static inline void g_jmp(int n) {
    if (g_alt1()) {
        u16 to = g_rs();
        g.PBR = g.R[n] & 0x7F;
        g.R[15] = to;
        g.CBR = to & 0xFFF0;
        vxg_invalidate_cache();
    } else {
        g.R[15] = g.R[n];
    }
    g.r15_written = 1;
    g_done();
}

// ---- memory instructions -----------------------------------------------------------

static inline void g_iwt(int n, u16 v) {
    if (g_alt1()) {
        g.ram_addr = v;
        g_wr(n, ram_rd16(v));
    } else if (g_alt2()) {
        g.ram_addr = v;
        ram_wr16(v, g.R[n]);
    } else {
        g_wr(n, v);
    }
    g_done();
}
static inline void g_ibt(int n, u8 b) {
    if (g_alt1()) {
        u16 a = static_cast<u16>(b << 1);
        g.ram_addr = a;
        g_wr(n, ram_rd16(a));
    } else if (g_alt2()) {
        u16 a = static_cast<u16>(b << 1);
        g.ram_addr = a;
        ram_wr16(a, g.R[n]);
    } else {
        g_wr(n, static_cast<u16>(static_cast<i8>(b)));
    }
    g_done();
}
static inline void g_ldw(int n) {
    u16 a = g.R[n];
    g.ram_addr = a;
    g_wd(g_alt1() ? ram_rd8(a) : ram_rd16(a));
    g_done();
}
static inline void g_stw(int n) {
    u16 a = g.R[n];
    g.ram_addr = a;
    if (g_alt1())
        ram_wr8(a, static_cast<u8>(g_rs()));
    else
        ram_wr16(a, g_rs());
    g_done();
}
static inline void g_sbk() {
    ram_wr16(g.ram_addr, g_rs());
    g_done();
}

// ---- arithmetic and logic ----------------------------------------------------------

static inline void g_add(int n) {
    u32 a = g_rs(), b = g_alt2() ? static_cast<u32>(n) : g.R[n];
    u32 c = (g_alt1() && (g.SFR & SFR_CY)) ? 1 : 0;
    u32 r = a + b + c;
    u16 r16 = static_cast<u16>(r);
    g_setf(SFR_CY, r > 0xFFFF);
    g_setf(SFR_OV, (~(a ^ b) & (a ^ r16)) & 0x8000);
    g_sz(r16);
    g_wd(r16);
    g_done();
}
static inline void g_sub(int n) {
    bool a1 = g_alt1(), a2 = g_alt2();
    u32 a = g_rs();
    u32 b = (a2 && !a1) ? static_cast<u32>(n) : g.R[n];
    i32 c = (a1 && !a2 && !(g.SFR & SFR_CY)) ? 1 : 0;
    i32 r = static_cast<i32>(a) - static_cast<i32>(b) - c;
    u16 r16 = static_cast<u16>(r);
    g_setf(SFR_CY, r >= 0);
    g_setf(SFR_OV, ((a ^ b) & (a ^ r16)) & 0x8000);
    g_sz(r16);
    if (!(a1 && a2)) g_wd(r16);
    g_done();
}
static inline void g_and(int n) {
    u16 b = g_alt2() ? static_cast<u16>(n) : g.R[n];
    u16 r = g_alt1() ? (g_rs() & ~b) : (g_rs() & b);
    g_sz(r);
    g_wd(r);
    g_done();
}
static inline void g_or(int n) {
    u16 b = g_alt2() ? static_cast<u16>(n) : g.R[n];
    u16 r = g_alt1() ? (g_rs() ^ b) : (g_rs() | b);
    g_sz(r);
    g_wd(r);
    g_done();
}
static inline void g_mult(int n) {
    u16 b = g_alt2() ? static_cast<u16>(n) : g.R[n];
    u16 a = g_rs();
    u16 r;
    if (g_alt1())
        r = static_cast<u16>((a & 0xFF) * (b & 0xFF));
    else
        r = static_cast<u16>(static_cast<i8>(a) * static_cast<i8>(b));
    if (!(g.CFGR & 0x20)) vxg_charge(vxg_fast_units());
    g_sz(r);
    g_wd(r);
    g_done();
}
static inline void g_fmult() {
    i32 p = static_cast<i32>(static_cast<i16>(g_rs())) * static_cast<i16>(g.R[6]);
    u32 up = static_cast<u32>(p);
    if (g_alt1()) g_wr(4, static_cast<u16>(up));
    g_wd(static_cast<u16>(up >> 16));
    g_setf(SFR_CY, up & 0x8000);
    g_setf(SFR_S, up & 0x80000000u);
    g_setf(SFR_Z, up < 0x10000);
    vxg_charge(((g.CFGR & 0x20) ? 3 : 7) * vxg_fast_units());
    g_done();
}
static inline void g_inc(int n) {
    u16 r = static_cast<u16>(g.R[n] + 1);
    g_sz(r);
    g_wr(n, r);
    g_done();
}
static inline void g_dec(int n) {
    u16 r = static_cast<u16>(g.R[n] - 1);
    g_sz(r);
    g_wr(n, r);
    g_done();
}
static inline void g_not() {
    u16 r = static_cast<u16>(~g_rs());
    g_sz(r);
    g_wd(r);
    g_done();
}
static inline void g_lsr() {
    u16 a = g_rs(), r = a >> 1;
    g_setf(SFR_CY, a & 1);
    g_sz(r);
    g_wd(r);
    g_done();
}
static inline void g_rol() {
    u16 a = g_rs();
    u16 r = static_cast<u16>(a << 1 | ((g.SFR & SFR_CY) ? 1 : 0));
    g_setf(SFR_CY, a & 0x8000);
    g_sz(r);
    g_wd(r);
    g_done();
}
static inline void g_ror() {
    u16 a = g_rs();
    u16 r = static_cast<u16>(((g.SFR & SFR_CY) ? 0x8000 : 0) | a >> 1);
    g_setf(SFR_CY, a & 1);
    g_sz(r);
    g_wd(r);
    g_done();
}
static inline void g_asr() {
    u16 a = g_rs();
    u16 r = static_cast<u16>(static_cast<i16>(a) >> 1);
    if (g_alt1() && a == 0xFFFF) r = 0;
    g_setf(SFR_CY, a & 1);
    g_sz(r);
    g_wd(r);
    g_done();
}
static inline void g_swap() {
    u16 a = g_rs();
    g_setf(SFR_S, a & 0x80);
    g_setf(SFR_Z, a == 0);
    g_wd(static_cast<u16>(a << 8 | a >> 8));
    g_done();
}
static inline void g_hib() {
    u16 a = g_rs();
    g_setf(SFR_S, a & 0x8000);
    g_setf(SFR_Z, a < 256);
    g_wd(a >> 8);
    g_done();
}
static inline void g_lob() {
    u16 a = g_rs();
    g_setf(SFR_S, a & 0x80);
    g_setf(SFR_Z, (a & 0xFF) == 0);
    g_wd(a & 0xFF);
    g_done();
}
static inline void g_sex() {
    u16 a = g_rs();
    g_setf(SFR_S, a & 0x80);
    g_setf(SFR_Z, (a & 0xFF) == 0);
    g_wd(static_cast<u16>(static_cast<i8>(a)));
    g_done();
}
static inline void g_merge() {
    u16 r = static_cast<u16>((g.R[7] & 0xFF00) | g.R[8] >> 8);
    g_setf(SFR_S, r & 0x8080);
    g_setf(SFR_OV, r & 0xC0C0);
    g_setf(SFR_CY, r & 0xE0E0);
    g_setf(SFR_Z, r & 0xF0F0);
    g_wd(r);
    g_done();
}

// ---- ROM buffer, colour and plotting -----------------------------------------------

static inline void g_set_colour(u8 v) {
    if (g.POR & 0x04)
        g.COLR = static_cast<u8>((g.COLR & 0xF0) | v >> 4);
    else if (g.POR & 0x08)
        g.COLR = static_cast<u8>((g.COLR & 0xF0) | (v & 0x0F));
    else
        g.COLR = v;
}
static inline void g_getb() {
    u16 b = g.rom_buffer;
    bool a1 = g_alt1(), a2 = g_alt2();
    u16 r;
    if (a1 && a2)
        r = static_cast<u16>(static_cast<i8>(b));
    else if (a1)
        r = static_cast<u16>(b << 8 | (g_rs() & 0xFF));
    else if (a2)
        r = static_cast<u16>((g_rs() & 0xFF00) | b);
    else
        r = b;
    g_wd(r);
    g_done();
}
static inline void g_getc() {
    bool a1 = g_alt1(), a2 = g_alt2();
    if (a2 && a1)
        g.ROMBR = g_rs() & 0x7F;
    else if (a2)
        g.RAMBR = g_rs() & 1;
    else
        g_set_colour(g.rom_buffer);
    g_done();
}
static inline void g_color() {
    if (g_alt1())
        g.POR = static_cast<u8>(g_rs());
    else
        g_set_colour(static_cast<u8>(g_rs()));
    g_done();
}
static inline void g_plot() {
    if (g_alt1()) {
        u8 c = vxg_rpix(g.R[1] & 255, g.R[2] & 255);
        g.SFR &= ~SFR_S;
        g_setf(SFR_Z, c == 0);
        g_wd(c);
    } else {
        vxg_plot(g.R[1] & 255, g.R[2] & 255);
        g.R[1]++;
    }
    g_done();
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

// The prefix state packed as the generator writes it: SFR's ALT1, ALT2 and B bits, then
// Sreg << 4 | Dreg.
constexpr u16 VRC_PREFIX_BITS = SFR_ALT1 | SFR_ALT2 | SFR_B;
VRC_INLINE u16 vrc_prefix() {
    return static_cast<u16>((g.SFR & VRC_PREFIX_BITS) | g.Sreg << 4 | g.Dreg);
}
VRC_INLINE void vrc_set_prefix(u16 p) {
    g.SFR = static_cast<u16>((g.SFR & ~VRC_PREFIX_BITS) | (p & VRC_PREFIX_BITS));
    g.Sreg = static_cast<u8>((p >> 4) & 15);
    g.Dreg = static_cast<u8>(p & 15);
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

// The first fetch from the cache line of a: charges it (filling an invalid line within
// the cache window) and sets unit to the cost of the line's further bytes, the same until
// CACHE or LJMP changes the window, since CBR is a multiple of 16.
VRC_INLINE void vrc_line(u16 a, u64 &t, u64 &unit, u64 mem, u64 fast) {
    u16 d = static_cast<u16>(a - g.CBR);
    if (d > 511) {
        unit = mem;
        t += mem;
        return;
    }
    unit = fast;
    if (g.cache_valid[d >> 4])
        t += fast;
    else
        t = vrc_fill(d, t);
}

// The status word f is a local of the translated program.
VRC_INLINE void vrc_sz(u16 &f, u16 v) {
    f = static_cast<u16>((f & ~(SFR_S | SFR_Z)) | ((v & 0x8000) ? SFR_S : 0) |
                         (v == 0 ? SFR_Z : 0));
}
VRC_INLINE void vrc_setf(u16 &f, u16 bit, bool on) {
    f = static_cast<u16>(on ? (f | bit) : (f & ~bit));
}
VRC_INLINE u8 vrc_rd8(u16 a, u64 &t, u64 mem) {
    t += mem;
    return vxg_ram[a];
}
VRC_INLINE u16 vrc_rd16(u16 a, u64 &t, u64 mem) {
    t += 2 * mem;
    return static_cast<u16>(vxg_ram[a] | vxg_ram[a ^ 1] << 8);
}
VRC_INLINE void vrc_wr8(u16 a, u8 v, u64 &t, u64 mem) {
    t += mem;
    vxg_ram[a] = v;
    if (hd_active_scale) hd_vxg_ram_written(a);
}
VRC_INLINE void vrc_wr16(u16 a, u16 v, u64 &t, u64 mem) {
    vrc_wr8(a, static_cast<u8>(v), t, mem);
    vrc_wr8(a ^ 1, static_cast<u8>(v >> 8), t, mem);
}
// A write of R14 reloads the ROM buffer.
VRC_INLINE void vrc_wr14(u16 v, u64 &t, u64 mem) {
    g.R[14] = v;
    t += mem;
    g.rom_buffer = vxg_map_read(g.ROMBR, v);
}

// Where control leaves a translated program: the clock, the prefix state and the pipe as
// the interpreter would have them. pipe is the address the pipe byte came from; the byte
// is read again (a cached line holds the same ROM byte).
VRC_INLINE void vrc_leave(u64 t, u16 f, u16 pfx, u16 exec, u16 pipe, u16 r15, u8 written) {
    vrc_put_clock(t);
    g.SFR = f;
    vrc_set_prefix(pfx);
    u32 bank = static_cast<u32>(g.PBR) << 16;
    g.exec_addr = bank | exec;
    g.pipe_addr = bank | pipe;
    g.pipe_byte = vxg_map_read(g.PBR, pipe);
    g.R[15] = r15;
    g.r15_written = written;
}
// Before a helper that needs the whole state in the middle of an instruction at a of
// length l: the pipe has shifted and the operands are taken.
VRC_INLINE void vrc_sync(u64 t, u16 f, u16 pfx, u16 a, u16 l) {
    u16 pipe = static_cast<u16>(a + l);
    vrc_leave(t, f, pfx, a, pipe, pipe, 0);
}
