// Plotting: character addressing, the colour rules and the two 8-pixel caches.
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/helpers.h"
#include "coprocessor/vxg/vxg.h"

u32 vxg_char_addr(int x, int y, int *planes) {
    x &= 255;
    y &= 255;
    int depth = g.SCMR & 3;
    int p = depth == 0 ? 2 : depth == 3 ? 8 : 4;
    if (planes) *planes = p;
    int h = ((g.SCMR & 0x20) ? 2 : 0) + ((g.SCMR & 0x04) ? 1 : 0);
    u32 cn;
    if ((g.POR & 0x10) || h == 3)
        cn = ((x >> 3) & 15) + ((y >> 3) & 15) * 16 + ((x & 0x80) ? 256 : 0) +
             ((y & 0x80) ? 512 : 0);
    else if (h == 0)
        cn = (x >> 3) * 16 + (y >> 3);
    else if (h == 1)
        cn = (x >> 3) * 20 + (y >> 3);
    else
        cn = (x >> 3) * 24 + (y >> 3);
    return (MAP_VXG_RAM_BANK << 16) + g.SCBR * 1024u + cn * (p * 8u) + (y & 7) * 2;
}

static inline bool bitmap_in_ram(u32 a) { return map_vxg_ram_bank(a >> 16); }

// Bit p of each of the eight colours, colour[j] to bit j: the multiply gathers the low
// bit of every byte into the top byte, each product term landing on its own bit.
static inline u8 plane_byte(u64 colours, int p) {
    return static_cast<u8>((((colours >> p) & 0x0101010101010101ull) * 0x0102040810204080ull) >>
                           56);
}

void vxg_flush_pixel_cache(int i) {
    PixelCache &c = g.pcache[i];
    if (!c.mask) return;
    int x = (c.key & 31) << 3, y = (c.key >> 5) & 255;
    int planes;
    u32 addr = vxg_char_addr(x, y, &planes);
    u64 colours = 0;
    for (int j = 0; j < 8; j++)
        colours |= static_cast<u64>(c.colour[j]) << (8 * j);
    // A partial row reads each plane byte before writing it; nothing sees the clock in
    // between, so the accesses are charged together.
    bool partial = c.mask != 0xFF;
    vxg_charge(static_cast<u32>(planes) * (partial ? 2 : 1) * vxg_mem_units());
    for (int p = 0; p < planes; p++) {
        u32 a = addr + (p >> 1) * 16 + (p & 1);
        u8 byte = plane_byte(colours, p);
        if (partial) {
            u8 old = vxg_map_read(static_cast<u8>(a >> 16), static_cast<u16>(a));
            byte = static_cast<u8>((old & ~c.mask) | (byte & c.mask));
        }
        if (bitmap_in_ram(a)) vxg_ram[a & 0xFFFF] = byte;
    }
    c.mask = 0;
}

// The full or displaced primary row waits in the secondary.
static inline void move_primary_down() {
    vxg_flush_pixel_cache(1);
    g.pcache[1] = g.pcache[0];
    g.pcache[0].mask = 0;
}

void vxg_plot(int x, int y) {
    x &= 255;
    y &= 255;
    bool eight = (g.SCMR & 3) == 3;
    u8 colr = g.COLR;
    if (!(g.POR & 0x01)) {
        bool skip = (!eight || (g.POR & 0x08)) ? (colr & 0x0F) == 0 : colr == 0;
        if (skip) return;
    }
    u8 c = colr;
    if ((g.POR & 0x02) && !eight) c = (((x ^ y) & 1) ? c >> 4 : c) & 0x0F;
    if (hd_active_scale) hd_plot(x, y, c);
    u16 key = static_cast<u16>(((y << 5) | (x >> 3)) & 0x1FFF);
    PixelCache &p = g.pcache[0];
    if (key != p.key) {
        move_primary_down();
        p.key = key;
    }
    int j = x & 7;
    p.colour[7 - j] = c;
    p.mask |= static_cast<u8>(1 << (7 - j));
    if (p.mask == 0xFF) move_primary_down();
}

u8 vxg_rpix(int x, int y) {
    vxg_flush_pixel_cache(1);
    vxg_flush_pixel_cache(0);
    int planes;
    u32 addr = vxg_char_addr(x, y, &planes);
    int bit = 7 - (x & 7);
    u8 v = 0;
    for (int p = 0; p < planes; p++) {
        u32 a = addr + (p >> 1) * 16 + (p & 1);
        vxg_charge(vxg_mem_units());
        u8 b = vxg_map_read(static_cast<u8>(a >> 16), static_cast<u16>(a));
        v |= static_cast<u8>(((b >> bit) & 1) << p);
    }
    return v;
}
