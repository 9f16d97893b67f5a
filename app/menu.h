// The settings menu: an immediate-mode page drawn every menu pass of the main loop.
#pragma once
#include "core/types.h"

// Repeat record of one logical input: fires on press, after 0.4 s, then every 0.12 s; a
// release counts only once the input has been seen up for more than 0.06 s.
struct KeyRepeat {
    bool held;
    double next;
    double release;
};
// One sample of the record at time now; true when it fires.
bool kr_sample(KeyRepeat &r, bool active, double now);
// As kr_sample, but first counts the presses the event queue reported since the last
// sample: each fires, also a tap that came and went between two samples.
int kr_sample_presses(KeyRepeat &r, bool active, int presses, double now);
// Armed: an input already down does nothing until it has been released.
void kr_arm(KeyRepeat &r);

struct MenuItem {
    const char *label;
    int widget; // 0 action, 1 choice (wraps), 2 slider (clamps)
    int *value;
    int min, max;
    int delta;
    const char *const *options;
    const char *help;
    int preview; // 0/1 default scene, -1 none, -2 a sound setting
    int action;  // a MenuAction: none, start (or resume), controls, reset, quit, sample
};

// What a menu row does when chosen, and what ui_frame asks the main loop to do (none,
// start, resume, quit or reset).
enum MenuAction {
    ACT_NONE,
    ACT_START,
    ACT_RESUME,
    ACT_QUIT,
    ACT_RESET,
    ACT_CONTROLS,
    ACT_SAMPLE,
};

enum { W_ACTION, W_CHOICE, W_SLIDER };

extern MenuItem items[32];
extern int nitems;
// What the menu keeps from frame to frame: the selection, the page, the preview scene,
// the canvas pixel size and the pointer as the platform layer last reported it.
struct MenuState {
    int sel;     // selected row
    int page;    // 0 main page, 1 controls page
    int hover;   // row under the pointer, -1 none
    int scene;   // preview scene chosen with Tab, -1 none yet
    int px;      // canvas pixel size in window pixels
    int mouse_x; // last pointer position, window pixels; -1 none yet
    int mouse_y;
    bool mouse_was;   // button state of the last pointer report
    bool mouse_click; // a button press happened since the last frame
    int wheel;        // wheel steps since the last frame
    int press_clicks; // the last press's place in its click sequence (2 for a double-click)
    double press_at;  // when it came, ui_clock seconds
    // When a click changed the page, the time of its press; -1 none. The new page takes
    // none of that press sequence's clicks.
    double page_click_at;
};
extern MenuState ui_state;
extern KeyRepeat n_up, n_dn, n_lt, n_rt, n_ok, n_bk, n_tab;
extern const u32 *sc1x[2];
extern const u32 *schd[2];
extern const i16 *clips[2];
extern int clip_frames;
extern double (*ui_clock)(); // plat_time; tests put their own clock here

int ui_frame(bool in_game); // a MenuAction for the main loop
void ui_init();
// clicks: a press's place in its click sequence as the system counts it (1 a single
// click, 2 the second of a double-click); 0 for reports without a press.
void ui_mouse(int x, int y, bool down, int wheel, int clicks);
void ui_set_preview_frames(const u32 *a, const u32 *b, const u32 *hda, const u32 *hdb,
                           const i16 *clipa, const i16 *clipb, int frames);
void ui_debug_set(int row, int page);
void change(int item, int direction);
// Set by the main loop while a Start waits for the preview run to end; the menu sets
// ui_cancel_start when the player takes that Start back (Esc), for the loop to clear.
extern bool ui_starting;
extern bool ui_cancel_start;

// The pieces of ui_frame, for the loop's tests: canvas pixel size and canvas size of a
// drawable, and one frame's input without any drawing (W x H canvas pixels). The canvas
// pixel is as large as still leaves the canvas room for the layout at the fonts' size;
// a drawable smaller than that room gets a canvas of the room's size, shown in part.
void ui_layout(int win_w, int win_h, int *px, int *w, int *h);
// The smallest canvas both pages fit in, in canvas pixels: the window's minimum size.
void ui_min_canvas(int *w, int *h);
// Row pitch of the main list for a canvas H high: the rows share out the height, up to
// a pitch that still reads as one list (both pages' rows go no further apart).
int ui_row_pitch(int H);
int ui_row_pitch_max();
void ui_items(bool in_game);
int ui_input(bool in_game, int W, int H);

struct Config;
// The magnifier inset of the monitor whose box is (x, y, w, h), p pixels a canvas pixel.
void ui_zoom_rect(const Config &s, int x, int y, int w, int h, int p, int *zx, int *zy, int *zw,
                  int *zh);
// The selected row's help runs past the help box (the box then shows a mark).
bool ui_help_more(int W, int H);

// Fired inputs of the current frame, shared with the controls page.
struct UiFired {
    int up, dn, lt, rt, ok, bk, tab; // times each fired
};
extern UiFired ui_fired;
