// The menu's preview material: two game pictures (1x, HD mask, HD 2x-4x) and two sound
// clips, made by a headless run on a thread of their own or loaded from
// "preview_cache.bin"; and the window capture of the scripted capture run.
#pragma once
#include "core/types.h"

#include <atomic>

constexpr int PV_W = 256, PV_H = 224;
constexpr int PV_CLIP_MAX = 288000;    // room per clip, stereo frames
constexpr int PV_CLIP_FRAMES = 192000; // used and stored: 4 s at 48 kHz
constexpr int PV_RUN_LAST = 3300;      // the run is frames 0 .. 3,300
constexpr int PV_SHOT_1 = 2300;        // set 1's moment
constexpr int PV_CLIP_FIRST = 3000;    // clips from here to the end
// "QPV1", the two sets, then the SHA-1 (40 hex digits) of the ROM they were made from.
constexpr long PV_DIGEST_SIZE = 40;
constexpr long PV_CACHE_SIZE = 9449476 + PV_DIGEST_SIZE;

extern u32 *pv1x[2];
extern u8 *preview_mask[2];
extern u32 *pvhd[10]; // set s at factor N: pvhd[s * 5 + N], N = 2..4
extern i16 *pvclip[2];
extern i32 pvclip_frames;
extern std::atomic<int> preview_ready;
// Set to make a running preview thread give up: it then drops what it made, writes no
// cache and leaves preview_ready at 0.
extern std::atomic<int> pv_stop;
// Set to keep a preview run from its last frame until cleared (tests that act while the
// warm-up goes on); pv_stop still ends it.
extern std::atomic<int> pv_hold;
// Frames of the preview run done so far (0 .. 3,301), for the menu's progress figure.
extern std::atomic<int> pv_progress;

// Records the digest of the ROM image the previews are made from (the shell calls it
// once the ROM is loaded; until then the digest is 40 zero bytes). A cache made from
// another ROM is not loaded.
void pv_set_rom(const u8 *image, u32 size);

// Allocates the two zeroed sets once.
void pv_alloc();
// Loads the cache; true when it was complete and made from this ROM, and then the
// material is ready.
bool pv_load_cache(const char *path);
// The preview thread's body (plat_thread); returns 0.
int pv_thread(void *unused);
void pv_downsample(int s);
const u32 *preview_hd(int s, int factor);
