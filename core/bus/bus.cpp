// The CPU's view of the machine: address decoding, per-region access time, the
// open-bus byte and the few work-RAM and coprocessor-RAM writes others watch.
#include "core/bus/bus.h"

#include "coprocessor/cart.h"
#include "core/cpu/cpu.h"
#include "core/io/io.h"
#include "core/machine/face.h"
#include "core/timing/timing.h"

u8 wram[WRAM_SIZE];
u8 *rom;
u32 rom_size;
u8 mdr;
u8 bus_slow;
u32 *wram_src;
ReadQueueEntry rdq[4];
i32 rdq_n;
i32 rdq_id;
void (*bus_trace)(int kind, u32 addr, u8 value);

namespace {

// Master clocks of one access to addr.
inline int bus_cost(u32 addr) {
    switch (map_speed(addr)) {
    case MapSpeed::ROM: return bus_rom_cost(addr >> 16, io.memsel);
    case MapSpeed::FAST: return BUS_COST_FAST;
    case MapSpeed::XSLOW: return BUS_COST_MAX;
    case MapSpeed::SLOW: break;
    }
    return BUS_COST_SLOW;
}

// Charges c master clocks, a quarter of them while the pace boost is on.
inline void bus_charge(int c) { tick(pace_clocks(c, pace_cfrac)); }

inline u32 rom_lo(u32 bank, u32 off) { return map_low_rom_offset(bank, off) & (rom_size - 1); }
inline u32 rom_hi(u32 addr) { return map_linear_rom_offset(addr) & (rom_size - 1); }

inline void wram_written(u32 index, u8 v) {
    if (kovix_face.wram_written && wram_watched(index)) kovix_face.wram_written(index, v);
}

inline void vxg_ram_written(u32 off) {
    if (hd_active_scale) hd_vxg_ram_written(off);
}

void cov_read(u32 addr, u8 v) {
    if (cpu_fetching) return;
    if (rdq_id != static_cast<i32>(cpu_instr_id)) {
        rdq_id = static_cast<i32>(cpu_instr_id);
        rdq_n = 0;
    }
    if (rdq_n >= 4) return;
    rdq[rdq_n++] = ReadQueueEntry{v, 0, cov_source(addr)};
}

void cov_write(u32 addr, u8 v) {
    i32 wi = wram_index(addr);
    if (wi < 0) return;
    u32 src = 0;
    for (i32 i = 0; i < rdq_n; i++) {
        if (!rdq[i].used && rdq[i].value == v) {
            rdq[i].used = 1;
            src = rdq[i].source;
            break;
        }
    }
    wram_src[wi] = src;
}

} // namespace

u32 cov_source(u32 addr) {
    if (map_is_rom(addr)) return 1 + (map_rom_at(addr) & (rom_size - 1));
    i32 wi = map_wram_index(addr);
    return wi >= 0 ? wram_src[wi] : 0;
}

static inline u8 decode_read(u32 addr, int regs) {
    u32 bank = (addr >> 16) & 0xFF;
    u32 off = addr & 0xFFFF;
    if (map_wram_bank(bank)) return wram[addr & (WRAM_SIZE - 1)];
    if (!map_low_bank(bank)) {
        if (map_rom_bank(bank)) return rom[rom_hi(addr)];
        if (map_vxg_ram_bank(bank)) return vxg_ram[off];
        return mdr;
    }
    if (map_low_wram(off)) return wram[off];
    if (map_low_rom(off)) return rom[rom_lo(bank, off)];
    if (map_vxg_ram_window(off)) return vxg_ram[off & 0x1FFF];
    if (!regs) return mdr;
    if (map_vxg_regs(off)) return vxg_read(off);
    if (map_bbus(off)) return bbus_read(static_cast<u8>(off));
    if (map_io(off)) return io_read(static_cast<u16>(off));
    return mdr;
}

static inline void decode_write(u32 addr, u8 v) {
    u32 bank = (addr >> 16) & 0xFF;
    u32 off = addr & 0xFFFF;
    if (map_wram_bank(bank)) {
        u32 index = addr & (WRAM_SIZE - 1);
        wram[index] = v;
        wram_written(index, v);
        return;
    }
    if (!map_low_bank(bank)) {
        if (map_vxg_ram_bank(bank)) {
            vxg_ram[off] = v;
            vxg_ram_written(off);
        }
        return; // ROM and open bus drop the write
    }
    if (map_low_wram(off)) {
        wram[off] = v;
        wram_written(off, v);
        return;
    }
    if (map_low_rom(off)) return;
    if (map_vxg_ram_window(off)) {
        vxg_ram[off & 0x1FFF] = v;
        vxg_ram_written(off & 0x1FFF);
        return;
    }
    if (map_vxg_regs(off)) {
        vxg_write(off, v);
    } else if (map_bbus(off)) {
        bbus_write(static_cast<u8>(off), v);
    } else if (map_io(off)) {
        io_write(static_cast<u16>(off), v);
    }
}

u8 mem_read(u32 addr, int regs) { return decode_read(addr, regs); }
void mem_write(u32 addr, u8 v) { decode_write(addr, v); }

void bus_idle() {
    bus_slow = 1;
    bus_charge(BUS_COST_FAST);
    if (bus_trace) bus_trace(BUS_IDLE, 0, 0);
}

u8 bus_read(u32 addr) {
    bus_slow = 1;
    bus_charge(bus_cost(addr));
    u8 v = decode_read(addr, 1);
    mdr = v;
    if (wram_src) cov_read(addr, v);
    if (bus_trace) bus_trace(BUS_READ, addr, v);
    return v;
}

void bus_write(u32 addr, u8 v) {
    bus_slow = 1;
    bus_charge(bus_cost(addr));
    mdr = v;
    if (wram_src) cov_write(addr, v);
    decode_write(addr, v);
    if (bus_trace) bus_trace(BUS_WRITE, addr, v);
}

void bus_fetch(u16 pc, int count, u8 last) {
    u32 addr = (static_cast<u32>(cpu.PB) << 16) | pc;
    int c = bus_cost(addr);
    bus_slow = 1;
    for (int i = 0; i < count; i++)
        bus_charge(c);
    mdr = last;
    if (bus_trace) bus_trace(BUS_FETCH, addr, static_cast<u8>(count));
}

u8 bus_peek(u32 addr) { return decode_read(addr, 0); }

i32 wram_index(u32 addr) { return map_wram_index(addr); }

i32 rom_offset(u32 addr) {
    i32 at = map_rom_offset(addr);
    return at < 0 ? -1 : static_cast<i32>(static_cast<u32>(at) & (rom_size - 1));
}
