// The shared canvas of the menu, messages and tool windows, its fonts and widgets.
// Drawing colours are 0x00BBGGRR; canvas pixels are 0xXXRRGGBB.
#pragma once
#include "core/types.h"

#include <string>
#include <vector>

struct Font {
    void *face;   // the font face behind the record (a FreeType face), never released
    bool slanted; // drawn with the oblique slant x' = x + 0.21 y
    int ascent;   // rounded to nearest
    int height;   // ceiling of ascent plus descent
};

extern u32 *canvas; // cw x ch pixels, rows top to bottom without padding
extern int cw, ch;
extern Font f_title, f_item, f_small, f_tab;

void gfx_canvas(int w, int h);
// Makes the four fonts once; layouts that size themselves from the fonts call it first.
void gfx_fonts();
Font font(const char *name, const char *fallback, bool slanted, int size);
// The face of that exact PostScript name, or null when no installed font has it.
void *try_font(const char *name, bool slanted, int size);
void text(int x, int y, const Font &f, u32 colour, const char *s);
void text_r(int x, int y, const Font &f, u32 colour, const char *s);
int text_w(const Font &f, const char *s);
void text_wrap(int x, int y, int w, int h, const Font &f, u32 colour, const char *s);
int font_height(const Font &f);
// Lines text_wrap would draw for s in a box w wide (no height limit).
int text_lines(int w, const Font &f, const char *s);
void fill(int x, int y, int w, int h, u32 colour);
void panel(int x, int y, int w, int h, u32 inner, u32 border);
void tab(int x, int y, const char *label);
void sparkle(int x, int y);
void stars();
void logo(int x, int y);

// Tool windows: a page callback returns 0 to stay open, anything else closes the window
// with that result.
extern int gfx_mx, gfx_my, gfx_moved, gfx_click, gfx_key;
extern char gfx_drop[1024];
int gfx_window(const wchar_t *title, int w, int h, int (*callback)());
void gfx_begin();
int gfx_frame(int (*callback)(), bool shift);
bool gfx_button(int x, int y, int w, const char *label);
void gfx_check(int x, int y, const char *label, int *value);
struct SDL_Window;
void sdl_icon(SDL_Window *window);

// What was drawn where, for tests that check every text stays inside its box. With
// recording on, each text drawn is listed with the bounds of its inked pixels (not cut at
// the canvas edge) and the box it was meant for (gfx_box; the whole canvas when none);
// each panel is listed too (panel set, its rectangle as the box, no ink).
struct GfxText {
    bool panel;
    int x0, y0, x1, y1; // inked pixels, x1 and y1 exclusive; all 0 when nothing inked
    int bx, by, bw, bh; // its box
    u32 colour;
    std::string s;
};
extern bool gfx_recording;
extern std::vector<GfxText> gfx_texts;
extern const char *gfx_record_path; // where frames write their list; null: no recording
void gfx_box(int x, int y, int w, int h);
void gfx_box_none();
void gfx_record_begin();
// Writes the list with a header line "frame N window W H px P canvas CW CH min MW MH",
// then a line "T|P x0 y0 x1 y1 bx by bw bh colour text" for each entry (temporary file,
// then renamed, so a reader never sees half a frame).
void gfx_record_save(int win_w, int win_h, int px, int min_w, int min_h);
