// Power-on, the frame loop and the save-state container.
#include "core/machine/machine.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "coprocessor/cart.h"
#include "core/apu/apu.h"
#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/cpu/opcodes.h"
#include "core/io/io.h"
#include "core/machine/face.h"
#include "core/rc/rc.h"
#include "core/ppu/ppu.h"
#include "core/timing/irq.h"
#include "core/timing/timing.h"

namespace {

constexpr char STATE_MAGIC[4] = {'S', 'V', 'T', '2'};
constexpr u32 STATE_VERSION = 2;
// Version 1 states end their machine section before the frames still owed, so they are
// one byte shorter; they load as owing none.
constexpr u32 STATE_VERSION_1 = 1;
constexpr u64 VERSION_1_SHORTER = sizeof timing.frame_done;

// The version of the state being loaded, for the fields it may lack.
u32 loading_version = STATE_VERSION;

// About a century of play: a larger master clock can only be damage, and would bring
// the 64-bit clocks near their wrap.
constexpr u64 MASTER_CLOCK_MAX = u64{1} << 56;

// Frames are owed only when one CPU step ran across starts of vertical blank, which only
// a general DMA does: at most every channel moving its largest count (a count of 0 moves
// 65,536 bytes) at the bus's slowest access cost. A state owing more is damage, and would
// stand the game still for that many frames after loading.
constexpr u64 DMA_CHANNEL_BYTES_MAX = u64{1} << (8 * sizeof(DmaChannel::count));
constexpr u64 FRAME_CLOCKS = u64{LINE_CLOCKS} * FRAME_LINES;
constexpr u64 FRAMES_OWED_MAX =
    (std::extent_v<decltype(TimingState::dma)> * DMA_CHANNEL_BYTES_MAX * BUS_COST_MAX +
     FRAME_CLOCKS - 1) /
    FRAME_CLOCKS;
static_assert(FRAMES_OWED_MAX < (1u << 8 * sizeof timing.frame_done));

// The values of a state just loaded that the machine cannot run from, or null.
const char *loaded_values_bad() {
    if (timing.master_clock >= MASTER_CLOCK_MAX) return "the master clock is out of range";
    if (timing.frame_done > FRAMES_OWED_MAX)
        return "it owes more frames than the longest DMA can span";
    if (const char *why = apu_loaded_check()) return why;
    if (const char *why = vxg_loaded_check()) return why;
    return nullptr;
}

} // namespace

KovixFace kovix_face;
u8 smooth_snap_due;
u8 pace_boost;
u32 pace_cfrac;

void kovix_init() {
    std::memset(wram, 0x55, sizeof wram);
    ppu_reset();
    apu_reset();
    vxg_reset();
    timing.hcount = 0;
    timing.vcount = 0;
    timing.frame_done = 0;
    timing_changed();
    if (kovix_face.power_on) kovix_face.power_on();
    cpu_reset();
}

namespace {

// The CPU waits (WAI or STP): each pass of the frame loop would only charge an idle
// cycle until tick next has something to do, since interrupts, the coprocessor's
// request and the port's due call change only there. Charge those cycles at once, in the
// same steps, so every event falls on the same master clock.
inline void idle_until_event() {
    if (bus_trace) {
        bus_idle(); // an observer sees every cycle
        return;
    }
    if (!pace_boost) {
        i32 steps = (tick_next - timing.hcount + 5) / 6;
        if (steps > 1) {
            u32 skip = static_cast<u32>(steps - 1) * 6;
            timing.master_clock += skip;
            timing.hcount += static_cast<i32>(skip);
        }
        tick(6);
        return;
    }
    // The boost charges a quarter of each cycle, carrying the fraction.
    for (;;) {
        i32 c = pace_clocks(6, pace_cfrac);
        if (timing.hcount + c >= tick_next) {
            tick(c);
            return;
        }
        timing.master_clock += static_cast<u64>(c);
        timing.hcount += c;
    }
}

} // namespace

void kovix_run_frame() {
    // A frame is the time from one start of vertical blank to the next. A CPU step can
    // pass more than one (a long DMA runs whole inside its write to $420B); each start
    // past the first is a frame still owed, ended by the next call at once.
    if (timing.frame_done) {
        timing.frame_done--;
        return;
    }
    do {
        bool irq = irq_line();
        if (timing.nmi_pending) {
            timing.nmi_pending = 0;
            cpu_nmi();
            continue;
        }
        if (irq) {
            if (!(cpu.P & P_I)) {
                cpu_irq();
                continue;
            }
            cpu.waiting = 0; // a masked request still ends WAI
        }
        if (smooth_snap_due) kovix_face.due();
        if (cpu.waiting | cpu.stopped) {
            idle_until_event();
            continue;
        }
        if (rc_enabled && rc_dispatch(cpu.E, cpu.PB, cpu.PC)) continue;
        cpu_step();
    } while (!timing.frame_done);
    timing.frame_done--;
}

void kovix_set_pad(int port, u16 word) { pad_state[port & 1] = word; }

// Work RAM and the open-bus byte, with the runs of timing and I/O between them in the
// order the first state format fixed.
void mem_serialize(SerialBuffer *b) {
    ser(b, wram);
    timing_serialize(b, TIMING_CLOCK);
    ser(b, mdr);
    io_serialize(b, IO_REGS);
    timing_serialize(b, TIMING_LINE_FLAGS);
    io_serialize(b, IO_PADS);
    timing_serialize(b, TIMING_DMA);
    if (b->loading && loading_version == STATE_VERSION_1)
        timing.frame_done = 0;
    else
        timing_serialize(b, TIMING_FRAMES_OWED);
    if (b->loading) timing_changed();
}

void kovix_serialize(SerialBuffer *b) {
    if (b->loading) {
        // Magic and version are the loader's to check (kovix_state_check); the version
        // only says which fields the state has.
        loading_version = STATE_VERSION;
        if (b->size >= b->pos + 8) std::memcpy(&loading_version, b->data + b->pos + 4, 4);
        b->pos += 8;
    } else {
        char magic[4];
        std::memcpy(magic, STATE_MAGIC, 4);
        u32 version = STATE_VERSION;
        ser(b, magic);
        ser(b, version);
    }
    cpu_serialize(b);
    mem_serialize(b);
    ppu_serialize(b);
    apu_serialize(b);
    vxg_serialize(b);
    loading_version = STATE_VERSION;
}

void kovix_state_loaded() {
    apu_state_loaded();
    if (kovix_face.state_loaded) kovix_face.state_loaded();
}

std::vector<u8> kovix_save() { return ser_save(kovix_serialize); }

bool kovix_load(const u8 *data, u64 size, std::string *why) {
    char reason[160];
    if (!kovix_state_check(data, size, reason, sizeof reason)) {
        if (why) *why = reason;
        return false;
    }
    ser_load(data, size, kovix_serialize);
    kovix_state_loaded();
    return true;
}

bool kovix_state_check(const u8 *data, u64 size, char *why, size_t why_len) {
    auto fail = [&](const char *fmt, unsigned long long a, unsigned long long b) {
        if (why && why_len) std::snprintf(why, why_len, fmt, a, b);
        return false;
    };
    if (!data || size < 8 || std::memcmp(data, STATE_MAGIC, 4) != 0)
        return fail("not a save state", 0, 0);
    u32 version;
    std::memcpy(&version, data + 4, 4);
    if (version != STATE_VERSION && version != STATE_VERSION_1)
        return fail("save state version %llu is not supported", version, 0);
    // The layout is fixed: its size is measured once. The machine's own copy below keeps
    // its buffer, so a check allocates nothing after the first.
    static u64 current;
    static SerialBuffer keep{};
    if (!current) {
        kovix_serialize(&keep);
        current = keep.pos;
    }
    u64 want = version == STATE_VERSION_1 ? current - VERSION_1_SHORTER : current;
    if (size < want) return fail("save state is cut short (%llu of %llu bytes)", size, want);
    if (size > want) return fail("save state is too long (%llu, expected %llu bytes)", size, want);

    // The clocks of the units must agree, or the first frame would spend unbounded time
    // catching one of them up. The values are judged where they live: the machine is
    // saved, the state loaded and judged, and the machine loaded back as it was.
    keep.pos = 0;
    kovix_serialize(&keep);
    ser_load(data, size, kovix_serialize);
    const char *bad = loaded_values_bad();
    ser_load(keep.data, keep.pos, kovix_serialize);
    if (bad) {
        if (why && why_len) std::snprintf(why, why_len, "damaged save state: %s", bad);
        return false;
    }
    if (why && why_len) why[0] = 0;
    return true;
}
