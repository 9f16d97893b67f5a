#include "app/menu.h"

#include "app/app.h"
#include "app/canvas.h"
#include "app/controls.h"
#include "app/input.h"
#include "app/dist/dist.h"
#include "app/platform.h"
#include "app/preview.h"
#include "app/scale.h"
#include "app/settings.h"
#include "app/video.h"

#include <algorithm>
#include <cstdio>

MenuState ui_state;
double (*ui_clock)() = plat_time;

namespace {

const char *const o_filter[] = {"Sharp", "Smooth", "Scale4x", "CRT"};
const char *const o_mask[] = {"Grille", "Shadow", "Slot"};
const char *const o_offon[] = {"Off", "On"};
const char *const o_aspect[] = {"8:7", "4:3", "16:9 fill", "16:9 stretch"};
const char *const o_hd[] = {"", "Off", "2x", "3x", "4x"};
const char *const o_rate[] = {"Original", "Smooth"};
const char *const o_sound[] = {"Accurate", "Hi-res"};

constexpr u32 C_TEXT = 0xf8f8f8, C_SEL = 0x38c8f8, C_DIM = 0xb87868, C_VALUE = 0x40e040,
              C_ARROW = 0xf8c8a8, C_BORDER = 0xe8a088;

// The key of binding i, else its pad button, for texts that tell the player what to press.
const char *binding_name(int i) {
    if (cfg.key[i]) return key_name(cfg.key[i]);
    if (cfg.pad[i] >= 1 && cfg.pad[i] <= PAD_BITS) return pad_button_names[cfg.pad[i] - 1];
    return "its button (none set)";
}

bool crt_row(int i) { return i >= 2 && i <= 5; }
bool row_enabled(int i) { return !crt_row(i) || cfg.filter == 3; }

void add(const char *label, int widget, int *value, int min, int max, int delta,
         const char *const *options, const char *help, int preview, int action) {
    MenuItem &it = ui_state.items[ui_state.nitems++];
    it = {label, widget, value, min, max, delta, options, help, preview, action};
}

// The times record r fires this frame; *pressed: one of them is a new press, not the
// repeat of an input held on.
int sample(KeyRepeat &r, int vk, u32 pad_bits, bool *pressed = nullptr) {
    bool active = input_key(vk) || (input_pad_buttons() & pad_bits) != 0;
    int n = input_take_key_presses(vk) + input_take_pad_presses(pad_bits);
    bool was_held = r.held;
    int fired = kr_sample_presses(r, active, n, ui_clock());
    if (pressed) *pressed = n > 0 || (fired > 0 && !was_held);
    return fired;
}

// Where the main page puts things on a canvas W x H, from the fonts' real sizes.
struct MainLayout {
    int L;      // list panel width
    int r;      // row pitch
    int vx, vw; // value boxes
    int bh;     // value box height
    int hy, hb; // help box top and height
    int hlines; // help lines the box holds
    int ph;     // monitor picture height
};

const char *const all_labels[] = {"Start game",    "Resume",     "Filter",     "CRT mask",
                                  "Scanlines",     "Glow",       "Curvature",  "Aspect",
                                  "Integer scale", "HD 3D",      "Frame rate", "Sound",
                                  "Volume",        "Fullscreen", "VSync",      "Show FPS",
                                  "Fast-forward",  "Controls",   "Reset",      "Quit"};

int widest(const Font &f, const char *const *t, int n) {
    int w = 0;
    for (int i = 0; i < n; i++)
        w = std::max(w, text_w(f, t[i]));
    return w;
}

// Pixels a slanted font's ink reaches past its advance width.
int overhang(const Font &f) { return f.slanted ? (f.ascent * 21 + 99) / 100 + 1 : 1; }

int value_text_w() {
    const char *const *opts[] = {o_filter, o_mask, o_offon, o_aspect, o_hd, o_rate, o_sound};
    const int counts[] = {4, 3, 2, 4, 5, 2, 2};
    int w = text_w(f_item, "8x");
    for (int i = 0; i < 7; i++)
        w = std::max(w, widest(f_item, opts[i], counts[i]));
    return w;
}

// Width the list needs: label, gap, value box with its arrows.
int list_need(int *vx, int *vw, int *aw) {
    *aw = std::max(text_w(f_item, "<"), text_w(f_item, ">")) + 1;
    *vx = 23 + widest(f_item, all_labels, 20) + 8;
    *vw = value_text_w() + 2 * *aw + 12;
    return *vx + *vw - 6 + 4;
}

// Help lines the box must hold at width w: the most any row's help needs.
int help_lines(int w) {
    int n = 1;
    for (int i = 0; i < ui_state.nitems; i++)
        n = std::max(n, text_lines(w, f_small, ui_state.items[i].help));
    return n;
}

MainLayout main_layout(int W, int H) {
    gfx_fonts();
    MainLayout m;
    m.r = ui_row_pitch(H);
    int aw;
    int need = list_need(&m.vx, &m.vw, &aw);
    m.L = std::max(W * 46 / 100, need);
    m.vw = m.L - m.vx;
    m.bh = std::min(m.r - 1, f_item.height + 2);
    m.hlines = help_lines(W - m.L - 34 - overhang(f_small));
    m.hb = m.hlines * f_small.height + 6;
    m.hy = H - 15 - m.hb;
    // The monitor, then "Tab: other scene" under it, then the help box.
    m.ph = std::max(0, std::min(m.hy - 58, (3 * (W - m.L) - 78) / 4));
    return m;
}

int main_input(bool in_game, int W, int H) {
    int result = ACT_NONE;
    int mx = ui_state.mouse_x / ui_state.px, my = ui_state.mouse_y / ui_state.px;
    int L = main_layout(W, H).L;
    if (update_ready()) {
        bool on_button = ui_state.mouse_click && ui_state.ubtn.valid && mx >= ui_state.ubtn.x &&
                         mx < ui_state.ubtn.x + ui_state.ubtn.width && my >= ui_state.ubtn.y &&
                         my <= ui_state.ubtn.y + 12;
        if (on_button || input_key(VK_U)) update_download(in_game);
    }
    int r = ui_row_pitch(H);
    ui_state.hover = -1;
    // A list too short to hold its rows takes no pointer input.
    if (r > 0 && ui_state.mouse_x >= 0 && mx >= 6 && mx < L + 6 && my >= 40) {
        int row = (my - 40) / r;
        if (row < ui_state.nitems) ui_state.hover = row;
    }
    bool ok = ui_state.fired.ok, by_click = false;
    if (ui_state.hover >= 0) {
        if (ui_state.mouse_click) {
            ui_state.sel = ui_state.hover;
            if (ui_state.items[ui_state.hover].widget != W_ACTION)
                change(ui_state.hover, 1);
            else
                ok = by_click = true;
        }
        if (ui_state.wheel != 0) {
            ui_state.sel = ui_state.hover;
            change(ui_state.hover, ui_state.wheel > 0 ? 1 : -1);
        }
    }
    for (int i = 0; i < ui_state.fired.up; i++)
        ui_state.sel = (ui_state.sel + ui_state.nitems - 1) % ui_state.nitems;
    for (int i = 0; i < ui_state.fired.dn; i++)
        ui_state.sel = (ui_state.sel + 1) % ui_state.nitems;
    for (int i = 0; i < ui_state.fired.lt; i++)
        change(ui_state.sel, -1);
    for (int i = 0; i < ui_state.fired.rt; i++)
        change(ui_state.sel, 1);
    for (int i = 0; i < ui_state.fired.tab; i++) {
        if (ui_state.scene < 0)
            ui_state.scene = ui_state.items[ui_state.sel].preview != 1 ? 1 : 0;
        else
            ui_state.scene = 1 - ui_state.scene;
    }
    // Two quick Enters on a choice step it twice; an action acts once.
    if (ok && ui_state.items[ui_state.sel].action == ACT_NONE &&
        ui_state.items[ui_state.sel].widget == W_CHOICE)
        for (int i = 1; i < ui_state.fired.ok; i++)
            change(ui_state.sel, 1);
    if (ok) {
        const MenuItem &it = ui_state.items[ui_state.sel];
        switch (it.action) {
        case ACT_START: result = in_game ? ACT_RESUME : ACT_START; break;
        case ACT_CONTROLS:
            ui_state.page = 1;
            ctl_open();
            break;
        case ACT_RESET:
        case ACT_QUIT:
            if (!in_game || (ui_state.armed == it.action && ui_answers(by_click))) {
                result = it.action;
                ui_state.armed = ACT_NONE;
            } else if (ui_state.armed != it.action) {
                ui_state.armed = it.action;
                ui_ask();
            }
            break;
        case ACT_SAMPLE:
            if (ui_state.clips[cfg.audio_hires] && ui_state.clip_frames)
                audio_play_clip(ui_state.clips[cfg.audio_hires], ui_state.clip_frames);
            break;
        default:
            if (it.widget == W_CHOICE) change(ui_state.sel, 1);
            break;
        }
    }
    if (ui_state.fired.bk && in_game) result = ACT_RESUME;
    if (ui_state.items[ui_state.sel].action != ui_state.armed) ui_state.armed = ACT_NONE;
    return result;
}

void draw_background(bool in_game, int W) {
    fill(0, 0, W, ch, 0x200800);
    stars();
    logo(8, 2);
    if (in_game) text_r(W - 8 - overhang(f_small), 10, f_small, C_DIM, "Paused");
}

void draw_main(bool in_game, int W, int H) {
    MainLayout m = main_layout(W, H);
    int L = m.L, n = ui_state.nitems, r = m.r, ih = f_item.height;
    panel(6, 34, L, n * r + 12, 0x682820, C_BORDER);
    tab(14, 28, in_game ? "PAUSED" : "SETUP");
    for (int i = 0; i < n; i++) {
        const MenuItem &it = ui_state.items[i];
        int y = 40 + i * r;
        bool enabled = row_enabled(i);
        u32 lc = C_TEXT;
        if (i == ui_state.sel) {
            fill(8, y, L - 4, r - 1, 0xa04838);
            sparkle(15, y + r / 2);
            lc = C_SEL;
        } else if (i == ui_state.hover) {
            fill(8, y, L - 4, r - 1, 0x80362c);
        }
        if (!enabled) lc = C_DIM;
        // The text sits inside the row's bar, descenders included.
        int ty = y + (r - 1 - ih) / 2;
        gfx_box(23, y, (it.value ? m.vx - 2 : L + 4) - 23, r - 1);
        text(23, ty, f_item, lc, it.label);
        if (!it.value) continue;
        int by = y + (r - 1 - m.bh) / 2;
        fill(m.vx, by, m.vw, m.bh, 0x300c08);
        u32 vc = enabled ? C_VALUE : C_DIM;
        bool ff = it.value == &cfg.ff_speed;
        bool arrows = i == ui_state.sel && enabled;
        int vy = by + (m.bh - ih) / 2;
        char buf[16];
        const char *t = buf;
        if (ff || it.widget == W_SLIDER) {
            std::snprintf(buf, sizeof buf, ff ? "%dx" : "%d", *it.value);
        } else if (*it.value >= it.min && *it.value <= it.max) {
            t = it.options[*it.value];
        } else {
            // A value the settings file let through shows as its number until stepped.
            std::snprintf(buf, sizeof buf, "%d", *it.value);
        }
        if (it.widget == W_SLIDER && !ff) {
            // The bar; selected, its arrows and its value beside it.
            int q = (*it.value - it.min) * 10 / (it.max - it.min);
            int bx = m.vx + 2, bw = m.vw - 4;
            if (arrows) {
                int aw = std::max(text_w(f_item, "<"), text_w(f_item, ">")) + 2;
                // A space between the number and ">".
                int sp = text_w(f_item, " ");
                int nw = text_w(f_item, "100") + 2;
                bx = m.vx + aw + 1;
                bw = m.vw - 2 * aw - nw - sp - 6;
                gfx_box(m.vx, by, m.vw, m.bh);
                text_r(m.vx + m.vw - aw - 1 - sp, vy, f_item, vc, t);
                text(m.vx + 2, vy, f_item, C_ARROW, "<");
                text_r(m.vx + m.vw - 2, vy, f_item, C_ARROW, ">");
            }
            int sw = bw / 10;
            for (int k = 0; k < 10; k++)
                fill(bx + k * sw, by + 2, sw - 1, m.bh - 4, q > k ? vc : 0x482018);
            continue;
        }
        gfx_box(m.vx, by, m.vw, m.bh);
        text(m.vx + (m.vw - text_w(f_item, t)) / 2, vy, f_item, vc, t);
        if (arrows) {
            text(m.vx + 2, vy, f_item, C_ARROW, "<");
            text_r(m.vx + m.vw - 2, vy, f_item, C_ARROW, ">");
        }
    }
    int ph = m.ph;
    bool sound = ui_state.items[ui_state.sel].preview == -2;
    panel(L + 12, 36, W - L - 18, ph + 8, 0x000000, C_BORDER);
    tab(L + 20, 30, sound ? "SOUND" : "MONITOR");
    if (!sound) {
        gfx_box(L + 12, ph + 46, W - L - 18, f_tab.height);
        text_r(W - 10, ph + 46, f_tab, C_DIM, "Tab: other scene");
    }
    panel(L + 12, m.hy, W - L - 18, m.hb, 0x502820, C_TEXT);
    gfx_box(L + 13, m.hy + 1, W - L - 20, m.hb - 2);
    bool asking =
        ui_state.armed != ACT_NONE && ui_state.items[ui_state.sel].action == ui_state.armed;
    text_wrap(L + 18, m.hy + 3, W - L - 34 - overhang(f_small), m.hlines * f_small.height, f_small,
              asking ? C_SEL : C_TEXT, ui_state.items[ui_state.sel].help);
    gfx_box_none();
    if (ui_help_more(W, H) && GetTickCount() / 400 % 2) {
        int my = m.hy + m.hb - 8;
        fill(W - 16, my, 5, 1, C_SEL);
        fill(W - 15, my + 1, 3, 1, C_SEL);
        fill(W - 14, my + 2, 1, 1, C_SEL);
    }
    const char *hint = in_game ? "Arrows move   Enter picks   Esc resumes"
                               : "Arrows move   Enter picks   Mouse and pads work too";
    gfx_box(8, H - 13, W - 16, f_tab.height);
    text(8, H - 13, f_tab, C_DIM, hint);
    gfx_box_none();
}

void draw_update_label(bool in_game, int W, int H) {
    ui_state.ubtn.width = 0;
    if (ui_state.page != 0 || in_game) return;
    const char *label = update_label();
    if (!label) return;
    int t = text_w(f_tab, label);
    ui_state.ubtn = {W - t - 18, H - 15, t + 10, true};
    if (update_ready()) {
        panel(ui_state.ubtn.x, ui_state.ubtn.y, t + 10, 13, 0xa04838, C_SEL);
        gfx_box(ui_state.ubtn.x, ui_state.ubtn.y, t + 10, 13);
        text(ui_state.ubtn.x + 5, ui_state.ubtn.y + 1, f_tab, C_SEL, label);
    } else {
        // Over the hint line's end: clear the hint under it first.
        fill(W - t - 12, H - 14, t + 4, f_tab.height + 1, 0x200800);
        gfx_box(W - t - 12, H - 14, t + 4, f_tab.height + 1);
        text_r(W - 8, H - 13, f_tab, C_DIM, label);
    }
    gfx_box_none();
}

void draw_preview(int W, int H) {
    MainLayout m = main_layout(W, H);
    int L = m.L, ph = m.ph;
    int v =
        ui_state.scene >= 0 ? ui_state.scene : (ui_state.items[ui_state.sel].preview == 1 ? 1 : 0);
    const u32 *pic;
    int w, h;
    build_source(ui_state.sc1x[v], preview_mask[v], preview_hd(v, cfg.hd3d), cfg.hd3d, cfg, &pic,
                 &w, &h);
    video_upload_game(pic, w, h);
    int X = (L + 16) * ui_state.px, Y = 40 * ui_state.px, PW = (W - L - 26) * ui_state.px,
        PH = ph * ui_state.px;
    video_draw_game(cfg, X, Y, PW, PH, 0, 0, 1, 1);
    int zx, zy, zw, zh;
    ui_zoom_rect(cfg, X, Y, PW, PH, ui_state.px, &zx, &zy, &zw, &zh);
    if (zw <= 0 || zh <= 0) return;
    static const u32 border = 0xFF88A0E8; // C_BORDER as a picture pixel
    video_draw_rgba(&border, 1, 1, zx - ui_state.px, zy - ui_state.px, zw + 2 * ui_state.px,
                    zh + 2 * ui_state.px, false);
    float cx = v == 0 ? 0.45f : 0.40f, cy = v == 0 ? 0.22f : 0.45f;
    float hh = (float)zh / (float)zw * (1.0f / 12) * (4.0f / 3);
    video_draw_game(cfg, zx, zy, zw, zh, cx - 1.0f / 12, cy - hh, cx + 1.0f / 12, cy + hh);
}

// A double-click on a row that changes the page must not act with its second click on
// the row that takes its place (Controls, then "Reset to defaults"; Back, then Quit), nor
// a click made in the game on the menu when it opens: the rest of that press sequence is
// left to nobody. A sequence begun since acts as any other.
void drop_clicks_of_an_ignored_sequence() {
    if (ui_state.mouse_click && ui_state.press_sequence == ui_state.ignored_sequence)
        ui_state.mouse_click = false;
}

} // namespace

void ui_zoom_rect(const Config &s, int x, int y, int w, int h, int p, int *zx, int *zy, int *zw,
                  int *zh) {
    // In the picture's corner, wherever the picture sits in the monitor: never on a border.
    VideoFit f = video_fit(s, x, y, w, h, 0, 0, 1, 1);
    *zw = f.outw / 3;
    *zh = f.outh / 3;
    *zx = f.ox + f.outw - *zw - 4 * p;
    *zy = f.oy + f.outh - *zh - 4 * p;
}

bool ui_help_more(int W, int H) {
    if (ui_state.sel < 0 || ui_state.sel >= ui_state.nitems) return false;
    MainLayout m = main_layout(W, H);
    return text_lines(W - m.L - 34 - overhang(f_small), f_small,
                      ui_state.items[ui_state.sel].help) > m.hlines;
}

bool kr_sample(KeyRepeat &r, bool active, double now) {
    if (active) {
        r.release = 0;
        if (!r.held) {
            r.held = true;
            r.next = now + 0.4;
            return true;
        }
        if (now >= r.next) {
            r.next = now + 0.12;
            return true;
        }
        return false;
    }
    if (r.held) {
        if (r.release == 0)
            r.release = now;
        else if (now - r.release > 0.06)
            r.held = false;
    }
    return false;
}

int kr_sample_presses(KeyRepeat &r, bool active, int n, double now) {
    if (n <= 0) return kr_sample(r, active, now);
    // A key press event is a press, not a bounce: every one fires. A key still down
    // repeats from now on, one already up is released.
    r.held = active;
    r.release = 0;
    r.next = now + 0.4;
    return n;
}

void kr_arm(KeyRepeat &r) {
    r.held = true;
    r.release = 0;
    r.next = 1e300;
}

void ui_init() {
    ui_state.sel = 0;
    ui_state.page = 0;
    capture = 0;
    ui_state.armed = ACT_NONE;
    // Presses count from the moment the menu opens: clicks and wheel steps made in the
    // game stay there, and so does the rest of a press sequence begun there. The pointer
    // stays where it is.
    input_flush_presses();
    ui_state.mouse_click = false;
    ui_state.wheel = 0;
    ui_state.ignored_sequence = ui_state.press_sequence;
    for (KeyRepeat *r : {&ui_state.n_up, &ui_state.n_dn, &ui_state.n_lt, &ui_state.n_rt,
                         &ui_state.n_ok, &ui_state.n_bk, &ui_state.n_tab})
        kr_arm(*r);
}

void ui_mouse(int x, int y, bool down, int steps, int clicks) {
    if (x >= 0) {
        ui_state.mouse_x = x;
        ui_state.mouse_y = y;
        if (down && !ui_state.mouse_was) {
            ui_state.mouse_click = true;
            if (clicks <= 1) ui_state.press_sequence++;
        }
        ui_state.mouse_was = down;
    }
    ui_state.wheel += steps;
}

void ui_set_preview_frames(const u32 *a, const u32 *b, const u32 *hda, const u32 *hdb,
                           const i16 *clipa, const i16 *clipb, int frames) {
    ui_state.sc1x[0] = a;
    ui_state.sc1x[1] = b;
    ui_state.schd[0] = hda;
    ui_state.schd[1] = hdb;
    ui_state.clips[0] = clipa;
    ui_state.clips[1] = clipb;
    ui_state.clip_frames = frames;
}

void ui_ask() { ui_state.asked_sequence = ui_state.press_sequence; }

bool ui_answers(bool by_click) {
    return ui_state.fired.ok_pressed ||
           (by_click && ui_state.press_sequence != ui_state.asked_sequence);
}

void ui_debug_set(int row, int pg) {
    ui_state.sel = row;
    ui_state.page = pg;
}

void change(int item, int direction) {
    if (item < 0 || item >= ui_state.nitems) return;
    const MenuItem &it = ui_state.items[item];
    if (!it.value || !row_enabled(item)) return;
    int v = *it.value + direction * (it.delta ? it.delta : 1);
    if (it.widget == W_CHOICE) {
        if (v < it.min) v = it.max;
        if (v > it.max) v = it.min;
    } else {
        v = std::clamp(v, it.min, it.max);
    }
    *it.value = v;
}

int ui_row_pitch_max() {
    gfx_fonts();
    return f_item.height + 5;
}

int ui_row_pitch(int H) {
    gfx_fonts();
    int ih = f_item.height, n = std::max(ui_state.nitems, 18);
    return std::max(ih + 1, std::min((H - 60) / n, ui_row_pitch_max()));
}

void ui_min_canvas(int *w, int *h) {
    // The fonts never change once made: measure once.
    static int known_w, known_h;
    if (known_w) {
        *w = known_w;
        *h = known_h;
        return;
    }
    gfx_fonts();
    int ih = f_item.height, th = f_tab.height;
    // Main page: the in-game list of 19 rows above the hint line.
    int hmain = 46 + 19 * (ih + 1) + 2 + th + 2;
    int hctl = ctl_min_height();
    *h = std::max(hmain, hctl);
    // Main page: the list beside a monitor of some size; both hint lines.
    int vx, vw, aw;
    int wmain = list_need(&vx, &vw, &aw) + 18 + 160;
    int whint = text_w(f_tab, "Arrows move   Enter picks   Mouse and pads work too") + 16 +
                text_w(f_tab, "Downloading...") + 16;
    *w = std::max({wmain, whint, ctl_min_width()});
    known_w = *w;
    known_h = *h;
}

void ui_layout(int win_w, int win_h, int *p, int *w, int *h) {
    int mw, mh;
    ui_min_canvas(&mw, &mh);
    *p = std::max(1, std::min(win_h / mh, win_w / mw));
    *w = std::max((win_w + *p - 1) / *p, mw);
    *h = std::max((win_h + *p - 1) / *p, mh);
}

void ui_items(bool in_game) {
    ui_state.nitems = 0;
    // Texts that name a key name the one bound now.
    static char back_help[64], ff_help[64];
    std::snprintf(back_help, sizeof back_help, "%s brings you back here.", binding_name(BIND_MENU));
    std::snprintf(ff_help, sizeof ff_help, "Speed while holding %s.",
                  binding_name(BIND_FAST_FORWARD));
    add(in_game ? "Resume" : "Start game", W_ACTION, nullptr, 0, 0, 0, nullptr, back_help, -1,
        ACT_START);
    add("Filter", W_CHOICE, &cfg.filter, 0, 3, 1, o_filter, "How the pixels get drawn.", 0, 0);
    // The CRT rows are grey and do not change under another filter: their help says why.
    bool crt = cfg.filter == 3;
    add("CRT mask", W_CHOICE, &cfg.crt_mask, 0, 2, 1, o_mask,
        crt ? "Phosphor pattern. Easier to see fullscreen."
            : "Phosphor pattern. Easier to see fullscreen. Needs the CRT filter.",
        0, 0);
    add("Scanlines", W_SLIDER, &cfg.crt_scanlines, 0, 100, 10, nullptr,
        crt ? "Scanline strength." : "Scanline strength. Needs the CRT filter.", 0, 0);
    add("Glow", W_SLIDER, &cfg.crt_glow, 0, 100, 10, nullptr,
        crt ? "Bloom around bright stuff." : "Bloom around bright stuff. Needs the CRT filter.", 0,
        0);
    add("Curvature", W_CHOICE, &cfg.crt_curvature, 0, 1, 1, o_offon,
        crt ? "Curved glass, dark corners." : "Curved glass, dark corners. Needs the CRT filter.",
        0, 0);
    add("Aspect", W_CHOICE, &cfg.aspect, 0, 3, 1, o_aspect,
        "4:3 is how it looked on a TV. 16:9 fill blurs the picture into the sides.", 1, 0);
    add("Integer scale", W_CHOICE, &cfg.integer_scale, 0, 1, 1, o_offon,
        "Even pixels. Might leave borders.", 0, 0);
    add("HD 3D", W_CHOICE, &cfg.hd3d, 1, 4, 1, o_hd,
        "Draws the polygons at higher res. Sprites stay as they are.", 1, 0);
    add("Frame rate", W_CHOICE, &cfg.vexel, 0, 1, 1, o_rate,
        "Smooth: no slowdown, and 60 fps in battles. Cutscenes, the map and menus keep their "
        "original timing.",
        1, 0);
    add("Sound", W_CHOICE, &cfg.audio_hires, 0, 1, 1, o_sound,
        snd ? "Hi-res skips the Kovix's muffled filter. Enter plays a sample."
            : "Hi-res skips the Kovix's muffled filter. No sound device is available.",
        -2, ACT_SAMPLE);
    add("Volume", W_SLIDER, &cfg.volume, 0, 100, 10, nullptr, "Volume.", -2, 0);
    add("Fullscreen", W_CHOICE, &cfg.fullscreen, 0, 1, 1, o_offon, "F11 works too.", -1, 0);
    add("VSync", W_CHOICE, &cfg.vsync, 0, 1, 1, o_offon, "No tearing.", -1, 0);
    add("Show FPS", W_CHOICE, &cfg.show_fps, 0, 1, 1, o_offon, "Frame counter in the corner.", -1,
        0);
    add("Fast-forward", W_SLIDER, &cfg.ff_speed, 2, 8, 1, nullptr, ff_help, -1, 0);
    add("Controls", W_ACTION, nullptr, 0, 0, 0, nullptr, "Remap keys and pads.", -1, ACT_CONTROLS);
    if (in_game)
        add("Reset", W_ACTION, nullptr, 0, 0, 0, nullptr,
            ui_state.armed == ACT_RESET ? "Press Enter or click again to reset."
                                        : "Restart from power-on. Your save is kept.",
            -1, ACT_RESET);
    add("Quit", W_ACTION, nullptr, 0, 0, 0, nullptr,
        ui_state.armed == ACT_QUIT ? "Press Enter or click again to quit." : "See you, Jory.", -1,
        ACT_QUIT);
    if (ui_state.sel > ui_state.nitems - 1) ui_state.sel = ui_state.nitems - 1;
}

int ui_input(bool in_game, int W, int H) {
    ui_items(in_game);
    UiFired &f = ui_state.fired;
    f.up = sample(ui_state.n_up, VK_UP, pad_bit(PAD_DPAD_UP) | pad_bit(PAD_STICK_UP));
    f.dn = sample(ui_state.n_dn, VK_DOWN, pad_bit(PAD_DPAD_DOWN) | pad_bit(PAD_STICK_DOWN));
    f.lt = sample(ui_state.n_lt, VK_LEFT, pad_bit(PAD_DPAD_LEFT) | pad_bit(PAD_STICK_LEFT));
    f.rt = sample(ui_state.n_rt, VK_RIGHT, pad_bit(PAD_DPAD_RIGHT) | pad_bit(PAD_STICK_RIGHT));
    f.ok = sample(ui_state.n_ok, VK_RETURN, pad_bit(PAD_SOUTH), &f.ok_pressed);
    f.bk = sample(ui_state.n_bk, VK_ESCAPE, pad_bit(PAD_EAST));
    f.tab = sample(ui_state.n_tab, VK_TAB, pad_bit(PAD_NORTH));
    // Esc takes back a Start that waits for the warm-up, on any page, and does nothing
    // else; a key being bound is left to the controls page.
    if (ui_state.starting && f.bk && capture == 0) {
        ui_state.cancel_start = true;
        f.bk = 0;
    }
    drop_clicks_of_an_ignored_sequence();
    int page_was = ui_state.page;
    bool clicked = ui_state.mouse_click;
    int result = ui_state.page == 1 ? ctl_input(W, H) : main_input(in_game, W, H);
    if (clicked && ui_state.page != page_was) ui_state.ignored_sequence = ui_state.press_sequence;
    ui_state.mouse_click = false;
    ui_state.wheel = 0;
    return result;
}

int ui_frame(bool in_game) {
    if (!in_game) update_start_check();
    if (update_apply(in_game)) return 3;
    int W, H;
    ui_layout(video_width(), video_height(), &ui_state.px, &W, &H);
    gfx_canvas(W, H);
    int result = ui_input(in_game, W, H);
    // Until a canvas of that size exists (none in a build without fonts) only the
    // preview is drawn.
    bool have_canvas = canvas && cw == W && ch == H;
    gfx_record_begin();
    if (have_canvas) {
        draw_background(in_game, W);
        if (ui_state.page == 1)
            ctl_draw(W, H);
        else
            draw_main(in_game, W, H);
        draw_update_label(in_game, W, H);
        if (!ui_state.sc1x[0]) {
            // How far the preview run is, so a wait never looks like a hang: in the
            // monitor on the main page, in the corner on the controls page.
            char t[48];
            std::snprintf(t, sizeof t, "%s %d%%",
                          ui_state.starting ? "Starting..." : "Warming up...",
                          pv_progress.load(std::memory_order_relaxed) * 100 / (PV_RUN_LAST + 1));
            u32 colour = ui_state.starting ? C_SEL : C_DIM;
            if (ui_state.page == 0) {
                MainLayout m = main_layout(W, H);
                int L = m.L, pw = W - L - 26, ph = m.ph;
                gfx_box(L + 13, 37, W - L - 20, ph + 6);
                text(L + 16 + (pw - text_w(f_small, t)) / 2, 36 + (ph + 8 - f_small.height) / 2,
                     f_small, colour, t);
            } else {
                int x = W - 8 - overhang(f_small), tw = text_w(f_small, t);
                gfx_box(x - tw - 2, 9, tw + 4 + overhang(f_small), f_small.height + 2);
                text_r(x, 10, f_small, colour, t);
            }
            gfx_box_none();
        }
        for (int i = 0; i < W * H; i++)
            canvas[i] |= 0xFF000000u;
    }
    video_clear(0, 0, 0);
    if (have_canvas) video_draw_rgba(canvas, W, H, 0, 0, W * ui_state.px, H * ui_state.px, false);
    if (ui_state.page == 0 && ui_state.sc1x[0]) draw_preview(W, H);
    if (have_canvas) {
        int mw, mh;
        ui_min_canvas(&mw, &mh);
        gfx_record_save(video_width(), video_height(), ui_state.px, mw, mh);
    }
    return result;
}
