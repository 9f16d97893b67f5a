// What the console sees of the cartridge's chips: the VXG coprocessor's state record,
// register window, RAM, clock and save section, and the HD renderer's hooks into the bus
// and the picture unit. Nothing under core/ includes anything else from coprocessor/.
#pragma once
#include <cstddef>

#include "core/types.h"

struct SerialBuffer;

// One 8-pixel row of one character, gathered before it is written as bitplanes.
struct PixelCache {
    u8 colour[8]; // pixel with x & 7 = j at index 7 - j
    u8 mask;      // bit 7 - j: pixel j pending
    u8 pad;
    u16 key; // (y << 5 | x >> 3) & $1FFF
};
static_assert(sizeof(PixelCache) == 12, "PixelCache is saved raw");

// The whole architectural state, saved raw as one 648-byte little-endian image.
struct VxgState {
    u16 R[16]; // R15 program counter, R14 ROM pointer
    u16 SFR;
    u16 CBR;
    u16 ram_addr;
    u8 PBR;
    u8 ROMBR;
    u8 RAMBR;
    u8 CFGR;
    u8 SCBR;
    u8 CLSR;
    u8 SCMR;
    u8 BRAMR;
    u8 COLR;
    u8 POR;
    u8 Sreg;
    u8 Dreg;
    u8 pipe_byte;
    u8 rom_buffer;
    u32 pipe_addr; // bit 23: no valid address
    u32 exec_addr;
    u8 r15_written;
    u8 cache[512];
    u8 cache_valid[32];
    u8 pad0;
    PixelCache pcache[2]; // 0 primary, 1 secondary
    u8 pad1[2];
    u64 clock;      // master clocks
    u32 clock_frac; // 1/256 master clock
    u8 cache_by_cpu;
    u8 pad2[3];
};
static_assert(sizeof(VxgState) == 648, "VxgState is saved raw");
static_assert(offsetof(VxgState, SFR) == 32 && offsetof(VxgState, PBR) == 38 &&
                  offsetof(VxgState, pipe_addr) == 52 && offsetof(VxgState, exec_addr) == 56 &&
                  offsetof(VxgState, cache) == 61 && offsetof(VxgState, cache_valid) == 573 &&
                  offsetof(VxgState, pcache) == 606 && offsetof(VxgState, clock) == 632 &&
                  offsetof(VxgState, clock_frac) == 640 && offsetof(VxgState, cache_by_cpu) == 644,
              "VxgState layout is part of the save format");

// Status bits.
enum : u16 {
    SFR_Z = 0x0002,
    SFR_CY = 0x0004,
    SFR_S = 0x0008,
    SFR_OV = 0x0010,
    SFR_GO = 0x0020,
    SFR_ALT1 = 0x0100,
    SFR_ALT2 = 0x0200,
    SFR_B = 0x1000,
    SFR_IRQ = 0x8000,
};
extern VxgState g;
// 128 KiB, of which the 16-bit addresses reach the first 64.
constexpr u32 VXG_RAM_SIZE = 0x20000;
extern u8 vxg_ram[VXG_RAM_SIZE];

void vxg_reset();
// The coprocessor's interrupt line (SFR's IRQ bit).
bool vxg_irq();
u8 vxg_read(u32 addr);
void vxg_write(u32 addr, u8 v);
// Runs the coprocessor up to the master clock.
void vxg_catchup();
void vxg_serialize(SerialBuffer *b);
// After a state load: null when the coprocessor's clock agrees with the master clock,
// else why not.
const char *vxg_loaded_check();

// ---- HD renderer ----

extern int hd_active_scale; // factor in force, 0 = HD off
extern u32 *hd_framebuf;    // 256N x 239N pixels, allocated by hd_reset
// What each dot of line (1-239) of hd_framebuf holds in all N x N of its pixels: the 1x
// colour it was widened from, or 0 when not known so (a dot drawn from an HD tile, a
// picture just allocated). The renderer skips a dot that would be widened from the same
// colour again, so whoever writes hd_framebuf other than by rendering a line keeps this
// in step (hd_copy_line_from_other, hd_forget_picture). Null when hd_framebuf is not a
// picture of the HD renderer's own.
u32 *hd_known_line(int line);
// HD tiles attached to VRAM tiles (VRAM words 16t .. 16t + 15) of the current context:
// 8N rows of 8N colour bytes each, used where hd_vvalid[t] is set.
extern u8 **hd_vtile;
extern u8 *hd_vvalid;
void hd_vxg_ram_written(u32 addr);
void hd_vram_byte(u32 word, int high, i32 source);
