// The two windows and the masks they make for each layer and for the colour window.
#include "core/ppu/layers.h"
#include "core/ppu/ppu.h"

#include <cstring>

// The per-layer loops below are written to vectorise; GCC needs asking at -O2.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif

// Window masks of BG1-BG4, sprites and the colour window; a mask no one reads is not built.
// Windows and masks are kept while the settings they were built from hold: they change
// at most a few times a frame.
static u8 win_mask[6][256];
const u8 ppu_zero_mask[256] = {};
static u8 win_in[2][2][256]; // [window][invert]: inside XOR invert
static u32 win_key = ~0u;    // the four edges win_in was built from
static u8 mask_key[6];       // 16 + nib + 32 * logic a mask was built from; 0 none

static void build_windows() {
    u32 key = u32(ppu.wh[0]) | u32(ppu.wh[1]) << 8 | u32(ppu.wh[2]) << 16 | u32(ppu.wh[3]) << 24;
    if (key == win_key) return;
    win_key = key;
    std::memset(mask_key, 0, sizeof mask_key);
    for (int k = 0; k < 2; k++) {
        u8 l = ppu.wh[2 * k], r = ppu.wh[2 * k + 1];
        std::memset(win_in[k][0], 0, 256);
        if (l <= r) std::memset(win_in[k][0] + l, 1, r - l + 1);
        for (int x = 0; x < 256; x++)
            win_in[k][1][x] = win_in[k][0][x] ^ 1;
    }
}

static const u8 *build_mask(int idx, int nib, int logic) {
    bool e1 = nib & 2, e2 = nib & 8;
    if (!e1 && !e2) return ppu_zero_mask;
    const u8 *a = win_in[0][nib & 1], *b = win_in[1][(nib >> 2) & 1];
    if (!e2) return a;
    if (!e1) return b;
    u8 *m = win_mask[idx];
    u8 key = u8(16 + nib + 32 * logic);
    if (mask_key[idx] == key) return m;
    mask_key[idx] = key;
    switch (logic) {
    case 0:
        for (int x = 0; x < 256; x++)
            m[x] = a[x] | b[x];
        break;
    case 1:
        for (int x = 0; x < 256; x++)
            m[x] = a[x] & b[x];
        break;
    case 2:
        for (int x = 0; x < 256; x++)
            m[x] = a[x] ^ b[x];
        break;
    default:
        for (int x = 0; x < 256; x++)
            m[x] = (a[x] ^ b[x]) ^ 1;
        break;
    }
    return m;
}

void ppu_window_masks(bool colour_window, const u8 *mask[5], const u8 **cwin) {
    if ((ppu.tmw | ppu.tsw) & 0x1F || colour_window) build_windows();
    for (int L = 0; L < 5; L++) {
        if (!(((ppu.tmw | ppu.tsw) >> L) & 1)) {
            mask[L] = ppu_zero_mask;
            continue;
        }
        int nib = (ppu.wsel[L / 2] >> (4 * (L & 1))) & 15;
        int logic = L < 4 ? (ppu.wbglog >> (2 * L)) & 3 : ppu.wobjlog & 3;
        mask[L] = build_mask(L, nib, logic);
    }
    *cwin = ppu_zero_mask;
    if (colour_window) *cwin = build_mask(5, ppu.wsel[2] >> 4, (ppu.wobjlog >> 2) & 3);
}
