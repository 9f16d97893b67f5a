// 65816 side: flow analysis from the seeds, block building and C++ emission.
//
// Every instruction reached is decoded at the M/X state it is reached with. A block is
// a run of instructions that ends at a control transfer (in ROM code, a conditional
// branch goes on with the next instruction), at a mode change the analysis cannot follow
// (PLP, XCE), where the next bytes are not code, or where it would run into an
// instruction another block already owns. Each instruction of a block is an entry: the
// block's function starts at it when called with its number. Branches and jumps to an
// instruction of the same block go there directly, so loops stay inside.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <set>

#include "core/cpu/vectors.h"
#include "core/rc/gen.h"
#include "tools/recomp/recomp.h"

std::string hex(u32 v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*x", digits, v);
    return b;
}

namespace {

constexpr int MAX_BLOCK = 200; // instructions per function

// Clears I, which can let a waiting interrupt in without any bus cycle.
bool unmasks(const Insn &in) {
    const CpuOp &r = cpu_ops[in.b[0]];
    return (r.fn == F_CLEAR && r.arg == P_I) || (r.fn == F_REP && (in.b[1] & P_I));
}

struct Cpu {
    const Rom &rom;
    const Manifest &man;
    u32 mask;
    std::map<u32, Insn> insns; // by key
    // Work items: address, M/X. Items whose M/X is a guess (a "*" entry, after PLP, after
    // a call, an interrupt vector) are explored on their own first and kept only when
    // they look like code: a run into BRK, COP or WDM (what data such as zero bytes or
    // a wrong register width decodes to) or a sprawling flow is dropped, so that one bad
    // guess cannot spread through a bank.
    std::deque<std::pair<u32, int>> work, guesses, local, spawned;
    std::map<u32, Insn> sandbox;
    bool in_sandbox = false, bogus = false;
    static constexpr size_t GUESS_LIMIT = 1000;
    std::map<std::pair<int, u32>, u32> inline_bytes; // callee loc -> data bytes
    std::vector<std::pair<u32, int>> near;           // the instruction being decoded goes on here
    std::vector<u8> pointer_reached;
    std::vector<std::vector<u32>> table_targets;

    Cpu(const Rom &r, const Manifest &m) : rom(r), man(m), mask(r.size() - 1) {}

    Loc locate(u32 addr) const { return cpu_locate(man, mask, addr); }

    static u32 key_of(const Loc &l, int mx) { return cpu_key(l, mx); }

    bool is_data(const Loc &l, int mx) const {
        auto inside = [&](u32 lo, u32 hi) {
            Loc a = locate(lo), b = locate(hi);
            return a.kind == l.kind && a.kind >= 0 && l.idx >= a.idx && l.idx <= b.idx;
        };
        for (auto &r : man.data)
            if (inside(r.first, r.second)) return true;
        for (auto &r : man.interp_mx)
            if (r.mx == mx && inside(r.lo, r.hi)) return true;
        return false;
    }

    // The location of addr + i, when it continues loc's bytes in the same memory.
    bool contiguous(u32 addr, const Loc &l, int i) const {
        Loc n = locate(flow_step(addr, i));
        return n.kind == l.kind && n.image == l.image && n.idx == l.idx + (u32)i;
    }

    u8 byte(const Loc &l, int i) const { return rom.bytes[(l.src + i) & mask]; }

    enum Via { NEAR, FAR, AFTER_CALL, GUESS };

    // NEAR: a branch or the next instruction; FAR: a jump or call target; AFTER_CALL: where
    // a call returns to (the callee may have changed M/X); GUESS: M/X unknown.
    void add(u32 addr, int mx, Via via = NEAR) {
        addr &= 0xFFFFFF;
        if (mx < 0) {
            for (int m = 0; m < 4; m++)
                add(addr, m, GUESS);
            return;
        }
        if (via == NEAR) near.push_back({addr, mx});
        if (in_sandbox)
            (via == FAR || via == GUESS ? spawned : local).push_back({addr, mx});
        else
            (via == AFTER_CALL || via == GUESS ? guesses : work).push_back({addr, mx});
    }

    u32 inline_after(u32 callee) const {
        Loc l = locate(callee);
        auto it = inline_bytes.find({l.kind, l.idx});
        return it == inline_bytes.end() ? 0 : it->second;
    }

    // A callee that never comes back to the bytes after its call (it drops the return
    // address, or dispatches on the data that follows and returns past it).
    bool returns(u32 callee) const {
        Loc l = locate(callee);
        for (u32 a : man.noreturn) {
            Loc n = locate(a);
            if (n.kind == l.kind && n.idx == l.idx) return false;
        }
        return true;
    }

    // Where control goes after in, by its row's flags: its target (a branch's near, a
    // jump's or call's far), where a call comes back to, and the next instruction at the
    // M/X state it leaves.
    void follow(Insn &in) {
        const u8 op = in.b[0];
        const u32 nxt = in.next();
        const int mx = in.mx;
        if (flow_has_target(op)) add(in.target(), mx, flow_short_branch(op) ? NEAR : FAR);
        if (flow_calls(op)) {
            const u32 callee = in.target();
            if (returns(callee))
                add(flow_step(in.addr, in.len + (int)inline_after(callee)), mx, AFTER_CALL);
            return;
        }
        if (flow_stops(op)) return;
        const MxEffect e = flow_mx(in.b);
        switch (e.kind) {
        // XCE: native 8-bit after leaving emulation mode; else unchanged, perhaps.
        case MxEffect::EXCHANGES:
            add(nxt, 3);
            add(nxt, mx, GUESS);
            break;
        case MxEffect::PULLS: add(nxt, -1); break;
        default: add(nxt, in.next_mx = e.after(mx));
        }
    }

    void decode(u32 addr, int mx) {
        Loc loc = locate(addr);
        if (loc.kind < 0 || is_data(loc, mx)) return;
        u32 key = key_of(loc, mx);
        if (insns.count(key) || sandbox.count(key)) return;
        Insn in{};
        near.clear();
        in.addr = addr;
        in.loc = loc;
        in.mx = mx;
        u8 op = byte(loc, 0);
        in.len = flow_length(op, mx & 2, mx & 1);
        for (int i = 0; i < in.len; i++) {
            if (!contiguous(addr, loc, i)) return;
            in.b[i] = byte(loc, i);
        }
        in.ends = cpu_ops[op].flags & OP_ENDS;
        in.next_mx = mx;
        follow(in);
        in.ft = !in.ends && contiguous(addr, loc, in.len);
        if (in.ft) {
            Loc nl = locate(in.next());
            in.next_key = key_of(nl, in.next_mx);
        }
        in.key = key;
        for (auto &[a, m] : near) {
            Loc l = locate(a);
            if (l.kind >= 0 && in.n_near < 2) in.near[in.n_near++] = key_of(l, m);
        }
        if (in_sandbox && flow_trap(op)) bogus = true;
        (in_sandbox ? sandbox : insns).emplace(key, in);
    }

    // Explores one guessed item on its own and keeps what it found when it looks like code.
    void try_guess(u32 addr, int mx) {
        in_sandbox = true;
        bogus = false;
        sandbox.clear();
        local.clear();
        spawned.clear();
        local.push_back({addr, mx});
        while (!local.empty() && !bogus && sandbox.size() <= GUESS_LIMIT) {
            auto [a, m] = local.front();
            local.pop_front();
            decode(a, m);
        }
        in_sandbox = false;
        if (bogus || sandbox.size() > GUESS_LIMIT) return;
        insns.merge(sandbox);
        for (auto &s : spawned)
            guesses.push_back(s);
    }

    void seed_tables() {
        for (const JumpTable &t : man.tables) {
            auto &out = table_targets.emplace_back();
            TableFormat f;
            table_format(t.format, f);
            int plus = f.plus_one ? 1 : 0;
            u32 bank = t.bank >= 0 ? (u32)t.bank << 16 : t.addr & 0xFF0000;
            // A table that runs out of the ROM ends there; the next tables are still read.
            bool inside = true;
            for (u32 i = 0; i < t.count && inside; i++) {
                u32 a = t.addr + i * (u32)t.stride + (u32)t.offset, v = 0;
                for (int k = 0; k < f.width && inside; k++) {
                    Loc l = locate(a + k);
                    inside = l.kind >= 0;
                    if (inside) v |= (u32)rom.bytes[l.src] << (8 * k);
                }
                if (!inside) break;
                // Bank first: the bank byte, then the address word.
                if (f.bank_first) v = (v & 0xFF) << 16 | v >> 8;
                u32 target =
                    f.width == 3 ? ((v & 0xFF0000) | (u16)(v + plus)) : bank | (u16)(v + plus);
                add(target, t.mx);
                out.push_back(target);
            }
        }
    }

    void run(const RunSeeds &seeds) {
        for (auto &kv : man.inline_data) {
            Loc l = locate(kv.first);
            inline_bytes[{l.kind, l.idx}] = kv.second;
        }
        // Interrupts can arrive at any M/X; the reset path runs in emulation mode until its
        // XCE, so its vector is followed as native 8-bit code.
        auto vec = [&](u32 v) {
            Loc l = locate(v);
            return l.kind < 0 ? 0u : (u32)(rom.bytes[l.src] | rom.bytes[(l.src + 1) & mask] << 8);
        };
        add(vec(CPU_VEC_RESET), 3);
        for (const CpuVector &v :
             {CPU_VEC_COP, CPU_VEC_BRK, CPU_VEC_ABORT, CPU_VEC_NMI, CPU_VEC_IRQ})
            add(vec(v.native), -1);
        for (auto &e : man.entries)
            add(e.first, e.second);
        for (auto &e : seeds.cpu)
            add(e.first, e.second);
        seed_tables();
        drain();
        // Pointer targets last, so that the report can say which of them the flow reaches
        // without their lines.
        for (auto &[a, mx] : man.pointers) {
            Loc l = locate(a);
            u8 found = 0;
            for (int m = 0; m < 4; m++)
                if (l.kind >= 0 && insns.count(key_of(l, m))) found |= (u8)(1 << m);
            pointer_reached.push_back(found);
        }
        for (auto &[a, mx] : man.pointers)
            add(a, mx);
        drain();
    }

    // What is known first, then the guesses one by one.
    void drain() {
        while (!work.empty() || !guesses.empty()) {
            if (!work.empty()) {
                auto [a, mx] = work.front();
                work.pop_front();
                decode(a, mx);
            } else {
                auto [a, mx] = guesses.front();
                guesses.pop_front();
                Loc l = locate(a);
                if (l.kind >= 0 && !insns.count(key_of(l, mx))) try_guess(a, mx);
            }
        }
    }
};

// Named by the address the code runs at: ROM code by its low bank's, work-RAM code by
// its own.
std::string fname(const Insn &in) {
    u32 a = in.loc.kind == 0 ? map_rom_address(in.loc.idx) : map_wram_address(in.loc.idx);
    return "rc_" + hex(a, 6) + "_" + std::to_string(in.mx >> 1) + std::to_string(in.mx & 1);
}

// One instruction as a call of its step (core/rc/block.h): the opcode, the M/X state it
// was decoded at when its row depends on it (else 0, so that blocks with the same code at
// two M/X states stay one function), whether it comes from ROM, and the operand. The
// steps used are listed in used, to be made once.
std::string step(const Insn &in, std::set<std::string> &used) {
    const u8 op = in.b[0];
    u32 o = 0;
    for (int i = in.len - 1; i >= 1; i--)
        o = o << 8 | in.b[i];
    // A long call's bank byte is fetched after the pushes: whether it is ROM rides along.
    const bool jsl_rom = cpu_ops[op].mode == AM_JSL && in.loc.kind == 0;
    const std::string rom = in.loc.kind == 0 ? "1" : "0";
    const std::string arg = in.len == 1 ? ""
                            : jsl_rom   ? ", RC_JSL_ROM | 0x" + hex(o, 2 * (in.len - 1))
                                        : ", 0x" + hex(o, 2 * (in.len - 1));
    std::string which, args;
    if (flow_cond_branch(op)) {
        which = "rc_branch<0x" + hex(op, 2) + ", " + rom + ">";
        used.insert("u64 " + which + "(i32, u32)");
        return "rc_taken(h, " + which + "(h" + arg + "))";
    }
    which = "rc_step<0x" + hex(op, 2) + ", " + std::to_string(cpu_op_widths(op) ? in.mx : 0) +
            ", " + rom + ">";
    used.insert("i32 " + which + (in.len > 1 ? "(i32, u32)" : "(i32)"));
    return "h = " + which + "(h" + arg + ")";
}

bool writes_memory(u8 op) { return cpu_ops[op].flags & OP_WRITES; }

struct Func {
    std::string name;
    int unit; // ROM bank, or 1000 + image
    std::vector<const Insn *> body;
};

// Blocks, in key order: an instruction not yet owned starts a function that runs on
// through its successors while they are unowned. Their first keys go into starts.
std::vector<Func> make_blocks(const Cpu &c, std::set<u32> &starts) {
    std::map<u32, int> owner;
    std::vector<Func> funcs;
    for (auto &kv : c.insns) {
        if (owner.count(kv.first)) continue;
        Func f;
        const Insn *in = &kv.second;
        f.name = fname(*in);
        f.unit = in->loc.kind == 0 ? (int)map_rom_bank_of(in->loc.idx) : 1000 + in->loc.image;
        for (;;) {
            owner[in->key] = (int)funcs.size();
            f.body.push_back(in);
            if ((int)f.body.size() >= MAX_BLOCK) break;
            // ROM code runs on past a conditional branch: the branch taken leaves the
            // block, or goes back or ahead inside it. (RAM code is checked against its
            // bytes only from a write on to the block's end, so it ends there.)
            u32 next = in->next_key;
            if (!in->ft) {
                if (in->loc.kind != 0 || !flow_cond_branch(in->b[0]) ||
                    !c.contiguous(in->addr, in->loc, in->len))
                    break;
                next = Cpu::key_of(c.locate(in->next()), in->mx);
            }
            auto it = c.insns.find(next);
            if (it == c.insns.end() || owner.count(it->first)) break;
            in = &it->second;
        }
        starts.insert(f.body[0]->key);
        funcs.push_back(std::move(f));
    }
    return funcs;
}

// The writing of the blocks' functions: what they share (the table row of each key, the
// steps used) and what the block being written links to.
struct Emitter {
    const Cpu &c;
    std::map<u32, u32> row;     // key -> table row
    std::set<std::string> used; // the steps to make, for rc_steps.cpp
    std::set<u32> named;        // the rows the current block's links name
    std::map<u32, size_t> at;   // key -> instruction of the current block
    bool ram = false;           // the current block is RAM code

    Emitter(const Cpu &cpu, const std::vector<Func> &funcs) : c(cpu) {
        u32 n = 0;
        for (const Func &f : funcs)
            for (const Insn *in : f.body)
                row[in->key] = n++;
    }

    // The rows of t at each M/X state, as rc_link's arguments; empty when t is not ROM
    // code. Where control goes after a block's last instruction, when the code names it,
    // the next block runs without a lookup if it is ROM code (RAM code is checked against
    // its bytes first); every state's row is listed so that blocks with the same code at
    // two states stay one function. The rows named are kept, for the block to prefetch
    // their table records.
    std::string rows(u32 t) {
        Loc l = c.locate(t);
        if (l.kind != 0) return std::string();
        std::string r;
        bool any = false;
        for (int m = 0; m < 4; m++) {
            auto it = row.find(Cpu::key_of(l, m));
            r += ", " + (it == row.end() ? std::string("0") : std::to_string(it->second + 1));
            any |= it != row.end();
            if (it != row.end()) named.insert(it->second);
        }
        return any ? "0x" + hex(t >> 16, 2) + ", 0x" + hex(t & 0xFFFF, 4) + r : std::string();
    }

    std::string link(u32 t) {
        std::string r = rows(t);
        return r.empty() ? r : "rc_link(" + r + ");";
    }

    // The links after a block's last instruction.
    std::string links(const Insn &in) {
        const u8 op = in.b[0];
        std::vector<u32> to;
        if (!in.ends)
            to.push_back(in.next());
        else if (flow_has_target(op))
            to.push_back(in.target());
        if (in.ends && flow_cond_branch(op)) to.push_back(in.next());
        std::string s;
        for (u32 t : to) {
            std::string l = link(t);
            if (!l.empty()) s += "    " + l + "\n";
        }
        // A call notes where it should come back to, for the return to link there.
        if (flow_calls(op)) {
            std::string back = rows(flow_step(in.addr, in.len + (int)c.inline_after(to[0])));
            if (!back.empty()) s += "    rc_call(" + back + ");\n";
        }
        if (flow_returns(op)) s += "    rc_return();\n";
        return s;
    }

    // The goto to where a branch or jump of ROM code goes, when that is in this block.
    std::string inside(const Insn &in) const {
        if (!flow_bank_jump(in.b[0])) return std::string();
        Loc tl = c.locate(in.target());
        auto ti = tl.kind == 0 && !ram ? at.find(Cpu::key_of(tl, in.mx)) : at.end();
        return ti == at.end() ? std::string() : "goto i" + std::to_string(ti->second) + ";";
    }

    // Instruction i of f: its step, and what follows it in the block or where it leaves.
    std::string insn(const Func &f, size_t i, u32 end) {
        const Insn &in = *f.body[i];
        std::string bytes;
        for (int k = 0; k < in.len; k++)
            bytes += (k ? " " : "") + hex(in.b[k], 2);
        std::string u = "i" + std::to_string(i) + ": // " + hex(in.addr >> 16, 2) + ":" +
                        hex(in.addr & 0xFFFF, 4) + " " + bytes + "\n";
        const bool final = i + 1 == f.body.size();
        if (flow_cond_branch(in.b[0])) {
            // Taken: on inside the block when the target is here (its fetch still asks
            // whether to return), else out, linked to it.
            std::string to = inside(in);
            if (to.empty() && !final)
                to = "{\n        " + link(in.target()) + "\n        goto done;\n    }";
            u += to.empty() ? "    " + step(in, used) + ";\n"
                            : "    if (" + step(in, used) + ") " + to + "\n";
        } else {
            u += "    " + step(in, used) + ";\n";
        }
        if (!final) {
            if (unmasks(in)) u += "    rc_recheck();\n";
            if (ram && writes_memory(in.b[0])) {
                const Insn &nx = *f.body[i + 1];
                u += "    if (rc_ram_changed(0x" + hex(nx.loc.idx, 5) + ", 0x" +
                     hex(nx.loc.src, 6) + ", " + std::to_string(end - nx.loc.idx) +
                     ")) goto done;\n";
            }
        } else if (std::string to = flow_cond_branch(in.b[0]) ? "" : inside(in); !to.empty()) {
            u += "    " + to + "\n";
        } else {
            u += links(in);
        }
        return u;
    }

    // The text of f's function after its name.
    // The line clock lives in h (the steps take and give it by value), which the
    // compiler keeps in a register, where the line clock in memory would be stored and
    // reloaded at every cycle.
    std::string block(const Func &f) {
        ram = f.unit >= 1000;
        at.clear();
        for (size_t i = 0; i < f.body.size(); i++)
            at[f.body[i]->key] = i;
        named.clear();
        // Most calls start at the first instruction (links, returns): that one is tested
        // before the switch, whose table is another cache line to wait for.
        std::string u = "    if (__builtin_expect(e == 0, 1)) goto i0;\n    switch (e) {\n";
        for (size_t i = 1; i < f.body.size(); i++)
            u += "    case " + std::to_string(i) + ": goto i" + std::to_string(i) + ";\n";
        u += "    default: goto done;\n    }\n";
        const Insn &last = *f.body.back();
        const u32 end = last.loc.idx + last.len;
        for (size_t i = 0; i < f.body.size(); i++)
            u += insn(f, i, end);
        // Every way out gives the line clock back.
        u += "done:\n    rc_put_clock(h);\n}\n\n";
        // The records of the blocks it may link to are fetched while it runs (a block
        // runs long enough for that; the table is too large to stay in the caches).
        std::string pre;
        for (u32 r : named)
            pre += "    rc_prefetch(" + std::to_string(r) + ");\n";
        return "(u32 e) {\n    i32 h = timing.hcount;\n" + pre + u;
    }
};

// The generated units: functions by unit, their declarations and table rows.
struct CpuUnits {
    std::map<int, std::string> units;
    std::string decls, table;
    u64 records = 0, shared = 0;
};

// f's function, once for code that is the same at another M/X state (no instruction in it
// depends on the widths): the keys of both states name that function.
void add_block(const Func &f, Emitter &em, std::map<std::string, std::string> &same_code,
               CpuUnits &gen, CpuResult &out) {
    const bool ram = f.unit >= 1000;
    const std::string u = em.block(f);
    auto [it, fresh] = same_code.try_emplace(std::to_string(f.unit) + u, f.name);
    const std::string &fn = it->second;
    if (fresh) {
        gen.units[f.unit] += "void " + f.name + u;
        gen.decls += "void " + f.name + "(u32);\n";
    } else {
        gen.shared++;
    }
    const Insn &last = *f.body.back();
    const u32 end = last.loc.idx + last.len;
    for (size_t i = 0; i < f.body.size(); i++) {
        const Insn &in = *f.body[i];
        u32 src = ram ? in.loc.src : 0, len = ram ? end - in.loc.idx : 0;
        const std::string key = in.key < RC_WRAM_KEY
                                    ? "0x" + hex(in.key, 6)
                                    : "RC_WRAM_KEY + 0x" + hex(in.key - RC_WRAM_KEY, 6);
        gen.table += "    {" + key + ", 0x" + hex(src, 6) + ", " + std::to_string(len) + ", 0, " +
                     fn + ", " + std::to_string(i) + ", 0},\n";
        gen.records++;
        if (ram) out.ram_records++;
    }
}

void write_cpu_files(const CpuUnits &gen, const std::set<std::string> &used,
                     const std::string &digest, int rom_banks, int image_slots,
                     std::map<std::string, std::string> &files) {
    const std::string head = "// Generated by tools/recomp from the ROM image. Do not edit.\n";
    const std::string inc = "#include \"core/rc/block.h\"\n\n";
    std::string steps = head + "#define VTR2_TRANSLATED\n#include \"core/rc/step.h\"\n\n";
    for (const std::string &w : used)
        steps += "template " + w + ";\n";
    files["rc_steps.cpp"] = steps;
    for (int b = 0; b < rom_banks; b++) {
        auto it = gen.units.find(b);
        files["rc_bank_" + hex(b, 2) + ".cpp"] =
            head + (it == gen.units.end() ? "" : inc + it->second);
    }
    for (int i = 0; i < image_slots; i++) {
        auto it = gen.units.find(1000 + i);
        files["rc_ram_" + std::to_string(i) + ".cpp"] =
            head + (it == gen.units.end() ? "" : inc + it->second);
    }
    std::string t = head + "#include \"core/rc/rc.h\"\n\n" + gen.decls + "\n";
    t += "extern const RcEntry rc_entries[] = {\n" + (gen.records ? gen.table : "    {},\n") +
         "};\n";
    t += "extern const u32 rc_count = " + std::to_string(gen.records) + ";\n";
    t += "extern const char rc_rom_sha1[] = \"" + digest + "\";\n";
    files["rc_table.cpp"] = t;
}

} // namespace

Loc cpu_locate(const Manifest &man, u32 mask, u32 addr) {
    Loc l;
    if (i32 wi = map_wram_index(addr); wi >= 0) {
        u32 idx = (u32)wi;
        for (size_t i = 0; i < man.images.size(); i++) {
            const RamImage &im = man.images[i];
            if (idx >= im.index && idx < im.index + im.size) {
                l.kind = 1;
                l.idx = idx;
                l.src = (im.source + idx - im.index) & mask;
                l.image = (int)i;
            }
        }
        return l;
    }
    if (!map_is_rom(addr)) return l;
    l.kind = 0;
    l.idx = l.src = map_rom_at(addr) & mask;
    return l;
}

u32 cpu_key(const Loc &l, int mx) {
    return l.kind == 0 ? rc_rom_key(l.idx, (u32)mx) : rc_wram_key(l.idx, (u32)mx);
}

void cpu_translate(const Rom &rom, const Manifest &man, const RunSeeds &seeds,
                   const std::string &digest, std::map<std::string, std::string> &files,
                   int rom_banks, int image_slots, CpuResult &out) {
    Cpu c(rom, man);
    c.run(seeds);
    std::vector<Func> funcs = make_blocks(c, out.starts);
    Emitter em(c, funcs);
    CpuUnits gen;
    std::map<std::string, std::string> same_code;
    for (const Func &f : funcs)
        add_block(f, em, same_code, gen, out);
    write_cpu_files(gen, em.used, digest, rom_banks, image_slots, files);
    out.records = gen.records;
    out.functions = funcs.size() - gen.shared;
    out.pointer_reached = std::move(c.pointer_reached);
    out.table_targets = std::move(c.table_targets);
    funcs.clear();
    out.insns = std::move(c.insns);
}
