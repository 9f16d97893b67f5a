// Coprocessor side: runs of at most 256 consecutive instructions from the program
// starts, branch targets and run logs, each instruction an entry.
//
// Each instruction is a call of the interpreter's own body (coprocessor/vxg/instructions.h)
// under the translated programs' policy, specialised for the prefix state (ALT1, ALT2, B,
// Sreg, Dreg) it has when reached in ROM order; an entry whose state differs runs its
// instructions through the interpreter's step until the state is the one expected. What
// the generator writes itself is the control around them: the clock is a local
// (helpers.h), charged per fetch from the cost of the fetch's cache line, and checked
// after every instruction.
// An instruction that writes R15 runs a one-byte delay slot in line and then continues at
// the target when it is an entry of the same program; a longer delay slot is left to the
// interpreter, which fetches its operands from the jump target.
#include <algorithm>
#include <cstdio>

#include "tools/recomp/recomp.h"
#include "tools/recomp/vxg_probe.h"

namespace {

constexpr int MAX_UNIT = 256;

int vlen(u8 op) { return vxg_length(op); }

// The prefix state an instruction starts with: ALT1/ALT2 bits, B, Sreg and Dreg.
struct Pfx {
    int alt = 0; // bit 0 ALT1, bit 1 ALT2
    bool b = false;
    int s = 0, d = 0;
    // The status word's prefix bits.
    u16 sfr() const {
        return static_cast<u16>(((alt & 1) ? SFR_ALT1 : 0) | ((alt & 2) ? SFR_ALT2 : 0) |
                                (b ? SFR_B : 0));
    }
    // Packed as translated programs are given it.
    unsigned key() const {
        return vxg_prefix_pack(sfr(), static_cast<u32>(s), static_cast<u32>(d));
    }
};

std::string h16(u32 v) { return "0x" + hex(v & 0xFFFF, 4); }

// Where an instruction sends control and the prefix state it leaves, for a known prefix
// state before it.
struct Eff : VxgFlow {
    Pfx after;          // the prefix state after it
    bool empty = false; // nothing to do in a translated program
};

Eff effect(u8 op, const Pfx &S) {
    VxgProbe<false> p;
    p.f = S.sfr();
    p.s.Sreg = static_cast<u8>(S.s);
    p.s.Dreg = static_cast<u8>(S.d);
    vxg_op_at(p, op);
    Eff e;
    static_cast<VxgFlow &>(e) = p.e;
    e.after.alt = ((p.f & SFR_ALT1) ? 1 : 0) | ((p.f & SFR_ALT2) ? 2 : 0);
    e.after.b = p.f & SFR_B;
    e.after.s = p.s.Sreg;
    e.after.d = p.s.Dreg;
    VxgProbe<true> q;
    q.prefix = static_cast<u16>(S.key());
    vxg_op_at(q, op);
    e.empty = !q.touched;
    return e;
}

// The call that runs instruction op at program address a (made at) in prefix state S.
std::string op_call(const char *fn, u8 op, const Pfx &S, u32 a, const std::string &operands) {
    return std::string(fn) + "<0x" + hex(op, 2) + ">(k, 0x" + hex(S.key(), 4) + ", " + h16(a) +
           operands + ")";
}

long long vxg_off(u32 addr) { return vxg_offset(addr); }

// A program runs in the bank it was started in, as the coprocessor sees it: a low bank's
// 32 KiB at $8000-$FFFF or a linear bank's 64 KiB. A run, and all it leads to, keeps the
// kind of bank of the address it was found by (view: a bank of that kind). The bank that
// shows an offset in a view, and the program address there:
u32 bank_in(u32 view, u32 off) { return map_vxg_rom_address(view, off) >> 16; }
u32 addr_in(u32 view, u32 off) { return map_vxg_rom_address(view, off) & 0xFFFF; }

// Where the branch at off goes, relative to the byte after it (rel its operand); -1 when
// that leaves the bank, which a run may not cross (R15 wraps within the bank).
long long branch_to(u32 view, u32 off, u8 rel) {
    long long t = (long long)off + 2 + (int8_t)rel;
    return t >= 0 && bank_in(view, (u32)t) == bank_in(view, off) ? t : -1;
}

using Owner = std::map<u32, std::pair<u32, int>>; // offset -> (run start, entry)

// A run's instruction offsets and the kind of bank it runs in.
struct Run {
    u32 view;
    std::vector<u32> offs;
};

// The runs from the seeds, the declared functions and the run logs, then the targets of
// branches and IWT R15 found along them: each run's instruction offsets by its start.
std::map<u32, Run> find_runs(const Rom &rom, const Manifest &man, const RunSeeds &seeds,
                             Owner &owner) {
    const u32 mask = rom.size() - 1;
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
    // (offset, the bank kind of the address it was given by)
    std::set<std::pair<u32, u32>> todo;
    auto seed = [&](u32 a) {
        if (vxg_off(a) >= 0) todo.insert({(u32)vxg_off(a), map_vxg_bank(a >> 16) & 0x40});
    };
    for (u32 a : man.vxg_entries)
        seed(a);
    for (u32 a : seeds.vxg)
        seed(a);
    // A declared function is a function of its own: runs stop at its start.
    std::set<u32> declared;
    for (u32 a : man.vxg_funcs) {
        seed(a);
        if (vxg_off(a) >= 0) declared.insert((u32)vxg_off(a));
    }

    std::map<u32, Run> units;
    while (!todo.empty()) {
        auto [start, view] = *todo.begin();
        todo.erase(todo.begin());
        if (owner.count(start) || excluded(start) || (start & ~mask)) continue;
        std::vector<u32> run;
        u32 off = start, end = map_vxg_rom_bank_end(view, start);
        while ((int)run.size() < MAX_UNIT && off < end && !owner.count(off) && !excluded(off) &&
               (run.empty() || !declared.count(off))) {
            u8 op = at(off);
            int len = vlen(op);
            if (off + len > end) break;
            owner[off] = {start, (int)run.size()};
            run.push_back(off);
            if (vxg_is_branch(op))
                if (long long t = branch_to(view, off, at(off + 1)); t >= 0)
                    todo.insert({(u32)t, view});
            // IWT R15,#a: a jump (or, after LINK, a call) within the program bank.
            if (vxg_is_iwt(op, 15)) {
                u32 a = at(off + 1) | at(off + 2) << 8;
                todo.insert({map_vxg_rom_offset(bank_in(view, off), a), view});
            }
            off += len;
        }
        if (!run.empty()) units[start] = {view, run};
    }
    return units;
}

// One run written as one function: what the analysis found of its instructions (the
// prefix state each is expected with, its effect, the jumps that land inside), and a
// small function for each part of the text.
struct VxgUnit {
    const Manifest &man;
    const Owner &owner;
    const std::vector<u8> &bytes;
    u32 mask, start, view;
    const std::vector<u32> &run;
    size_t count;
    u32 bank; // the program bank, as the coprocessor sees it
    std::string name, K;
    std::vector<Pfx> before; // prefix states in ROM order
    std::vector<Eff> effs;
    std::set<size_t> landings; // entries a jump goes straight to

    VxgUnit(const Rom &rom, const Manifest &m, const Owner &o, u32 s, const Run &r)
        : man(m), owner(o), bytes(rom.bytes), mask(rom.size() - 1), start(s), view(r.view),
          run(r.offs), count(r.offs.size()), before(r.offs.size()), effs(r.offs.size()) {
        // Named by its bank and program address.
        bank = bank_in(view, start);
        name = "vrc_" + hex(bank, 2) + hex(sa(start), 4);
        K = std::to_string(count);
        // An instruction reached only by a jump or an entry is expected with no prefix.
        for (size_t i = 0; i < count; i++) {
            effs[i] = effect(at(run[i]), before[i]);
            if (i + 1 < count)
                before[i + 1] = (effs[i].kind == Eff::NORMAL || effs[i].kind == Eff::COND)
                                    ? effs[i].after
                                    : Pfx{};
        }
    }

    u8 at(u32 off) const { return bytes[off & mask]; }
    u32 sa(u32 off) const { return addr_in(view, off); }
    std::string at_delta(u32 off, u32 k) const { return "k.at(" + h16(sa(off) + k) + ")"; }
    std::string hook(u32 off, const char *indent) const {
        return man.vxg_hooks.count(off) ? indent + std::string("vrc_hook(0x") + hex(off, 6) + ");\n"
                                        : "";
    }

    // A fetch at the byte k on from off: a line's first byte, or one more of its line.
    std::string fetch(u32 off, u32 k, bool first) const {
        if (first || (sa(off) + k) % VXG_CACHE_LINE == 0)
            return "    vrc_line(k, " + at_delta(off, k) + ");\n";
        return std::string("    k.t += k.unit;\n");
    }

    // Where a jump most likely lands: a branch's target, IWT R15's operand, or for LOOP
    // the operand of the last IWT R13 before it. When that is an instruction of this
    // program expecting the prefix state the delay slot leaves, the jump goes straight to
    // it (counted as the lookup's hit it replaces).
    std::string known_target(size_t i, const Pfx &after) {
        u32 off = run[i];
        u8 op = at(off);
        const Pfx &S = before[i];
        long long toff = -1;
        std::string test, set_delta;
        if (vxg_is_branch(op)) {
            // A target within the bank keeps the run's delta whatever the mapping.
            toff = branch_to(view, off, at(off + 1));
        } else {
            long long c = -1;
            if (vxg_is_iwt(op, 15) && S.alt == 0) c = at(off + 1) | at(off + 2) << 8;
            if (op == VXG_OP_LOOP)
                for (size_t j = i; j-- > 0;)
                    if (vxg_is_iwt(at(run[j]), 13) && before[j].alt == 0) {
                        c = at(run[j] + 1) | at(run[j] + 2) << 8;
                        break;
                    }
            if (c >= 0) {
                long long o = vxg_offset(bank << 16 | (u32)c);
                if (o >= 0) {
                    toff = o;
                    test = "k.nt == " + h16((u32)c) + " && g.PBR == 0x" + hex(bank, 2);
                    set_delta = "k.delta = (u16)(" + h16((u32)c) + " - " + h16(sa((u32)o)) + "); ";
                }
            }
        }
        if (toff < 0) return "";
        auto it = owner.find((u32)toff);
        if (it == owner.end() || it->second.first != start) return "";
        size_t k = (size_t)it->second.second;
        if (before[k].key() != after.key()) return "";
        landings.insert(k);
        std::string go = "{ vrc_hits++; " + set_delta + "goto d" + std::to_string(k) + "; }";
        return test.empty() ? "        " + go + "\n" : "        if (" + test + ") " + go + "\n";
    }

    // The table of the instructions, the interpreter's steps for an entry reached with
    // another prefix state, and the dispatch to the entry.
    std::string head() const {
        std::string hooks; // the entry's HD hook for the interpreter's step
        for (size_t i = 0; i < count; i++)
            if (man.vxg_hooks.count(run[i]))
                hooks += "e == " + std::to_string(i) + " ? 0x" + hex(run[i], 6) + "u : ";
        std::string u = "void " + name + "(u32 e) {\n    static const VrcInsn tab[" + K + "] = {\n";
        for (size_t i = 0; i < count; i++) {
            u8 op = at(run[i]);
            u += "        {" + h16(sa(run[i])) + ", " + std::to_string(vlen(op)) + ", 0x" +
                 hex(before[i].key(), 4) + ", 0x" + hex(effs[i].after.key(), 4) + "},\n";
        }
        u += "    };\n    if (e >= " + K + ") return;\n";
        u += "    const u64 lim = timing.master_clock << 8;\n"
             "    u16 cur = 0, pc = (u16)g.pipe_addr;\n"
             "    u32 x = 0;\n";
        // An entry with another prefix state: the interpreter's step until it matches.
        u += "    while (vrc_prefix() != tab[e].pfx) {\n";
        u += "        vrc_step(" + hooks + "VRC_NO_HOOK);\n";
        u += "        if (vrc_yield() || g.r15_written) return;\n";
        u += "        if (++e >= " + K + ") return;\n";
        u += "        pc = (u16)g.pipe_addr;\n"
             "    }\n"
             "    VrcFrame k;\n"
             "dispatch:\n"
             "    k.delta = (u16)(pc - tab[e].addr);\n"
             "    vrc_line(k, (u16)(pc + 1));\n"
             "    switch (e) {\n";
        for (size_t i = 0; i < count; i++)
            u += "    case " + std::to_string(i) + ": " +
                 (man.vxg_hooks.count(run[i]) ? "vrc_hook(0x" + hex(run[i], 6) + "); " : "") +
                 "goto j" + std::to_string(i) + ";\n";
        u += "    default: return;\n    }\n";
        return u;
    }

    // The jump of instruction i (its Eff f): the delay slot (the byte already in the pipe)
    // in line when it is one byte, then on at the target.
    std::string jump(size_t i, const Eff &f) {
        const u32 off = run[i];
        const std::string I = std::to_string(i);
        std::string js = "        if (k.t >= lim) { x = " + I + "; goto out_jump; }\n";
        u32 next = off + vlen(at(off));
        bool slot = next < map_vxg_rom_bank_end(view, off) && vlen(at(next)) == 1;
        Eff d;
        if (slot) {
            d = effect(at(next), f.after);
            slot = d.kind == Eff::NORMAL && !d.refetch;
        }
        if (!slot) return js + "        x = " + I + ";\n        goto out_jump;\n";
        js += hook(next, "        ");
        js += "        vrc_line(k, k.nt);\n";
        if (!d.empty)
            js += "        " + op_call("vrc_slot", at(next), f.after, sa(next), "") + ";\n";
        js += "        x = " + I + ";\n        cur = 0x" + hex(d.after.key(), 4) +
              ";\n        if (k.t >= lim) goto out_slot;\n";
        js += known_target(i, d.after);
        js += "        goto next;\n";
        return js;
    }

    // Instruction i: its fetches and its body, then the check of the clock; refetch says
    // whether its first fetch starts a line.
    std::string insn(size_t i, bool &refetch) {
        const u32 off = run[i];
        const u8 op = at(off);
        const int len = vlen(op);
        const Eff &f = effs[i];
        const std::string I = std::to_string(i);
        std::string u =
            "i" + I + ": // " + hex(bank, 2) + ":" + hex(sa(off), 4) + " " + hex(op, 2) + "\n";
        u += hook(off, "    ");
        u += fetch(off, 1, refetch);
        u += "j" + I + ":\n";
        for (int k = 2; k <= len; k++)
            u += fetch(off, k, false);
        refetch = f.refetch;
        if (f.kind == Eff::GENERIC) {
            u += "    vrc_sync(k, 0x" + hex(before[i].key(), 4) + ", " + h16(sa(off)) + ", " +
                 std::to_string(len) + ");\n";
            u += "    vrc_finish(0x" + hex(op, 2) + ");\n    return;\n";
            refetch = true;
            return u;
        }
        std::string operands;
        for (int k = 1; k < len; k++)
            operands += ", 0x" + hex(at(off + k), 2);
        const std::string call = op_call("vrc_op", op, before[i], sa(off), operands);
        if (f.kind != Eff::COND && !f.empty) u += "    " + call + ";\n";
        if (f.kind == Eff::JUMP) {
            refetch = true;
            return u + "    {\n" + jump(i, f) + "    }\n";
        }
        if (f.kind == Eff::COND) u += "    if (" + call + ") {\n" + jump(i, f) + "    }\n";
        if (i + 1 < count) return u + "    if (k.t >= lim) { x = " + I + "; goto out; }\n";
        return u + "    x = " + I + ";\n    goto out;\n";
    }

    // The landings of known jumps, the continuation after a delay slot, and the ways out.
    std::string tail() const {
        std::string u;
        for (size_t k : landings) {
            u += "d" + std::to_string(k) + ":\n";
            u += hook(run[k], "    ");
            // The delay slot fetched the target itself, so unit is its line's.
            u += fetch(run[k], 1, false);
            u += "    goto j" + std::to_string(k) + ";\n";
        }
        // After a delay slot: the next instruction is the target's, with the pipe holding
        // it; an entry of this program with the prefix state it expects goes on here.
        u += "next:\n"
             "    if (map_vxg_rom_bank(g.PBR)) {\n"
             "        u32 off = vxg_rom_offset(g.PBR, k.nt);\n"
             "        if (vrc_may_begin(off)) {\n"
             "            const VrcEntry *n = vrc_lookup(off);\n";
        u += "            if (n && n->function == " + name + " && tab[n->entry].pfx == cur) {\n";
        u += "                vrc_hits++;\n"
             "                e = n->entry;\n"
             "                pc = k.nt;\n"
             "                goto dispatch;\n"
             "            }\n"
             "        }\n"
             "    }\n"
             "out_slot: {\n"
             "    const VrcInsn &s = tab[x];\n"
             "    vrc_leave(k, cur, k.at(s.addr + s.len), k.nt, (u16)(k.nt + 1), 0);\n"
             "    return;\n"
             "}\n"
             "out_jump: {\n"
             "    const VrcInsn &s = tab[x];\n"
             "    u16 p = k.at(s.addr + s.len);\n"
             "    vrc_leave(k, s.after, k.at(s.addr), p, k.nt, 1);\n"
             "    return;\n"
             "}\n"
             "out: {\n"
             "    const VrcInsn &s = tab[x];\n"
             "    u16 p = k.at(s.addr + s.len);\n"
             "    vrc_leave(k, s.after, k.at(s.addr), p, (u16)(p + 1), 0);\n"
             "    return;\n"
             "}\n";
        return u + "}\n\n";
    }

    std::string text() {
        std::string u = head();
        bool refetch = true;
        for (size_t i = 0; i < count; i++)
            u += insn(i, refetch);
        return u + tail();
    }
};

// The table's rows, sorted by key as the table is defined, and the files: a unit for
// each bank (empty where no program starts) and the table.
void write_vxg_files(const std::map<int, std::string> &out, const std::string &decls,
                     const std::string &table, u64 records, const std::string &digest,
                     int rom_banks, std::map<std::string, std::string> &files) {
    std::vector<std::string> rows;
    for (size_t p = 0; p < table.size();) {
        size_t q = table.find('\n', p);
        rows.push_back(table.substr(p, q - p + 1));
        p = q + 1;
    }
    std::sort(rows.begin(), rows.end());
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
}

} // namespace

long long vxg_offset(u32 addr) {
    u32 bank = (addr >> 16) & 0xFF, a = addr & 0xFFFF;
    return map_vxg_rom_bank(bank) ? (long long)map_vxg_rom_offset(bank, a) : -1;
}

void vxg_translate(const Rom &rom, const Manifest &man, const RunSeeds &seeds,
                   const std::string &digest, std::map<std::string, std::string> &files,
                   int rom_banks, VxgResult &result) {
    Owner owner;
    const std::map<u32, Run> units = find_runs(rom, man, seeds, owner);
    std::map<int, std::string> out;
    std::string decls, table;
    u64 records = 0;
    for (auto &[start, run] : units) {
        VxgUnit unit(rom, man, owner, start, run);
        // Each unit file holds the programs that start in its 32 KiB of the ROM.
        out[(int)map_rom_bank_of(start)] += unit.text();
        decls += "void " + unit.name + "(u32);\n";
        for (size_t i = 0; i < run.offs.size(); i++) {
            table += "    {0x" + hex(run.offs[i], 6) + ", 0, " + unit.name + ", " +
                     std::to_string(i) + ", 0},\n";
            records++;
        }
    }
    write_vxg_files(out, decls, table, records, digest, rom_banks, files);
    result.records = records;
    result.functions = units.size();
    result.owner = std::move(owner);
}
