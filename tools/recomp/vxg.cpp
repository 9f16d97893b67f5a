// Coprocessor side: runs of at most 256 consecutive instructions from the program
// starts, branch targets and run logs, each instruction an entry.
//
// Per instruction, as the interpreter: the HD hook where one is set, the pipe shift,
// one pipe step per operand byte, the effect through the helper of its group with
// constant operands (ALT, B and the prefix registers are read at run time), and R15
// stepped unless written. An instruction that wrote R15 runs a one-byte delay slot in
// line and returns; a longer delay slot is left to the interpreter, which fetches its
// operands from the jump target.
#include <algorithm>
#include <cstdio>

#include "tools/recomp/recomp.h"

namespace {

constexpr int MAX_UNIT = 256;

int vlen(u8 op) { return vxg_length(op); }

// The effect of one instruction (after its pipe steps), as the interpreter decodes it.
std::string effect(u8 op, u8 b1, u8 b2) {
    int n = op & 15;
    std::string N = std::to_string(n);
    switch (op >> 4) {
    case 0x0:
        switch (n) {
        case 0: return "g_stop();";
        case 1: return "g_nop();";
        case 2: return "g_cache();";
        case 3: return "g_lsr();";
        case 4: return "g_rol();";
        default: return "g_branch(0x" + hex(op, 2) + ", " + std::to_string((int8_t)b1) + ");";
        }
    case 0x1: return "g_to(" + N + ");";
    case 0x2: return "g_with(" + N + ");";
    case 0x3:
        if (n < 12) return "g_stw(" + N + ");";
        if (n == 12) return "g_loop();";
        return n == 13   ? "g_alt(SFR_ALT1);"
               : n == 14 ? "g_alt(SFR_ALT2);"
                         : "g_alt(SFR_ALT1 | SFR_ALT2);";
    case 0x4:
        switch (n) {
        case 12: return "g_plot();";
        case 13: return "g_swap();";
        case 14: return "g_color();";
        case 15: return "g_not();";
        default: return "g_ldw(" + N + ");";
        }
    case 0x5: return "g_add(" + N + ");";
    case 0x6: return "g_sub(" + N + ");";
    case 0x7: return n == 0 ? "g_merge();" : "g_and(" + N + ");";
    case 0x8: return "g_mult(" + N + ");";
    case 0x9:
        switch (n) {
        case 0: return "g_sbk();";
        case 1:
        case 2:
        case 3:
        case 4: return "g_link(" + N + ");";
        case 5: return "g_sex();";
        case 6: return "g_asr();";
        case 7: return "g_ror();";
        case 14: return "g_lob();";
        case 15: return "g_fmult();";
        default: return "g_jmp(" + N + ");";
        }
    case 0xA: return "g_ibt(" + N + ", 0x" + hex(b1, 2) + ");";
    case 0xB: return "g_from(" + N + ");";
    case 0xC: return n == 0 ? "g_hib();" : "g_or(" + N + ");";
    case 0xD: return n == 15 ? "g_getc();" : "g_inc(" + N + ");";
    case 0xE: return n == 15 ? "g_getb();" : "g_dec(" + N + ");";
    default: return "g_iwt(" + N + ", 0x" + hex(b1 | b2 << 8, 4) + ");";
    }
}

long long vxg_off(u32 addr) { return vxg_offset(addr); }

// Instruction boundaries a run may not cross: the end of a LoROM bank half (R15 wraps
// within the bank's mirror) or a 64 KiB HiROM bank.
u32 region_end(u32 off) { return off < 0x200000 ? (off | 0x7FFF) + 1 : (off | 0xFFFF) + 1; }

} // namespace

int vxg_length(u8 op) {
    if (op >= 0x05 && op <= 0x0F) return 2;
    if ((op >> 4) == 0xA) return 2;
    if ((op >> 4) == 0xF) return 3;
    return 1;
}

long long vxg_offset(u32 addr) {
    u32 bank = (addr >> 16) & 0x7F, a = addr & 0xFFFF;
    if (bank < 0x40) return (long long)(bank << 15 | (a & 0x7FFF));
    if (bank < 0x60) return (long long)((bank & 0x1F) << 16 | a);
    return -1;
}

void vxg_translate(const Rom &rom, const Manifest &man, const RunSeeds &seeds,
                   const std::string &digest, std::map<std::string, std::string> &files,
                   int rom_banks, VxgResult &result) {
    u32 mask = rom.size() - 1;
    auto at = [&](u32 off) { return rom.bytes[off & mask]; };
    std::vector<std::pair<u32, u32>> interp; // ROM offset ranges
    for (auto &r : man.vxg_interp) {
        long long a = vxg_off(r.first), b = vxg_off(r.second);
        if (a >= 0 && b >= a) interp.push_back({(u32)a, (u32)b});
    }
    auto excluded = [&](u32 off) {
        for (auto &r : interp)
            if (off >= r.first && off <= r.second) return true;
        return false;
    };

    // Seeds, then the targets of branches and IWT R15 found along the runs.
    std::set<u32> seeds_off;
    for (u32 a : man.vxg_entries)
        if (vxg_off(a) >= 0) seeds_off.insert((u32)vxg_off(a));
    for (u32 a : seeds.vxg)
        if (vxg_off(a) >= 0) seeds_off.insert((u32)vxg_off(a));
    // A declared function is a function of its own: runs stop at its start.
    std::set<u32> declared;
    for (u32 a : man.vxg_funcs)
        if (vxg_off(a) >= 0) declared.insert((u32)vxg_off(a));
    seeds_off.insert(declared.begin(), declared.end());

    std::map<u32, std::pair<u32, int>> owner; // offset -> (unit start, entry)
    std::map<u32, std::vector<u32>> units;    // start offset -> instruction offsets
    std::set<u32> todo = seeds_off;
    while (!todo.empty()) {
        u32 start = *todo.begin();
        todo.erase(todo.begin());
        if (owner.count(start) || excluded(start) || (start & ~mask)) continue;
        std::vector<u32> run;
        u32 off = start, end = region_end(start);
        while ((int)run.size() < MAX_UNIT && off < end && !owner.count(off) && !excluded(off) &&
               (run.empty() || !declared.count(off))) {
            u8 op = at(off);
            int len = vlen(op);
            if (off + len > end) break;
            owner[off] = {start, (int)run.size()};
            run.push_back(off);
            if (op >= 0x05 && op <= 0x0F) {
                u32 t = off + 2 + (u32)(int)(int8_t)at(off + 1);
                if (t >= end - (off < 0x200000 ? 0x8000 : 0x10000) && t < end) todo.insert(t);
            }
            // IWT R15,#a: a jump (or, after LINK, a call) within the program bank.
            if (op == 0xFF && off < 0x200000) {
                u32 a = at(off + 1) | at(off + 2) << 8;
                todo.insert((off & ~0x7FFFu) | (a & 0x7FFF));
            }
            off += len;
        }
        if (!run.empty()) units[start] = run;
    }

    std::map<int, std::string> out;
    std::string decls, table;
    u64 records = 0;
    for (auto &[start, run] : units) {
        // Named by the program address in the upper half of a LoROM bank.
        u32 bank = start < 0x200000 ? start >> 15 : 0x40 | (start >> 16);
        u32 addr = start < 0x200000 ? 0x8000 | (start & 0x7FFF) : start & 0xFFFF;
        std::string name = "vrc_" + hex(bank, 2) + hex(addr, 4);
        std::string &u = out[(int)(start >> 15)];
        u += "void " + name + "(u32 e) {\n    switch (e) {\n";
        for (size_t i = 0; i < run.size(); i++)
            u += "    case " + std::to_string(i) + ": goto i" + std::to_string(i) + ";\n";
        u += "    default: return;\n    }\n";
        auto one = [&](u32 off, const std::string &ind) {
            std::string s;
            u8 op = at(off);
            if (man.vxg_hooks.count(off)) s += ind + "vrc_hook(0x" + hex(off, 4) + ");\n";
            s += ind + "peekpipe();\n";
            for (int k = 1; k < vlen(op); k++)
                s += ind + "pipe();\n";
            s += ind + effect(op, at(off + 1), at(off + 2)) + "\n";
            s += ind + "vxg_step_r15();\n";
            return s;
        };
        for (size_t i = 0; i < run.size(); i++) {
            u32 off = run[i];
            u8 op = at(off);
            u += "i" + std::to_string(i) + ": // " + hex(bank, 2) + ":" +
                 hex((addr & 0x8000) | ((off - start + (addr & 0x7FFF)) & 0xFFFF), 4) + " " +
                 hex(op, 2) + "\n";
            u += one(off, "    ");
            u32 next = off + vlen(op);
            // The delay slot: the byte after this instruction, already in the pipe.
            u += "    if (g.r15_written) {\n        if (vrc_yield()) return;\n";
            if (next < region_end(off) && vlen(at(next)) == 1) u += one(next, "        ");
            u += "        return;\n    }\n";
            u += i + 1 < run.size() ? "    if (vrc_yield()) return;\n" : "    return;\n";
        }
        u += "}\n\n";
        decls += "void " + name + "(u32);\n";
        for (size_t i = 0; i < run.size(); i++) {
            table +=
                "    {0x" + hex(run[i], 6) + ", 0, " + name + ", " + std::to_string(i) + ", 0},\n";
            records++;
        }
    }
    // Sorted by key, as the table is defined.
    std::vector<std::string> rows;
    {
        size_t p = 0;
        while (p < table.size()) {
            size_t q = table.find('\n', p);
            rows.push_back(table.substr(p, q - p + 1));
            p = q + 1;
        }
        std::sort(rows.begin(), rows.end());
    }
    const std::string head = "// Generated by tools/recomp from the ROM image. Do not edit.\n";
    const std::string inc = "#include \"coprocessor/vxg/helpers.h\"\n\n";
    for (int b = 0; b < rom_banks; b++) {
        auto it = out.find(b);
        files["vrc_bank_" + hex(b, 2) + ".cpp"] = head + (it == out.end() ? "" : inc + it->second);
    }
    std::string t = head + "#include \"coprocessor/vxg/vxg.h\"\n\n" + decls + "\n";
    t += "extern const VrcEntry vrc_entries[] = {\n";
    if (rows.empty()) t += "    {},\n";
    for (auto &r : rows)
        t += r;
    t += "};\nextern const u32 vrc_count = " + std::to_string(records) + ";\n";
    t += "extern const char vrc_rom_sha1[] = \"" + digest + "\";\n";
    files["vrc_table.cpp"] = t;
    result.records = records;
    result.functions = units.size();
    result.owner = std::move(owner);
}
