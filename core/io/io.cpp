// The CPU's own registers ($4000-$43FF) and the B-bus ($2100-$21FF): pads, interrupt
// control, multiply/divide, DMA channel registers, the sound ports and the work-RAM port.
#include "core/io/io.h"

#include "core/apu/apu.h"
#include "core/bus/bus.h"
#include "core/ppu/ppu.h"
#include "core/machine/face.h"
#include "core/timing/timing.h"

// The single IoRegs instance, used by every read and write handler below and by io_serialize.
IoRegs io;

namespace {

// The serial pad shifts B out first: the pad word with its 16 bits reversed, then 1s.
u32 pad_shift_image(u16 word) {
    // Bit 15 of the word moves to bit 0 so that it leaves first, and the upper 16 bits are ones:
    // word $8000 gives $FFFF0001.
    u32 r = 0;
    for (int i = 0; i < 16; i++)
        if (word & (1u << i)) r |= 1u << (15 - i);
    return 0xFFFF0000u | r;
}

u8 joy_serial_bit(int port) {
    u8 bit = io.joy_latch[port] & 1;
    // Shifts right and puts a 1 into bit 31, so once the pad's bits are gone every read returns 1.
    io.joy_latch[port] = (io.joy_latch[port] >> 1) | 0x80000000u;
    return bit;
}

u8 dma_reg_read(u16 addr) {
    // Bits 4-6 select the channel and the low nibble the register: $4325 reads channel 2's count
    // low byte.
    const DmaChannel &c = timing.dma[(addr >> 4) & 7];
    switch (addr & 0xF) {
    case 0x0: return c.params;
    case 0x1: return c.bbad;
    case 0x2: return static_cast<u8>(c.a_addr);
    case 0x3: return static_cast<u8>(c.a_addr >> 8);
    case 0x4: return c.a_bank;
    case 0x5: return static_cast<u8>(c.count);
    case 0x6: return static_cast<u8>(c.count >> 8);
    case 0x7: return c.ind_bank;
    case 0x8: return static_cast<u8>(c.table_addr);
    case 0x9: return static_cast<u8>(c.table_addr >> 8);
    case 0xA: return c.line_counter;
    case 0xB:
    case 0xF: return c.spare;
    // Registers $C-$E of each channel read as open bus (mdr).
    default: return mdr;
    }
}

// Each replaces one byte of a 16-bit register and keeps the other.
inline u16 set_lo(u16 w, u8 v) { return static_cast<u16>((w & 0xFF00) | v); }
inline u16 set_hi(u16 w, u8 v) { return static_cast<u16>((w & 0x00FF) | v << 8); }

void dma_reg_write(u16 addr, u8 v) {
    DmaChannel &c = timing.dma[(addr >> 4) & 7];
    switch (addr & 0xF) {
    case 0x0: c.params = v; break;
    case 0x1: c.bbad = v; break;
    case 0x2: c.a_addr = set_lo(c.a_addr, v); break;
    case 0x3: c.a_addr = set_hi(c.a_addr, v); break;
    case 0x4: c.a_bank = v; break;
    case 0x5: c.count = set_lo(c.count, v); break;
    case 0x6: c.count = set_hi(c.count, v); break;
    case 0x7: c.ind_bank = v; break;
    case 0x8: c.table_addr = set_lo(c.table_addr, v); break;
    case 0x9: c.table_addr = set_hi(c.table_addr, v); break;
    case 0xA: c.line_counter = v; break;
    case 0xB:
    case 0xF: c.spare = v; break;
    // Writes to registers $C-$E are dropped.
    default: break;
    }
}

} // namespace

u8 bbus_read(u8 b) {
    if (b < 0x40) return ppu_read(static_cast<u16>(0x2100 + b));
    if (b < 0x80) {
        // Ports $40-$7F fold onto the four APU ports by b & 3, and apu_catchup runs before each
        // access.
        apu_catchup();
        return apu_read(b & 3);
    }
    if (b == 0x80) {
        // Port $80 reads work RAM at wmadd, then advances wmadd, wrapping within WRAM_SIZE.
        u8 v = wram[io.wmadd & (WRAM_SIZE - 1)];
        io.wmadd = (io.wmadd + 1) & (WRAM_SIZE - 1);
        return v;
    }
    return mdr;
}

void bbus_write(u8 b, u8 v) {
    if (b < 0x40) {
        // The hook runs only for the watched port, and before the PPU takes the value.
        if (kovix_face.ppu_written && b == kovix_face.ppu_watch) kovix_face.ppu_written(b, v);
        ppu_write(static_cast<u16>(0x2100 + b), v);
    } else if (b < 0x80) {
        apu_catchup();
        apu_write(b & 3, v);
    } else if (b == 0x80) {
        wram[io.wmadd & (WRAM_SIZE - 1)] = v;
        io.wmadd = (io.wmadd + 1) & (WRAM_SIZE - 1);
    } else if (b == 0x81) {
        // $81, $82 and $83 set the low, middle and top bits of the address; only bit 0 of the $83
        // byte is used: $34, $12, $01 give $11234.
        io.wmadd = (io.wmadd & 0x1FF00) | v;
    } else if (b == 0x82) {
        io.wmadd = (io.wmadd & 0x100FF) | static_cast<u32>(v) << 8;
    } else if (b == 0x83) {
        io.wmadd = (io.wmadd & 0x0FFFF) | static_cast<u32>(v & 1) << 16;
    }
}

u8 io_read(u16 addr) {
    switch (addr) {
    // Bit 0 comes from the pad's serial latch and bits 2-7 are open bus; $4017 also reads bits 2-4
    // as ones.
    case 0x4016: return static_cast<u8>((mdr & 0xFC) | joy_serial_bit(0));
    case 0x4017: return static_cast<u8>((mdr & 0xE0) | 0x1C | joy_serial_bit(1));
    case 0x4210: {
        // Bit 7 reports the NMI flag, and the read clears it; the low bits always read 2.
        u8 v = static_cast<u8>((io.rdnmi ? 0x82 : 0x02) | (mdr & 0x70));
        io.rdnmi = 0;
        return v;
    }
    case 0x4211: {
        // Reading reports timeup in bit 7 and clears it.
        u8 v = static_cast<u8>((timing.timeup ? 0x80 : 0x00) | (mdr & 0x7F));
        timing.timeup = 0;
        return v;
    }
    case 0x4212: {
        u8 v = mdr & 0x3E;
        if (timing.vblank) v |= 0x80;
        // Bit 6 is set while hcount is below 4 or at least 1096. Bit 0 is set when nmitimen bit 0
        // is on and vcount is 225-227.
        if (timing.hcount < 4 || timing.hcount >= 1096) v |= 0x40;
        if ((io.nmitimen & 1) && timing.vcount >= 225 && timing.vcount <= 227) v |= 0x01;
        return v;
    }
    case 0x4213: return io.wrio;
    case 0x4214: return static_cast<u8>(io.rddiv);
    case 0x4215: return static_cast<u8>(io.rddiv >> 8);
    case 0x4216: return static_cast<u8>(io.rdmpy);
    case 0x4217: return static_cast<u8>(io.rdmpy >> 8);
    case 0x4218: return static_cast<u8>(io.joy_auto[0]);
    case 0x4219: return static_cast<u8>(io.joy_auto[0] >> 8);
    case 0x421A: return static_cast<u8>(io.joy_auto[1]);
    case 0x421B: return static_cast<u8>(io.joy_auto[1] >> 8);
    case 0x421C:
    case 0x421D:
    case 0x421E:
    // $421C-$421F read 0, although joy_auto holds four words.
    case 0x421F: return 0;
    default: break;
    }
    // Addresses $4300-$437F go to the DMA channel registers; any other address reads as open bus.
    if (addr >= 0x4300 && addr < 0x4380) return dma_reg_read(addr);
    return mdr;
}

void io_write(u16 addr, u8 v) {
    switch (addr) {
    case 0x4016:
        // The pads are latched only when strobe bit 0 goes from 1 to 0.
        if (!(v & 1) && (io.joy_strobe & 1)) {
            io.joy_latch[0] = pad_shift_image(pad_state[0]);
            io.joy_latch[1] = pad_shift_image(pad_state[1]);
        }
        io.joy_strobe = v;
        return;
    case 0x4200:
        // Enabling the NMI inside vertical blank requests one at once.
        if ((v & 0x80) && !(io.nmitimen & 0x80) && io.rdnmi) timing.nmi_pending = 1;
        io.nmitimen = v;
        // When neither bit 4 nor bit 5 is set, a pending timeup is cleared.
        if (!(v & 0x30)) timing.timeup = 0;
        timing_changed();
        return;
    case 0x4201:
        // When wrio bit 7 goes from 1 to 0, the PPU counters are latched.
        if (!(v & 0x80) && (io.wrio & 0x80)) ppu_latch_counters();
        io.wrio = v;
        return;
    case 0x4202: io.wrmpya = v; return;
    case 0x4203:
        // The product of $4202 and v goes to rdmpy, and rddiv takes v: 200 × 3 gives 600.
        io.rdmpy = static_cast<u16>(io.wrmpya * v);
        io.rddiv = v;
        return;
    case 0x4204: io.wrdiv = set_lo(io.wrdiv, v); return;
    case 0x4205: io.wrdiv = set_hi(io.wrdiv, v); return;
    case 0x4206:
        if (v) {
            // The quotient goes to rddiv and the remainder to rdmpy: 1000 / 7 gives 142 remainder
            // 6. Division by zero gives $FFFF with the dividend as remainder.
            io.rddiv = static_cast<u16>(io.wrdiv / v);
            io.rdmpy = static_cast<u16>(io.wrdiv % v);
        } else {
            io.rddiv = 0xFFFF;
            io.rdmpy = io.wrdiv;
        }
        return;
    case 0x4207:
        io.htime = set_lo(io.htime, v);
        timing_changed();
        return;
    case 0x4208:
        // Only bit 0 of the high byte is kept, so htime and vtime are 9-bit values, at most $1FF.
        io.htime = static_cast<u16>((io.htime & 0xFF) | (v & 1) << 8);
        timing_changed();
        return;
    case 0x4209:
        io.vtime = set_lo(io.vtime, v);
        timing_changed();
        return;
    case 0x420A:
        io.vtime = static_cast<u16>((io.vtime & 0xFF) | (v & 1) << 8);
        timing_changed();
        return;
    case 0x420B: dma_start(v); return;
    case 0x420C:
        // timing_line_settle runs before hdmaen changes.
        timing_line_settle();
        timing.hdmaen = v;
        timing_changed();
        return;
    case 0x420D: io.memsel = v; return;
    default: break;
    }
    // Writes to any other address are ignored.
    if (addr >= 0x4300 && addr < 0x4380) dma_reg_write(addr, v);
}
