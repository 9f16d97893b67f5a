// Wait-loop fast-forward: finds a loop the sound CPU repeats unchanged and tells the
// catch-up how much of it may be skipped. The main CPU changes the in-ports only
// between catch-ups, so within one a loop that writes nothing, comes back to its head
// with the same registers and reads only the in-ports, the boot ROM and RAM that
// nothing else writes meanwhile repeats exactly, however long it runs. None of this
// is saved: a known loop is checked against the state every time it is used.
#include "core/apu/apu.h"

#include <cstring>

u8 apu_fast_forward = 1;
u64 apu_fast_forwarded;

namespace {

constexpr int MAX_STEPS = 16; // instructions in one iteration
constexpr int MAX_READS = 64; // reads in one iteration, instruction bytes included
// Backward jumps to a head that did not give a loop before it is watched again:
// after a write, an I/O read or a long body, and after registers that kept changing.
constexpr u8 COOL_SPOILED = 64;
constexpr u8 COOL_CHANGING = 16;

// The sound CPU between two instructions.
struct Spot {
    u16 pc;
    u8 a, x, y, sp, psw;
    bool operator==(const Spot &) const = default;
};

inline Spot spot() { return {apu.s.PC, apu.s.A, apu.s.X, apu.s.Y, apu.s.SP, apu.s.PSW}; }

// One iteration from the head: the state before each instruction and every read.
struct Iteration {
    Spot at[MAX_STEPS];
    int steps;
    u16 addr[MAX_READS];
    u8 val[MAX_READS];
    int reads;
    u32 cycles;
    bool spoiled; // a write, an I/O read other than the in-ports, or too many reads
};

// What a proven loop needs to repeat, sorted from its reads: the in-ports it reads
// (as masked bytes of one word), whether it runs from the boot ROM, and the RAM bytes
// it reads, each address once.
struct Known {
    Spot at[MAX_STEPS];
    int steps; // 0: none known
    u32 cycles;
    u32 port_mask, port_vals;
    u8 rom; // the boot ROM's mapping bit when it read from $FFC0 up, else 0xFF
    int ram_reads;
    u16 ram_addr[MAX_READS];
    u8 ram_val[MAX_READS];
};

Iteration watch;
Known known;
int passes; // iterations watched since the backward jump

struct Cool {
    u16 pc;
    u8 left;
};
Cool cool[64];

inline Cool &cool_at(u16 pc) { return cool[(pc ^ (pc >> 6)) & 63]; }

void begin_pass() {
    watch.at[0] = spot();
    watch.steps = 1;
    watch.reads = 0;
    watch.cycles = 0;
    watch.spoiled = false;
}

int give_up(u8 jumps) {
    Cool &c = cool_at(watch.at[0].pc);
    c.pc = watch.at[0].pc;
    c.left = jumps;
    return -1;
}

inline bool in_port_addr(u16 a) { return (a & 0xFFFC) == 0x00F4; }
inline bool rom_addr(u16 a) { return a >= 0xFFC0 && (apu.control & 0x80); }

// Whether the DSP's echo writes may reach `a` before the registers change: the
// buffer from its start to its length, or past it to the current offset when the
// length has just shrunk (a damaged state's offset below the start reaches anywhere).
bool echo_reaches(u16 a) {
    if (apu.dsp[0x6C] & 0x20) return false;
    if (apu.echo_off < 0) return true;
    const int edl = apu.dsp[0x7D] & 15;
    const int len = edl ? edl * 2048 : 4;
    const int span = apu.echo_off + 4 > len ? apu.echo_off + 4 : len;
    return static_cast<u16>(a - apu.dsp[0x6D] * 256) < span;
}

inline u32 in_ports() {
    u32 v;
    std::memcpy(&v, apu.in_port, 4);
    return v;
}

// The watched pass came back to its head unchanged: keep it as the known loop.
void learn() {
    Known &k = known;
    std::memcpy(k.at, watch.at, sizeof watch.at[0] * static_cast<size_t>(watch.steps));
    k.steps = watch.steps;
    k.cycles = watch.cycles;
    k.port_mask = k.port_vals = 0;
    k.rom = 0xFF;
    k.ram_reads = 0;
    for (int i = 0; i < watch.reads; i++) {
        const u16 a = watch.addr[i];
        if (a >= 0xFFC0) k.rom = apu.control & 0x80;
        if (in_port_addr(a)) {
            k.port_mask |= 0xFFu << (8 * (a & 3));
            k.port_vals |= static_cast<u32>(watch.val[i]) << (8 * (a & 3));
        } else if (!rom_addr(a)) {
            int j = 0;
            while (j < k.ram_reads && k.ram_addr[j] != a)
                j++;
            if (j == k.ram_reads) {
                k.ram_addr[j] = a;
                k.ram_val[j] = watch.val[i];
                k.ram_reads++;
            } else if (k.ram_val[j] != watch.val[i]) {
                k.steps = 0; // the echo wrote there during the pass
                return;
            }
        }
    }
}

} // namespace

void spc_watch_read(u16 addr, u8 v) {
    if ((addr & 0xFFF0) == 0x00F0 && !in_port_addr(addr)) watch.spoiled = true;
    if (watch.reads == MAX_READS) {
        watch.spoiled = true;
        return;
    }
    watch.addr[watch.reads] = addr;
    watch.val[watch.reads++] = v;
}

void spc_watch_write() { watch.spoiled = true; }

int spc_wait_watch_step(int cycles) {
    watch.cycles += static_cast<u32>(cycles);
    if (watch.spoiled || apu.s.halted) return give_up(COOL_SPOILED);
    const Spot now = spot();
    if (now.pc != watch.at[0].pc) {
        if (watch.steps == MAX_STEPS) return give_up(COOL_SPOILED);
        watch.at[watch.steps++] = now;
        return 0;
    }
    if (now == watch.at[0]) {
        learn();
        return known.steps ? 1 : give_up(COOL_SPOILED);
    }
    // The first pass may have come in with flags from before the loop; a second
    // one that does not repeat either is a loop that counts.
    if (++passes == 2) return give_up(COOL_CHANGING);
    begin_pass();
    return 0;
}

i64 spc_wait_span(u64 room) {
    if (!known.steps || apu.s.halted) return -1;
    const Spot now = spot();
    int j = 0;
    while (j < known.steps && !(known.at[j] == now))
        j++;
    if (j == known.steps) return -1;
    // From any of its instructions the loop comes back there after one period,
    // having read the same addresses.
    if ((in_ports() & known.port_mask) != known.port_vals) return -1;
    if (known.rom != 0xFF && (apu.control & 0x80) != known.rom) return -1;
    for (int i = 0; i < known.ram_reads; i++) {
        const u16 a = known.ram_addr[i];
        if (apu.aram[a] != known.ram_val[i] || echo_reaches(a)) return -1;
    }
    if (room <= known.cycles) return 0;
    const u64 span = (room - 1) / known.cycles * known.cycles;
    apu_fast_forwarded += span;
    return static_cast<i64>(span);
}

i64 spc_wait_jump(u64 room) {
    Cool &c = cool_at(apu.s.PC);
    if (c.pc == apu.s.PC && c.left) {
        c.left--;
        return -2;
    }
    const i64 span = spc_wait_span(room);
    if (span >= 0) return span;
    passes = 0;
    begin_pass();
    return -1;
}
