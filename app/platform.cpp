#include "app/platform.h"

#include "app/app.h"
#include "app/input.h"
#include "app/video.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <time.h>

SDL_Window *plat_win;
float plat_dpi = 1.0f;
u32 snd_dev;

namespace {
constexpr int snd_rate = 48000;
constexpr int snd_queue_max = 8192; // stereo frames
constexpr int snd_frame_bytes = 4;

SDL_GLContext plat_gl;
bool plat_redraw = true;
volatile std::sig_atomic_t plat_hung_up;

void on_hangup(int) { plat_hung_up = 1; }

// A closed terminal ends the program as a quit does (SDL turns the interrupt and
// terminate signals into a quit event): the battery and the settings are written. A
// hang-up ignored by whoever started the program stays ignored.
void plat_catch_hangup() {
    struct sigaction sa = {}, old = {};
    sa.sa_handler = on_hangup;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (sigaction(SIGHUP, &sa, &old) == 0 && old.sa_handler == SIG_IGN)
        sigaction(SIGHUP, &old, nullptr);
}

// The usable area the window and its frame must fit in while they are being fitted (w 0
// after, and when the area is not known), and until when.
PlatRect plat_fit_area;
double plat_fit_until;
int plat_fit_looks;

// The frame is known only once the window manager has framed the window, some time after
// it was opened, and the place it gave the window may reach us a little later than the
// frame: for a moment from then on (two seconds and some frames, also on a busy machine),
// a window whose frame leaves the usable area is moved inside it, and made smaller where
// it must.
void plat_fit_frame() {
    if (!plat_win || plat_fit_area.w <= 0 || (SDL_GetWindowFlags(plat_win) & SDL_WINDOW_FULLSCREEN))
        return;
    PlatFrame f{};
    if (SDL_GetWindowBordersSize(plat_win, &f.top, &f.left, &f.bottom, &f.right) != 0 ||
        !(f.top | f.left | f.bottom | f.right))
        return;
    constexpr double settle = 2.0; // seconds
    constexpr int settle_looks = 30;
    if (!plat_fit_until) plat_fit_until = plat_time() + settle;
    if (plat_time() > plat_fit_until && ++plat_fit_looks > settle_looks) {
        plat_fit_area = {};
        return;
    }
    PlatRect win{};
    SDL_GetWindowPosition(plat_win, &win.x, &win.y);
    SDL_GetWindowSize(plat_win, &win.w, &win.h);
    PlatRect fit = plat_window_fit(plat_fit_area, f, win);
    if (fit.w != win.w || fit.h != win.h) SDL_SetWindowSize(plat_win, fit.w, fit.h);
    if (fit.x != win.x || fit.y != win.y) SDL_SetWindowPosition(plat_win, fit.x, fit.y);
}

void plat_size_update() {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(plat_win, &ww, &wh);
    SDL_GL_GetDrawableSize(plat_win, &dw, &dh);
    plat_dpi = ww > 0 ? (float)dw / ww : 1.0f;
    video_resize(dw, dh);
}

// Without a display a message box could only fail or, worse, wait for nobody.
bool plat_has_display() {
#ifdef __APPLE__
    return true;
#else
    const char *drv = std::getenv("SDL_VIDEODRIVER");
    if (drv && (!std::strcmp(drv, "dummy") || !std::strcmp(drv, "offscreen"))) return false;
    const char *x = std::getenv("DISPLAY"), *wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
#endif
}
} // namespace

void plat_error(const char *message) {
    std::fprintf(stderr, "%s\n", message);
    if (plat_has_display())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vantrel 2", message, plat_win);
}

void plat_mkdir(const char *path) { mkdir(path, 0755); }

double plat_time() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

u32 GetTickCount() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (u32)((u64)t.tv_sec * 1000 + (u64)t.tv_nsec / 1000000);
}

void Sleep(u32 ms) { SDL_Delay(ms); }

double plat_refresh_rate() {
    SDL_DisplayMode m{};
    int d = plat_win ? SDL_GetWindowDisplayIndex(plat_win) : 0;
    if (d >= 0 && SDL_GetCurrentDisplayMode(d, &m) == 0 && m.refresh_rate > 0)
        return m.refresh_rate;
    return 60;
}

void plat_sleep_until(double t) {
    timespec ts;
    ts.tv_sec = (time_t)t;
    ts.tv_nsec = (long)((t - (double)ts.tv_sec) * 1e9);
    if (ts.tv_nsec >= 1000000000L) ts.tv_sec++, ts.tv_nsec -= 1000000000L;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void plat_wait_event(double t) {
    double left = t - plat_time();
    if (left <= 0) return;
    SDL_WaitEventTimeout(nullptr, std::max(1, (int)(left * 1000)));
}

bool plat_take_redraw() {
    bool r = plat_redraw;
    plat_redraw = false;
    return r;
}

bool plat_visible() {
    return plat_win && !(SDL_GetWindowFlags(plat_win) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

void plat_window_size(int usable_h, int min_h, int *w, int *h) {
    *w = 1280;
    *h = 800;
    if (usable_h <= 0 || usable_h >= 860) return;
    *h = usable_h - 60;
    // Two window pixels to a canvas pixel where the screen leaves room for that and a
    // title bar: the menu then opens at the size it has on larger screens, not at half.
    constexpr int title_bar_room = 40;
    if (*h < 2 * min_h && 2 * min_h <= usable_h - title_bar_room) *h = 2 * min_h;
    *w = 8 * *h / 5;
}

PlatRect plat_window_fit(const PlatRect &usable, const PlatFrame &frame, const PlatRect &win) {
    if (win.x - frame.left >= usable.x && win.y - frame.top >= usable.y &&
        win.x + win.w + frame.right <= usable.x + usable.w &&
        win.y + win.h + frame.bottom <= usable.y + usable.h)
        return win;
    int room_w = usable.w - frame.left - frame.right, room_h = usable.h - frame.top - frame.bottom;
    int w = win.w, h = win.h;
    if (h > room_h) {
        h = room_h;
        w = std::min(w, 8 * h / 5);
    }
    w = std::min(w, room_w);
    return {usable.x + frame.left + (room_w - w) / 2, usable.y + frame.top + (room_h - h) / 2, w,
            h};
}

void plat_min_size(int w, int h) {
    if (!plat_win || w <= 0 || h <= 0) return;
    // SDL takes the minimum in window points.
    float d = plat_dpi > 0 ? plat_dpi : 1.0f;
    SDL_SetWindowMinimumSize(plat_win, (int)(w / d + 0.99f), (int)(h / d + 0.99f));
    int ww, wh;
    SDL_GetWindowSize(plat_win, &ww, &wh);
    if (ww * d < w || wh * d < h)
        SDL_SetWindowSize(plat_win, std::max(ww, (int)(w / d + 0.99f)),
                          std::max(wh, (int)(h / d + 0.99f)));
}

bool plat_open(int min_w, int min_h) {
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    plat_catch_hangup();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Rect r;
    bool usable_known = SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0;
    int w, h;
    plat_window_size(usable_known ? r.h : 0, min_h, &w, &h);
    plat_win =
        SDL_CreateWindow("Vantrel 2", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!plat_win) return false;
    plat_fit_area = usable_known ? PlatRect{r.x, r.y, r.w, r.h} : PlatRect{};
    plat_fit_until = 0;
    plat_fit_looks = 0;
    plat_fit_frame();
    plat_gl = SDL_GL_CreateContext(plat_win);
    if (!plat_gl || !video_init()) {
        // Leave no half-made window behind the caller's error box.
        if (plat_gl) SDL_GL_DeleteContext(plat_gl);
        plat_gl = nullptr;
        SDL_DestroyWindow(plat_win);
        plat_win = nullptr;
        return false;
    }
    plat_size_update();
    plat_min_size(min_w, min_h);
    input_init();
    return true;
}

void plat_events() {
    if (plat_hung_up) app_quit = 1;
    plat_fit_frame();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        input_event(e);
        switch (e.type) {
        case SDL_QUIT: app_quit = 1; break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) app_quit = 1;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && plat_win) plat_size_update();
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                e.window.event == SDL_WINDOWEVENT_SHOWN ||
                e.window.event == SDL_WINDOWEVENT_RESTORED)
                plat_redraw = true;
            break;
        case SDL_KEYDOWN: {
            if (e.key.repeat) break;
            if (input_shell_chord(e.key.keysym)) app_toggle_fullscreen();
            break;
        }
        case SDL_MOUSEMOTION:
            ui_mouse((int)(e.motion.x * plat_dpi), (int)(e.motion.y * plat_dpi),
                     (e.motion.state & SDL_BUTTON_LMASK) != 0, 0, 0);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT)
                ui_mouse((int)(e.button.x * plat_dpi), (int)(e.button.y * plat_dpi),
                         e.type == SDL_MOUSEBUTTONDOWN, 0, e.button.clicks);
            break;
        case SDL_MOUSEWHEEL:
            if (e.wheel.y != 0) ui_mouse(-1, -1, false, e.wheel.y > 0 ? 1 : -1, 0);
            break;
        }
    }
}

void plat_fullscreen(bool on) {
    if (!plat_win) return;
    SDL_SetWindowFullscreen(plat_win, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    plat_size_update();
}

void plat_vsync(bool on) { SDL_GL_SetSwapInterval(on ? 1 : 0); }

void video_present() {
    if (plat_win) SDL_GL_SwapWindow(plat_win);
}

SDL_Thread *plat_thread(int (*function)(void *)) {
    return SDL_CreateThread(function, "preview", nullptr);
}

void plat_join(SDL_Thread *thread) { SDL_WaitThread(thread, nullptr); }

bool snd_open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = snd_rate;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = nullptr; // the queue interface
    snd_dev = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!snd_dev) return false;
    SDL_PauseAudioDevice(snd_dev, 0);
    return true;
}

int snd_busy() { return snd_dev ? (int)(SDL_GetQueuedAudioSize(snd_dev) / snd_frame_bytes) : 0; }

bool snd_put(const i16 *frames, int n) {
    if (!snd_dev || n < 0 || n + snd_busy() > snd_queue_max) return false;
    return SDL_QueueAudio(snd_dev, frames, (u32)n * snd_frame_bytes) == 0;
}

void snd_clear() {
    if (snd_dev) SDL_ClearQueuedAudio(snd_dev);
}
