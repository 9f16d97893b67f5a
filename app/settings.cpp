#include "app/settings.h"

#include "app/files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

Config cfg;

const char *const bind_names[16] = {
    "Up", "Down",   "Left",  "Right",        "B",          "A",          "Y",   "X", "L",
    "R",  "Select", "Start", "Fast forward", "Save state", "Load state", "Menu"};

namespace {

// The settings in file order (frame rate last), with their load ranges.
struct SettingKey {
    const char *name;
    int Config::*field;
    int lo, hi;
};
const SettingKey cfg_keys[15] = {
    {"filter", &Config::filter, 0, 3},
    {"crt_mask", &Config::crt_mask, 0, 2},
    {"crt_curvature", &Config::crt_curvature, 0, 1},
    {"crt_scanlines", &Config::crt_scanlines, 0, 100},
    {"crt_glow", &Config::crt_glow, 0, 100},
    {"aspect", &Config::aspect, 0, 3},
    {"integer_scale", &Config::integer_scale, 0, 1},
    {"hd3d", &Config::hd3d, 1, 4},
    {"fullscreen", &Config::fullscreen, 0, 1},
    {"vsync", &Config::vsync, 0, 1},
    {"show_fps", &Config::show_fps, 0, 1},
    {"audio_hires", &Config::audio_hires, 0, 1},
    {"volume", &Config::volume, 0, 100},
    {"ff_speed", &Config::ff_speed, 2, 8},
    {"vexel", &Config::vexel, 0, 1},
};

const int default_keys[16] = {0x26, 0x28, 0x25, 0x27, 0x5A, 0x58, 0x41, 0x53,
                              0x51, 0x57, 0xA1, 0x0D, 0x09, 0x71, 0x73, 0x1B};
const int default_pads[16] = {14, 15, 16, 17, 1, 2, 3, 4, 5, 6, 9, 10, 8, 0, 0, 13};

constexpr int cfg_key_max = 255; // virtual-key codes are one byte
constexpr int cfg_pad_max = 21;  // PadWord has 21 bits

// " %63[^= ] = %d": a key of 1..63 characters without '=' or blanks, '=', an integer.
// Numbers beyond the int range saturate instead of being undefined.
bool cfg_parse_line(const char *s, char *key, int *value) {
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f')
        s++;
    int n = 0;
    while (s[n] && s[n] != '=' && !std::isspace((unsigned char)s[n])) {
        if (n == 63) return false;
        key[n] = s[n];
        n++;
    }
    if (n == 0) return false;
    key[n] = 0;
    s += n;
    while (std::isspace((unsigned char)*s))
        s++;
    if (*s++ != '=') return false;
    while (std::isspace((unsigned char)*s))
        s++;
    if (!std::isdigit((unsigned char)s[*s == '-' || *s == '+'])) return false;
    char *end;
    long long v = std::strtoll(s, &end, 10);
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    if (v < -0x7FFFFFFFLL - 1) v = -0x7FFFFFFFLL - 1;
    *value = (int)v;
    return true;
}

void cfg_store(Config &c, const char *key, int value) {
    for (const SettingKey &k : cfg_keys)
        if (!std::strcmp(key, k.name)) {
            c.*k.field = value;
            return;
        }
    char name[16];
    for (int i = 0; i < 16; i++) {
        std::snprintf(name, sizeof name, "key_%d", i);
        if (!std::strcmp(key, name)) {
            c.key[i] = value;
            return;
        }
        std::snprintf(name, sizeof name, "pad_%d", i);
        if (!std::strcmp(key, name)) {
            c.pad[i] = value;
            return;
        }
    }
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Every value ends within what the menu can show and the loop can run: the menu indexes
// its option names by value, and an unbounded fast-forward speed or volume would stall
// the loop or overflow the samples.
void cfg_clamp(Config &c) {
    if ((unsigned)c.filter > 3) c.filter = 1;
    if ((unsigned)c.aspect > 3) c.aspect = 1;
    if (c.hd3d < 1 || c.hd3d > 4) c.hd3d = 1;
    for (const SettingKey &k : cfg_keys)
        c.*k.field = clamp(c.*k.field, k.lo, k.hi);
    for (int i = 0; i < 16; i++) {
        if (c.key[i] < 0 || c.key[i] > cfg_key_max) c.key[i] = 0;
        if (c.pad[i] < 0 || c.pad[i] > cfg_pad_max) c.pad[i] = 0;
    }
    // Without a key for Menu, a player without a pad could not leave the game but by
    // closing the window: Esc it is, taken from whichever binding had it.
    if (c.key[BIND_MENU] == 0) {
        for (int i = 0; i < 16; i++)
            if (c.key[i] == default_keys[BIND_MENU]) c.key[i] = 0;
        c.key[BIND_MENU] = default_keys[BIND_MENU];
    }
}

} // namespace

void cfg_defaults(Config &c) {
    c.filter = 1;
    c.crt_mask = 0;
    c.crt_curvature = 1;
    c.crt_scanlines = 70;
    c.crt_glow = 40;
    c.aspect = 1;
    c.integer_scale = 0;
    c.hd3d = 4;
    c.fullscreen = 0;
    c.vsync = 1;
    c.show_fps = 0;
    c.vexel = 0;
    c.audio_hires = 1;
    c.volume = 100;
    c.ff_speed = 4;
    cfg_defaults_bindings(c);
}

void cfg_defaults_bindings(Config &c) {
    for (int i = 0; i < 16; i++) {
        c.key[i] = default_keys[i];
        c.pad[i] = default_pads[i];
    }
}

void cfg_load(const char *path) {
    cfg_defaults(cfg);
    FILE *f = file_fopen_regular(path, nullptr);
    if (!f) return;
    char *line = nullptr, key[64];
    size_t cap = 0;
    int value;
    ssize_t n;
    // A line runs to its newline whatever bytes it holds (a NUL byte ends only what is
    // parsed of it); of an overlong line only the first 255 characters count.
    while ((n = getline(&line, &cap, f)) >= 0) {
        if (n > 255) line[255] = 0;
        if (cfg_parse_line(line, key, &value)) cfg_store(cfg, key, value);
    }
    std::free(line);
    std::fclose(f);
    cfg_clamp(cfg);
}

void cfg_save(const char *path) {
    std::string text = "; Vantrel 2 native port settings (also editable from the in-game menu)\n";
    char line[128];
    for (const SettingKey &k : cfg_keys) {
        std::snprintf(line, sizeof line, "%s = %d\n", k.name, cfg.*k.field);
        text += line;
    }
    for (int i = 0; i < 16; i++) {
        std::snprintf(line, sizeof line, "key_%d = %d ; %s (virtual key)\n", i, cfg.key[i],
                      bind_names[i]);
        text += line;
        std::snprintf(line, sizeof line, "pad_%d = %d ; %s (pad button + 1)\n", i, cfg.pad[i],
                      bind_names[i]);
        text += line;
    }
    // A failed write must not cost the user the settings already on disk.
    std::string why;
    if (file_replace(path, {{text.data(), text.size()}}, &why) != FILE_WRITTEN)
        std::fprintf(stderr, "%s\n", why.c_str());
}
