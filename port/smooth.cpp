// Smooth: snapshots at finished game frames, display-swap tracking, in-between frames
// drawn by a clone run from a blended state, and the fade glide.
#include "port/smooth.h"

#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/vxg.h"
#include "core/apu/apu.h"
#include "core/bus/bus.h"
#include "core/machine/face.h"
#include "core/machine/machine.h"
#include "core/ppu/ppu.h"
#include "core/timing/timing.h"
#include "port/game_ram.h"
#include "port/pace.h"

#include <cstring>
#include <initializer_list>

u8 smooth_on;
u8 emu_clone;

// swap_frame starts 1000 frames back so interp_due finds nothing to blend before the first swap.
// period 3 serves as the fraction's denominator until two swaps measure one. fade_keep -1 gives no
// fade override.
SmoothState smooth = [] {
    SmoothState s{};
    s.swap_frame = -1000;
    s.period = 3;
    s.fade_keep = -1;
    return s;
}();
SmoothSnap smooth_snaps[4];

enum : u32 {
    // Bounds the object-list walk so that links forming a cycle still end it.
    MAX_LIST_WALK = 126,
    // A clone that has not captured within 12 frames gives up, and cur_fail is set.
    CLONE_FRAMES = 12,
    PICTURE_ROWS = 224,
};

static SerialBuffer real_state;
// hd_keep holds 64 HD pictures' worth, so the copy is made only for N*N <= 64.
static u32 keep[256 * 239];
static u32 hd_keep[256 * 239 * 64];
// Lines the clone drew: with the HD picture drawn aside, the others are the shown one's.
static u8 clone_drew[240];

void smooth_wram_write(u32 index, u8 value) {
    SmoothState &s = smooth;
    if (index == WRAM_GAME_TICK) s.tick_ctr++;
    if (index != WRAM_FRAME_READY) return;
    // The $24 counts only after the $20 of the target tick, so the clone's earlier game frames
    // still run the coprocessor.
    if (emu_clone && value == FRAME_IS_TAKEN && s.cl_pend_ok == 1 && s.cl_pend_tick == s.cl_target)
        vxg_skip_run = 1;
    if (value == FRAME_IS_READY) {
        if (emu_clone) {
            s.cl_pend_ok = 1;
            // This is one less than the count a snapshot taken now stores, so the snapshot with
            // tick pend_tick + 1 is the one this write asks for, as long as no tick write comes
            // between.
            s.cl_pend_tick = u16(s.tick_ctr - 1);
        } else {
            if (smooth_on && wram[WRAM_MAIN_MODE] == MAIN_MODE_PLAY) smooth_snap_due = 1;
            s.pend_ok = 1;
            s.pend_tick = u16(s.tick_ctr - 1);
        }
    }
}

void smooth_bg12nba(u8 value) {
    SmoothState &s = smooth;
    if (value == s.last_nba) return;
    s.last_nba = value;
    bool late = u32(timing.vcount - 1) < PICTURE_ROWS;
    if (emu_clone) {
        // Only the swap that shows the awaited tick matters. An early one captures this frame, and
        // clearing ppu_skip draws its remaining lines. A late one captures the next frame.
        if (s.cl_pend_ok == 1 && s.cl_pend_tick == s.cl_target) {
            if (late) {
                s.cl_next = 1;
            } else {
                s.cl_capture = 1;
                ppu_skip = 0;
            }
        }
        s.cl_pend_ok = 0;
    } else {
        s.swapped = 1;
        s.swap_late = late;
        // After an early swap the real frame shows the new picture, so its remaining lines are
        // drawn.
        if (!late) ppu_skip = 0;
        s.new_ok = s.pend_ok;
        s.new_tick = s.pend_tick;
        s.pend_ok = 0;
    }
}

void smooth_snapshot() {
    smooth_snap_due = 0;
    SmoothSnap &sn = smooth_snaps[smooth.snap_next];
    // The four snapshots form a ring: the oldest is overwritten.
    smooth.snap_next = (smooth.snap_next + 1) & 3;
    sn.state.pos = 0;
    sn.state.loading = 0;
    kovix_serialize(&sn.state);
    std::memcpy(sn.wram, wram, sizeof sn.wram);
    sn.tick = smooth.tick_ctr;
    sn.valid = 1;
}

static SmoothSnap *snap_with_tick(u16 tick) {
    for (SmoothSnap &sn : smooth_snaps)
        if (sn.valid && sn.tick == tick) return &sn;
    return nullptr;
}

bool interp_due(i64 n) {
    const SmoothState &s = smooth;
    if (!smooth_on || !s.shown_ok || s.cur_fail == 1) return false;
    i64 since = n - s.swap_frame;
    // Blending happens only from 1 to 10 frames after the last swap. Example: swap_frame 100
    // allows frames 101 to 110.
    if (since < 1 || since > 10) return false;
    if (!snap_with_tick(s.shown_tick)) return false;
    SmoothSnap *next = snap_with_tick(u16(s.shown_tick + 1));
    return next && next->wram[WRAM_MAIN_MODE] == MAIN_MODE_PLAY;
}

// frame_end increments frame_no before it asks, so this asks about the same frame.
void smooth_frame_begin() { ppu_skip = interp_due(smooth.frame_no + 1); }

void smooth_frame_end() {
    SmoothState &s = smooth;
    s.frame_no++;
    // The picture swapped in early is real, so this frame is not replaced.
    if (s.swapped && !s.swap_late) {
        s.cur_interp = 0;
    } else {
        s.cur_interp = interp_due(s.frame_no);
        if (s.cur_interp) {
            i64 since = s.frame_no - s.swap_frame;
            // The fraction is min(since, period)/period. Example: with period 3, frames 1, 2 and 4
            // after the swap get 1/3, 2/3 and 3/3.
            s.cur_num = int(since < s.period ? since : s.period);
            s.cur_den = s.period;
            s.cur_tick = s.shown_tick;
        }
    }
    if (s.swapped) {
        // p counts the frames between the frame the last swap showed from and the frame this one
        // shows from. Example: swap_frame 100 and an early swap at frame 103 give period 3. A
        // first swap after reset gives p near 1000, which is ignored.
        i64 p = s.frame_no + s.swap_late - s.swap_frame;
        if (p >= 2 && p <= 10) s.period = int(p);
        s.swap_frame = s.frame_no + s.swap_late; // a late swap shows from the next frame
        s.swapped = 0;
        s.shown_ok = s.new_ok;
        s.shown_tick = s.new_tick;
        s.cur_fail = 0;
    }
    ppu_skip = 0;
}

// x * num / den to the nearest integer, halves away from zero.
static int nearest(int x, int num, int den) {
    // Example: nearest(5,1,3) = (10+3)/6 = 2, and nearest(-5,1,3) = -((3+10)/6) = -2.
    int xn = x * num;
    if (xn >= 0) return (2 * xn + den) / (2 * den);
    return -((den - 2 * xn) / (2 * den));
}

// Little-endian 16-bit read.
static inline u16 word_at(const u8 *w, u32 a) { return u16(w[a] | (w[a + 1] << 8)); }

static void mark_slots(const u8 *w, u8 *marks) {
    // Slot 0 is always marked, list or not.
    marks[0] = 1;
    u32 a = word_at(w, WRAM_OBJECT_LIST);
    for (int n = 0; n < int(MAX_LIST_WALK); n++) {
        // The walk ends at any address below the pool, past its last slot, or not at a slot's
        // start.
        if (a < WRAM_OBJECT_POOL) break;
        u32 off = a - WRAM_OBJECT_POOL;
        if (off >= WRAM_OBJECT_SLOTS * WRAM_OBJECT_SIZE || off % WRAM_OBJECT_SIZE) break;
        marks[off / WRAM_OBJECT_SIZE] = 1;
        a = word_at(w, a + OBJECT_NEXT);
    }
}

// Puts the state between the two snapshots into the live work RAM.
void smooth_blend(const SmoothSnap &q, const SmoothSnap &r, int num, int den) {
    for (u32 i = WRAM_BLEND_WINDOW; i < WRAM_BLEND_WINDOW + WRAM_BLEND_WINDOW_SIZE; i++) {
        u8 h = q.wram[i], m = r.wram[i];
        // d is the signed byte difference modulo 256. Example: h=250 and m=4 give d=10, which
        // blends through the wrap.
        int d = i8(u8(m - h));
        u8 v;
        // Differences of 49 or more either way are not blended: the byte takes q's value before
        // the halfway point and r's from it on.
        if (h == m)
            v = m;
        else if (d >= 49 || d <= -49)
            v = 2 * num < den ? h : m;
        else
            v = u8(h + nearest(d, num, den));
        wram[i] = v;
    }

    u8 mq[WRAM_OBJECT_SLOTS] = {}, mr[WRAM_OBJECT_SLOTS] = {};
    mark_slots(q.wram, mq);
    mark_slots(r.wram, mr);
    for (u32 k = 0; k < WRAM_OBJECT_SLOTS; k++) {
        // Only slots that are on both lists are blended.
        if (!mq[k] || !mr[k]) continue;
        u32 a = WRAM_OBJECT_POOL + WRAM_OBJECT_SIZE * k;
        // Slot 0 skips the identity test and the copy.
        if (k > 0) {
            // The same object in the same state: take the shown tick's record whole.
            if (word_at(q.wram, a + OBJECT_IDENTITY_WORD) !=
                    word_at(r.wram, a + OBJECT_IDENTITY_WORD) ||
                q.wram[a + OBJECT_IDENTITY_BYTE] != r.wram[a + OBJECT_IDENTITY_BYTE])
                continue;
            // The bytes before OBJECT_AFTER_LINKS, the list links, keep the live work RAM's
            // values.
            std::memcpy(wram + a + OBJECT_AFTER_LINKS, q.wram + a + OBJECT_AFTER_LINKS,
                        WRAM_OBJECT_SIZE - OBJECT_AFTER_LINKS);
        }
        bool jump = false;
        for (u32 i = 0; i < 3; i++) {
            u32 pa = a + OBJECT_POSITION + 2 * i;
            u16 d = u16(word_at(r.wram, pa) - word_at(q.wram, pa));
            // As u16, 2001-63535 means a move of more than 2000 either way. Such an object is left
            // unblended.
            if (d >= 2001 && d <= 63535) jump = true;
        }
        if (jump) continue;
        for (u32 i = 0; i < 3; i++) {
            u32 pa = a + OBJECT_POSITION + 2 * i;
            u16 pq = word_at(q.wram, pa), pr = word_at(r.wram, pa);
            // The signed 16-bit difference takes the shorter way around the wrap, and the angle
            // bytes below do the same in 8 bits.
            u16 pv = u16(pq + nearest(i16(u16(pr - pq)), num, den));
            wram[pa] = u8(pv);
            wram[pa + 1] = u8(pv >> 8);
            u32 ga = a + OBJECT_ANGLES + 2 * i;
            u8 gq = q.wram[ga], gr = r.wram[ga];
            wram[ga] = u8(gq + nearest(i8(u8(gr - gq)), num, den));
        }
    }
}

static bool picture_black() {
    // Only the first 224 rows are checked, and alpha is ignored.
    for (u32 i = 0; i < 256 * PICTURE_ROWS; i++)
        if (framebuf[i] & 0x00FFFFFF) return false;
    return true;
}

void smooth_present() {
    SmoothState &s = smooth;
    if (!s.cur_interp) return;
    s.cur_interp = 0;
    SmoothSnap *q = snap_with_tick(s.cur_tick);
    SmoothSnap *r = snap_with_tick(u16(s.cur_tick + 1));
    if (!q || !r) {
        s.cur_fail = 1;
        return;
    }
    bool black = picture_black();
    int N = hd_active_scale;
    // The pictures are put back only over a black clone picture when this one was not.
    bool keep_pictures = N * N <= 64 && !black;
    // The HD picture is drawn into the second one instead of being copied aside.
    bool hd_aside = false;
    if (keep_pictures) {
        std::memcpy(keep, framebuf, sizeof keep);
        if (N > 0 && hd_framebuf) {
            // When hd_swap_pictures returns true, the HD picture is only swapped, and swapped back
            // afterwards. Otherwise it is copied into hd_keep.
            hd_aside = hd_swap_pictures();
            if (!hd_aside) std::memcpy(hd_keep, hd_framebuf, sizeof(u32) * 256 * 239 * N * N);
        }
    }
    std::memset(clone_drew, 0, sizeof clone_drew);

    ppu_blend_num = s.cur_num;
    ppu_blend_den = s.cur_den;
    real_state.pos = 0;
    real_state.loading = 0;
    // The real machine is saved here so the clone run can be undone afterwards.
    kovix_serialize(&real_state);
    u16 real_tick = s.tick_ctr;
    u8 real_nba = s.last_nba;
    // A snapshot still due belongs to the real run; the clone must not take it.
    u8 real_snap_due = smooth_snap_due;
    smooth_snap_due = 0;

    // pace_clone(1) saves the boost state and stops the pace hooks. vxg_mul goes back to base so
    // the clone runs at normal coprocessor speed.
    pace_clone(1);
    vxg_mul = vxg_base_mul;
    emu_clone = 1;
    ppu_skip = 1;
    apu_set_silent(1);
    hd_ctx(1);

    r->state.pos = 0;
    r->state.loading = 1;
    kovix_serialize(&r->state);
    r->state.loading = 0;
    // Taken from the loaded picture unit, so the clone's first write of the same value is not a
    // swap.
    s.last_nba = ppu_get_nba();
    s.tick_ctr = r->tick;
    smooth_blend(*q, *r, s.cur_num, s.cur_den);

    s.cl_pend_ok = s.cl_done = s.cl_next = s.cl_capture = 0;
    s.cl_target = r->tick;
    // An early capture ends the loop after the frame it drew. A late one (cl_next) turns into a
    // capture for the next frame, which is drawn whole.
    for (int f = 0; f < int(CLONE_FRAMES); f++) {
        kovix_run_frame();
        if (s.cl_capture) {
            s.cl_done = 1;
            break;
        }
        if (s.cl_next) {
            s.cl_next = 0;
            s.cl_capture = 1;
            ppu_skip = 0;
        }
    }

    // The clone's settings are undone, and the real state, tick count, NBA and due snapshot are
    // put back.
    hd_ctx(0);
    apu_set_silent(0);
    ppu_skip = 0;
    emu_clone = 0;
    vxg_skip_run = 0;
    pace_clone(0);
    s.last_nba = real_nba;
    real_state.pos = 0;
    real_state.loading = 1;
    kovix_serialize(&real_state);
    real_state.loading = 0;
    s.tick_ctr = real_tick;
    smooth_snap_due = real_snap_due;

    // A captured frame that came out black gives way to the kept real picture.
    if (s.cl_done && keep_pictures && picture_black()) {
        std::memcpy(framebuf, keep, sizeof keep);
        if (hd_aside)
            hd_swap_pictures();
        else if (N > 0 && hd_framebuf) {
            std::memcpy(hd_framebuf, hd_keep, sizeof(u32) * 256 * 239 * N * N);
            hd_forget_picture();
        }
    } else if (hd_aside) {
        // Lines the clone did not draw take the other HD picture's line.
        for (int line = 1; line <= 239; line++)
            if (!clone_drew[line]) hd_copy_line_from_other(line);
    }
    // cur_fail stops blending until the next swap clears it.
    if (!s.cl_done) s.cur_fail = 1;
}

void smooth_line1() {
    if (!emu_clone) {
        // ppu_br16 -1 turns the fade override off when Smooth is off.
        if (smooth_on)
            ppu_keep_2d();
        else
            ppu_br16 = -1;
    } else if (smooth.cl_capture == 1) {
        // The captured frame draws with the real frame's 2D state and kept fade.
        ppu_use_2d();
        ppu_br16 = smooth.fade_keep;
        ppu_br_base = smooth.fade_keep_base;
    }
}

static void fade_sample() {
    SmoothState &s = smooth;
    ppu_br16 = -1;
    int kept = -1;
    // Forced blank clears the fade history.
    if (ppu.ppu_inidisp & 0x80) {
        s.fade_n = 0;
    } else {
        int level = ppu.ppu_inidisp & 15;
        // Only level changes are recorded, and the last three are kept.
        if (s.fade_n == 0 || s.fade[s.fade_n - 1].level != level) {
            if (s.fade_n == 3) {
                s.fade[0] = s.fade[1];
                s.fade[1] = s.fade[2];
                s.fade_n = 2;
            }
            s.fade[s.fade_n++] = {level, s.frame_no};
        }
        if (s.fade_n == 3) {
            int l0 = s.fade[0].level, l1 = s.fade[1].level, l2 = s.fade[2].level;
            i64 f0 = s.fade[0].frame, f1 = s.fade[1].frame, f2 = s.fade[2].frame;
            i64 span = f2 - f1, e = s.frame_no - f2;
            // The fade is taken as linear when its steps are equal, at least 2 frames apart, the
            // two gaps differ by at most one frame, and the last change is at most span+1 frames
            // back. Example: levels 10, 9, 8 at frames 100, 104, 108, now 110, give v = 128 -
            // 16*2/4 = 120.
            if (l2 != l1 && l1 - l0 == l2 - l1 && span >= 2 && span - 1 <= f1 - f0 &&
                f1 - f0 <= span + 1 && e <= span + 1) {
                i64 v = l2 * 16 + (16 * (l2 - l1)) * (e < span ? e : span) / span;
                // v is in sixteenths of a level, clamped to 0-240, which is levels 0-15.
                ppu_br16 = int(v < 0 ? 0 : v > 240 ? 240 : v);
                ppu_br_base = l2;
                kept = ppu_br16;
            }
        }
    }
    // Kept for the clone's captured frame. It is -1 when no fade applies.
    s.fade_keep = kept;
    s.fade_keep_base = ppu_br_base;
}

void smooth_line_regs(int line) {
    if (emu_clone) {
        clone_drew[line] |= !ppu_skip; // the line is drawn right after this hook
        if (smooth.cl_capture == 1) ppu_regs_use(line);
    } else if (smooth_on) {
        ppu_regs_keep(line);
        // The fade is sampled once per real frame.
        if (line == 100) fade_sample();
    }
}

void smooth_reset() {
    SmoothState &s = smooth;
    s.fade_n = 0;
    ppu_br16 = -1;
    for (SmoothSnap &sn : smooth_snaps)
        sn.valid = 0;
    s.cur_fail = s.cur_interp = 0;
    smooth_snap_due = 0;
    s.swapped = s.new_ok = s.shown_ok = s.pend_ok = 0;
    // swap_frame is set 1000 frames back, so interp_due refuses until the next swap.
    s.swap_frame = s.frame_no - 1000;
}
