// Ahead-of-time translator of the game's 65816 and coprocessor code.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "coprocessor/vxg/instructions.h"
#include "core/bus/map.h"
#include "tools/recomp/flow65.h"

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using u64 = uint64_t;

// A work-RAM code image and the ROM bytes it is copied from.
struct RamImage {
    u32 index;  // first work-RAM index
    u32 source; // ROM offset of its first byte
    u32 size;
};

// A jump table: count entries read from the ROM at addr.
struct JumpTable {
    u32 addr; // 24-bit CPU address of the table
    u32 count;
    std::string format; // word, long, rts (word + 1), rtl (long + 1), blong, brtl (bank first)
    int mx;             // -1: all four
    int bank;           // bank of word targets; -1: the table's own bank
    int decl = -1;      // the manifest line
    int offset = 0;     // of the address within an entry
    int stride = 0;     // bytes per entry
};

// A table format: the address's kind, where it sits in an entry and the entry's size,
// written base[@offset][/stride] (word@1/3: a word after a byte, in 3-byte entries).
struct TableFormat {
    std::string base;
    int width = 2, offset = 0, stride = 2;
    bool plus_one = false; // rts, rtl, brtl: the address before the target
    bool bank_first = false;
};
bool table_format(const std::string &text, TableFormat &f);

// One manifest line as read, kept with its place so that the report can point at it.
enum class Fact {
    Block,
    Range,
    Entry,
    Pointer,
    Interp,
    Data,
    Table,
    Inline,
    Image,
    Vxg,
    Vfunc,
    VxgInterp,
    VxgHook,
    Noreturn,
    VxgHdSkip
};
struct Decl {
    Fact kind = Fact::Block;
    int file = 0; // index into Manifest::files
    int line = 0;
    u32 a = 0, b = 0; // addresses; b is the end of a range (inclusive), a table's bank
    u32 count = 0;    // blocks, instructions, entries, inline bytes, an image's size; 0: not stated
    int mx = -1;      // -1: all four
    bool open = false; // interp: a stretch known by its last byte; the flow finds its start
    std::string format;
    std::string text; // the line without its comment
};

// What the ROM cannot tell, gathered from every manifest file.
struct Manifest {
    std::vector<std::string> files;
    std::vector<Decl> decls;
    std::vector<std::string> warnings; // file:line: text
    std::vector<RamImage> images;
    std::vector<std::pair<u32, int>> entries;  // flow seeds: 24-bit address, mx (-1: all four)
    std::vector<std::pair<u32, int>> pointers; // seeds added after the flow from the others
    std::vector<int> pointer_decls;            // the line of each pointer seed
    std::vector<JumpTable> tables;
    std::map<u32, u32> inline_data;        // callee address -> bytes after the call
    std::vector<std::pair<u32, u32>> data; // inclusive ranges never decoded as code
    struct Span {
        u32 lo, hi;
        int mx;
    };
    std::vector<Span> interp_mx;                 // ranges never decoded at one M/X
    std::vector<u32> noreturn;                   // callees that never return past the call
    std::vector<u32> vxg_entries;                // coprocessor program starts (24-bit)
    std::vector<u32> vxg_funcs;                  // declared coprocessor function starts
    std::vector<std::pair<u32, u32>> vxg_interp; // coprocessor ranges left to the interpreter
    std::set<u32> vxg_hooks;                     // ROM offsets with an HD hook
    struct NamedHook {
        std::string name;
        u32 offset;
        int decl;
    };
    std::vector<NamedHook> vxg_hook_names; // the hooks named, in line order
    struct HdSkip {
        u32 addr; // coprocessor program bank:address
        int decl;
    };
    std::vector<HdSkip> vxg_hd_skips; // PLOTs the HD renderer leaves out, in line order
    std::string where(const Decl &d) const { return files[d.file] + ":" + std::to_string(d.line); }
};

// Reads every *.map file of dir (in name order) into m. Malformed lines and facts that
// contradict each other are printed as file:line: reason and make it return false;
// repeated facts become warnings.
bool manifest_load(const std::string &dir, Manifest &m);
// The same for files already in memory (name, text), in the given order.
bool manifest_read(const std::vector<std::pair<std::string, std::string>> &files, Manifest &m,
                   std::string &errors);
// The header naming each named vxg_hook line's ROM offset (VXG_HOOK_<NAME>) and listing
// the vxg_hd_skip lines' PLOTs (VXG_HD_SKIP_PLOTS), which the port hands to the HD
// renderer; false, with the lines in errors, when a hook name is given twice.
bool hooks_header(const Manifest &m, std::string &text, std::string &errors);

struct Rom {
    std::vector<u8> bytes; // padded to a power of two
    u32 size() const { return (u32)bytes.size(); }
};

// Where an address's code bytes live: a ROM offset or a work-RAM index inside an image.
struct Loc {
    int kind = -1; // 0 ROM, 1 work RAM, -1 none
    u32 idx = 0;   // ROM offset or work-RAM index
    u32 src = 0;   // ROM offset of the byte (the same as idx for ROM)
    int image = -1;
};

// Seeds gathered from run logs.
struct RunSeeds {
    std::vector<std::pair<u32, int>> cpu; // address, mx
    std::vector<u32> vxg;                 // coprocessor addresses
};

// Where a 24-bit address's code bytes live, given the images and the ROM size.
Loc cpu_locate(const Manifest &man, u32 rom_mask, u32 addr);
// Table key of a location at an M/X state: ROM offset or $800000 + work-RAM index, * 4 + mx.
u32 cpu_key(const Loc &l, int mx);

// One decoded 65816 instruction.
struct Insn {
    u32 addr; // CPU address it was first reached at
    Loc loc;
    int mx;
    int len;
    u8 b[4];
    bool ends;   // a control transfer or a mode change: the block returns after it
    bool ft;     // the next instruction (at next_mx) continues the block
    int next_mx; //
    u32 next_key;
    u32 key;
    u32 near[2]; // keys of the branch target and the next instruction, where the flow goes on
    int n_near;

    u32 next() const { return flow_step(addr, len); }        // the address after it
    u32 target() const { return flow_target(addr, b, len); } // where a flow_has_target one goes
};

// What the 65816 side decoded and generated, for checking the manifests against.
struct CpuResult {
    std::map<u32, Insn> insns;                   // by key
    std::set<u32> starts;                        // keys where a generated function begins
    std::vector<u8> pointer_reached;             // per pointer seed: M/X states found before it
    std::vector<std::vector<u32>> table_targets; // per table: its entries' targets
    u64 records = 0, ram_records = 0, functions = 0;
};

// The same for the coprocessor: every translated instruction by ROM offset.
struct VxgResult {
    std::map<u32, std::pair<u32, int>> owner; // offset -> (function start, entry)
    u64 records = 0, functions = 0;
};
long long vxg_offset(u32 addr); // ROM offset of a coprocessor program address, or -1

// Emits the 65816 units and the rc table into files.
void cpu_translate(const Rom &rom, const Manifest &man, const RunSeeds &seeds,
                   const std::string &digest, std::map<std::string, std::string> &files,
                   int rom_banks, int image_slots, CpuResult &out);
void vxg_translate(const Rom &rom, const Manifest &man, const RunSeeds &seeds,
                   const std::string &digest, std::map<std::string, std::string> &files,
                   int rom_banks, VxgResult &out);

// The check of every manifest line against what was decoded.
struct Outcome {
    int decl;
    bool mismatch;
    std::string what; // what the ROM shows
};
struct RangeCount {
    int decl;
    u64 ours;
    std::string note;
};
struct Report {
    std::vector<Outcome> outcomes;   // one per checked line
    std::vector<RangeCount> ranges;  // per range line
    std::vector<int> pointers_found; // pointer lines the flow reaches without them
    // Blocks the flow reaches at another M/X it is sure of; code translated inside an
    // interp stretch at an M/X its line does not name.
    std::vector<Outcome> mx_warnings;
    u64 mismatches = 0;
    CpuResult const *cpu = nullptr;
    VxgResult const *vxg = nullptr;
};
Report confirm(const Rom &rom, const Manifest &man, const CpuResult &cpu, const VxgResult &vxg);
std::string report_text(const Manifest &man, const Report &r, const std::string &rom_name);
std::string report_summary(const Manifest &man, const Report &r);

std::string hex(u32 v, int digits);
