// With a ROM: every manifest line checked against what the flow analysis decoded, and the
// report that says, per line, what the ROM shows where it disagrees.
#include <algorithm>
#include <cstdio>
#include <deque>

#include "tools/recomp/manifest_kinds.h"
#include "tools/recomp/vxg_probe.h"

namespace {

// The shipped system's table sizes, the yardstick for ours.
constexpr u64 SHIPPED_RECORDS = 211686, SHIPPED_FUNCTIONS = 16056, SHIPPED_RAM_RECORDS = 61207;
constexpr u64 SHIPPED_VXG_RECORDS = 23186, SHIPPED_VXG_FUNCTIONS = 125;
constexpr size_t WALK_LIMIT = 1000;

std::string at(u32 a) { return hex(a >> 16, 2) + ":" + hex(a & 0xFFFF, 4); }
std::string mxs(int mx) { return std::to_string(mx >> 1) + std::to_string(mx & 1); }

std::string grouped(u64 v) {
    std::string d = std::to_string(v), s;
    for (size_t i = 0; i < d.size(); i++) {
        if (i && (d.size() - i) % 3 == 0) s += ',';
        s += d[i];
    }
    return s;
}

bool checked(Fact k) { return kind_of(k).confirm != nullptr; }

// A line that seeds the flow analysis at its M/X.
bool seeds_flow(Fact k) { return kind_of(k).starts && kind_of(k).a != Value::VxgRom; }

} // namespace

struct Checker {
    const Rom &rom;
    const Manifest &man;
    const CpuResult &cpu;
    const VxgResult &vxg;
    u32 mask;
    mutable std::map<u32, std::string> walked; // start key -> where its code runs into a trap

    Loc loc(u32 a) const { return cpu_locate(man, mask, a); }
    const Insn *insn(const Loc &l, int mx) const {
        if (l.kind < 0) return nullptr;
        auto it = cpu.insns.find(cpu_key(l, mx));
        return it == cpu.insns.end() ? nullptr : &it->second;
    }

    // The instruction at another M/X or address that covers addr, d bytes after its start.
    const Insn *covering(u32 addr, const Loc &l, int mx, int &d) const {
        for (d = 1; d <= 3; d++) {
            Loc p = loc(flow_step(addr, -d));
            if (p.kind != l.kind || p.image != l.image || p.idx + d != l.idx) continue;
            const Insn *in = insn(p, mx);
            if (in && in->len > d) return in;
        }
        return nullptr;
    }

    std::string states(const Loc &l) const {
        std::string s;
        for (int m = 0; m < 4; m++)
            if (insn(l, m)) s += (s.empty() ? "" : ", ") + mxs(m);
        return s;
    }

    // Where the code that goes on from in (straight on and through branches) runs into
    // BRK, COP or WDM; empty when it does not.
    std::string trap(const Insn &in) const {
        std::deque<u32> q{in.key};
        std::set<u32> seen;
        while (!q.empty() && seen.size() < WALK_LIMIT) {
            u32 k = q.front();
            q.pop_front();
            auto it = cpu.insns.find(k);
            if (it == cpu.insns.end() || !seen.insert(k).second) continue;
            const Insn &i = it->second;
            if (flow_trap(i.b[0]))
                return "at M/X " + mxs(in.mx) + " it runs into " + flow_trap_name(i.b[0]) + " at " +
                       at(i.addr) + (i.key == in.key ? "" : ", as data decodes");
            for (int n = 0; n < i.n_near; n++)
                q.push_back(i.near[n]);
        }
        return "";
    }

    // Why addr at mx is not translated code that looks like code; empty when it is: the
    // flow decoded it at that M/X, the code that goes on from it runs into no BRK, COP or
    // WDM (what data decodes to), and no instruction decoded at that M/X runs over it.
    std::string code(u32 addr, int mx) const {
        Loc l = loc(addr);
        if (l.kind < 0) return "not in the ROM or a work-RAM image";
        const Insn *in = insn(l, mx);
        if (!in) {
            std::string other = states(l);
            return "not decoded at M/X " + mxs(mx) +
                   (other.empty() ? "" : " (the flow decodes it at " + other + ")");
        }
        auto [memo, fresh] = walked.try_emplace(in->key);
        if (fresh) memo->second = trap(*in);
        if (!memo->second.empty()) return memo->second;
        int d;
        if (const Insn *c = covering(addr, l, mx, d))
            return "inside the instruction at " + at(c->addr) + " (" + std::to_string(c->len) +
                   " bytes at M/X " + mxs(mx) + ")";
        return "";
    }

    // The same for a line's M/X, where * asks for any one of the four.
    std::string code_any(u32 addr, int mx) const {
        if (mx >= 0) return code(addr, mx);
        Loc l = loc(addr);
        if (l.kind < 0) return "not in the ROM or a work-RAM image";
        std::string why;
        for (int m = 0; m < 4; m++) {
            if (!insn(l, m)) continue;
            std::string w = code(addr, m);
            if (w.empty()) return "";
            why += (why.empty() ? "" : "; ") + w;
        }
        return why.empty() ? "no M/X decodes as code here (each runs into BRK, COP or WDM, or "
                             "sprawls)"
                           : why;
    }

    u64 range_count(const Decl &d, std::string &note) const {
        Loc a = loc(d.a), b = loc(d.b);
        if (a.kind < 0 || b.kind != a.kind) return 0;
        std::set<u32> except; // blocks inside the range that state their own M/X
        for (const Decl &x : man.decls)
            if (x.kind == Fact::Block && x.mx >= 0) {
                Loc l = loc(x.a);
                if (l.kind == a.kind && l.idx >= a.idx && l.idx <= b.idx)
                    except.insert(cpu_key(l, x.mx));
            }
        std::set<u32> addrs;
        for (auto it = cpu.starts.lower_bound(cpu_key(a, 0));
             it != cpu.starts.end() && *it <= cpu_key(b, 3); ++it)
            if (d.mx < 0 || (int)(*it & 3) == d.mx || except.count(*it)) addrs.insert(*it >> 2);
        bool reached = false;
        for (int m = 0; m < 4 && !reached; m++) {
            int dd;
            reached = insn(b, m) || covering(d.b, b, m, dd);
        }
        if (!reached) note = "the flow does not reach " + at(d.b);
        return addrs.size();
    }

    // A stretch known by its last byte: nothing translated there, and the translated
    // instruction nearest before it ends the flow (a return or a jump), so that the
    // stretch runs from the byte after it to the last byte.
    std::string open_interp(const Decl &d) const {
        Loc e = loc(d.a);
        if (e.kind < 0) return "not in the ROM or a work-RAM image";
        for (int m = 0; m < 4; m++) {
            int dd;
            if (d.mx >= 0 && m != d.mx) continue;
            if (insn(e, m))
                return "the instruction at " + at(d.a) + " (M/X " + mxs(m) + ") is translated";
            if (const Insn *c = covering(d.a, e, m, dd))
                return at(d.a) + " lies inside the instruction at " + at(c->addr) + " (M/X " +
                       mxs(m) + "), which is translated";
        }
        auto it = cpu.insns.lower_bound(cpu_key(e, 0));
        while (it != cpu.insns.begin()) {
            const Insn &in = (--it)->second;
            // Code does not run on from another bank or image.
            if (in.loc.kind != e.kind || in.loc.image != e.image ||
                (e.kind == 0 && !map_rom_same_bank_in(d.a >> 16, in.loc.idx, e.idx)))
                break;
            if (d.mx >= 0 && in.mx != d.mx) continue;
            if (in.loc.idx + (u32)in.len > e.idx)
                return at(d.a) + " lies inside the instruction at " + at(in.addr) + " (M/X " +
                       mxs(in.mx) + "), which is translated";
            if (!flow_stops(in.b[0]))
                return "the instruction before it at " + at(in.addr) + " (M/X " + mxs(in.mx) +
                       ") goes on into it";
            return "";
        }
        return "no translated code before it";
    }

    std::string interp(const Decl &d) const {
        if (d.open) return open_interp(d);
        Loc a = loc(d.a), b = loc(d.b);
        if (a.kind < 0 || b.kind != a.kind) return "not in the ROM or a work-RAM image";
        for (auto it = cpu.insns.lower_bound(cpu_key(a, 0));
             it != cpu.insns.end() && it->first <= cpu_key(b, 3); ++it)
            if (d.mx < 0 || it->second.mx == d.mx)
                return "the instruction at " + at(it->second.addr) + " (M/X " + mxs(it->second.mx) +
                       ") is translated";
        for (int m = 0; m < 4; m++) {
            int dd;
            if (d.mx >= 0 && m != d.mx) continue;
            if (const Insn *c = covering(d.a, a, m, dd))
                return at(d.a) + " lies inside the instruction at " + at(c->addr) + " (M/X " +
                       mxs(m) + "), which is translated";
        }
        return "";
    }

    std::string table(int decl) const {
        const Decl &d = man.decls[decl];
        for (size_t t = 0; t < man.tables.size() && t < cpu.table_targets.size(); t++) {
            if (man.tables[t].decl != decl) continue;
            const auto &targets = cpu.table_targets[t];
            u32 w = (u32)man.tables[t].stride;
            for (size_t i = 0; i < targets.size(); i++) {
                std::string why = code_any(targets[i], d.mx);
                if (!why.empty())
                    return "entry " + std::to_string(i) + " at " + at(d.a + (u32)i * w) + " -> " +
                           at(targets[i]) + ": " + why;
            }
            if (targets.size() < d.count)
                return "entry " + std::to_string(targets.size()) + " lies outside the ROM";
        }
        return "";
    }

    std::string vfunc(const Decl &d) const {
        long long s = vxg_offset(d.a), e = vxg_offset(d.b);
        if (s < 0 || e < 0) return "not a coprocessor program address";
        if (!vxg.owner.count((u32)s)) return "no translated coprocessor code at " + at(d.a);
        auto addr_of = [&](u32 o) { return (d.a & 0xFF0000) | (u16)(d.a + (o - (u32)s)); };
        for (u32 k = 1; k <= 2; k++)
            if (s >= k && vxg.owner.count((u32)s - k) &&
                (u32)vxg_length(rom.bytes[((u32)s - k) & mask]) > k)
                return at(d.a) + " lies inside the instruction at " + at(addr_of((u32)s - k));
        u32 off = (u32)s, end = map_vxg_rom_bank_end(d.a >> 16, off);
        // Without a count the function must still end on an instruction at its last address.
        for (u32 i = 1; d.count ? i <= d.count : off <= (u32)e; i++) {
            if (!vxg.owner.count(off))
                return "instruction " + std::to_string(i) + " at " + at(addr_of(off)) +
                       " is not translated";
            u32 len = (u32)vxg_length(rom.bytes[off & mask]);
            if (!d.count && off + len - 1 >= (u32)e) {
                if ((u32)e == off || (u32)e == off + len - 1) return "";
                return at(d.b) + " lies inside the instruction at " + at(addr_of(off));
            }
            if (i == d.count) {
                if ((u32)e == off || (u32)e == off + len - 1) return "";
                std::string why =
                    std::to_string(d.count) + " instructions end at " + at(addr_of(off));
                if (len > 1) why += "-" + at(addr_of(off + len - 1));
                // Where the declared end really falls, when it is an instruction near by.
                u32 o = (u32)s;
                for (u32 n = 1; n <= d.count + 256 && o <= (u32)e; n++) {
                    u32 l = (u32)vxg_length(rom.bytes[o & mask]);
                    if (o == (u32)e || o + l - 1 == (u32)e) {
                        why += "; " + at(d.b) + " ends instruction " + std::to_string(n);
                        break;
                    }
                    o += l;
                }
                return why;
            }
            off += len;
            if (off >= end) return "runs past the end of its bank";
        }
        return "";
    }

    // Blocks declared at one M/X that the flow reaches at another, where the flow is sure
    // of the bits that differ: a REP or SEP earlier in the same block set them. Lines
    // that declare the address at the M/X reached (or at all four) make it no warning.
    std::vector<Outcome> reached_elsewhere() const {
        std::map<u32, std::vector<int>> blocks; // place -> block lines at one M/X
        std::set<u32> allowed;                  // place * 4 + M/X declared by some line
        for (size_t i = 0; i < man.decls.size(); i++) {
            const Decl &d = man.decls[i];
            bool seed = seeds_flow(d.kind);
            Loc l = loc(d.a);
            if (!seed || l.kind < 0) continue;
            u32 p = cpu_key(l, 0) >> 2;
            for (int m = 0; m < 4; m++)
                if (d.mx < 0 || d.mx == m) allowed.insert(p * 4 + m);
            if (d.kind == Fact::Block && d.mx >= 0) blocks[p].push_back((int)i);
        }
        std::vector<Outcome> out;
        std::set<int> told;
        for (u32 start : cpu.starts) {
            u8 sure = 0; // M/X bits a REP or SEP of this block set
            u32 set_at = 0;
            for (u32 k = start, n = 0; n < 4096; n++) {
                auto it = cpu.insns.find(k);
                if (it == cpu.insns.end()) break;
                const Insn &in = it->second;
                const u8 op = in.b[0];
                const long long to = flow_has_target(op) ? (long long)in.target() : -1;
                Loc l = to < 0 ? Loc{} : loc((u32)to);
                auto b = l.kind < 0 ? blocks.end() : blocks.find(cpu_key(l, 0) >> 2);
                if (b != blocks.end() && !allowed.count((cpu_key(l, 0) >> 2) * 4 + in.mx))
                    for (int i : b->second) {
                        const Decl &d = man.decls[i];
                        if ((d.mx ^ in.mx) & ~sure || told.count(i)) continue;
                        told.insert(i);
                        out.push_back({i, false,
                                       "the flow reaches it at M/X " + mxs(in.mx) + " from " +
                                           at(in.addr) + ", after the REP/SEP at " + at(set_at)});
                    }
                const MxEffect e = flow_mx(in.b);
                if (e.kind == MxEffect::SETS) set_at = in.addr;
                sure = e.known(sure);
                if (!in.ft || cpu.starts.count(in.next_key)) break;
                k = in.next_key;
            }
        }
        std::sort(out.begin(), out.end(),
                  [](const Outcome &a, const Outcome &b) { return a.decl < b.decl; });
        return out;
    }
};

namespace {

// Code translated inside a stretch left to the interpreter at one M/X, at an M/X that no
// interp line there names: each such line warns once, naming the line the flow reaches the
// code from (the nearest seed, through branches, jumps and calls). A seed that states that
// M/X itself asks for the code and makes it no warning; a "*" seed, a REP/SEP on the way
// or code reached from no line does not.
std::vector<Outcome> interp_crossings(const Checker &c) {
    const Manifest &man = c.man;
    const CpuResult &cpu = c.cpu;
    std::vector<int> stretches;
    for (size_t i = 0; i < man.decls.size(); i++) {
        const Decl &d = man.decls[i];
        if (d.kind == Fact::Interp && d.mx >= 0 && !d.open) stretches.push_back((int)i);
    }
    if (stretches.empty()) return {};
    // Every instruction's nearest seed line: lines that state the M/X go first, so that
    // they win over "*" lines at one distance.
    std::map<u32, int> from;
    std::deque<u32> q;
    auto source = [&](u32 addr, int mx, int decl) {
        Loc l = c.loc(addr);
        if (l.kind < 0) return;
        for (int m = 0; m < 4; m++) {
            u32 k = cpu_key(l, m);
            if ((mx < 0 || mx == m) && cpu.insns.count(k) && from.emplace(k, decl).second)
                q.push_back(k);
        }
    };
    for (int pass = 0; pass < 2; pass++) {
        for (size_t i = 0; i < man.decls.size(); i++) {
            const Decl &d = man.decls[i];
            bool seed = seeds_flow(d.kind);
            if (seed && (d.mx < 0) == (pass == 1)) source(d.a, d.mx, (int)i);
        }
        for (size_t t = 0; t < man.tables.size() && t < cpu.table_targets.size(); t++)
            if ((man.tables[t].mx < 0) == (pass == 1))
                for (u32 a : cpu.table_targets[t])
                    source(a, man.tables[t].mx, man.tables[t].decl);
    }
    while (!q.empty()) {
        u32 k = q.front();
        q.pop_front();
        const Insn &in = cpu.insns.at(k);
        int decl = from[k];
        std::vector<u32> next(in.near, in.near + in.n_near);
        // Besides the branch targets and the next instruction: a jump's or call's target
        // and where a call comes back to.
        const u8 op = in.b[0];
        std::vector<u32> far;
        if (flow_has_target(op)) far.push_back(in.target());
        if (flow_calls(op)) far.push_back(in.next());
        for (u32 a : far) {
            Loc l = c.loc(a);
            if (l.kind >= 0) next.push_back(cpu_key(l, in.mx));
        }
        for (u32 n : next)
            if (cpu.insns.count(n) && from.emplace(n, decl).second) q.push_back(n);
    }
    // Each piece of code is told at the first interp line around it, once per line.
    // (None when one of them names the M/X: a mismatch, which the line's check reports.)
    auto around = [&](const Insn &in) {
        int first = -1;
        for (int i : stretches) {
            const Decl &d = man.decls[i];
            Loc a = c.loc(d.a), b = c.loc(d.b);
            if (a.kind != in.loc.kind || in.loc.idx < a.idx || in.loc.idx > b.idx) continue;
            if (d.mx == in.mx) return -1;
            if (first < 0) first = i;
        }
        return first;
    };
    std::vector<Outcome> out;
    for (int i : stretches) {
        const Decl &d = man.decls[i];
        Loc a = c.loc(d.a), b = c.loc(d.b);
        if (a.kind < 0 || b.kind != a.kind) continue;
        for (auto it = cpu.insns.lower_bound(cpu_key(a, 0));
             it != cpu.insns.end() && it->first <= cpu_key(b, 3); ++it) {
            const Insn &in = it->second;
            auto f = from.find(it->first);
            int seed = f == from.end() ? -1 : f->second;
            if ((seed >= 0 && man.decls[seed].mx == in.mx) || around(in) != i) continue;
            std::string why = "the instruction at " + at(in.addr) + " is translated at M/X " +
                              mxs(in.mx) + ", which the line does not name; the flow reaches it ";
            why += seed < 0 ? std::string("from no manifest line")
                            : "from " + man.where(man.decls[seed]) + ": " + man.decls[seed].text;
            out.push_back({i, false, why});
            break;
        }
    }
    return out;
}

// vxg_hd_skip: a translated coprocessor instruction that plots; not after an ALT1, with
// which the same opcode reads a pixel instead.
std::string hd_skip(const Rom &rom, const VxgResult &vxg, const Decl &d) {
    long long o = vxg_offset(d.a);
    if (o < 0) return "not a coprocessor program address";
    u32 off = (u32)o, mask = rom.size() - 1;
    if (!vxg.owner.count(off)) return "no translated coprocessor instruction at " + at(d.a);
    VxgProbe<false> here;
    vxg_op_at(here, rom.bytes[off & mask]);
    if (!here.e.plots) return "the instruction at " + at(d.a) + " does not plot";
    u8 op = off ? rom.bytes[(off - 1) & mask] : 0;
    if (off && vxg.owner.count(off - 1) && vxg_length(op) == 1) {
        VxgProbe<false> before;
        vxg_op_at(before, op);
        if (before.f & SFR_ALT1)
            return "after the ALT1 at " + at(flow_step(d.a, -1)) + " the instruction at " +
                   at(d.a) + " reads a pixel";
    }
    return "";
}

} // namespace

std::string confirm_code(const Checker &c, int i, Report &) {
    const Decl &d = c.man.decls[i];
    return c.code_any(d.a, d.mx);
}

// Its first address as a block's, and its count of our blocks beside the declared one.
std::string confirm_range(const Checker &c, int i, Report &r) {
    const Decl &d = c.man.decls[i];
    std::string why = c.code_any(d.a, d.mx);
    RangeCount rc{i, 0, ""};
    rc.ours = c.range_count(d, rc.note);
    r.ranges.push_back(rc);
    return why;
}

std::string confirm_interp(const Checker &c, int i, Report &) { return c.interp(c.man.decls[i]); }
std::string confirm_table(const Checker &c, int i, Report &) { return c.table(i); }
std::string confirm_vfunc(const Checker &c, int i, Report &) { return c.vfunc(c.man.decls[i]); }
std::string confirm_hd_skip(const Checker &c, int i, Report &) {
    return hd_skip(c.rom, c.vxg, c.man.decls[i]);
}

Report confirm(const Rom &rom, const Manifest &man, const CpuResult &cpu, const VxgResult &vxg) {
    Checker c{rom, man, cpu, vxg, rom.size() - 1, {}};
    Report r;
    r.cpu = &cpu;
    r.vxg = &vxg;
    for (size_t i = 0; i < man.decls.size(); i++) {
        const Decl &d = man.decls[i];
        if (!checked(d.kind)) continue;
        std::string why = kind_of(d.kind).confirm(c, (int)i, r);
        r.outcomes.push_back({(int)i, !why.empty(), why});
        if (!why.empty()) r.mismatches++;
    }
    r.mx_warnings = c.reached_elsewhere();
    for (Outcome &o : interp_crossings(c))
        r.mx_warnings.push_back(std::move(o));
    for (size_t j = 0; j < man.pointer_decls.size() && j < cpu.pointer_reached.size(); j++) {
        const Decl &d = man.decls[man.pointer_decls[j]];
        u8 found = cpu.pointer_reached[j];
        if (d.mx < 0 ? found != 0 : (found >> d.mx) & 1)
            r.pointers_found.push_back(man.pointer_decls[j]);
    }
    return r;
}

std::string report_summary(const Manifest &man, const Report &r) {
    u64 declared = r.outcomes.size();
    std::string s = std::to_string(man.files.size()) + " manifest files, " + grouped(declared) +
                    " lines checked: " + grouped(declared - r.mismatches) + " confirmed, " +
                    grouped(r.mismatches) + " mismatched, " +
                    std::to_string(man.warnings.size() + r.mx_warnings.size()) + " warnings";
    if (r.cpu && r.vxg)
        s += "; 65816 " + grouped(r.cpu->records) + " records in " + grouped(r.cpu->functions) +
             " functions, coprocessor " + grouped(r.vxg->records) + " in " +
             grouped(r.vxg->functions);
    return s;
}

std::string report_text(const Manifest &man, const Report &r, const std::string &rom_name) {
    auto pad = [](std::string s, size_t w, bool right) {
        if (s.size() >= w) return s;
        return right ? std::string(w - s.size(), ' ') + s : s + std::string(w - s.size(), ' ');
    };
    std::string t = "Manifests checked against " + rom_name + "\n";
    t += "Summary: " + report_summary(man, r) + "\n\n";

    std::vector<u64> decl(man.files.size()), bad(man.files.size()), other(man.files.size());
    for (const Decl &d : man.decls)
        if (!checked(d.kind)) other[d.file]++;
    for (const Outcome &o : r.outcomes) {
        decl[man.decls[o.decl].file]++;
        bad[man.decls[o.decl].file] += o.mismatch;
    }
    size_t w = 4;
    for (auto &f : man.files)
        w = std::max(w, f.size());
    t += pad("file", w, false) + "  declared  confirmed  mismatched  (read as given)\n";
    for (size_t f = 0; f < man.files.size(); f++)
        t += pad(man.files[f], w, false) + pad(grouped(decl[f]), 10, true) +
             pad(grouped(decl[f] - bad[f]), 11, true) + pad(grouped(bad[f]), 12, true) +
             pad(grouped(other[f]), 17, true) + "\n";

    t += "\nMismatches: " + grouped(r.mismatches) + "\n";
    for (const Outcome &o : r.outcomes)
        if (o.mismatch)
            t +=
                man.where(man.decls[o.decl]) + ": " + man.decls[o.decl].text + ": " + o.what + "\n";
    if (!man.warnings.empty() || !r.mx_warnings.empty()) {
        t += "\nWarnings: " + std::to_string(man.warnings.size() + r.mx_warnings.size()) + "\n";
        for (auto &x : man.warnings)
            t += x + "\n";
        for (const Outcome &o : r.mx_warnings)
            t += man.where(man.decls[o.decl]) + ": warning: " + man.decls[o.decl].text + ": " +
                 o.what + "\n";
    }
    t += "\nRanges (a different count of blocks is no mismatch: our block boundaries may differ)\n";
    for (const RangeCount &rc : r.ranges) {
        const Decl &d = man.decls[rc.decl];
        t += man.where(d) + ": " + at(d.a) + "-" + at(d.b) + " " + (d.mx < 0 ? "*" : mxs(d.mx)) +
             "  ours " + grouped(rc.ours) + "  declared " + (d.count ? grouped(d.count) : "-") +
             (rc.note.empty() ? "" : "  (" + rc.note + ")") + "\n";
    }
    t += "\nPointer targets the flow reaches without their lines: " +
         std::to_string(r.pointers_found.size()) + "\n";
    for (int i : r.pointers_found)
        t += man.where(man.decls[i]) + ": " + man.decls[i].text + "\n";
    if (r.cpu && r.vxg) {
        t += "\nGenerated tables            ours    shipped\n";
        auto row = [&](const char *name, u64 ours, u64 shipped) {
            t += pad(name, 22, false) + pad(grouped(ours), 10, true) +
                 pad(grouped(shipped), 11, true) + "\n";
        };
        row("65816 records", r.cpu->records, SHIPPED_RECORDS);
        row("65816 functions", r.cpu->functions, SHIPPED_FUNCTIONS);
        row("RAM-code records", r.cpu->ram_records, SHIPPED_RAM_RECORDS);
        row("coprocessor records", r.vxg->records, SHIPPED_VXG_RECORDS);
        row("coprocessor functions", r.vxg->functions, SHIPPED_VXG_FUNCTIONS);
    }
    return t;
}
