#include "app/controls.h"

#include "app/canvas.h"
#include "app/input.h"
#include "app/menu.h"
#include "app/settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

int csel, ccol, capture;

namespace {
constexpr int ROWS = 18;
constexpr int VK_BACK = 8, VK_ESCAPE = 27;
} // namespace

void ctl_open() {
    csel = 0;
    ccol = 0;
}

int ctl_input(int, int) {
    if (capture == 2) {
        int k = input_last_key_pressed();
        int b = input_last_pad_pressed();
        if (k == VK_BACK) {
            cfg.pad[csel] = 0;
            capture = 0;
        } else if (k == VK_ESCAPE) {
            capture = 0;
        } else if (b >= 0) {
            cfg.pad[csel] = b + 1;
            capture = 0;
        }
        // The South or East button just bound must not also act as Enter or Escape.
        kr_arm(n_ok);
        kr_arm(n_bk);
        return 0;
    }
    if (capture == 1) {
        int k = input_last_key_pressed();
        input_last_pad_pressed(); // pad presses are not keys: consumed unseen
        if (k) {
            capture = 0;
            if (k == VK_BACK)
                cfg.key[csel] = 0;
            else if (k != VK_ESCAPE)
                cfg.key[csel] = k;
        }
        return 0;
    }
    if (ui_fired.up) csel = (csel + ROWS - 1) % ROWS;
    if (ui_fired.dn) csel = (csel + 1) % ROWS;
    if (ui_fired.lt || ui_fired.rt) ccol = 1 - ccol;
    if (input_key(VK_BACK) && csel < BIND_COUNT) (ccol == 0 ? cfg.key : cfg.pad)[csel] = 0;
    if (ui_fired.ok) {
        if (csel < BIND_COUNT) {
            capture = ccol == 0 ? 1 : 2;
            input_flush_edges();
        } else if (csel == 16) {
            cfg_defaults_bindings(cfg);
        } else {
            page = 0;
        }
    }
    if (ui_fired.bk) page = 0;
    return 0;
}

void ctl_draw(int W, int H) {
    int R = std::min((H - 70) / ROWS, 14);
    int K = (36 * W - 432) / 100, P = (66 * W - 792) / 100;
    panel(6, 34, W - 12, ROWS * R + 14, 0x682820, 0xe8a088);
    tab(14, 28, "CONTROLS");
    tab(K + 6, 28, "KEY");
    tab(P + 6, 28, "PAD");
    for (int i = 0; i < ROWS; i++) {
        int y = 42 + i * R, ty = y + (R - 13) / 2;
        bool selected = i == csel;
        u32 nc = 0xf8f8f8;
        if (selected) {
            fill(8, y, W - 16, R - 1, 0xa04838);
            sparkle(15, y + R / 2);
            nc = 0x38c8f8;
        }
        if (i >= BIND_COUNT) {
            text(23, ty, f_item, nc, i == 16 ? "Reset to defaults" : "Back");
            continue;
        }
        text(23, ty, f_item, nc, bind_names[i]);
        const char *kt = selected && capture == 1 ? "Press a key" : key_name(cfg.key[i]);
        int pb = cfg.pad[i];
        const char *pt = selected && capture == 2    ? "Press a button"
                         : pb >= 1 && pb <= PAD_BITS ? pad_button_names[pb - 1]
                         : pb == 0                   ? "-"
                                                     : "?";
        if (selected) {
            if (ccol == 0)
                fill(K + 4, y + 1, P - K - 8, R - 3, 0x300c08);
            else
                fill(P + 4, y + 1, W - 16 - P, R - 3, 0x300c08);
        }
        text(K + 8, ty, f_item, selected && ccol == 0 ? 0x40e040 : 0xf8c8a8, kt);
        text(P + 8, ty, f_item, selected && ccol == 1 ? 0x40e040 : 0xf8c8a8, pt);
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
    text(8, H - 25, f_small, 0xb87868, line);
    text(8, H - 13, f_tab, 0xb87868,
         capture ? "Esc cancels   Backspace clears"
                 : "Enter rebinds   Left/Right switch column   Backspace clears   Esc goes back");
}
