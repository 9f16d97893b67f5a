// User settings: the record every part of the shell reads, and the file "vtr2.ini".
#pragma once

// 47 ints in record order (the file writes the frame rate last): the 15 settings, the 16 key and
// the 16 pad bindings. The menu edits the fields in place through int pointers.
struct Config {
    int filter;        // 0 Sharp, 1 Smooth, 2 Scale4x, 3 CRT
    int crt_mask;      // 0 Grille, 1 Shadow, 2 Slot
    int crt_curvature; // 0/1
    int crt_scanlines; // 0..100
    int crt_glow;      // 0..100
    int aspect;        // 0 8:7, 1 4:3, 2 16:9 fill, 3 16:9 stretch
    int integer_scale; // 0/1
    int hd3d;          // 1 off, 2..4
    int fullscreen;    // 0 window, 1 desktop fullscreen
    int vsync;         // 0/1
    int show_fps;      // 0/1
    int vexel;         // frame rate: 0 Original, 1 Smooth
    int audio_hires;   // 0 Accurate, 1 Hi-res
    int volume;        // percent
    int ff_speed;      // emulated frames per pass while fast-forwarding
    int key[16];       // virtual-key code of binding i, 0 = none
    int pad[16];       // PadWord bit + 1 of binding i, 0 = none
};
static_assert(sizeof(Config) == 47 * sizeof(int), "Config is 47 ints");

enum {
    BIND_UP,
    BIND_DOWN,
    BIND_LEFT,
    BIND_RIGHT,
    BIND_B,
    BIND_A,
    BIND_Y,
    BIND_X,
    BIND_L,
    BIND_R,
    BIND_SELECT,
    BIND_START,
    BIND_FAST_FORWARD,
    BIND_SAVE_STATE,
    BIND_LOAD_STATE,
    BIND_MENU,
    BIND_COUNT
};

extern Config cfg;
extern const char *const bind_names[16];

void cfg_defaults(Config &c);
void cfg_defaults_bindings(Config &c);
// Where the window run keeps the settings, in its working folder.
constexpr const char *SETTINGS_FILE = "vtr2.ini";

void cfg_load(const char *path);
void cfg_save(const char *path);
