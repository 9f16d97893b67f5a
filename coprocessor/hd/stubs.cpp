#include "coprocessor/hd/hd.h"
#include "core/stub.h"

VTR2_STUB int hd_scale;
VTR2_STUB int hd_active_scale;
VTR2_STUB u32 *hd_framebuf;
VTR2_STUB int hd_debug;
VTR2_STUB void hd_reset() {}
VTR2_STUB void hd_ctx(int) {}
VTR2_STUB void hd_vxg_started() {}
VTR2_STUB void hd_vxg_ram_written(u32) {}
VTR2_STUB void hd_plot(int, int, int) {}
VTR2_STUB void hd_vram_byte(u32, int, i32) {}
// False for every offset, so no instruction is handed to vxg_hook.
VTR2_STUB bool vxg_is_hook(u32) { return false; }
VTR2_STUB void vxg_hook(u32) {}
VTR2_STUB long long hd_stat_vtx, hd_stat_vtx_hit;
