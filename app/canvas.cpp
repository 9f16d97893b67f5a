// The shared canvas: software drawing of panels, text and widgets at canvas resolution,
// and the host of the small tool windows. Text is drawn with FreeType in monochrome (no
// anti-aliasing), so the scaled-up interface keeps hard pixel edges.
#include "app/canvas.h"
#include "app/dist/config.h"
#include "app/input.h"
#include "app/platform.h"

#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

// Allocated by gfx_canvas with calloc. It starts all zero and is replaced whenever the size
// changes, so pointers into an older canvas are no longer valid.
u32 *canvas;
int cw, ch;
// Made once by gfx_fonts, the first time a canvas is made or a layout asks for them.
Font f_title, f_item, f_small, f_tab;

// Mouse coordinates start at -1, so nothing is hovered before the first motion. gfx_moved,
// gfx_click and gfx_key are events of one frame: the event loop sets them, and gfx_frame clears
// them after the page callback.
int gfx_mx = -1, gfx_my = -1, gfx_moved, gfx_click, gfx_key;
// The path of the last dropped file, cut to 1023 bytes and terminated; nothing here clears it.
char gfx_drop[1024];

static FT_Library gfx_ft;
// gfx_focus is the id of the focused widget. gfx_nwid counts the widgets of the frame being drawn;
// gfx_nwid_prev holds the count from the frame before, which the keyboard moves use.
static int gfx_focus, gfx_nwid, gfx_nwid_prev;

// ---------------------------------------------------------------------------------------
// Fonts

static bool gfx_ft_ready() {
    // FreeType is set up at most once. A failure is remembered, and later calls return false
    // without trying again.
    static bool tried, ok;
    if (!tried) {
        tried = true;
        ok = FT_Init_FreeType(&gfx_ft) == 0;
    }
    return ok;
}

static FT_Face gfx_open_face(const char *file, int index, bool slanted, int size) {
    FT_Face face;
    if (!gfx_ft_ready() || FT_New_Face(gfx_ft, file, index, &face)) return nullptr;
    // The size is a pixel height; a width of 0 means the same as the height.
    if (FT_Set_Pixel_Sizes(face, 0, size)) {
        FT_Done_Face(face);
        return nullptr;
    }
    // The oblique slant x' = x + 0.21 y, applied to the outline in FreeType's y-up space.
    FT_Matrix m = {0x10000, slanted ? (FT_Fixed)std::lround(0.21 * 65536) : 0, 0, 0x10000};
    // The transform stays set on the face, so every glyph loaded from it later is slanted. The
    // matrix is 16.16 fixed point, where 0x10000 is 1.0.
    FT_Set_Transform(face, &m, nullptr);
    return face;
}

// Returns the face as void*, so callers of the header need no FreeType types.
void *try_font(const char *name, bool slanted, int size) {
    if (!FcInit()) return nullptr;
    // A listing filters on the exact PostScript name, so a missing font yields nothing
    // rather than a substitute.
    FcPattern *pat = FcPatternCreate();
    FcPatternAddString(pat, FC_POSTSCRIPT_NAME, (const FcChar8 *)name);
    FcObjectSet *os = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, (char *)nullptr);
    // Lists every installed font that carries this PostScript name, with its file and face index.
    FcFontSet *set = FcFontList(nullptr, pat, os);
    FT_Face face = nullptr;
    for (int i = 0; set && i < set->nfont && !face; i++) {
        FcChar8 *file, *ps;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        // A listed font is skipped unless it reports exactly this PostScript name.
        if (FcPatternGetString(set->fonts[i], FC_POSTSCRIPT_NAME, 0, &ps) != FcResultMatch ||
            std::strcmp((const char *)ps, name))
            continue;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        face = gfx_open_face((const char *)file, index, slanted, size);
        // The opened face must report the same name as well; otherwise it is closed and the next
        // listed font is tried. The loop ends at the first face that passes.
        if (face &&
            (!FT_Get_Postscript_Name(face) || std::strcmp(FT_Get_Postscript_Name(face), name))) {
            FT_Done_Face(face);
            face = nullptr;
        }
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return face;
}

// The always-accepted last choice: the installed "Helvetica-Bold" when there is one,
// else the bold sans the build ships with, else whatever fontconfig offers for it.
static FT_Face gfx_last_resort(int size) {
    // Tried again without slant, whatever the caller asked for.
    if (void *f = try_font("Helvetica-Bold", false, size)) return (FT_Face)f;
    // The bundled font is opened straight from its file at face index 0.
    if (FT_Face f = gfx_open_face(VTR2_FALLBACK_FONT, 0, false, size)) return f;
    FT_Face face = nullptr;
    if (FcInit()) {
        FcPattern *pat = FcNameParse((const FcChar8 *)"Helvetica:bold");
        // Substitution lets fontconfig pick the closest installed font, so this step succeeds
        // wherever any font is installed.
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res;
        FcPattern *m = FcFontMatch(nullptr, pat, &res);
        FcChar8 *file;
        int index = 0;
        if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(m, FC_INDEX, 0, &index);
            face = gfx_open_face((const char *)file, index, false, size);
        }
        if (m) FcPatternDestroy(m);
        FcPatternDestroy(pat);
    }
    // Null when all three choices fail. The Font then has a null face, and drawing or measuring
    // its text does nothing and returns 0.
    return face;
}

// Tries the name, then the fallback, both with the asked slant, then the last resort without
// slant. For example, f_small asks for slanted Tahoma or Verdana; with neither installed it comes
// out upright.
Font font(const char *name, const char *fallback, bool slanted, int size) {
    Font f = {};
    FT_Face face = (FT_Face)try_font(name, slanted, size);
    f.slanted = slanted;
    if (!face) face = (FT_Face)try_font(fallback, slanted, size);
    if (!face) {
        face = gfx_last_resort(size);
        f.slanted = false;
    }
    f.face = face;
    if (face) {
        // Faces without outline units report 0 here, and 1000 is used then. Example: ascender
        // 1854, descender -434, em 2048 and size 11 give asc 9.96, so ascent is 10; desc is 2.33,
        // so height is ceil(12.29) = 13.
        double em = face->units_per_EM ? face->units_per_EM : 1000;
        double asc = face->ascender * size / em, desc = -face->descender * size / em;
        f.ascent = (int)std::lround(asc);
        f.height = (int)std::ceil(asc + desc);
    }
    return f;
}

int font_height(const Font &f) { return f.height; }

// ---------------------------------------------------------------------------------------
// Canvas

void gfx_fonts() {
    static bool fonts_made;
    // Later calls do nothing, so the fonts are never rebuilt at other sizes.
    if (fonts_made) return;
    fonts_made = true;
    f_title = font("Arial-Black", "Helvetica-Bold", true, 22);
    f_item = font("Tahoma-Bold", "Verdana-Bold", false, 11);
    f_small = font("Tahoma", "Verdana", true, 11);
    f_tab = font("Tahoma-Bold", "Verdana-Bold", false, 9);
}

void gfx_canvas(int w, int h) {
    // Asking for the current size keeps the canvas and what is drawn on it.
    if (canvas && w == cw && h == ch) return;
    gfx_fonts();
    std::free(canvas);
    // Zero or negative sizes still get a one-pixel buffer. cw and ch keep the values asked for, so
    // drawing then clips to nothing. If calloc fails, canvas is null, and fill and text draw
    // nothing.
    canvas = (u32 *)std::calloc((size_t)(w > 0 ? w : 1) * (h > 0 ? h : 1), 4);
    cw = w;
    ch = h;
}

// Swaps 0x00BBGGRR drawing colours into canvas order and drops the top byte: 0x300c08 becomes
// 0x080c30.
static inline u32 gfx_rgb(u32 bgr) {
    return (bgr & 0xff) << 16 | (bgr & 0xff00) | (bgr >> 16 & 0xff);
}

// Clips the rectangle to the canvas. For example, x = -3 and w = 10 on a 100-wide canvas become x
// = 0 and w = 7; nothing is drawn when no area is left.
void fill(int x, int y, int w, int h, u32 colour) {
    if (!canvas) return;
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > cw) w = cw - x;
    if (y + h > ch) h = ch - y;
    if (w <= 0 || h <= 0) return;
    u32 p = gfx_rgb(colour);
    for (int j = 0; j < h; j++) {
        u32 *row = canvas + (size_t)(y + j) * cw + x;
        for (int i = 0; i < w; i++)
            row[i] = p;
    }
}

// The two border fills overlap into a rectangle with its four corner pixels left out, and the
// inner fill is inset by one pixel on every side.
void panel(int x, int y, int w, int h, u32 inner, u32 border) {
    fill(x + 1, y, w - 2, h, border);
    fill(x, y + 1, w, h - 2, border);
    fill(x + 1, y + 1, w - 2, h - 2, inner);
    if (gfx_recording) gfx_texts.push_back({true, 0, 0, 0, 0, x, y, w, h, border, ""});
}

// ---------------------------------------------------------------------------------------
// Text

// Windows Latin-1 (code page 1252) for bytes 0x80-0x9f; the rest maps to itself.
static const u16 gfx_cp1252[32] = {0x20ac, 0x81,   0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                   0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8d,   0x017d, 0x8f,
                                   0x90,   0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                   0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x9d,   0x017e, 0x0178};

// Decodes s into code points (at most cap); UTF-8 when it is valid, else Windows Latin-1.
static int gfx_decode(const char *s, u32 *out, int cap) {
    // The first pass reads UTF-8. At the first bad sequence, decoding starts again from the first
    // byte, one code point per byte. For "caf\xe9", the byte 0xe9 is followed by the terminator,
    // which fails the continuation test, so the whole string is read as bytes and 0xe9 stays é.
    // Both passes stop at cap.
    const u8 *p = (const u8 *)s;
    int n = 0;
    bool valid = true;
    while (*p && n < cap) {
        u32 c = *p, need = 0, min = 0;
        if (c < 0x80) {
            out[n++] = c;
            p++;
            continue;
        }
        if ((c & 0xe0) == 0xc0)
            need = 1, c &= 0x1f, min = 0x80;
        else if ((c & 0xf0) == 0xe0)
            need = 2, c &= 0x0f, min = 0x800;
        else if ((c & 0xf8) == 0xf0)
            need = 3, c &= 0x07, min = 0x10000;
        else {
            valid = false;
            break;
        }
        p++;
        for (u32 i = 0; i < need; i++, p++) {
            // The terminating zero also fails this test, so a sequence cut short at the end never
            // reads past the string.
            if ((*p & 0xc0) != 0x80) {
                valid = false;
                break;
            }
            c = c << 6 | (*p & 0x3f);
        }
        // Rejects overlong forms, code points above 0x10ffff and surrogates; for example C0 80
        // decodes to 0, which is below min 0x80.
        if (!valid || c < min || c > 0x10ffff || (c >= 0xd800 && c < 0xe000)) {
            valid = false;
            break;
        }
        out[n++] = c;
    }
    if (valid) return n;
    n = 0;
    for (p = (const u8 *)s; *p && n < cap; p++)
        out[n++] = *p >= 0x80 && *p < 0xa0 ? gfx_cp1252[*p - 0x80] : *p;
    return n;
}

// Rendered glyphs are kept per face: the menu draws the same few dozen every frame.
struct Glyph {
    // False when FreeType could not load the character; such a glyph is skipped entirely and adds
    // no advance.
    bool ok;
    int left, top, width, rows, pitch;
    long advance; // 26.6
    // One bit per pixel, most significant bit first, in rows of pitch bytes from top to bottom.
    std::vector<u8> bits;
};
// One cache per face; faces are found by a linear search.
struct GlyphCache {
    FT_Face face;
    std::unordered_map<u32, Glyph> glyphs;
};
static std::vector<GlyphCache> gfx_caches;

static const Glyph &gfx_glyph(FT_Face face, u32 c) {
    GlyphCache *cache = nullptr;
    for (GlyphCache &gc : gfx_caches)
        if (gc.face == face) cache = &gc;
    if (!cache) {
        gfx_caches.push_back({face, {}});
        cache = &gfx_caches.back();
    }
    auto it = cache->glyphs.find(c);
    if (it != cache->glyphs.end()) return it->second;
    Glyph g = {};
    // A failed load is cached too, with ok false, so it is not tried again every frame.
    if (!FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) {
        FT_GlyphSlot slot = face->glyph;
        g.ok = true;
        g.advance = slot->advance.x;
        // A glyph with no monochrome bitmap, such as a space, keeps its advance but has no width,
        // rows or bits.
        if (slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO && slot->bitmap.buffer) {
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = (int)slot->bitmap.width;
            g.rows = (int)slot->bitmap.rows;
            g.pitch = std::abs(slot->bitmap.pitch);
            g.bits.resize((size_t)g.pitch * g.rows);
            // Rows are copied one at a time using the slot's signed pitch, into a buffer whose
            // stride is the absolute value of that pitch.
            for (int r = 0; r < g.rows; r++)
                std::memcpy(&g.bits[(size_t)r * g.pitch],
                            slot->bitmap.buffer + (long)r * slot->bitmap.pitch, g.pitch);
        }
    }
    return cache->glyphs.emplace(c, std::move(g)).first->second;
}

// Inked bounds of the last gfx_run that drew, before any cut at the canvas edge.
static int ink_x0, ink_y0, ink_x1, ink_y1;

// Lays the text out glyph by glyph; with draw set, plots the glyphs with the baseline at
// by. Returns the advance width in 26.6 units.
static long gfx_run(const Font &f, const char *s, bool draw, int x, int by, u32 rgb) {
    // The bounds are reset to an empty range before any early return. When nothing gets inked,
    // ink_x1 stays below ink_x0, which text tests for.
    if (draw) ink_x0 = ink_y0 = 1 << 30, ink_x1 = ink_y1 = -(1 << 30);
    FT_Face face = (FT_Face)f.face;
    if (!face || !s || !*s) return 0;
    // At most 512 code points are used; the rest of a longer string is neither measured nor drawn.
    u32 cps[512];
    int n = gfx_decode(s, cps, 512);
    long pen = 0;
    for (int i = 0; i < n; i++) {
        const Glyph &g = gfx_glyph(face, cps[i]);
        if (!g.ok) continue;
        if (draw && canvas) {
            // The pen is in 26.6 units; adding 32 and shifting by 6 rounds to the nearest pixel,
            // so a pen of 100 (1.5625 px) gives 2. bitmap_top counts upward from the baseline, so
            // it is subtracted.
            int gx = x + (int)((pen + 32) >> 6) + g.left, gy = by - g.top;
            // Ink bounds are gathered only while recording, over every set bit and before any
            // clipping.
            if (gfx_recording)
                for (int r = 0; r < g.rows; r++)
                    for (int c = 0; c < g.width; c++)
                        if (g.bits[(size_t)r * g.pitch + (c >> 3)] & (0x80 >> (c & 7))) {
                            ink_x0 = std::min(ink_x0, gx + c);
                            ink_x1 = std::max(ink_x1, gx + c + 1);
                            ink_y0 = std::min(ink_y0, gy + r);
                            ink_y1 = std::max(ink_y1, gy + r + 1);
                        }
            for (int r = 0; r < g.rows; r++) {
                int py = gy + r;
                if (py < 0 || py >= ch) continue;
                const u8 *bits = &g.bits[(size_t)r * g.pitch];
                u32 *row = canvas + (size_t)py * cw;
                for (int c = 0; c < g.width; c++) {
                    int px = gx + c;
                    // Only pixels inside the canvas are written, and the top byte of each canvas
                    // pixel is kept.
                    if (px >= 0 && px < cw && (bits[c >> 3] & (0x80 >> (c & 7))))
                        row[px] = (row[px] & 0xff000000) | rgb;
                }
            }
        }
        pen += g.advance;
    }
    // The total stays unrounded in 26.6 units; text_w does the rounding.
    return pen;
}

bool gfx_recording;
std::vector<GfxText> gfx_texts;
const char *gfx_record_path;
// A negative width means no box is set.
static int box_x, box_y, box_w = -1, box_h = -1;

void gfx_box(int x, int y, int w, int h) {
    box_x = x;
    box_y = y;
    box_w = w;
    box_h = h;
}

void gfx_box_none() { box_w = box_h = -1; }

void text(int x, int y, const Font &f, u32 colour, const char *s) {
    if (!s || !*s) return;
    // y is the top of the line; the baseline lies f.ascent below it.
    gfx_run(f, s, true, x, y + f.ascent, gfx_rgb(colour));
    if (!gfx_recording) return;
    GfxText t{false, 0, 0, 0, 0, box_x, box_y, box_w, box_h, colour, s};
    // Text drawn without a box is checked against the whole canvas.
    if (box_w < 0) t.bx = t.by = 0, t.bw = cw, t.bh = ch;
    // When nothing was inked, the bounds stay all zero.
    if (ink_x1 > ink_x0) t.x0 = ink_x0, t.y0 = ink_y0, t.x1 = ink_x1, t.y1 = ink_y1;
    gfx_texts.push_back(std::move(t));
}

void gfx_record_begin() {
    // Recording happens only when a path is set. Each frame that records calls this before
    // drawing, because the list is emptied here.
    gfx_recording = gfx_record_path != nullptr;
    gfx_texts.clear();
    gfx_box_none();
}

void gfx_record_save(int win_w, int win_h, int px, int min_w, int min_h) {
    if (!gfx_record_path) return;
    // Counts saved frames over the life of the program, starting at 1.
    static u64 frame;
    std::string tmp = std::string(gfx_record_path) + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "frame %llu window %d %d px %d canvas %d %d min %d %d\n",
                 (unsigned long long)++frame, win_w, win_h, px, cw, ch, min_w, min_h);
    for (const GfxText &t : gfx_texts)
        std::fprintf(f, "%c %d %d %d %d %d %d %d %d %06x %s\n", t.panel ? 'P' : 'T', t.x0, t.y0,
                     t.x1, t.y1, t.bx, t.by, t.bw, t.bh, t.colour, t.s.c_str());
    bool ok = std::fclose(f) == 0;
    // The rename happens only after a good close, so a failed write never replaces the last
    // complete frame.
    if (ok) std::rename(tmp.c_str(), gfx_record_path);
    // Recording stops after each save, so the next frame must call gfx_record_begin again.
    gfx_recording = false;
}

int text_w(const Font &f, const char *s) {
    if (!s || !*s) return 0;
    // The width is the summed advances rounded to a whole pixel, not the width of the inked
    // pixels.
    return (int)((gfx_run(f, s, false, 0, 0, 0) + 32) >> 6);
}

// x is the right edge of the text.
void text_r(int x, int y, const Font &f, u32 colour, const char *s) {
    text(x - text_w(f, s), y, f, colour, s);
}

// Splits s into lines no wider than w (the first word of a line is always taken); calls
// line for each. Stops early when line returns false.
template <typename F> static void gfx_wrap(int w, const Font &f, const char *s, F line) {
    // Each candidate line is measured whole from its start. For example, with w = 50, if "aa bb"
    // is 45 px and "aa bb cc" is 70 px, the lines are "aa bb" and "cc". The first line keeps any
    // leading spaces of s, and a string of only spaces gives one empty line.
    if (!s || !*s) return;
    char buf[512];
    const char *p = s;
    for (;;) {
        const char *e = p; // end of the words taken so far
        for (;;) {
            const char *q = e;
            while (*q == ' ')
                q++;
            if (!*q) break;
            const char *we = q;
            while (*we && *we != ' ')
                we++;
            if (we - p > 511) {
                // A candidate over 511 bytes ends the line before that word; when it is the line's
                // first word, wrapping stops altogether.
                if (e == p) return; // one word longer than the line buffer: stop drawing
                break;
            }
            std::memcpy(buf, p, we - p);
            buf[we - p] = 0;
            if (e != p && text_w(f, buf) > w) break;
            e = we;
        }
        std::memcpy(buf, p, e - p);
        buf[e - p] = 0;
        if (!line(buf)) return;
        p = e;
        // Spaces between lines are dropped, so no later line starts with a space.
        while (*p == ' ')
            p++;
        if (!*p) return;
    }
}

void text_wrap(int x, int y, int w, int h, const Font &f, u32 colour, const char *s) {
    if (h <= 0) return;
    int top = y;
    gfx_wrap(w, f, s, [&](const char *line) {
        text(x, y, f, colour, line);
        y += f.height;
        // The first line is always drawn when h is positive, even if it is taller than h. Drawing
        // stops once the next line would start at or below top + h.
        return y < top + h;
    });
}

int text_lines(int w, const Font &f, const char *s) {
    int n = 0;
    // ++n is always above 0, so every line is counted and wrapping never stops early.
    gfx_wrap(w, f, s, [&](const char *) { return ++n > 0; });
    return n;
}

// ---------------------------------------------------------------------------------------
// Shapes

void tab(int x, int y, const char *label) {
    // The tab is the label width plus 8 and 11 pixels high, with its corner pixels cut, and the
    // label sits 4 pixels in.
    int t = text_w(f_tab, label);
    fill(x + 1, y, t + 6, 11, 0xf8c8a8);
    fill(x, y + 1, t + 8, 9, 0xf8c8a8);
    fill(x + 1, y + 1, t + 6, 9, 0xf8c8a8);
    gfx_box(x, y, t + 8, 11);
    text(x + 4, y, f_tab, 0x300c08, label);
    gfx_box_none();
}

void sparkle(int x, int y) {
    fill(x - 4, y, 9, 1, 0xf88858);
    fill(x, y - 4, 1, 9, 0xf88858);
    fill(x - 1, y - 1, 3, 3, 0xffd0a8);
    fill(x, y, 1, 1, 0xf8f8f8);
    // Four diagonal dots blink, on and off in turns of 300 ticks of the tick count.
    if (GetTickCount() / 300 & 1) {
        fill(x - 2, y - 2, 1, 1, 0xf88858);
        fill(x + 2, y + 2, 1, 1, 0xf88858);
        fill(x + 2, y - 2, 1, 1, 0xf88858);
        fill(x - 2, y + 2, 1, 1, 0xf88858);
    }
}

void stars() {
    if (cw <= 0 || ch <= 0) return;
    // One star per 300 canvas pixels, so 320 x 240 gives 256 stars. The fixed seed draws the same
    // field every frame.
    int n = cw * ch / 300;
    static const u32 colours[8] = {0x5878f8, 0xf8a888, 0xf8a888, 0xa05040,
                                   0xa05040, 0xf0d0c8, 0xf0d0c8, 0xf0d0c8};
    u32 s = 12345;
    for (int i = 0; i < n; i++) {
        u32 s1 = s * 1103515245u + 12345u, s2 = s1 * 1103515245u + 12345u;
        // Each star takes two steps of the generator, one for x and one for y. Three bits of the
        // second value pick the colour, so three of the eight entries give the palest colour.
        fill((int)((s1 >> 8) % (u32)cw), (int)((s2 >> 8) % (u32)ch), 1, 1, colours[(s2 >> 4) & 7]);
        s = s2;
    }
}

void logo(int x, int y) {
    static const int d[8][2] = {{-1, 0},  {1, 0}, {0, -1}, {0, 1},
                                {-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
    // Eight copies shifted by one pixel in every direction make the outline, then a copy at +2,+2
    // makes the shadow and the last one the face.
    for (auto &o : d)
        text(x + o[0], y + o[1], f_title, 0x902850, "VANTREL 2");
    text(x + 2, y + 2, f_title, 0x902850, "VANTREL 2");
    text(x, y, f_title, 0x40d8f8, "VANTREL 2");
}

// ---------------------------------------------------------------------------------------
// Widgets

void gfx_begin() {
    gfx_focus = 0;
    // A previous count of 0 means keys in the first frame cannot move the focus.
    gfx_nwid_prev = 0;
}

int gfx_frame(int (*callback)(), bool shift) {
    int n = gfx_nwid_prev;
    if (n > 0) {
        // The previous frame's widget count is used, because this frame's widgets are not laid out
        // yet. Moves wrap: with 5 widgets, forward from 4 gives 0 and back from 0 gives 4.
        if (gfx_key == 39 || gfx_key == 40 || (gfx_key == 9 && !shift))
            gfx_focus = (gfx_focus + 1) % n;
        else if (gfx_key == 37 || gfx_key == 38 || (gfx_key == 9 && shift))
            gfx_focus = (gfx_focus + n - 1) % n;
    }
    gfx_nwid = 0;
    fill(0, 0, cw, ch, 0x200800);
    stars();
    int result = callback();
    // When the page has a different number of widgets than before, focus goes back to the first.
    if (gfx_nwid != gfx_nwid_prev) gfx_focus = 0;
    gfx_nwid_prev = gfx_nwid;
    // Each event is seen by one frame only.
    gfx_moved = gfx_click = gfx_key = 0;
    return result;
}

// Hover, focus and press of the widget with the next id.
static bool gfx_widget(int x, int y, int w, int h, int &id) {
    // Ids follow drawing order within the frame, starting at 0.
    id = gfx_nwid++;
    bool hover = gfx_mx >= x && gfx_mx <= x + w - 1 && gfx_my >= y && gfx_my <= y + h - 1;
    // Focus follows the mouse only on motion, so a pointer at rest does not take focus back from
    // the keyboard.
    if (hover && gfx_moved) gfx_focus = id;
    // A widget is pressed by a click inside it, or by key 13 or 32 while it has focus.
    return (hover && gfx_click) || (gfx_focus == id && (gfx_key == 13 || gfx_key == 32));
}

bool gfx_button(int x, int y, int w, const char *label) {
    int id;
    bool pressed = gfx_widget(x, y, w, 15, id);
    bool focused = gfx_focus == id;
    u32 border = focused ? 0x38c8f8 : 0xe8a088, inner = focused ? 0xa04838 : 0x300c08,
        ink = focused ? 0x38c8f8 : 0xf8f8f8;
    fill(x + 1, y, w - 2, 15, border);
    fill(x, y + 1, w, 13, border);
    fill(x + 1, y + 1, w - 2, 13, inner);
    gfx_box(x + 1, y, w - 2, 15);
    // The label is centred on the whole button width.
    text(x + (w - text_w(f_item, label)) / 2, y + 1, f_item, ink, label);
    gfx_box_none();
    return pressed;
}

void gfx_check(int x, int y, const char *label, int *value) {
    int t = text_w(f_item, label), id;
    // The hit area covers the box and the label: the label width plus 16, and 13 high.
    bool pressed = gfx_widget(x, y, t + 16, 13, id);
    bool focused = gfx_focus == id;
    u32 border = focused ? 0x38c8f8 : 0xe8a088;
    if (focused) sparkle(x - 7, y + 6);
    fill(x + 1, y + 1, 9, 11, border);
    fill(x, y + 2, 11, 9, border);
    fill(x + 1, y + 2, 9, 9, 0x300c08);
    if (*value) fill(x + 3, y + 4, 5, 5, 0x40e040);
    text(x + 16, y, f_item, focused ? 0x38c8f8 : 0xf8f8f8, label);
    // The toggle comes after drawing, so the new state shows from the next frame.
    if (pressed) *value = *value == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Tool windows

void sdl_icon(SDL_Window *) {}

int gfx_window(const wchar_t *title, int w, int h, int (*callback)()) {
    char name[128];
    int n = 0;
    // Each wide character is cut to its low byte, and at most 127 are kept.
    for (; title && title[n] && n < 127; n++)
        name[n] = (char)(title[n] & 0xff);
    name[n] = 0;

    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO)) return -1;
    SDL_Rect usable;
    // A failure here assumes a 1280 x 800 usable area.
    if (SDL_GetDisplayUsableBounds(0, &usable)) usable = {0, 0, 1280, 800};
    // The scale fills about 55% of the usable height and is at least 2: usable height 1080 and h
    // 240 give 594 / 240 = 2.
    int f = usable.h * 55 / 100 / h;
    if (f < 2) f = 2;

    int result = -1;
    SDL_Window *win = SDL_CreateWindow(name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, f * w,
                                       f * h, SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer *ren = win ? SDL_CreateRenderer(win, -1, 0) : nullptr;
    SDL_Texture *tex =
        ren ? SDL_CreateTexture(ren, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h)
            : nullptr;
    if (tex) {
        sdl_icon(win);
        gfx_canvas(w, h);
        gfx_begin();
        SDL_RaiseWindow(win);
        gfx_mx = gfx_my = -1;
        gfx_moved = gfx_click = gfx_key = 0;
        for (;;) {
            bool closed = false;
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                switch (e.type) {
                case SDL_QUIT: closed = true; break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed = true;
                    break;
                case SDL_MOUSEMOTION:
                    // Window coordinates are divided by the scale to give canvas pixels.
                    gfx_mx = e.motion.x / f;
                    gfx_my = e.motion.y / f;
                    gfx_moved = 1;
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    if (e.button.button == SDL_BUTTON_LEFT) gfx_click = 1;
                    break;
                case SDL_DROPFILE:
                    if (e.drop.file) {
                        std::strncpy(gfx_drop, e.drop.file, sizeof gfx_drop - 1);
                        gfx_drop[sizeof gfx_drop - 1] = 0;
                        SDL_free(e.drop.file);
                    }
                    break;
                // Only the last key pressed since the previous frame is kept.
                case SDL_KEYDOWN: gfx_key = sdl_vk(e.key.keysym); break;
                }
            }
            if (closed) {
                result = -1;
                break;
            }
            result = gfx_frame(callback, (SDL_GetModState() & KMOD_SHIFT) != 0);
            SDL_UpdateTexture(tex, nullptr, canvas, w * 4);
            SDL_RenderClear(ren);
            SDL_RenderCopy(ren, tex, nullptr, nullptr);
            SDL_RenderPresent(ren);
            SDL_Delay(16);
            // A nonzero page result ends the loop after that frame has been shown. Closing the
            // window gives -1 instead.
            if (result) break;
        }
    }
    if (tex) SDL_DestroyTexture(tex);
    if (ren) SDL_DestroyRenderer(ren);
    if (win) SDL_DestroyWindow(win);
    // The canvas stays allocated at w x h after the window is gone.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return result;
}
