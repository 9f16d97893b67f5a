// The master clock and everything that happens at fixed points of a line or frame:
// HDMA, the H/V timer, line rendering, catch-up of the other chips, vertical blank.
#include "core/timing/timing.h"

#include "coprocessor/cart.h"
#include "core/apu/apu.h"
#include "core/bus/bus.h"
#include "core/io/io.h"
#include "core/machine/face.h"
#include "core/ppu/ppu.h"

TimingState timing;
u16 pad_state[2];
i32 hd_dma_src = -1;
u8 dmaen;
u8 ppu_skip;

namespace {

constexpr int HDMA_START_DOT = 12;
constexpr int RENDER_DOT = 1024;
constexpr int HDMA_DOT = 1104;
// Master clocks of one DMA step: a general DMA's start, each channel it takes up, each
// byte moved, each byte of an HDMA table read. An HDMA line starts with its own.
constexpr int DMA_STEP_CLOCKS = 8;
constexpr int HDMA_LINE_CLOCKS = 18;

// Units per HDMA line and the B-bus offset of each unit, by transfer mode.
constexpr u8 plen[8] = {1, 2, 2, 4, 4, 4, 2, 4};
constexpr u8 pat[8][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
                          {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1}};

inline int last_visible_line() { return ppu.ppu_overscan ? 239 : 224; }

// HDMA has its channels first: each channel enabled for HDMA drops out of the general
// DMA in progress, whether it is moving bytes or still waiting its turn, and the general
// DMA goes on with its next channel. One stopped part-way keeps its count at the bytes
// not yet moved, as the console leaves the register (the same register is HDMA's
// indirect address, which HDMA then uses as it finds it); one that never started keeps
// its registers as they were. Besides matching the console, this is what keeps an
// indirect reload, which rewrites the count every line, from holding the general DMA
// for ever.
inline void hdma_takes_its_channels() { dmaen &= static_cast<u8>(~timing.hdmaen); }

void hdma_frame_start() {
    hdma_takes_its_channels();
    timing.hdma_inited = 1;
    for (DmaChannel &c : timing.dma) {
        c.terminated = 0;
        c.do_transfer = 1;
    }
    for (int ch = 0; ch < 8; ch++) {
        if (!(timing.hdmaen & (1 << ch))) continue;
        timing.dma[ch].table_addr = timing.dma[ch].a_addr;
        timing.dma[ch].line_counter = 0;
        hdma_reload(ch);
    }
}

void hdma_line() {
    hdma_takes_its_channels();
    tick(HDMA_LINE_CLOCKS);
    for (int ch = 0; ch < 8; ch++) {
        DmaChannel &c = timing.dma[ch];
        if (!(timing.hdmaen & (1 << ch)) || c.terminated || !c.do_transfer) continue;
        int units = plen[c.params & 7];
        for (int u = 0; u < units; u++) {
            u32 src;
            if (c.params & 0x40) {
                src = (static_cast<u32>(c.ind_bank) << 16) | c.count;
                c.count++;
            } else {
                src = (static_cast<u32>(c.a_bank) << 16) | c.table_addr;
                c.table_addr++;
            }
            transfer(ch, src, u);
        }
    }
    for (int ch = 0; ch < 8; ch++) {
        DmaChannel &c = timing.dma[ch];
        if (!(timing.hdmaen & (1 << ch)) || c.terminated) continue;
        c.line_counter--;
        c.do_transfer = c.line_counter >> 7;
        hdma_reload(ch);
    }
}

void line_end() {
    timing.hcount -= LINE_CLOCKS;
    apu_catchup();
    vxg_catchup();
    timing.vcount++;
    timing.irq_fired_line = timing.hdma_done = timing.rendered = 0;
    if (timing.vcount >= FRAME_LINES) {
        timing.vcount = 0;
        timing.vblank = io.rdnmi = timing.hdma_inited = 0;
    } else if (timing.vcount == last_visible_line() + 1) {
        timing.vblank = io.rdnmi = 1;
        if (io.nmitimen & 0x80) timing.nmi_pending = 1;
        if (io.nmitimen & 0x01) {
            io.joy_auto[0] = pad_state[0];
            io.joy_auto[1] = pad_state[1];
        }
        timing.frame_done++;
        if (kovix_face.vblank) kovix_face.vblank();
    }
}

} // namespace

i32 tick_next;

namespace {

inline int timer_dot(int mode) { return mode == 2 ? 10 : io.htime * 4 + 14; }

// A line's rendering point has work on visible lines only, its HDMA point only up to the
// last visible line and with HDMA enabled. A point without work is not planned: each
// event is a way out of translated code's inline path, and these would be a third of
// them. Its flag is then set at the next event (tick_events sets it once the point has
// passed), or first by timing_line_settle where a write would give the point work.
bool render_has_work() { return timing.vcount >= 1 && timing.vcount <= last_visible_line(); }
bool hdma_has_work() { return timing.hdmaen && timing.vcount <= last_visible_line(); }

void plan_next_event() {
    i32 next = LINE_CLOCKS;
    if (!timing.hdma_done && hdma_has_work()) next = HDMA_DOT;
    if (!timing.rendered && render_has_work()) next = RENDER_DOT;
    int mode = (io.nmitimen >> 4) & 3;
    if (mode && !timing.irq_fired_line && (mode == 1 || timing.vcount == io.vtime) &&
        timer_dot(mode) < next)
        next = timer_dot(mode);
    if (!timing.hdma_inited && timing.vcount == 0 && HDMA_START_DOT < next) next = HDMA_START_DOT;
    tick_next = next;
}

} // namespace

void tick_events() {
    if (!timing.hdma_inited && timing.vcount == 0 && timing.hcount >= HDMA_START_DOT)
        hdma_frame_start();

    if ((io.nmitimen & 0x30) && !timing.irq_fired_line) {
        int mode = (io.nmitimen >> 4) & 3;
        if (timing.hcount >= timer_dot(mode) && (mode == 1 || timing.vcount == io.vtime)) {
            timing.irq_fired_line = 1;
            timing.timeup = 1;
        }
    }

    if (!timing.rendered && timing.hcount >= RENDER_DOT) {
        timing.rendered = 1;
        if (timing.vcount >= 1 && timing.vcount <= last_visible_line()) {
            if (kovix_face.line) kovix_face.line(timing.vcount);
            if (!ppu_skip) ppu_render_line(timing.vcount);
        }
    }

    if (!timing.hdma_done && timing.hcount >= HDMA_DOT) {
        timing.hdma_done = 1;
        if (timing.vcount <= last_visible_line() && timing.hdmaen) hdma_line();
    }

    if (timing.hcount >= LINE_CLOCKS) line_end();
    plan_next_event();
}

void timing_changed() { tick_next = 0; }

void timing_line_settle() {
    if (!timing.rendered && timing.hcount >= RENDER_DOT) timing.rendered = 1;
    if (!timing.hdma_done && timing.hcount >= HDMA_DOT) timing.hdma_done = 1;
}

void hdma_reload(int ch) {
    DmaChannel &c = timing.dma[ch];
    if (c.line_counter & 0x7F) return;
    u32 bank = static_cast<u32>(c.a_bank) << 16;
    u8 v = mem_read(bank | c.table_addr++, 1);
    c.line_counter = v;
    c.terminated = v == 0;
    c.do_transfer = v != 0;
    if (c.params & 0x40) {
        u8 lo = mem_read(bank | c.table_addr++, 1);
        u8 hi = mem_read(bank | c.table_addr++, 1);
        c.count = static_cast<u16>(lo | hi << 8);
        tick(2 * DMA_STEP_CLOCKS);
    }
    tick(DMA_STEP_CLOCKS);
}

void transfer(int ch, u32 addr, int unit) {
    DmaChannel &c = timing.dma[ch];
    u8 b = static_cast<u8>(c.bbad + pat[c.params & 7][unit & 3]);
    tick(DMA_STEP_CLOCKS);
    bool bad = map_dma_forbidden(addr);
    if (c.params & 0x80) {
        u8 v = bbus_read(b);
        if (bad) return;
        if (wram_src) {
            i32 wi = wram_index(addr);
            if (wi >= 0) wram_src[wi] = 0;
        }
        mem_write(addr, v);
        return;
    }
    u8 v = bad ? 0 : mem_read(addr, 1);
    if (wram_src && b == 0x80) wram_src[io.wmadd & (WRAM_SIZE - 1)] = bad ? 0 : cov_source(addr);
    hd_dma_src = static_cast<i32>(addr);
    bbus_write(b, v);
    hd_dma_src = -1;
}

namespace {

// The byte at addr when a DMA reads it from plain memory (ROM, work RAM, coprocessor
// RAM: no side effects, no open bus), else null.
inline const u8 *plain_source(u32 addr) {
    u32 bank = (addr >> 16) & 0xFF;
    u32 off = addr & 0xFFFF;
    if (map_wram_bank(bank)) return wram + (addr & (WRAM_SIZE - 1));
    if (!map_low_bank(bank)) {
        if (map_rom_bank(bank)) return rom + rom_offset(addr);
        if (map_vxg_ram_bank(bank)) return vxg_ram + off;
        return nullptr;
    }
    if (map_low_wram(off)) return wram + off;
    if (map_low_rom(off)) return rom + rom_offset(addr);
    if (map_vxg_ram_window(off)) return vxg_ram + (off & 0x1FFF);
    return nullptr;
}

// General DMA bytes of channel c from plain memory to the picture unit's ports, as
// many as can go before the next timing event: no tick among them has anything to do,
// so their clocks are added without the event check and each byte goes straight to
// its port, at the same clock and in the same order as one by one. Stops at the
// channel's end, at a byte of another kind, or where a tick would do something;
// returns false when the channel's count ran out.
bool dma_run_to_ppu(DmaChannel &c, u32 &k) {
    if (c.params & 0x80 || wram_src) return true;
    const u8 *offsets = pat[c.params & 7];
    i32 step = (c.params & 0x08) ? 0 : (c.params & 0x10) ? -1 : 1;
    while (timing.hcount + DMA_STEP_CLOCKS < tick_next) {
        u8 b = static_cast<u8>(c.bbad + offsets[k & 3]);
        // A watched port sees each byte through the B bus.
        if (b >= 0x40 || (kovix_face.ppu_written && b == kovix_face.ppu_watch)) return true;
        u32 addr = (static_cast<u32>(c.a_bank) << 16) | c.a_addr;
        const u8 *src = plain_source(addr);
        if (!src) return true;
        timing.master_clock += DMA_STEP_CLOCKS;
        timing.hcount += DMA_STEP_CLOCKS;
        hd_dma_src = static_cast<i32>(addr);
        ppu_write(static_cast<u16>(0x2100 + b), *src);
        hd_dma_src = -1;
        c.a_addr = static_cast<u16>(c.a_addr + step);
        c.count--;
        k++;
        if (c.count == 0) return false;
    }
    return true;
}

} // namespace

void dma_start(u8 mask) {
    dmaen = mask;
    tick(DMA_STEP_CLOCKS);
    for (int ch = 0; ch < 8; ch++) {
        u8 bit = static_cast<u8>(1 << ch);
        if (!(dmaen & bit)) continue;
        DmaChannel &c = timing.dma[ch];
        tick(DMA_STEP_CLOCKS);
        if (!(dmaen & bit)) continue; // HDMA took it before its first byte
        u32 k = 0;
        do {
            if (!dma_run_to_ppu(c, k)) break;
            transfer(ch, (static_cast<u32>(c.a_bank) << 16) | c.a_addr, k & 3);
            if (!(c.params & 0x08)) c.a_addr += (c.params & 0x10) ? 0xFFFF : 1;
            c.count--;
            k++;
        } while (c.count != 0 && (dmaen & bit));
        dmaen &= static_cast<u8>(~bit);
    }
    dmaen = 0;
}
