#include "app/controls.h"

#include "app/canvas.h"
#include "app/input.h"
#include "app/menu.h"
#include "app/settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

int csel, ccol, capture, chover = -1;

namespace {
// Selectable rows: the bindings, "Reset to defaults", "Back".
constexpr int ROW_RESET = BIND_COUNT, ROWS = ROW_RESET + 2;
constexpr u32 C_TEXT = 0xf8f8f8, C_SEL = 0x38c8f8, C_DIM = 0xb87868, C_VALUE = 0x40e040,
              C_CELL = 0xf8c8a8;

// The main loop's own keys, which no binding changes and no capture takes: listed on a
// line under the rows so a player finds them, never selected.
struct FixedKey {
    const char *name, *keys, *does;
    int vk[2];
};
constexpr FixedKey fixed_keys[] = {{"Pause", "P or Pause", "pauses the game", {'P', 19}},
                                   {"Screenshot", "F12", "takes a screenshot", {123, 0}},
                                   {"Next save slot", "F3", "picks the next save slot", {114, 0}},
                                   {"Full screen", "F11", "switches full screen", {122, 0}}};

const char *const hint_browse =
    "Enter rebinds   Left/Right switch column   Backspace clears   Esc goes back";
// Pressing the row's own key again also leaves it as it was.
const char *const hint_key = "Esc cancels   Backspace clears";
const char *const hint_menu_key = "Esc cancels   Backspace gives back Esc";
const char *const hint_pad = "Esc cancels   Backspace clears";

// What the last change did to another row, said on the page until the next change.
std::string note;

// "Reset to defaults" undoes every binding at once: the first Enter (or click) only asks,
// a second, separate one resets. Moving away or leaving the page takes the question back.
bool reset_asked;
const char *const note_reset_ask = "Enter or click again to reset every key and pad button.";
const char *const note_reset_done = "Every key and pad button is back to its default.";

const char *pad_text(int p) {
    return p >= 1 && p <= PAD_BITS ? pad_button_names[p - 1] : p == 0 ? "-" : "?";
}

const FixedKey *fixed_key(int vk) {
    for (const FixedKey &k : fixed_keys)
        if (vk && (vk == k.vk[0] || vk == k.vk[1])) return &k;
    return nullptr;
}

// "Pause: P or Pause   Screenshot: F12   ...": the fixed keys' line.
const std::string &fixed_line() {
    static std::string line;
    if (line.empty())
        for (const FixedKey &k : fixed_keys)
            line += (line.empty() ? "" : "   ") + std::string(k.name) + ": " + k.keys;
    return line;
}

// Whether a binding other than a and b has key vk.
bool key_held_by_other(int vk, int a, int b) {
    for (int j = 0; j < BIND_COUNT; j++)
        if (j != a && j != b && cfg.key[j] == vk) return true;
    return false;
}

// Gives row its key (col 0) or pad button (col 1). A key or button another row has moves
// here and that row is left without; the Menu row is never left without a key: it takes
// the key this row had, and when this row had none, or that key does something else too,
// the move is refused.
void assign(int row, int col, int value) {
    int *bind = col == 0 ? cfg.key : cfg.pad;
    note.clear();
    if (col == 0 && row == BIND_MENU && value == 0) value = VK_ESCAPE;
    if (bind[row] == value) return;
    for (int j = 0; j < BIND_COUNT && value; j++) {
        if (j == row || bind[j] != value) continue;
        // A copy: key_name's buffer is the next call's.
        std::string name = col == 0 ? key_name(value) : pad_text(value);
        if (col == 0 && j == BIND_MENU) {
            int give = bind[row];
            if (!give || fixed_key(give) || key_held_by_other(give, row, j)) {
                note = name + " opens the menu: give Menu another key first";
                return;
            }
            bind[j] = bind[row];
            note = name + " moved from Menu, which now uses " + key_name(bind[j]);
        } else {
            bind[j] = 0;
            note = name + " moved from " + bind_names[j] + ", which has none now";
        }
    }
    bind[row] = value;
}

// Under the panel: the pad line, the fixed keys' line, then the hint line at the bottom.
int hint_y(int H) { return H - 2 - f_tab.height; }
int fixed_y(int H) { return hint_y(H) - 1 - f_tab.height; }
int pads_y(int H) { return fixed_y(H) - 1 - f_small.height; }

// Rows start at 42; the panel ends 6 below the last.
int row_pitch(int H) {
    int ih = f_item.height;
    return std::max(ih + 1, std::min((pads_y(H) - 1 - 48) / ROWS, ui_row_pitch_max()));
}

// Key and pad columns (36 % and 66 % of W - 12).
int key_x(int W) { return (36 * W - 432) / 100; }
int pad_x(int W) { return (66 * W - 792) / 100; }

int widest_key_name() {
    int w = std::max(text_w(f_item, "Press a key"), text_w(f_item, "Key 255"));
    for (int vk = 1; vk < 256; vk++)
        w = std::max(w, text_w(f_item, key_name(vk)));
    return w;
}

int widest_pad_name() {
    int w = std::max(text_w(f_item, "Press a button"), text_w(f_item, "-"));
    for (int b = 0; b < PAD_BITS; b++)
        w = std::max(w, text_w(f_item, pad_button_names[b]));
    return w;
}

int widest_row_name() {
    int w = std::max(text_w(f_item, "Reset to defaults"), text_w(f_item, "Back"));
    for (int i = 0; i < BIND_COUNT; i++)
        w = std::max(w, text_w(f_item, bind_names[i]));
    return w;
}

// The text cut with "..." to fit w pixels (pad names come from the device).
std::string fit(const Font &f, const char *s, int w) {
    std::string t = s;
    if (text_w(f, t.c_str()) <= w) return t;
    while (!t.empty() && text_w(f, (t + "...").c_str()) > w)
        t.pop_back();
    return t + "...";
}
} // namespace

int ctl_min_height() {
    gfx_fonts();
    // Rows, the panel's margins, then the pad line, the fixed keys' line and the hint line.
    return 48 + ROWS * (f_item.height + 1) + 1 + f_small.height + 1 + f_tab.height + 1 +
           f_tab.height + 2;
}

int ctl_min_width() {
    gfx_fonts();
    int name = widest_row_name(), key = widest_key_name(), pad = widest_pad_name();
    int hint = 16;
    for (const char *h : {hint_browse, hint_key, hint_menu_key, hint_pad, fixed_line().c_str()})
        hint = std::max(hint, text_w(f_tab, h) + 16);
    // The page's own notes are read whole (a device's pad names may be cut).
    for (const char *n : {note_reset_ask, note_reset_done})
        hint = std::max(hint, text_w(f_small, n) + 16 + 4);
    int W = 200;
    // Each column's text inside its cell, with room for the slanted-free item font.
    while (key_x(W) + 2 < 23 + name + 2 || pad_x(W) - 4 < key_x(W) + 8 + key + 1 ||
           W - 10 < pad_x(W) + 8 + pad + 1 || W < hint)
        W++;
    return W;
}

void ctl_open() {
    csel = 0;
    ccol = 0;
    chover = -1;
    reset_asked = false;
    note.clear();
}

const std::string &ctl_note() { return note; }

int ctl_hit(int W, int H, int x, int y, int *col) {
    int R = row_pitch(H);
    *col = x >= pad_x(W) + 4 ? 1 : x >= key_x(W) + 4 ? 0 : -1;
    if (x < 8 || x >= W - 8 || y < 42) return -1;
    int v = (y - 42) / R;
    return v < ROWS ? v : -1;
}

void ctl_point(int W, int H, int row, int col, int *x, int *y) {
    int R = row_pitch(H);
    *y = 42 + row * R + R / 2;
    *x = col == 1 ? (pad_x(W) + W - 8) / 2 : col == 0 ? (key_x(W) + pad_x(W)) / 2 : 30;
}

int ctl_input(int W, int H) {
    // A key or button being waited for takes no pointer input.
    chover = -1;
    if (capture == 2) {
        int k = input_last_key_pressed();
        int b = input_last_pad_pressed();
        if (k == VK_BACK) {
            assign(csel, 1, 0);
            capture = 0;
        } else if (k == VK_ESCAPE) {
            capture = 0;
        } else if (b >= 0) {
            assign(csel, 1, b + 1);
            capture = 0;
        }
        // The South or East button just bound must not also act as Enter or Escape.
        kr_arm(ui_state.n_ok);
        kr_arm(ui_state.n_bk);
        return 0;
    }
    if (capture == 1) {
        int k = input_last_key_pressed();
        input_last_pad_pressed(); // pad presses are not keys: consumed unseen
        if (k == VK_ESCAPE) {
            // A refusal said during the wait ends with it.
            capture = 0;
            note.clear();
        } else if (const FixedKey *f = fixed_key(k)) {
            // The key keeps its own job; the capture goes on waiting.
            note = std::string(key_name(k)) + " " + f->does + " and cannot be bound";
        } else if (k) {
            capture = 0;
            assign(csel, 0, k == VK_BACK ? 0 : k);
        }
        return 0;
    }
    bool ok = ui_state.fired.ok, by_click = false;
    if (ui_state.mouse_x >= 0) {
        int col;
        chover =
            ctl_hit(W, H, ui_state.mouse_x / ui_state.px, ui_state.mouse_y / ui_state.px, &col);
        if (chover >= 0 && ui_state.mouse_click) {
            csel = chover;
            if (csel < BIND_COUNT && col >= 0) ccol = col;
            ok = by_click = true;
        }
    }
    for (int i = 0; i < ui_state.fired.up; i++)
        csel = (csel + ROWS - 1) % ROWS;
    for (int i = 0; i < ui_state.fired.dn; i++)
        csel = (csel + 1) % ROWS;
    if ((ui_state.fired.lt + ui_state.fired.rt) % 2) ccol = 1 - ccol;
    if (input_key(VK_BACK) && csel < BIND_COUNT && (ccol == 0 ? cfg.key : cfg.pad)[csel] != 0 &&
        !(ccol == 0 && csel == BIND_MENU && cfg.key[csel] == VK_ESCAPE))
        assign(csel, ccol, 0);
    if (ok) {
        if (csel < BIND_COUNT) {
            capture = ccol == 0 ? 1 : 2;
            note.clear();
            input_flush_edges();
        } else if (csel == ROW_RESET && !reset_asked) {
            reset_asked = true;
            note = note_reset_ask;
            ui_ask();
        } else if (csel == ROW_RESET) {
            if (ui_answers(by_click)) {
                cfg_defaults_bindings(cfg);
                reset_asked = false;
                note = note_reset_done;
            }
        } else {
            ui_state.page = 0;
        }
    }
    if (ui_state.fired.bk) ui_state.page = 0;
    if (reset_asked && (csel != ROW_RESET || ui_state.page != 1)) {
        reset_asked = false;
        note.clear();
    }
    return 0;
}

void ctl_draw(int W, int H) {
    int R = row_pitch(H), ih = f_item.height;
    int K = key_x(W), P = pad_x(W);
    panel(6, 34, W - 12, ROWS * R + 14, 0x682820, 0xe8a088);
    tab(14, 28, "CONTROLS");
    tab(K + 6, 28, "KEY");
    tab(P + 6, 28, "PAD");
    // Each text in its cell: the name up to the key column, the key and pad cells as
    // the selection box marks them.
    auto cell = [&](int x, int y, int w, int col, const char *t, u32 colour) {
        gfx_box(x, y, w, R - 1);
        text(col, y + (R - 1 - ih) / 2, f_item, colour, t);
    };
    for (int i = 0; i < ROWS; i++) {
        int y = 42 + i * R;
        bool selected = i == csel;
        u32 nc = C_TEXT;
        if (selected) {
            fill(8, y, W - 16, R - 1, 0xa04838);
            sparkle(15, y + R / 2);
            nc = C_SEL;
        } else if (i == chover) {
            fill(8, y, W - 16, R - 1, 0x80362c);
        }
        if (i >= BIND_COUNT) {
            cell(23, y, W - 31, 23, i == ROW_RESET ? "Reset to defaults" : "Back", nc);
            continue;
        }
        cell(23, y, K + 2 - 23, 23, bind_names[i], nc);
        const char *kt = selected && capture == 1 ? "Press a key" : key_name(cfg.key[i]);
        const char *pt = selected && capture == 2 ? "Press a button" : pad_text(cfg.pad[i]);
        if (selected) {
            if (ccol == 0)
                fill(K + 4, y + 1, P - K - 8, R - 3, 0x300c08);
            else
                fill(P + 4, y + 1, W - 16 - P, R - 3, 0x300c08);
        }
        cell(K + 4, y, P - K - 8, K + 8, kt, selected && ccol == 0 ? C_VALUE : C_CELL);
        cell(P + 4, y, W - 16 - P, P + 8, pt, selected && ccol == 1 ? C_VALUE : C_CELL);
    }
    char line[200];
    int n = input_pad_count();
    if (n == 0) {
        std::snprintf(line, sizeof line, "No pads found. Plug one in any time.");
    } else {
        std::snprintf(line, sizeof line, "Pads:");
        for (int i = 0; i < n && i < 3; i++) {
            size_t at = std::strlen(line);
            std::snprintf(line + at, sizeof line - at, "  %s", input_pad_name(i));
        }
    }
    // A note on what the last change moved takes the pad line's place until the next one.
    gfx_box(8, pads_y(H), W - 16, f_small.height);
    if (!note.empty())
        text(8, pads_y(H), f_small, C_SEL, fit(f_small, note.c_str(), W - 16 - 4).c_str());
    else
        text(8, pads_y(H), f_small, C_DIM, fit(f_small, line, W - 16 - 4).c_str());
    const char *hint = capture == 2                        ? hint_pad
                       : capture == 1 && csel == BIND_MENU ? hint_menu_key
                       : capture == 1                      ? hint_key
                                                           : hint_browse;
    gfx_box(8, fixed_y(H), W - 16, f_tab.height);
    text(8, fixed_y(H), f_tab, C_DIM, fixed_line().c_str());
    gfx_box(8, hint_y(H), W - 16, f_tab.height);
    text(8, hint_y(H), f_tab, C_DIM, hint);
    gfx_box_none();
}
