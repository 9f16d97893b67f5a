/*
 * Makes and holds the menu's preview material: two sets, each a 1x picture, its HD mask, a 4x HD
 * picture (2x and 3x are averaged from it) and a stereo clip. pv_alloc must run first, since every
 * other routine writes into its buffers, and pv_set_rom before loading or running, so the digest
 * compared and written names this ROM. pv_load_cache fills both sets from a file laid out in
 * read_set order. Otherwise pv_thread runs the machine headless, takes set 1 at PV_SHOT_1 and set
 * 0 at the last frame, records clips from PV_CLIP_FIRST on, and writes the cache. Either way,
 * preview_ready becomes 1 only once the buffers are filled.
 */
#include "app/preview.h"

#include "app/files.h"
#include "coprocessor/hd/hd.h"
#include "core/apu/apu.h"
#include "core/machine/machine.h"
#include "core/ppu/ppu.h"
#include "game/sha1.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

u32 *pv1x[2];
u8 *preview_mask[2];
// Only the entries s * 5 + 2 to s * 5 + 4 are allocated; indices 0, 1, 5 and 6 stay null.
u32 *pvhd[10];
i16 *pvclip[2];
i32 pvclip_frames;
std::atomic<int> preview_ready;
std::atomic<int> pv_stop;
std::atomic<int> pv_hold;
std::atomic<int> pv_progress;

namespace {
constexpr int PV_PIXELS = PV_W * PV_H;
char rom_digest[PV_DIGEST_SIZE];
constexpr int PV_HD4 = 16 * PV_PIXELS; // 1,024 x 896

void *zalloc(size_t n) {
    void *p = std::calloc(n, 1);
    if (!p) {
        std::fprintf(stderr, "out of memory for the preview pictures\n");
        std::abort();
    }
    return p;
}

bool read_all(FILE *f, void *p, size_t n) { return std::fread(p, 1, n, f) == n; }

// Set s's four blocks in cache order.
bool read_set(FILE *f, int s) {
    // The order here must match the parts list that pv_thread writes: 1x, mask, 4x, clip. A short
    // read fails the whole set.
    return read_all(f, pv1x[s], PV_PIXELS * 4) && read_all(f, preview_mask[s], PV_PIXELS) &&
           read_all(f, pvhd[s * 5 + 4], (size_t)PV_HD4 * 4) &&
           read_all(f, pvclip[s], (size_t)PV_CLIP_FRAMES * 4);
}

void clear_set(int s) {
    std::memset(pv1x[s], 0, PV_PIXELS * 4);
    std::memset(preview_mask[s], 0, PV_PIXELS);
    std::memset(pvhd[s * 5 + 4], 0, (size_t)PV_HD4 * 4);
    std::memset(pvclip[s], 0, (size_t)PV_CLIP_FRAMES * 4);
}

void take_pictures(int s) {
    std::memcpy(pv1x[s], framebuf, PV_PIXELS * 4);
    std::memcpy(preview_mask[s], ppu_hdmask, PV_PIXELS);
    // The 4x picture is there only when the HD renderer runs at 4x, as app_run set it.
    if (hd_framebuf && hd_active_scale == 4)
        std::memcpy(pvhd[s * 5 + 4], hd_framebuf, (size_t)PV_HD4 * 4);
}

// Appends a chunk to a clip unless the clip would then pass its used length.
void clip_append(int c, i32 &len, const u32 *frames, int n) {
    // A chunk that would pass the end is dropped whole. With len 191,000 and n 1,600, the clip
    // stays at 191,000.
    if (len + n > PV_CLIP_FRAMES) return;
    i16 *dst = pvclip[c] + 2 * len;
    for (int i = 0; i < n; i++) {
        // Each sample word is split into an interleaved pair: its low 16 bits first, its high 16
        // bits second.
        dst[2 * i] = (i16)(u16)frames[i];
        dst[2 * i + 1] = (i16)(u16)(frames[i] >> 16);
    }
    len += n;
}
} // namespace

void pv_set_rom(const u8 *image, u32 size) {
    std::string hex = sha1_hex(image, size);
    std::memcpy(rom_digest, hex.data(), sizeof rom_digest);
}

void pv_alloc() {
    // A non-null pv1x[0] marks the sets as allocated, so a second call does nothing.
    if (pv1x[0]) return;
    for (int slot = 0; slot < 2; slot++) {
        pv1x[slot] = (u32 *)zalloc(PV_PIXELS * 4);
        preview_mask[slot] = (u8 *)zalloc(PV_PIXELS);
        for (int n = 2; n <= 4; n++)
            pvhd[slot * 5 + n] = (u32 *)zalloc((size_t)n * n * PV_PIXELS * 4);
        // Each stereo frame takes 4 bytes, two i16.
        pvclip[slot] = (i16 *)zalloc((size_t)PV_CLIP_MAX * 4);
    }
}

bool pv_load_cache(const char *path) {
    FILE *f = file_fopen_regular(path, nullptr);
    if (!f) return false;
    char magic[4];
    char digest[PV_DIGEST_SIZE];
    // A file longer than a cache is not one, whatever its start says.
    bool ok = read_all(f, magic, 4) && !std::memcmp(magic, "QPV1", 4) && read_set(f, 0) &&
              read_set(f, 1) && read_all(f, digest, sizeof digest) &&
              !std::memcmp(digest, rom_digest, sizeof digest) && std::fgetc(f) == EOF;
    std::fclose(f);
    if (!ok) {
        // The preview run that follows overwrites the pictures but not the clips' tail
        // past its own length, which it writes back to the cache and a later start
        // plays: drop everything read from the damaged (or another ROM's) file.
        clear_set(0);
        clear_set(1);
        return false;
    }
    pv_downsample(0);
    pv_downsample(1);
    // A loaded cache always holds the full stored length of both clips.
    pvclip_frames = PV_CLIP_FRAMES;
    preview_ready.store(1, std::memory_order_release);
    return true;
}

int pv_thread(void *) {
    // A single take holds at most 4,096 frames; anything left waits for the next frame's take.
    static u32 tmp[4096];
    i32 len0 = 0, len1 = 0;
    // apu_dual is cleared on both exits from this function.
    apu_dual = 1;
    for (int i = 0; i <= PV_RUN_LAST; i++) {
        // Waits only at the last frame; setting pv_stop ends the wait.
        while (i == PV_RUN_LAST && pv_hold.load() && !pv_stop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (pv_stop.load(std::memory_order_relaxed)) {
            apu_dual = 0;
            return 0;
        }
        kovix_set_pad(0, 0);
        kovix_run_frame();
        pv_progress.store(i + 1, std::memory_order_relaxed);
        int n = apu_take_samples(tmp, 4096);
        // Before the clips start, the second stream is also drained and dropped, so that old
        // samples do not open clip 1.
        if (i < PV_CLIP_FIRST) {
            apu_take_samples2(tmp, 4096);
            if (i == PV_SHOT_1) take_pictures(1);
            continue;
        }
        clip_append(0, len0, tmp, n);
        n = apu_take_samples2(tmp, 4096);
        clip_append(1, len1, tmp, n);
        if (i == PV_RUN_LAST) take_pictures(0);
    }
    apu_dual = 0;
    // Both clips play to the shorter length. With 191,500 and 191,520 frames, both play 191,500.
    pvclip_frames = len0 < len1 ? len0 : len1;
    pv_downsample(0);
    pv_downsample(1);
    std::string why;
    FilePart parts[] = {{"QPV1", 4},
                        {pv1x[0], PV_PIXELS * 4},
                        {preview_mask[0], PV_PIXELS},
                        {pvhd[4], (size_t)PV_HD4 * 4},
                        {pvclip[0], (size_t)PV_CLIP_FRAMES * 4},
                        {pv1x[1], PV_PIXELS * 4},
                        {preview_mask[1], PV_PIXELS},
                        {pvhd[9], (size_t)PV_HD4 * 4},
                        {pvclip[1], (size_t)PV_CLIP_FRAMES * 4},
                        {rom_digest, sizeof rom_digest}};
    // A cache that is not written is only made again at the next start.
    if (file_replace("preview_cache.bin", parts, sizeof parts / sizeof parts[0], &why) ==
        FILE_FAILED)
        std::fprintf(stderr, "%s\n", why.c_str());
    preview_ready.store(1, std::memory_order_seq_cst);
    return 0;
}

void pv_downsample(int slot) {
    const u32 *src = pvhd[slot * 5 + 4];
    constexpr int SW = 4 * PV_W;
    for (int f = 2; f <= 3; f++) {
        u32 *dst = pvhd[slot * 5 + f];
        int w = f * PV_W, h = f * PV_H;
        for (int y = 0; y < h; y++) {
            // Each target pixel averages the 4x pixels its span covers. For f = 3 and y = 1, rows
            // 4/3 = 1 to 7/3 = 2. For f = 2 and y = 1, rows 2 to 3.
            int r0 = 4 * y / f, r1 = (4 * y + 3) / f;
            for (int x = 0; x < w; x++) {
                int c0 = 4 * x / f, c1 = (4 * x + 3) / f;
                u32 r = 0, gr = 0, b = 0, n = 0;
                for (int yy = r0; yy <= r1; yy++)
                    for (int xx = c0; xx <= c1; xx++) {
                        u32 p = src[yy * SW + xx];
                        r += p >> 16 & 255;
                        gr += p >> 8 & 255;
                        b += p & 255;
                        n++;
                    }
                // Alpha is forced opaque whatever the source held.
                dst[y * w + x] = 0xFF000000u | (r / n) << 16 | (gr / n) << 8 | (b / n);
            }
        }
    }
}

const u32 *preview_hd(int slot, int factor) {
    // Anything outside set 0 or 1, or factor 2 to 4, gets null.
    if (slot < 0 || slot > 1 || factor < 2 || factor > 4) return nullptr;
    return pvhd[slot * 5 + factor];
}
