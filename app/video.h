// OpenGL output: the game picture through the sharp, CRT or ambient program, fitted to a
// rectangle of the window, and plain canvases. Coordinates are drawable pixels, origin
// top-left; pictures are 0xAARRGGBB pixels.
#pragma once
#include "core/types.h"

struct Config;

bool video_init();
void video_resize(int w, int h);
int video_width();
int video_height();
void video_clear(float r, float g, float b);
void video_upload_game(const u32 *pixels, int w, int h);
void video_draw_game(const Config &s, int x, int y, int w, int h, float x0, float y0, float x1,
                     float y1);
void video_draw_rgba(const u32 *pixels, int w, int h, int x, int y, int dw, int dh, bool blend);
void quad(float x, float y, float w, float h, float s0, float t0, float s1, float t1);
void video_read(u32 *buffer); // video_width() x video_height() pixels, top row first
unsigned video_compile(const char *fragment_source);
bool video_have_shaders();

// Where the picture goes inside the rectangle (x, y, w, h) for the settings and region.
struct VideoFit {
    int ox, oy, outw, outh;
    bool zoom;
    bool panels; // "16:9 fill" side panels are due (when the ambient program exists)
    double ratio;
};
VideoFit video_fit(const Config &s, int x, int y, int w, int h, float x0, float y0, float x1,
                   float y1);
