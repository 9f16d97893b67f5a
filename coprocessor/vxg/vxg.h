// VXG coprocessor: state, register window, interpreter, plotting, translated programs.
#pragma once
#include "core/types.h"

struct SerialBuffer;

extern u8 vxg_ram[131072];
extern u8 vxg_skip_run;
extern u8 vxg_hooks_enabled;
extern int vrc_enabled;
extern u32 *vxg_prof;
extern u64 vrc_hits, vrc_misses;

void vxg_reset();
int vxg_running();
bool vxg_irq();
u8 vxg_read(u32 addr);
void vxg_write(u32 addr, u8 v);
void vxg_catchup();
void vxg_serialize(SerialBuffer *b);
void vrc_init();

// 24 bytes: one instruction boundary of a translated coprocessor program.
struct VrcEntry {
    u32 key; // ROM offset of the instruction
    u32 zero0;
    void (*function)(u32 entry);
    u32 entry;
    u32 zero1;
};
static_assert(sizeof(VrcEntry) == 24, "VrcEntry is 24 bytes");

// The generated table: a link-time input (empty when no ROM was given).
extern const VrcEntry vrc_entries[];
extern const u32 vrc_count;

// Used by the headless runner's coverage run.
extern u8 *cov_vxg; // 16 MiB of coverage marks by coprocessor address, or null
