#include "app/osd.h"

#include "app/canvas.h"
#include "app/menu.h"
#include "app/platform.h"
#include "app/settings.h"
#include "app/video.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

char osd_text[4400]; // room for a whole path in a notice
u32 osd_until;
u32 (*osd_clock)() = GetTickCount;

namespace {
constexpr u32 osd_notice_ms = 2500;
constexpr int osd_strip_h = 30;
constexpr u32 osd_notice_colour = 0x38c8f8; // 0x00BBGGRR
constexpr u32 osd_fps_colour = 0x40e040;

u32 *osd_buf;
int osd_buf_n;
} // namespace

void osd_message(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(osd_text, sizeof osd_text, format, ap);
    va_end(ap);
    osd_until = osd_clock() + osd_notice_ms;
}

bool osd_notice_due(u32 now) { return now < osd_until; }

void fps_count(FpsMeter &m, int frames, double now) {
    m.frames += (u32)std::max(frames, 0);
    if (now - m.since < 1.0) return;
    m.value = m.frames / (now - m.since);
    m.frames = 0;
    m.since = now;
}

void fps_restart(FpsMeter &m, double now) {
    m.frames = 0;
    m.since = now;
}

OsdLayout osd_layout(int win_w, int win_h) {
    OsdLayout l;
    ui_layout(win_w, win_h, &l.px, &l.cw, &l.ch);
    l.ow = l.cw / 2;
    return l;
}

std::vector<std::string> osd_lines(const char *s, int w) {
    std::vector<std::string> lines;
    std::string rest = s ? s : "";
    while (!rest.empty()) {
        if (text_w(f_item, rest.c_str()) <= w) {
            lines.push_back(rest);
            break;
        }
        // The longest head that fits (at least one character), then back to its last
        // space when there is one.
        size_t n = 1;
        while (n < rest.size() && text_w(f_item, rest.substr(0, n + 1).c_str()) <= w)
            n++;
        while (n < rest.size() && (rest[n] & 0xC0) == 0x80) // not inside a UTF-8 sequence
            n--;
        if (n == 0) n = 1;
        size_t cut = n, space = rest.rfind(' ', n);
        if (space != std::string::npos && space > 0) cut = space;
        lines.push_back(rest.substr(0, cut));
        rest.erase(0, cut);
        while (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
    }
    return lines;
}

u32 osd_alpha_pixel(u32 p) {
    u32 r = p >> 16 & 0xFF, g = p >> 8 & 0xFF;
    u32 m = r > g ? r : g;
    u32 a = m ? 120 + (m * 0x87880Eu >> 24) : 0;
    return a << 24 | (p & 0xFFFFFF);
}

// Draws the strip; returns the canvas pixel size it used (0 when nothing was drawn).
namespace {
int osd_draw_strip(double fps, bool paused) {
    char counter[32];
    bool show_fps = cfg.show_fps != 0;
    if (show_fps) std::snprintf(counter, sizeof counter, "%.1f fps", fps);
    u32 now = osd_clock();
    bool notice = osd_notice_due(now);
    if (!notice && !show_fps && !paused) return 0;

    OsdLayout l = osd_layout(video_width(), video_height());
    gfx_canvas(l.cw, l.ch);
    // A canvas that could not be made leaves nothing to show.
    if (!canvas || cw < l.ow || l.ow < 1) return 0;
    // A paused game keeps its mark once the notice has gone, so it never looks hung.
    const char *shown = notice ? osd_text : paused ? "Paused" : "";
    // The notice is shown whole: the strip widens up to the canvas (less its 4-pixel
    // margins) and the text wraps within that.
    int room = cw - 8, pad = 2 + 2;
    int ow = std::min(room, std::max(l.ow, text_w(f_item, shown) + pad));
    std::vector<std::string> lines = osd_lines(shown, ow - pad);
    int lh = f_item.height;
    int fps_y = std::max(16, 2 + (int)lines.size() * lh + 1);
    int sh = std::max(osd_strip_h, (show_fps ? fps_y + lh : 2 + (int)lines.size() * lh) + 1);
    sh = std::min(sh, ch - 8);
    if (sh < 1) return 0;
    fill(0, 0, ow, sh, 0x000000);
    gfx_box(0, 0, ow, sh);
    for (size_t i = 0; i < lines.size(); i++)
        text(2, 2 + (int)i * lh, f_item, osd_notice_colour, lines[i].c_str());
    if (show_fps) text(2, fps_y, f_item, osd_fps_colour, counter);
    gfx_box_none();

    if (osd_buf_n != ow * sh) {
        std::free(osd_buf);
        osd_buf = (u32 *)std::malloc(sizeof(u32) * ow * sh);
        osd_buf_n = osd_buf ? ow * sh : 0;
        if (!osd_buf) return 0;
    }
    for (int y = 0; y < sh; y++)
        for (int x = 0; x < ow; x++)
            osd_buf[y * ow + x] = osd_alpha_pixel(canvas[y * cw + x]);
    video_draw_rgba(osd_buf, ow, sh, 4 * l.px, 4 * l.px, ow * l.px, sh * l.px, true);
    return l.px;
}
} // namespace

void osd_draw(double fps, bool paused) {
    // A frame with nothing to show is recorded too: as a frame without texts.
    gfx_record_begin();
    int px = osd_draw_strip(fps, paused);
    gfx_record_save(video_width(), video_height(), px, 0, 0);
}
