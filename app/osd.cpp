#include "app/osd.h"

#include "app/canvas.h"
#include "app/platform.h"
#include "app/settings.h"
#include "app/video.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

char osd_text[160];
u32 osd_until;
u32 (*osd_clock)() = GetTickCount;

namespace {
constexpr u32 osd_notice_ms = 2500;
constexpr int osd_strip_h = 30;
constexpr u32 osd_notice_colour = 0x38c8f8; // 0x00BBGGRR
constexpr u32 osd_fps_colour = 0x40e040;

u32 *osd_buf;
int osd_buf_w;
} // namespace

void osd_message(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(osd_text, sizeof osd_text, format, ap);
    va_end(ap);
    osd_until = osd_clock() + osd_notice_ms;
}

bool osd_notice_due(u32 now) { return now < osd_until; }

OsdLayout osd_layout(int win_w, int win_h) {
    OsdLayout l;
    l.px = win_h < 480 ? 1 : win_h / 240;
    l.cw = (win_w + l.px - 1) / l.px;
    l.ch = (win_h + l.px - 1) / l.px;
    l.ow = l.cw / 2;
    return l;
}

u32 osd_alpha_pixel(u32 p) {
    u32 r = p >> 16 & 0xFF, g = p >> 8 & 0xFF;
    u32 m = r > g ? r : g;
    u32 a = m ? 120 + (m * 0x87880Eu >> 24) : 0;
    return a << 24 | (p & 0xFFFFFF);
}

void osd_draw(double fps) {
    char counter[32];
    bool show_fps = cfg.show_fps != 0;
    if (show_fps) std::snprintf(counter, sizeof counter, "%.1f fps", fps);
    u32 now = osd_clock();
    bool notice = osd_notice_due(now);
    if (!notice && !show_fps) return;

    OsdLayout l = osd_layout(video_width(), video_height());
    gfx_canvas(l.cw, l.ch);
    // A canvas that could not be made leaves nothing to show.
    if (!canvas || cw < l.ow || ch < osd_strip_h || l.ow < 1) return;
    fill(0, 0, l.ow, osd_strip_h, 0x000000);
    if (notice) text(2, 2, f_item, osd_notice_colour, osd_text);
    if (show_fps) text(2, 16, f_item, osd_fps_colour, counter);

    if (osd_buf_w != l.ow) {
        std::free(osd_buf);
        osd_buf = (u32 *)std::malloc(sizeof(u32) * l.ow * osd_strip_h);
        osd_buf_w = osd_buf ? l.ow : 0;
        if (!osd_buf) return;
    }
    for (int y = 0; y < osd_strip_h; y++)
        for (int x = 0; x < l.ow; x++)
            osd_buf[y * l.ow + x] = osd_alpha_pixel(canvas[y * cw + x]);
    video_draw_rgba(osd_buf, l.ow, osd_strip_h, 4 * l.px, 4 * l.px, l.ow * l.px, osd_strip_h * l.px,
                    true);
}
