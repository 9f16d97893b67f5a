// The port's hooks into the console, and the frame it runs.
#include "port/port.h"

#include "coprocessor/hd/hd.h"
#include "core/machine/face.h"
#include "core/machine/machine.h"
#include "port/game_ram.h"
#include "port/pace.h"
#include "port/smooth.h"

namespace {

constexpr u8 BG12NBA = 0x0B; // B-bus number of the port whose writes swap display buffers

// The game's tick ends the pace boost; Smooth follows the tick and the frame-ready byte.
void wram_written(u32 index, u8 v) {
    // pace_off is set while Smooth's clone runs (pace_clone), so the clone's tick writes leave
    // pace_vbl and the boost alone. Smooth still sees every write, clone or real.
    if (index == WRAM_GAME_TICK && !pace_off) pace_tick_written();
    smooth_wram_write(index, v);
}

// The port number is not checked. port_attach sets ppu_watch to BG12NBA, and smooth_bg12nba takes
// every value it gets as that register's.
void ppu_written(u8 port, u8 v) { smooth_bg12nba(v); }

void line_drawn(int line) {
    if (line == 1) smooth_line1();
    smooth_line_regs(line);
}

void vblank_started() {
    // Skipped in the clone, like the tick write, so clone frames do not count toward pace_cap.
    if (!pace_off) pace_vblank();
}

void state_loaded() {
    // smooth_reset drops every snapshot and swap record, so no in-between frame is blended from
    // snapshots taken before the load.
    pace_reset();
    smooth_reset();
}

} // namespace

void port_attach() {
    kovix_face.wram_written = wram_written;
    // The two work-RAM bytes that wram_written and smooth_wram_write act on.
    kovix_face.wram_watch[0] = WRAM_GAME_TICK;
    kovix_face.wram_watch[1] = WRAM_FRAME_READY;
    kovix_face.ppu_written = ppu_written;
    kovix_face.ppu_watch = BG12NBA;
    kovix_face.line = line_drawn;
    kovix_face.vblank = vblank_started;
    kovix_face.power_on = pace_reset;
    kovix_face.state_loaded = state_loaded;
    kovix_face.due = smooth_snapshot;
    hd_game = {.hook_project = VXG_HOOK_PROJECT,
               .hook_polygon = VXG_HOOK_POLYGON,
               .reciprocal_table = VXG_RECIPROCAL_TABLE,
               .screen_centre_x = VXG_SCREEN_CENTRE_X,
               .screen_centre_y = VXG_SCREEN_CENTRE_Y,
               .poly_ptr = VXG_POLY_PTR,
               .record_colour = VXG_RECORD_COLOUR,
               .record_x = VXG_RECORD_X,
               .record_y = VXG_RECORD_Y,
               .record_point_size = VXG_RECORD_POINT_SIZE,
               .depth_limit = VXG_DEPTH_LIMIT,
               .depth_limited = VXG_DEPTH_LIMITED,
               .depth_near = VXG_DEPTH_NEAR,
               .redrawn_plots = VXG_HD_SKIP_PLOTS.data(),
               .redrawn_plot_count = static_cast<u32>(VXG_HD_SKIP_PLOTS.size())};
}

void port_run_frame(PortFrame how) {
    // FAST skips smooth_frame_begin, so ppu_skip stays as smooth_frame_end left it (0) and the
    // whole frame is drawn.
    if (how != PortFrame::FAST) smooth_frame_begin();
    kovix_run_frame();
    smooth_frame_end();
    // With HOLD, cur_interp stays set until the caller's own smooth_present.
    if (how == PortFrame::SHOW) smooth_present();
}
