/*
 * Canvas drawing, text and window calls with empty bodies. Each draw returns at once, text_w and
 * font_height report 0, gfx_window returns 0, and gfx_button never reports a click.
 */
#include "app/canvas.h"
#include "core/stub.h"

VTR2_STUB u32 *canvas;
VTR2_STUB int cw, ch;
VTR2_STUB Font f_title, f_item, f_small, f_tab;
VTR2_STUB void gfx_canvas(int, int) {}
VTR2_STUB void text(int, int, const Font &, u32, const char *) {}
VTR2_STUB void text_r(int, int, const Font &, u32, const char *) {}
VTR2_STUB int text_w(const Font &, const char *) { return 0; }
VTR2_STUB void text_wrap(int, int, int, int, const Font &, u32, const char *) {}
VTR2_STUB int font_height(const Font &) { return 0; }
VTR2_STUB void fill(int, int, int, int, u32) {}
VTR2_STUB void panel(int, int, int, int, u32, u32) {}
VTR2_STUB void tab(int, int, const char *) {}
VTR2_STUB void sparkle(int, int) {}
VTR2_STUB void stars() {}
VTR2_STUB void logo(int, int) {}
// The mouse position starts at -1,-1, outside every canvas pixel.
VTR2_STUB int gfx_mx = -1, gfx_my = -1, gfx_moved, gfx_click, gfx_key;
VTR2_STUB char gfx_drop[1024];
VTR2_STUB int gfx_window(const char *, int, int, int (*)()) { return 0; }
VTR2_STUB bool gfx_button(int, int, int, const char *) { return false; }
VTR2_STUB void gfx_check(int, int, const char *, int *) {}
