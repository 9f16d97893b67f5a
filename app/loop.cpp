#include "app/loop.h"

#include "app/app.h"
#include "app/bmp.h"
#include "app/capture.h"
#include "app/controls.h"
#include "app/files.h"
#include "app/input.h"
#include "app/menu.h"
#include "app/osd.h"
#include "app/platform.h"
#include "app/preview.h"
#include "app/rom.h"
#include "app/scale.h"
#include "app/settings.h"
#include "app/video.h"
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/vxg.h"
#include "core/apu/apu.h"
#include "core/machine/machine.h"
#include "port/pace.h"
#include "core/machine/serial.h"
#include "core/ppu/ppu.h"
#include "port/port.h"
#include "port/smooth.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

u8 app_quit;
u8 is_fullscreen;
u8 snd;
i16 ring[RING_FRAMES * 2];
int ring_n;
int (*loop_snd_busy)() = snd_busy;
bool (*loop_snd_put)(const i16 *f, int n) = snd_put;
void (*loop_snd_clear)() = snd_clear;
u32 slot;

const i16 *clip;
int clip_len, clip_pos;

namespace {

u32 sample_buf[4096];

// How many display swaps a paused load runs ahead for an HD picture: the picture on
// screen was drawn before the load, the one being drawn may have been begun before; the
// third is the game's own. At most 1.5 s of frames.
constexpr int HD_AHEAD_SWAPS = 3, HD_AHEAD_MAX = 90;

constexpr int VK_PAUSE = 0x13, VK_F3 = 0x72, VK_F11 = 0x7A, VK_F12 = 0x7B, VK_P = 0x50;

i16 scaled(i16 s, int v) { return (i16)((s * v) >> 8); }

void discard_samples(int block) {
    while (apu_take_samples(sample_buf, std::min(block, 4096)) > 0) {
    }
}

int queued_now() { return loop_snd_busy() + ring_n; }

// One emulated frame of the interactive run and its sound.
void game_frame() {
    port_run_frame(PortFrame::HOLD);
    int n = apu_take_samples(sample_buf, 4096);
    ring_push_u32(sample_buf, n, cfg.volume);
    ring_flush();
}

void discard_all() { discard_samples(4096); }

} // namespace

double sched_rate(int queued) {
    double rate = 1 + 0.005 * (queued - QUEUE_TARGET) / QUEUE_TARGET;
    return std::clamp(rate, 0.995, 1.005);
}

bool sched_more(bool audio, double elapsed, double due, int queued, int ran) {
    if (ran >= MAX_FRAMES_PASS) return false;
    if (audio) return !(elapsed < due && queued > RING_BLOCK - 1);
    return elapsed >= due;
}

int sched_pass(Schedule &sched, double now, bool audio, const SchedHooks &h) {
    double elapsed = now - sched.t0;
    int ran = 0;
    if (audio) {
        double rate = sched_rate(h.queued());
        while (sched_more(true, elapsed, sched.due, h.queued(), ran)) {
            h.frame();
            ran++;
            sched.due += rate * FRAME_PERIOD;
        }
        if (sched.due - elapsed > 0.25 || elapsed - sched.due > 0.25) sched.due = elapsed;
        return ran;
    }
    while (sched_more(false, elapsed, sched.due, 0, ran)) {
        h.frame();
        ran++;
        sched.due += FRAME_PERIOD;
    }
    double lag = elapsed - sched.due;
    h.discard();
    if (lag > 0.25) sched.due = elapsed;
    return ran;
}

int ring_push_u32(const u32 *frames, int n, int volume) {
    int m = std::min(n, RING_FRAMES - ring_n);
    int v = volume * 256 / 100;
    i16 *dst = ring + 2 * ring_n;
    for (int i = 0; i < m; i++) {
        dst[2 * i] = scaled((i16)(u16)frames[i], v);
        dst[2 * i + 1] = scaled((i16)(u16)(frames[i] >> 16), v);
    }
    ring_n += m;
    return m;
}

int ring_push_i16(const i16 *frames, int n, int volume) {
    int m = std::min(n, RING_FRAMES - ring_n);
    int v = volume * 256 / 100;
    i16 *dst = ring + 2 * ring_n;
    for (int i = 0; i < 2 * m; i++)
        dst[i] = scaled(frames[i], v);
    ring_n += m;
    return m;
}

void ring_flush() {
    if (!snd) {
        ring_n = 0;
        return;
    }
    while (ring_n >= RING_BLOCK) {
        if (!loop_snd_put(ring, RING_BLOCK)) break;
        std::memmove(ring, ring + 2 * RING_BLOCK, (size_t)(ring_n - RING_BLOCK) * 4);
        ring_n -= RING_BLOCK;
    }
}

namespace {
// A new sound starts from silence: nothing still waiting of the one before plays first.
void drop_pending_sound() {
    ring_n = 0;
    if (snd) loop_snd_clear();
}
} // namespace

void audio_play_clip(const i16 *c, int frames) {
    drop_pending_sound();
    clip = c;
    clip_len = frames;
    clip_pos = 0;
}

void audio_stop_clip() {
    clip = nullptr;
    drop_pending_sound();
}

void app_toggle_fullscreen() {
    is_fullscreen = !is_fullscreen;
    plat_fullscreen(is_fullscreen);
    cfg.fullscreen = is_fullscreen;
}

void slot_next() {
    slot = (slot + 1) % 10;
    osd_message("State slot %d", (int)slot);
}

void slot_save() {
    std::vector<u8> state = kovix_save();
    plat_mkdir("saves");
    char name[64];
    std::snprintf(name, sizeof name, "saves/slot%d.state", (int)slot);
    // A slot that did not reach the disk whole is not reported as saved, and the state
    // saved there before stays.
    std::string why;
    if (file_replace(name, {{state.data(), state.size()}}, &why) == FILE_WRITTEN) {
        osd_message("Saved state %d", (int)slot);
    } else {
        osd_message("State %d could not be saved", (int)slot);
        std::fprintf(stderr, "%s\n", why.c_str());
    }
}

bool slot_load() {
    plat_mkdir("saves");
    char name[64];
    std::snprintf(name, sizeof name, "saves/slot%d.state", (int)slot);
    if (access(name, F_OK) != 0) {
        osd_message("State %d is empty", (int)slot);
        return false;
    }
    // A damaged or foreign file would leave the machine half overwritten: check the
    // whole file before anything of it is loaded. Files far larger than any state are
    // refused unread.
    std::vector<u8> data;
    std::string failed;
    bool read = file_read(name, &data, u64{1} << 24, &failed);
    if (!read || !kovix_load(data.data(), data.size(), &failed)) {
        osd_message("State %d is damaged", (int)slot);
        if (read) failed = std::string(name) + ": " + failed;
        std::fprintf(stderr, "%s\n", failed.c_str());
        return false;
    }
    hd_reset();
    osd_message("Loaded state %d", (int)slot);
    return true;
}

void still_frame() {
    // The picture is not part of a state: run the frame that follows it for its picture,
    // then put the machine back exactly as it was loaded.
    std::vector<u8> keep = kovix_save();
    SmoothState smooth_was = smooth;
    long long polygons = hd_stat_vtx;
    u8 nba = ppu_get_nba();
    int swaps = 0;
    auto frame = [&] {
        kovix_run_frame();
        swaps += ppu_get_nba() != nba;
        nba = ppu_get_nba();
    };
    frame();
    // Nor are the HD tiles: the pictures on screen and being drawn at the load are 1x.
    // Run on until the game has swapped in one drawn wholly since, and show that.
    if (hd_active_scale) {
        for (int ran = 1; swaps < HD_AHEAD_SWAPS && ran < HD_AHEAD_MAX; ran++) {
            // No polygon in half a second: no 3D picture to wait for.
            if (ran == HD_AHEAD_MAX / 3 && hd_stat_vtx == polygons) break;
            frame();
        }
        if (swaps < HD_AHEAD_SWAPS) {
            // The frame that follows the state after all, as without HD.
            kovix_load(keep.data(), keep.size(), nullptr);
            hd_reset();
            kovix_run_frame();
        }
    }
    kovix_load(keep.data(), keep.size(), nullptr);
    // The frames run ahead leave nothing behind: no HD tile, no swap Smooth followed.
    if (hd_active_scale) hd_reset();
    smooth = smooth_was;
    discard_samples(4096);
}

void screenshot(const u32 *pixels, int w, int h) {
    plat_mkdir("screenshots");
    std::time_t t = std::time(nullptr);
    std::tm lt{};
    localtime_r(&t, &lt);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "/screenshots/vtr2_%04d%02d%02d_%02d%02d%02d",
                  lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
    // Named by its whole path, so the player can find it.
    char *cwd = getcwd(nullptr, 0);
    std::string base = std::string(cwd ? cwd : ".") + stamp, name, why;
    std::free(cwd);
    // Two pictures in one second each keep their own file: "_2", "_3", ... after the first.
    FileWrite r = FILE_EXISTS;
    for (int k = 1; r == FILE_EXISTS && k <= 1000; k++) {
        name = base + (k == 1 ? "" : "_" + std::to_string(k)) + ".bmp";
        r = bmp_write(name, pixels, w, h, &why, true);
    }
    if (r == FILE_WRITTEN) {
        osd_message("Screenshot saved: %s", name.c_str());
        return;
    }
    osd_message("Screenshot could not be saved: %s", why.c_str());
    std::fprintf(stderr, "Screenshot could not be saved: %s\n", why.c_str());
}

namespace {

enum Mode { MENU, GAME };

// Everything app_run keeps between passes.
struct Loop {
    Mode mode = MENU;
    bool started = false, paused = false, handed = false;
    Schedule sched{};
    FpsMeter fps;
    double draw_due = 0; // the earliest time the next picture may be shown
    std::string drawn;   // what the last paused picture showed (see paused_look)
    bool shoot = false;  // F12 pressed in this pass
    const u32 *pic = framebuf;
    int pic_w = 256, pic_h = 224;
    bool unseen = false; // frames ran while the window was hidden: the picture is old
    std::vector<u8> power_on;
    SDL_Thread *preview = nullptr;
    int pending = 0; // an action that enters the game, waiting for the preview run
};
Loop lp;

void restart_schedule() {
    lp.sched.t0 = plat_time();
    lp.sched.due = 0;
}

// hd_reset may move the HD picture: the last picture falls back to the 1x frame.
void hd_reset_loop() {
    hd_reset();
    lp.pic = framebuf;
    lp.pic_w = 256;
    lp.pic_h = 224;
}

void join_preview(bool stop_early) {
    if (!lp.preview) return;
    if (stop_early) pv_stop.store(1);
    plat_join(lp.preview);
    lp.preview = nullptr;
}

void enter_game(int action) {
    // Said once, as the game the player may save in first starts.
    if (!lp.started && sram_held_notice) osd_message("%s", sram_held_notice);
    if (!lp.started || action == ACT_RESET) {
        join_preview(false);
        static u8 keep[65536];
        bool keep_save = lp.started && action == ACT_RESET;
        if (keep_save) std::memcpy(keep, vxg_ram, sizeof keep);
        kovix_load(lp.power_on.data(), lp.power_on.size(), nullptr);
        if (keep_save) std::memcpy(vxg_ram, keep, sizeof keep);
        discard_samples(2048);
        lp.started = true;
    }
    lp.paused = false;
    hd_scale = cfg.hd3d < 2 ? 0 : cfg.hd3d;
    hd_reset_loop();
    smooth_on = cfg.vexel == 1;
    pace_cap = smooth_on ? 3 : 0;
    smooth_reset();
    // The capture run's settings are its own: the user's file stays as it was.
    if (!uitest_prefix) cfg_save(SETTINGS_FILE);
    audio_stop_clip();
    input_flush_edges();
    // The key that left the menu (Enter is also Start, Esc also Menu) must be released
    // before the game sees it.
    input_hold_off();
    restart_schedule();
    fps_restart(lp.fps, plat_time()); // the time in the menu is not counted
    lp.mode = GAME;
}

} // namespace

void stream_clip() {
    while (clip && clip_pos < clip_len) {
        if (loop_snd_busy() + ring_n > 4095) return;
        int n = std::min(clip_len - clip_pos, RING_BLOCK);
        ring_push_i16(clip + 2 * clip_pos, n, cfg.volume);
        clip_pos += n;
        ring_flush();
    }
    // The clip's last frames, short of a whole block, go out too: the clip is heard
    // whole and none of it is left in the ring to play before the next sound.
    if (clip && snd && ring_n > 0) {
        if (!loop_snd_put(ring, ring_n)) return; // the device is full: next pass
        ring_n = 0;
    }
    clip = nullptr;
}

namespace {

// At most one picture per display refresh, whatever VSync does (it does not throttle
// under some compositors, or when switched off).
void present_paced() {
    double period = 1.0 / plat_refresh_rate();
    if (plat_time() < lp.draw_due) plat_sleep_until(lp.draw_due);
    video_present();
    lp.draw_due = std::max(lp.draw_due + period, plat_time() + period / 2);
}

// Everything a paused picture shows besides the still game picture: the same text
// means the same picture.
std::string paused_look(double fps, bool loaded) {
    u32 now = osd_clock();
    char head[96];
    std::snprintf(head, sizeof head, "%d %d %d %u %d %.1f|", video_width(), video_height(),
                  loaded ? 1 : 0, osd_notice_due(now) ? osd_until : 0, cfg.show_fps, fps);
    std::string look = head;
    if (osd_notice_due(now)) look += osd_text;
    look.append((const char *)&cfg, sizeof cfg);
    return look;
}

// One game-mode pass.
void game_pass() {
    bool capture_run = uitest_prefix != nullptr;
    bool shown = capture_run || plat_visible();
    // Every press the event queue saw counts, also a tap between two passes, in the
    // order they came.
    bool loaded = false;
    InputPress p;
    while (input_take_press(&p)) {
        if (input_press_is(p, BIND_MENU)) {
            lp.mode = MENU;
            ui_init();
            input_flush_edges();
            return;
        }
        if (input_press_is(p, BIND_SAVE_STATE)) slot_save();
        if (input_press_is(p, BIND_LOAD_STATE)) loaded = slot_load() || loaded;
        if (p.vk == VK_F3) slot_next();
        if (p.vk == VK_P || p.vk == VK_PAUSE) {
            lp.paused = !lp.paused;
            if (!lp.paused) fps_restart(lp.fps, plat_time());
            osd_message("%s", lp.paused ? "Paused" : "Resumed");
        }
        if (p.vk == VK_F12) lp.shoot = true;
    }
    apu_hq.store(cfg.audio_hires);
    bool ff = input_bind_down(BIND_FAST_FORWARD);
    bool paused = lp.paused;
    if (capture_run) {
        ff = ut_game_frames < UT_WARMUP;
        paused = ut_step < 12 && ut_game_frames >= UT_WARMUP;
    }
    int ran = 0;
    if (!paused) {
        kovix_set_pad(0, input_kovix_mask());
        if (ff) {
            int n = capture_run ? UT_FF : cfg.ff_speed;
            for (int i = 0; i < n; i++) {
                port_run_frame(PortFrame::FAST);
            }
            ran = std::max(n, 0);
            discard_samples(4096);
            restart_schedule();
        } else {
            static const SchedHooks hooks{queued_now, game_frame, discard_all};
            ran = sched_pass(lp.sched, plat_time(), snd, hooks);
        }
        if (ran > 0 && !ff && shown) smooth_present();
    } else if (loaded) {
        still_frame();
    }
    // A tap is held until a frame has taken it; taps while paused are not kept for later.
    if (ran > 0 || paused) input_taps_sampled();
    // Hidden, the picture is made only once it can be seen again.
    if (ran > 0 || loaded) lp.unseen = true;
    if (lp.unseen && shown) {
        lp.unseen = false;
        build_source(framebuf, ppu_hdmask, hd_active_scale ? hd_framebuf : nullptr, hd_active_scale,
                     cfg, &lp.pic, &lp.pic_w, &lp.pic_h);
        video_upload_game(lp.pic, lp.pic_w, lp.pic_h);
    }
    // After this pass's picture, as the one on screen.
    if (lp.shoot) screenshot(lp.pic, lp.pic_w, lp.pic_h);
    lp.shoot = false;
    // A paused game's time is not counted (the figure starts over when it runs again).
    if (!paused) fps_count(lp.fps, ran, plat_time());
    // Nothing is drawn for nobody: hidden or minimised, the game runs on (and sounds)
    // frame by frame, and a paused one waits; showing the window again ends the wait.
    if (!shown) {
        double now = plat_time();
        plat_wait_event(paused ? now + 0.1 : ff ? now + FRAME_PERIOD : lp.sched.t0 + lp.sched.due);
        return;
    }
    // Paused, the picture is drawn again only when something on it changed.
    if (paused && !capture_run) {
        std::string look = paused_look(lp.fps.value, loaded);
        if (look == lp.drawn && !plat_take_redraw()) {
            plat_wait_event(std::max(lp.draw_due, plat_time() + 1.0 / plat_refresh_rate()));
            return;
        }
        lp.drawn = look;
    } else {
        lp.drawn.clear();
    }
    video_clear(0, 0, 0);
    video_draw_game(cfg, 0, 0, video_width(), video_height(), 0, 0, 1, 1);
    osd_draw(lp.fps.value, lp.paused);
    if (capture_run) {
        ut_capture();
        if (ut_game_step()) {
            lp.pic = framebuf;
            lp.pic_w = 256;
            lp.pic_h = 224;
        }
        ut_game_frames += ran;
    }
    present_paced();
}

void menu_pass() {
    apu_hq.store(cfg.audio_hires);
    // Hidden or minimised, the menu draws nothing and waits for events; a clip playing
    // is still fed.
    bool shown = uitest_prefix || plat_visible();
    int action = shown ? ui_frame(lp.started) : ACT_NONE;
    if (uitest_prefix) {
        ut_capture();
        ut_menu_step(action);
    }
    stream_clip();
    if (shown)
        present_paced();
    else
        plat_wait_event(plat_time() + (clip ? 0.02 : 0.1));
    if (action == ACT_QUIT) {
        app_quit = 1;
        return;
    }
    // The first start needs the machine the preview run is using. Rather than wait for
    // the run inside this pass (a window that stops drawing for seconds), the start waits
    // here while the menu goes on drawing the run's progress; the run ends whole and
    // writes its cache as always.
    bool takes_machine = !lp.started || action == ACT_RESET;
    if ((action == ACT_START || action == ACT_RESUME || action == ACT_RESET) && !lp.pending) {
        if (takes_machine && lp.preview && !preview_ready.load(std::memory_order_acquire))
            lp.pending = action;
        else
            enter_game(action);
    }
    if (ui_state.cancel_start) {
        lp.pending = 0;
        ui_state.cancel_start = false;
    }
    // A key being bound on the controls page is never cut short by the start.
    if (lp.pending && capture == 0 && preview_ready.load(std::memory_order_acquire)) {
        int a = lp.pending;
        lp.pending = 0;
        enter_game(a);
    }
    ui_state.starting = lp.pending != 0;
}

} // namespace

bool app_started() { return lp.started; }

int app_run() {
    cfg_load(SETTINGS_FILE);
    int min_w, min_h;
    ui_min_canvas(&min_w, &min_h);
    if (!plat_open(min_w, min_h)) {
        plat_error("OpenGL initialisation failed.");
        return 1;
    }
    if (cfg.fullscreen) {
        plat_fullscreen(true);
        is_fullscreen = 1;
    }
    snd = snd_open();
    ui_init();
    hd_scale = 4;
    hd_reset_loop();
    lp.power_on = kovix_save();
    pv_alloc();
    if (!pv_load_cache("preview_cache.bin")) lp.preview = plat_thread(pv_thread);
    restart_schedule();
    lp.fps.since = plat_time();
    lp.draw_due = plat_time();

    while (!app_quit) {
        plat_events();
        input_poll();
        if (!lp.handed && preview_ready.load(std::memory_order_acquire)) {
            lp.handed = true;
            ui_set_preview_frames(pv1x[0], pv1x[1], pvhd[4], pvhd[9], pvclip[0], pvclip[1],
                                  pvclip_frames);
        }
        for (int n = input_take_key_presses(VK_F11); n > 0; n--)
            app_toggle_fullscreen();
        if ((cfg.fullscreen != 0) != (is_fullscreen != 0)) {
            is_fullscreen = cfg.fullscreen != 0;
            plat_fullscreen(is_fullscreen);
        }
        if (lp.mode == GAME)
            game_pass();
        else
            menu_pass();
    }

    // A preview run still going is of no use any more: stop it instead of waiting for
    // the rest of its 3,301 frames.
    join_preview(true);
    if (!uitest_prefix) cfg_save(SETTINGS_FILE);
    if (lp.started && !uitest_prefix) {
        std::string why;
        if (!save_sram(&why)) {
            plat_error(("The battery file could not be saved.\n\n" + why).c_str());
            return 1;
        }
    }
    return 0;
}
