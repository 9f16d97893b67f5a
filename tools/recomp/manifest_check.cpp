// The manifests' lines checked against each other: contradictions are errors at the later
// line, the same fact written twice a warning naming both places.
#include <algorithm>
#include <map>

#include "tools/recomp/manifest_kinds.h"

namespace {

// The same fact, however it was spelled.
std::string canonical(const Decl &d) {
    const Kind &k = kind_of(d.kind);
    std::string s = k.name + std::string(" ") + std::to_string(place_of(k.a, d.a));
    if (is_address(k.b)) s += " " + std::to_string(place_of(k.b, d.b));
    return s + " " + std::to_string(d.count) + " " + std::to_string(d.mx) + " " + d.format +
           (d.open ? " .. " : " ") + (k.b == Value::Bank ? std::to_string((int)d.b) : "");
}

struct Span {
    u64 lo, hi;
    int decl;
};

int table_stride(const Decl &d) {
    TableFormat f;
    return table_format(d.format, f) ? f.stride : 2;
}

// Contradictions between lines, and repeats (warnings): one check a function.
struct CrossCheck {
    Manifest &m;
    std::string &errors;
    std::vector<int> dup;   // per line: it repeats an earlier one
    std::vector<char> told; // per line: a contradiction was said

    void say(const Decl &d, const std::string &why) { errors += m.where(d) + ": " + why + "\n"; }

    void repeats() {
        std::map<std::string, int> seen;
        dup.assign(m.decls.size(), 0);
        for (size_t i = 0; i < m.decls.size(); i++) {
            auto [it, fresh] = seen.try_emplace(canonical(m.decls[i]), (int)i);
            if (!fresh) {
                dup[i] = 1;
                m.warnings.push_back(m.where(m.decls[i]) + ": warning: the same fact as " +
                                     m.where(m.decls[it->second]));
            }
        }
    }

    // Code starts inside bytes that are never translated (at that M/X). A coprocessor
    // function may span an address left to the interpreter when that address is no
    // instruction boundary of it (a delay slot's operand), which only the ROM can tell.
    // The spans are kept per M/X, sorted, with the furthest end reached so far, so that
    // each start is looked up, not compared with every span.
    void starts_inside(const std::vector<Span> &excl, const std::vector<Span> &vexcl) {
        struct Reach {
            std::vector<Span> spans; // by lo
            std::vector<int>
                widest; // per span: the one reaching furthest among it and those before
        };
        auto reach = [&](std::vector<Span> v) {
            std::sort(v.begin(), v.end(), [](const Span &a, const Span &b) {
                return a.lo != b.lo ? a.lo < b.lo : a.decl < b.decl;
            });
            Reach r{std::move(v), {}};
            for (size_t i = 0; i < r.spans.size(); i++)
                r.widest.push_back(
                    i && r.spans[r.widest[i - 1]].hi >= r.spans[i].hi ? r.widest[i - 1] : (int)i);
            return r;
        };
        auto covering = [](const Reach &r, u64 a) -> const Span * {
            auto it = std::upper_bound(r.spans.begin(), r.spans.end(), a,
                                       [](u64 v, const Span &s) { return v < s.lo; });
            if (it == r.spans.begin()) return nullptr;
            const Span &w = r.spans[r.widest[it - r.spans.begin() - 1]];
            return w.hi >= a ? &w : nullptr;
        };
        std::vector<Span> by_mx[5]; // all four, then each M/X
        for (const Span &s : excl)
            by_mx[m.decls[s.decl].mx + 1].push_back(s);
        Reach cpu_excl[5], vxg_excl = reach(vexcl);
        for (int k = 0; k < 5; k++)
            cpu_excl[k] = reach(by_mx[k]);
        for (const Decl &d : m.decls) {
            const Kind &kind = kind_of(d.kind);
            if (!kind.starts) continue;
            bool cpu = kind.a != Value::VxgRom;
            u64 lo = place_of(kind.a, d.a);
            const Span *hit = nullptr;
            if (!cpu)
                hit = covering(vxg_excl, lo);
            else
                for (int k = 0; k < 5 && !hit; k++)
                    if (k == 0 || d.mx < 0 || k == d.mx + 1) hit = covering(cpu_excl[k], lo);
            if (hit)
                say(d, std::string(kind.name) + " starts inside '" + m.decls[hit->decl].text +
                           "' at " + m.where(m.decls[hit->decl]));
        }
    }

    // Overlapping spans of one kind must agree. A sweep in address order compares each
    // span with the spans it can disagree with, not with every span it overlaps; a line
    // that disagrees is reported once, with the first line it disagrees with, and is left
    // out of the comparisons after it.
    static void sorted(std::vector<Span> &v) {
        std::sort(v.begin(), v.end(), [](const Span &a, const Span &b) {
            return a.lo != b.lo ? a.lo < b.lo : a.hi != b.hi ? a.hi > b.hi : a.decl < b.decl;
        });
    }
    // Of the two lines, the later one is the fault.
    void conflict(int x, int y, const char *what) {
        int later = std::max(x, y), earlier = std::min(x, y);
        if (told[later]) return;
        told[later] = 1;
        say(m.decls[later],
            std::string(what) + " '" + m.decls[earlier].text + "' at " + m.where(m.decls[earlier]));
    }

    // Counted ranges: each lies inside the ones it overlaps (one range written twice, or
    // a part of a routine counted on its own inside the routine, with no more blocks
    // than the whole), so the ones still open form a chain and the innermost speaks for
    // all. A stretch without a count may lie anywhere.
    void ranges_agree(std::vector<Span> &ranges) {
        sorted(ranges);
        std::vector<const Span *> open;
        for (const Span &s : ranges) {
            const Decl &d = m.decls[s.decl];
            if (!d.count) continue;
            while (!open.empty() && open.back()->hi < s.lo)
                open.pop_back();
            if (!open.empty()) {
                const Span &o = *open.back();
                const Decl &od = m.decls[o.decl];
                bool same = o.lo == s.lo && od.count == d.count && od.mx == d.mx;
                bool inside =
                    s.hi <= o.hi && d.count <= od.count && !(o.lo == s.lo && o.hi == s.hi);
                if (!same && !inside) {
                    conflict(o.decl, s.decl, "overlaps with a different count or M/X:");
                    continue;
                }
            }
            open.push_back(&s);
        }
    }

    // Tables: the overlapping ones read their bytes one way (format, M/X, bank, entries
    // aligned), which any one of them shows; two starting at one address also agree on
    // their count.
    void tables_agree(std::vector<Span> &tables) {
        sorted(tables);
        const Span *far = nullptr, *prev = nullptr;
        for (const Span &s : tables) {
            const Decl &d = m.decls[s.decl];
            if (far && far->hi >= s.lo) {
                const Decl &f = m.decls[far->decl];
                u64 stride = (u64)table_stride(f);
                bool agree = f.format == d.format && f.mx == d.mx && f.b == d.b &&
                             (s.lo - far->lo) % stride == 0 &&
                             !(prev->lo == s.lo && m.decls[prev->decl].count != d.count);
                if (!agree) {
                    conflict(s.lo == prev->lo ? prev->decl : far->decl, s.decl,
                             "reads the bytes of a table another way:");
                    continue;
                }
            }
            if (!far || s.hi > far->hi || far->hi < s.lo) far = &s;
            prev = &s;
        }
    }

    // Coprocessor functions: overlapping lines are one function, with one start and, where
    // they give it, one count; its end may be written as its last instruction or its
    // last byte.
    void vfuncs_agree(std::vector<Span> &vfuncs) {
        sorted(vfuncs);
        const Span *far = nullptr, *counted = nullptr;
        for (const Span &s : vfuncs) {
            const Decl &d = m.decls[s.decl];
            if (far && far->hi >= s.lo) {
                const Span *c = counted && counted->lo == s.lo ? counted : nullptr;
                if (far->lo != s.lo || (d.count && c && m.decls[c->decl].count != d.count)) {
                    conflict(far->lo != s.lo ? far->decl : c->decl, s.decl,
                             "overlaps differently with");
                    continue;
                }
            } else {
                counted = nullptr;
            }
            if (!far || s.hi > far->hi || far->hi < s.lo) far = &s;
            if (d.count && !counted) counted = &s;
        }
    }

    // One callee, one count of data bytes.
    void callees() {
        std::map<u64, int> callee;
        for (size_t i = 0; i < m.decls.size(); i++) {
            const Decl &d = m.decls[i];
            if (kind_of(d.kind).overlap != Overlap::Callee || dup[i]) continue;
            auto [it, fresh] = callee.try_emplace(place(d.a), (int)i);
            if (!fresh)
                say(d, "another byte count for the callee of '" + m.decls[it->second].text +
                           "' at " + m.where(m.decls[it->second]));
        }
    }
};
} // namespace

void cross_check(Manifest &m, std::string &errors) {
    CrossCheck c{m, errors, {}, std::vector<char>(m.decls.size(), 0)};
    c.repeats();
    std::vector<Span> excl, ranges, tables, vfuncs, vexcl;
    for (size_t i = 0; i < m.decls.size(); i++) {
        const Decl &d = m.decls[i];
        if (c.dup[i]) continue;
        const Kind &k = kind_of(d.kind);
        const u64 lo = place_of(k.a, d.a), hi = place_of(k.b, d.b);
        switch (k.overlap) {
        case Overlap::Excludes:
            (k.a == Value::VxgRom ? vexcl : excl).push_back({lo, hi, (int)i});
            break;
        case Overlap::Counted: ranges.push_back({lo, hi, (int)i}); break;
        case Overlap::Table:
            tables.push_back({lo, lo + (u64)d.count * table_stride(d) - 1, (int)i});
            break;
        case Overlap::Function: vfuncs.push_back({lo, hi, (int)i}); break;
        case Overlap::Callee:
        case Overlap::None: break;
        }
    }
    c.starts_inside(excl, vexcl);
    c.ranges_agree(ranges);
    c.tables_agree(tables);
    c.vfuncs_agree(vfuncs);
    c.callees();
}
