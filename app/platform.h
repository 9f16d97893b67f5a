// SDL platform layer: window, events, audio queue, threads, clocks, message boxes.
#pragma once
#include "core/types.h"

struct SDL_Window;
struct SDL_Thread;

extern SDL_Window *plat_win; // the game window, null before plat_open
extern float plat_dpi;       // drawable pixels per window point
extern u32 snd_dev;          // SDL audio device id, 0 when none

void plat_error(const char *message);
void plat_mkdir(const char *path);
double plat_time();
// Millisecond clock and sleep under the names the rest of the shell has always used:
// monotonic milliseconds, wrapping at 2^32, and a plain delay.
u32 GetTickCount();
void Sleep(u32 ms);

// Opens the window with its GL context. min_w x min_h: the smallest drawable the window
// may be resized to (the menu's smallest canvas at one pixel each).
bool plat_open(int min_w, int min_h);
void plat_events();
void plat_fullscreen(bool on);
void plat_vsync(bool on);
void video_present();
SDL_Thread *plat_thread(int (*function)(void *));
void plat_join(SDL_Thread *thread);

// The display's refresh rate in Hz; 60 when it is not known.
double plat_refresh_rate();
// Sleeps until plat_time() reaches t.
void plat_sleep_until(double t);
// Waits until an event is pending or plat_time() reaches t, whichever comes first.
void plat_wait_event(double t);
// True once after the window was shown, uncovered or resized: its picture must be drawn
// again even when nothing on it changed.
bool plat_take_redraw();
// False while the window is hidden or minimised: nobody sees what it would draw.
bool plat_visible();

bool snd_open();
int snd_busy();
bool snd_put(const i16 *frames, int n); // n stereo frames
void snd_clear();                       // drops every frame the device has queued

// The smallest drawable the window may be resized to, in drawable pixels.
void plat_min_size(int w, int h);
// Window size for a display whose usable height is usable_h (0 when unknown), for a
// menu whose smallest canvas is min_h high.
void plat_window_size(int usable_h, int min_h, int *w, int *h);

// A rectangle of the display, in window points; the frame the window manager draws
// around a window, its four widths.
struct PlatRect {
    int x, y, w, h;
};
struct PlatFrame {
    int top, left, bottom, right;
};
// The window (its client area) as it must be for it and its frame to lie inside the
// display's usable area: as it is when they do; else made smaller where the frame would
// not fit (at 8:5 when the height must give) and placed so that the frame is centred in
// the area.
PlatRect plat_window_fit(const PlatRect &usable, const PlatFrame &frame, const PlatRect &win);
