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

// Fired inputs of the current frame, shared with the controls page.
struct UiFired {
    int up, dn, lt, rt, ok, bk, tab; // times each fired
    bool ok_pressed;                 // ok fired for a new press, not for one held on
};

// The update button's rectangle as drawn in the last frame.
struct UpdateButton {
    int x, y, width;
    bool valid;
};

// Everything the menu keeps from frame to frame.
struct MenuState {
    MenuItem items[32] = {}; // the rows, rebuilt every frame
    int nitems = 0;
    int sel = 0;      // selected row
    int page = 0;     // 0 main page, 1 controls page
    int hover = -1;   // row under the pointer, -1 none
    int scene = -1;   // preview scene chosen with Tab, -1 none yet
    int px = 1;       // canvas pixel size in window pixels
    int mouse_x = -1; // last pointer position, window pixels; -1 none yet
    int mouse_y = -1;
    bool mouse_was = false;   // button state of the last pointer report
    bool mouse_click = false; // a button press happened since the last frame
    int wheel = 0;            // wheel steps since the last frame
    // Press sequences as the system counts clicks: a press that is the first of its
    // click count starts the next sequence; a double-click's second press continues it.
    int press_sequence = 0;   // the sequence of the last press
    int ignored_sequence = 0; // one whose remaining presses this page takes none of
    int asked_sequence = 0;   // the one going on when the pending question was asked
    // One repeat record per logical input.
    KeyRepeat n_up = {}, n_dn = {}, n_lt = {}, n_rt = {}, n_ok = {}, n_bk = {}, n_tab = {};
    UiFired fired = {};
    // The preview material once handed over: the two scenes' 1x and HD pictures, the two
    // sound samples and their length in frames.
    const u32 *sc1x[2] = {};
    const u32 *schd[2] = {};
    const i16 *clips[2] = {};
    int clip_frames = 0;
    UpdateButton ubtn = {};
    // Reset, and Quit in a game, are one key from Resume: the first Enter or click only
    // asks for a second one. The action asked about, ACT_NONE when none.
    int armed = ACT_NONE;
    // Set by the main loop while a Start waits for the preview run to end; the menu sets
    // cancel_start when the player takes that Start back (Esc), for the loop to clear.
    bool starting = false;
    bool cancel_start = false;
};
extern MenuState ui_state;
extern double (*ui_clock)(); // plat_time; tests put their own clock here

int ui_frame(bool in_game); // a MenuAction for the main loop
void ui_init();
// clicks: a press's place in its click sequence as the system counts it (1 a single
// click, 2 the second of a double-click); 0 for reports without a press.
void ui_mouse(int x, int y, bool down, int wheel, int clicks);
void ui_set_preview_frames(const u32 *a, const u32 *b, const u32 *hda, const u32 *hdb,
                           const i16 *clipa, const i16 *clipb, int frames);
void ui_debug_set(int row, int page);
// A question ("Press Enter or click again to ...") is answered only by a later, separate
// press, never by the rest of the press that asked it (a double-click's second click, a
// held Enter's repeats). ui_ask marks the moment a question is asked; ui_answers says
// whether this frame's ok, made by a click (by_click) or by the ok input, answers it.
void ui_ask();
bool ui_answers(bool by_click);
void change(int item, int direction);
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
