// What the port hands the console when it attaches: the game's layout for the HD
// renderer, from the manifests and the port's names of the game's data.
#include "coprocessor/hd/hd.h"
#include "port/port.h"
#include "tests/vxg/fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<u32> plots(const HdGame &h) {
    return {h.redrawn_plots, h.redrawn_plots + h.redrawn_plot_count};
}

// The coprocessor tests run on HD_LAYOUT, the game's layout written out by hand: the port
// hands over the same, the plots left out coming from the manifests' vxg_hd_skip lines.
TEST(PortAttach, HandsTheHdRendererTheGamesLayout) {
    hd_game = HdGame{};
    port_attach();
    const HdGame &h = hd_game, &want = HD_LAYOUT;
    EXPECT_EQ(h.hook_project, want.hook_project);
    EXPECT_EQ(h.hook_polygon, want.hook_polygon);
    EXPECT_EQ(h.reciprocal_table, want.reciprocal_table);
    EXPECT_EQ(h.screen_centre_x, want.screen_centre_x);
    EXPECT_EQ(h.screen_centre_y, want.screen_centre_y);
    EXPECT_EQ(h.poly_ptr, want.poly_ptr);
    EXPECT_EQ(h.record_colour, want.record_colour);
    EXPECT_EQ(h.record_x, want.record_x);
    EXPECT_EQ(h.record_y, want.record_y);
    EXPECT_EQ(h.record_point_size, want.record_point_size);
    EXPECT_EQ(h.depth_limit, want.depth_limit);
    EXPECT_EQ(h.depth_limited, want.depth_limited);
    EXPECT_EQ(h.depth_near, want.depth_near);
    EXPECT_EQ(plots(h), plots(want));
}

} // namespace
