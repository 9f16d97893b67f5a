#include "tests/ppu/ppu_fixture.h"

#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "port/smooth.h"
#include "core/timing/timing.h"

#include <cstring>
#include <memory>

namespace {

void smooth_clean() {
    smooth = SmoothState{};
    smooth.period = 3;
    smooth.swap_frame = -1000;
    smooth.fade_keep = -1;
    smooth_reset();
    smooth_on = 1;
    emu_clone = 0;
    ppu_skip = 0;
    for (SmoothSnap &sn : smooth_snaps) {
        sn.valid = 0;
        sn.tick = 0;
        std::memset(sn.wram, 0, sizeof sn.wram);
    }
}

// A snapshot slot that claims to hold tick t in play mode, without a machine state.
void fake_snap(int slot, u16 tick) {
    smooth_snaps[slot].valid = 1;
    smooth_snaps[slot].tick = tick;
    smooth_snaps[slot].wram[0x1B68] = 1;
}

// The game finishing a frame (tick write, then $20) and swapping buffers on line `line`.
void game_frame(int line) {
    smooth_wram_write(0x1604, 0);
    smooth_wram_write(0x0000, 0x20);
    timing.vcount = line;
    smooth_bg12nba(u8(smooth.tick_ctr));
    timing.vcount = 0;
}

struct SmoothTest : PpuTest {
    void SetUp() override {
        PpuTest::SetUp();
        smooth_clean();
    }
    void TearDown() override {
        smooth_clean();
        smooth_on = 0;
    }
};

} // namespace

TEST_F(SmoothTest, SwapsGiveFractionsOfThePeriod) {
    for (int s = 0; s < 4; s++)
        fake_snap(s, u16(s));
    // Frame 1: a swap in vertical blank shows tick 0 from this frame.
    game_frame(230);
    EXPECT_EQ(smooth.new_tick, 0);
    smooth_frame_end();
    EXPECT_EQ(smooth.cur_interp, 0);
    EXPECT_EQ(smooth.swap_frame, 1);

    struct Step {
        int swap_line; // 0: no swap this frame
        bool interp;
        int num, den;
    } steps[] = {
        {0, true, 1, 3},   // frame 2
        {0, true, 2, 3},   // frame 3
        {100, true, 3, 3}, // frame 4: a late swap still leaves this frame in between
        {0, false, 0, 0},  // frame 5: the late swap's picture is new here
        {0, true, 1, 4},   // frame 6: period 5 - 1 = 4
    };
    int frame = 2;
    for (const Step &st : steps) {
        smooth_frame_begin();
        EXPECT_EQ(ppu_skip, st.interp) << "frame " << frame;
        if (st.swap_line) game_frame(st.swap_line);
        smooth_frame_end();
        EXPECT_EQ(smooth.cur_interp, st.interp) << "frame " << frame;
        if (st.interp) {
            EXPECT_EQ(smooth.cur_num, st.num) << "frame " << frame;
            EXPECT_EQ(smooth.cur_den, st.den) << "frame " << frame;
        }
        EXPECT_EQ(ppu_skip, 0);
        frame++;
    }
    EXPECT_EQ(smooth.period, 4);
    EXPECT_EQ(smooth.shown_tick, 1);
}

TEST_F(SmoothTest, SwapSpacingOutsideTwoToTenKeepsThePeriod) {
    struct Case {
        int gap;
        int period;
    } cases[] = {{1, 3}, {2, 2}, {10, 10}, {11, 3}};
    for (const Case &c : cases) {
        smooth_clean();
        game_frame(230);
        smooth_frame_end();
        for (int f = 1; f < c.gap; f++)
            smooth_frame_end();
        game_frame(230);
        smooth_frame_end();
        EXPECT_EQ(smooth.period, c.period) << "gap " << c.gap;
    }
}

TEST_F(SmoothTest, NoInBetweenFrameWithoutBothSnapshotsInPlay) {
    struct Case {
        bool have_shown, have_next;
        u8 next_mode;
        bool due;
    } cases[] = {
        {true, true, 1, true},
        {false, true, 1, false},
        {true, false, 1, false},
        {true, true, 2, false},
    };
    for (const Case &c : cases) {
        smooth_clean();
        if (c.have_shown) fake_snap(0, 0);
        if (c.have_next) {
            fake_snap(1, 1);
            smooth_snaps[1].wram[0x1B68] = c.next_mode;
        }
        game_frame(230);
        smooth_frame_end();
        EXPECT_EQ(interp_due(2), c.due);
    }
    // More than 10 frames after the swap nothing is made; a failed attempt blocks the rest.
    smooth_clean();
    fake_snap(0, 0);
    fake_snap(1, 1);
    game_frame(230);
    smooth_frame_end();
    EXPECT_TRUE(interp_due(11));
    EXPECT_FALSE(interp_due(12));
    smooth.cur_fail = 1;
    EXPECT_FALSE(interp_due(2));
}

TEST_F(SmoothTest, FinishedFrameSchedulesASnapshotOnlyInPlayOutsideTheClone) {
    wram[0x1B68] = 1;
    smooth_wram_write(0x0000, 0x20);
    EXPECT_EQ(smooth_snap_due, 1);
    smooth_snap_due = 0;
    emu_clone = 1;
    smooth_wram_write(0x0000, 0x20);
    EXPECT_EQ(smooth_snap_due, 0);
    EXPECT_EQ(smooth.cl_pend_ok, 1);
    emu_clone = 0;
    wram[0x1B68] = 2;
    smooth_wram_write(0x0000, 0x20);
    EXPECT_EQ(smooth_snap_due, 0);
    wram[0x1B68] = 0;
}

TEST_F(SmoothTest, CloneWatchesForTheAwaitedSwap) {
    emu_clone = 1;
    smooth.tick_ctr = 7;
    smooth.cl_target = 7;
    ppu_skip = 1;
    smooth_wram_write(0x1604, 0);
    smooth_wram_write(0x0000, 0x20); // pending tick 7
    smooth_wram_write(0x0000, 0x24);
    EXPECT_EQ(vxg_skip_run, 1);
    vxg_skip_run = 0;
    timing.vcount = 50; // a swap inside the picture: capture the next frame
    smooth_bg12nba(0x33);
    EXPECT_EQ(smooth.cl_next, 1);
    EXPECT_EQ(smooth.cl_capture, 0);
    EXPECT_EQ(ppu_skip, 1);
    smooth_wram_write(0x1604, 0);
    smooth_wram_write(0x0000, 0x20);
    timing.vcount = 240; // one in vertical blank: render from here on
    smooth_bg12nba(0x34);
    EXPECT_EQ(smooth.cl_capture, 0); // the pending tick is 8 now, not the awaited 7
    smooth.tick_ctr = 8;
    smooth_wram_write(0x0000, 0x20);
    smooth_bg12nba(0x35);
    EXPECT_EQ(smooth.cl_capture, 1);
    EXPECT_EQ(ppu_skip, 0);
    EXPECT_EQ(smooth.swapped, 0); // the real run's bookkeeping is untouched
    timing.vcount = 0;
    emu_clone = 0;
}

TEST_F(SmoothTest, BlendOfWorkRam) {
    auto q = std::make_unique<SmoothSnap>();
    auto r = std::make_unique<SmoothSnap>();
    std::memset(q.get(), 0, sizeof(SmoothSnap));
    std::memset(r.get(), 0, sizeof(SmoothSnap));
    auto put16 = [](u8 *wr, u32 a, u16 v) {
        wr[a] = u8(v);
        wr[a + 1] = u8(v >> 8);
    };
    auto get16 = [](u32 a) { return u16(wram[a] | (wram[a + 1] << 8)); };

    // Window bytes.
    struct ByteCase {
        u8 h, m;
        int num, den;
        u8 want;
    } bytes[] = {
        {10, 70, 1, 3, 10}, {10, 70, 2, 3, 70},    {10, 40, 1, 3, 20},
        {40, 10, 1, 2, 25}, {0xF0, 0x10, 1, 2, 0}, {5, 5, 1, 2, 5},
    };
    for (const ByteCase &c : bytes) {
        q->wram[0xB123] = c.h;
        r->wram[0xB123] = c.m;
        smooth_blend(*q, *r, c.num, c.den);
        EXPECT_EQ(wram[0xB123], c.want) << int(c.h) << " " << int(c.m);
    }

    // Objects: slot 3 listed in both, slot 4 changed identity, slot 5 jumped.
    const u32 A3 = 0x300 + 63 * 3, A4 = 0x300 + 63 * 4, A5 = 0x300 + 63 * 5;
    for (SmoothSnap *s : {q.get(), r.get()}) {
        put16(s->wram, 0x12A8, u16(A3));
        put16(s->wram, A3, u16(A4));
        put16(s->wram, A4, u16(A5));
        put16(s->wram, A5, 0);
    }
    put16(q->wram, A3 + 0x0C, 100);
    put16(r->wram, A3 + 0x0C, 200);
    put16(q->wram, A3 + 0x0E, 0xFFF0);
    put16(r->wram, A3 + 0x0E, 0x0010);
    q->wram[A3 + 0x12] = 0xF0;
    r->wram[A3 + 0x12] = 0x10;
    q->wram[A3 + 0x30] = 0x77; // other fields come from the shown tick
    r->wram[A3 + 0x30] = 0x88;
    put16(q->wram, A4 + 0x0C, 100);
    put16(r->wram, A4 + 0x0C, 200);
    r->wram[A4 + 0x1A] = 1;
    put16(q->wram, A5 + 0x0C, 100);
    put16(r->wram, A5 + 0x0C, 100 + 2001);
    q->wram[A5 + 0x30] = 0x55;
    put16(wram, A4 + 0x0C, 0x4444);
    put16(wram, A5 + 0x0C, 0x5555);
    wram[A3] = 0xAA; // live links stay as they are

    smooth_blend(*q, *r, 1, 2);
    EXPECT_EQ(get16(A3 + 0x0C), 150);
    EXPECT_EQ(get16(A3 + 0x0E), 0x0000);
    EXPECT_EQ(wram[A3 + 0x12], 0x00);
    EXPECT_EQ(wram[A3 + 0x30], 0x77);
    EXPECT_EQ(wram[A3], 0xAA);
    EXPECT_EQ(get16(A4 + 0x0C), 0x4444); // not the same object: left alone
    EXPECT_EQ(get16(A5 + 0x0C), 100);    // a jump: the shown tick's record
    EXPECT_EQ(wram[A5 + 0x30], 0x55);

    // A list that loops on itself is followed a bounded number of steps.
    put16(q->wram, A4, u16(A3));
    smooth_blend(*q, *r, 1, 2);
    EXPECT_EQ(get16(A3 + 0x0C), 150);
    std::memset(wram, 0, 0x2000);
    std::memset(wram + 0xB000, 0, 0x400);
}

TEST_F(SmoothTest, EvenlyPacedFadeGlides) {
    // Level 15, 12, 9, one step every 4 frames, sampled on line 100 of each frame.
    int f = 0;
    auto frame_at = [&](int level) {
        ppu.ppu_inidisp = u8(level);
        smooth.frame_no = f++;
        smooth_line_regs(100);
    };
    for (int level : {15, 15, 15, 15, 12, 12, 12, 12, 9})
        frame_at(level);
    EXPECT_EQ(ppu_br16, 144); // the step itself: e = 0
    frame_at(9);
    frame_at(9);
    EXPECT_EQ(ppu_br16, 120); // two frames on, gliding toward 6
    EXPECT_EQ(ppu_br_base, 9);
    EXPECT_EQ(smooth.fade_keep, 120);
    for (int i = 0; i < 4; i++)
        frame_at(9);
    EXPECT_EQ(ppu_br16, -1); // overdue: no override
    frame_at(0x80);
    EXPECT_EQ(smooth.fade_n, 0);
    EXPECT_EQ(smooth.fade_keep, -1);

    // Off: line 1 drops the override; on: it keeps the frame's 2D state and line registers.
    smooth_on = 0;
    ppu_br16 = 50;
    smooth_line1();
    EXPECT_EQ(ppu_br16, -1);
}

TEST_F(SmoothTest, ResetForgetsHistory) {
    fake_snap(2, 5);
    game_frame(230);
    smooth_frame_end();
    smooth.cur_fail = 1;
    smooth_reset();
    EXPECT_EQ(smooth_snaps[2].valid, 0);
    EXPECT_EQ(smooth.shown_ok, 0);
    EXPECT_EQ(smooth.cur_fail, 0);
    EXPECT_EQ(smooth.swap_frame, smooth.frame_no - 1000);
    EXPECT_EQ(ppu_br16, -1);
}
