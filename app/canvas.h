// The shared canvas of the menu, messages and tool windows, its fonts and widgets.
#pragma once
#include "core/types.h"

struct Font {
    void *face; // the font face behind the record
    int ascent;
    int height;
};

extern u32 *canvas; // cw x ch pixels, 0xXXRRGGBB
extern int cw, ch;
extern Font f_title, f_item, f_small, f_tab;

void gfx_canvas(int w, int h);
void text(int x, int y, const Font &f, u32 colour, const char *s);
void text_r(int x, int y, const Font &f, u32 colour, const char *s);
int text_w(const Font &f, const char *s);
void text_wrap(int x, int y, int w, int h, const Font &f, u32 colour, const char *s);
int font_height(const Font &f);
void fill(int x, int y, int w, int h, u32 colour);
void panel(int x, int y, int w, int h, u32 inner, u32 border);
void tab(int x, int y, const char *label);
void sparkle(int x, int y);
void stars();
void logo(int x, int y);

// Tool windows.
extern int gfx_mx, gfx_my, gfx_moved, gfx_click, gfx_key;
extern char gfx_drop[1024];
int gfx_window(const char *title, int w, int h, int (*callback)());
bool gfx_button(int x, int y, int w, const char *label);
void gfx_check(int x, int y, const char *label, int *value);
