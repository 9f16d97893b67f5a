// The manifests: what the ROM cannot tell the recompiler, one fact per line. The line
// forms are described in game/README.md. Every fact keeps its file and line, so that a
// malformed line, two lines that contradict each other and, with a ROM, a line the ROM
// does not bear out are reported where they were written.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/recomp/recomp.h"

namespace {

bool hexdigits(const std::string &s, size_t lo, size_t hi) {
    if (s.size() < lo || s.size() > hi) return false;
    for (char c : s)
        if (!std::isxdigit((unsigned char)c)) return false;
    return true;
}

// BB:AAAA (a leading $ allowed), or the six digits without the colon.
bool address(std::string s, u32 &v) {
    if (!s.empty() && s[0] == '$') s.erase(0, 1);
    auto colon = s.find(':');
    if (colon == std::string::npos) {
        if (!hexdigits(s, 6, 6)) return false;
        v = (u32)std::stoul(s, nullptr, 16);
        return true;
    }
    std::string bank = s.substr(0, colon), off = s.substr(colon + 1);
    if (!hexdigits(bank, 1, 2) || !hexdigits(off, 4, 4)) return false;
    v = (u32)std::stoul(bank, nullptr, 16) << 16 | (u32)std::stoul(off, nullptr, 16);
    return true;
}

bool hexnum(std::string s, u32 &v, size_t digits) {
    if (!s.empty() && s[0] == '$') s.erase(0, 1);
    if (!hexdigits(s, 1, digits)) return false;
    v = (u32)std::stoul(s, nullptr, 16);
    return true;
}

bool mx_of(const std::string &s, int &mx) {
    if (s == "*") {
        mx = -1;
        return true;
    }
    if (s.size() != 2 || (s[0] != '0' && s[0] != '1') || (s[1] != '0' && s[1] != '1')) return false;
    mx = (s[0] - '0') * 2 + (s[1] - '0');
    return true;
}

// Where a 65816 address's bytes are, as one number per byte of ROM or work RAM, for
// comparing lines that may spell one place with different banks (mirrors).
u64 place(u32 a) {
    if (i32 wi = map_wram_index(a); wi >= 0) return 1ull << 32 | (u32)wi;
    if (map_is_rom(a)) return map_rom_at(a);
    return 2ull << 32 | a;
}

u64 vplace(u32 a) {
    long long o = vxg_offset(a);
    return o < 0 ? 2ull << 32 | a : (u64)o;
}

const char *NAMES[] = {"block", "range",      "entry",    "pointer",  "interp",
                       "data",  "table",      "inline",   "image",    "vxg",
                       "vfunc", "vxg_interp", "vxg_hook", "noreturn", "vxg_hd_skip"};
constexpr int N_NAMES = sizeof NAMES / sizeof NAMES[0];

// What each directive takes after its name, for the word-count message.
const char *FORM[] = {
    "an address and M/X",
    "a first and last address, [a block count] and M/X",
    "an address and M/X",
    "an address and M/X",
    "one or two addresses (or '..' and the last) and [M/X]",
    "a first and last address",
    "an address, an entry count, a format, [a bank] and M/X",
    "an address and a byte count",
    "a work-RAM address, a ROM address and a hexadecimal size",
    "an address",
    "a first and last address and [an instruction count]",
    "a first and last address",
    "an address and [a name]",
    "an address",
    "an address",
};

struct Reader {
    Manifest &m;
    std::string &errors;
    int file = 0, line = 0;

    void error(const std::string &why) {
        errors += m.files[file] + ":" + std::to_string(line) + ": " + why + "\n";
    }

    bool addr(const std::string &s, u32 &v) {
        if (address(s, v)) return true;
        error("bad address '" + s + "' (BB:AAAA in hexadecimal)");
        return false;
    }
    bool count(const std::string &s, u32 &v) {
        bool dec = !s.empty() && s.size() <= 9 &&
                   std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!dec) {
            error("count '" + s + "' is not decimal");
            return false;
        }
        v = (u32)std::stoul(s);
        if (v == 0) {
            error("count must be at least 1");
            return false;
        }
        return true;
    }
    bool mx(const std::string &s, int &v) {
        if (mx_of(s, v)) return true;
        error("bad M/X '" + s + "' (two digits 0 or 1, M then X, or *)");
        return false;
    }
    bool ordered(u64 a, u64 b) {
        if ((a >> 32) != (b >> 32))
            error("the first and last address lie in different memories");
        else if (b < a)
            error("the last address comes before the first");
        return (a >> 32) == (b >> 32) && b >= a;
    }

    // Whether directive k has lo to hi words after it (n with its name).
    bool words(int k, size_t n, size_t lo, size_t hi) {
        if (n >= lo && n <= hi) return true;
        error(std::string(NAMES[k]) + " takes " + FORM[k] + ": " + std::to_string(n - 1) +
              " words after it");
        return false;
    }

    // interp: M/X, when given, leaves only that state to the interpreter.
    bool read_interp(const std::vector<std::string> &t, Decl &d, int k) {
        const size_t n = t.size();
        if (t.size() >= 2 && t[1] == "..") {
            // Only the last byte is known: the stretch starts after the code before it.
            d.open = true;
            if (!words(k, n, 3, 4) || !addr(t[2], d.a) || (n == 4 && !mx(t[3], d.mx))) return false;
            d.b = d.a;
            return true;
        }
        if (!words(k, n, 2, 4) || !addr(t[1], d.a)) return false;
        d.b = d.a;
        size_t last = n;
        u32 v;
        if (n >= 3 && !address(t[n - 1], v)) {
            if (!mx(t[n - 1], d.mx)) return false;
            last = n - 1;
        }
        if (last == 4) {
            error(std::string("interp takes ") + FORM[k] + ": " + std::to_string(n - 1) +
                  " words after it");
            return false;
        }
        return !(last == 3 && (!addr(t[2], d.b) || !ordered(place(d.a), place(d.b))));
    }

    bool read_table(const std::vector<std::string> &t, Decl &d, int k) {
        const size_t n = t.size();
        if (!words(k, n, 5, 6) || !addr(t[1], d.a) || !count(t[2], d.count)) return false;
        d.format = t[3];
        TableFormat f;
        if (!table_format(d.format, f)) {
            error("unknown table format '" + d.format +
                  "' (word, long, rts, rtl, blong or brtl, then @offset and /stride)");
            return false;
        }
        d.b = (u32)-1;
        if (n == 5) return mx(t[4], d.mx);
        // M/X is the last word. A bank written after it is read too, while the two
        // cannot be taken for each other.
        int m4, m5;
        u32 k4, k5;
        bool is4 = mx_of(t[4], m4), is5 = mx_of(t[5], m5);
        bool bank4 = hexnum(t[4], k4, 2), bank5 = hexnum(t[5], k5, 2);
        if (is4 && is5 && bank4 && bank5) {
            error("cannot tell the bank from M/X in '" + t[4] + " " + t[5] +
                  "': write the bank with a $ before M/X");
            return false;
        } else if (is5 && bank4) {
            d.mx = m5, d.b = k4;
        } else if (is4 && bank5) {
            d.mx = m4, d.b = k5;
        } else {
            error("bad bank or M/X in '" + t[4] + " " + t[5] + "' (a bank BB, then M/X)");
            return false;
        }
        return true;
    }

    // One line's words (no comment, at least one word).
    void read(const std::vector<std::string> &t, const std::string &text) {
        int k = -1;
        for (int i = 0; i < N_NAMES; i++)
            if (t[0] == NAMES[i]) k = i;
        if (k < 0) {
            error("unknown directive '" + t[0] + "'");
            return;
        }
        Decl d;
        d.kind = (Fact)k;
        d.file = file;
        d.line = line;
        d.text = text;
        size_t n = t.size();
        auto words = [&](size_t lo, size_t hi) { return this->words(k, n, lo, hi); };
        switch (d.kind) {
        case Fact::Block:
        case Fact::Entry:
        case Fact::Pointer:
            if (!words(3, 3) || !addr(t[1], d.a) || !mx(t[2], d.mx)) return;
            break;
        case Fact::Range:
            // A stretch of blocks whose number is not stated leaves the count out.
            if (!words(4, 5) || !addr(t[1], d.a) || !addr(t[2], d.b) ||
                (n == 5 && !count(t[3], d.count)) || !mx(t[n - 1], d.mx) ||
                !ordered(place(d.a), place(d.b)))
                return;
            break;
        case Fact::Interp:
            if (!read_interp(t, d, k)) return;
            break;
        case Fact::Data:
            if (!words(3, 3) || !addr(t[1], d.a) || !addr(t[2], d.b) ||
                !ordered(place(d.a), place(d.b)))
                return;
            break;
        case Fact::Table:
            if (!read_table(t, d, k)) return;
            break;
        case Fact::Inline:
            if (!words(3, 3) || !addr(t[1], d.a) || !count(t[2], d.count)) return;
            break;
        case Fact::Image:
            if (!words(4, 4) || !addr(t[1], d.a) || !addr(t[2], d.b)) return;
            if (!hexnum(t[3], d.count, 5) || d.count == 0 || d.count > WRAM_SIZE) {
                error("bad image size '" + t[3] + "' (hexadecimal, 1 to 20000)");
                return;
            }
            break;
        case Fact::Vxg:
        case Fact::Noreturn:
        case Fact::VxgHdSkip:
            if (!words(2, 2) || !addr(t[1], d.a)) return;
            break;
        case Fact::VxgHook:
            // The name tells the HD renderer which of its hooks this is.
            if (!words(2, 3) || !addr(t[1], d.a)) return;
            if (n == 3) {
                d.format = t[2];
                bool ok = d.format[0] >= 'a' && d.format[0] <= 'z' &&
                          std::all_of(d.format.begin(), d.format.end(), [](char c) {
                              return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                          });
                if (!ok) {
                    error("bad hook name '" + d.format + "' (lower-case letters, digits and _)");
                    return;
                }
            }
            break;
        case Fact::Vfunc:
            if (!words(3, 4) || !addr(t[1], d.a) || !addr(t[2], d.b) ||
                (n == 4 && !count(t[3], d.count)) || !ordered(vplace(d.a), vplace(d.b)))
                return;
            break;
        case Fact::VxgInterp:
            if (!words(3, 3) || !addr(t[1], d.a) || !addr(t[2], d.b) ||
                !ordered(vplace(d.a), vplace(d.b)))
                return;
            break;
        }
        m.decls.push_back(d);
    }
};

bool is_seed(Fact k) { return k == Fact::Block || k == Fact::Entry || k == Fact::Pointer; }

// The same fact, however it was spelled.
std::string canonical(const Decl &d) {
    bool cpu = d.kind != Fact::Vxg && d.kind != Fact::Vfunc && d.kind != Fact::VxgInterp &&
               d.kind != Fact::VxgHook && d.kind != Fact::VxgHdSkip;
    auto p = [&](u32 a) { return std::to_string(cpu ? place(a) : vplace(a)); };
    std::string s = NAMES[(int)d.kind] + std::string(" ") + p(d.a);
    if (d.kind == Fact::Range || d.kind == Fact::Interp || d.kind == Fact::Data ||
        d.kind == Fact::Vfunc || d.kind == Fact::VxgInterp || d.kind == Fact::Image)
        s += " " + p(d.b);
    return s + " " + std::to_string(d.count) + " " + std::to_string(d.mx) + " " + d.format +
           (d.open ? " .. " : " ") + (d.kind == Fact::Table ? std::to_string((int)d.b) : "");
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
            bool cpu = is_seed(d.kind) || d.kind == Fact::Range;
            if (!cpu && d.kind != Fact::Vxg) continue;
            u64 lo = cpu ? place(d.a) : vplace(d.a);
            const Span *hit = nullptr;
            if (!cpu)
                hit = covering(vxg_excl, lo);
            else
                for (int k = 0; k < 5 && !hit; k++)
                    if (k == 0 || d.mx < 0 || k == d.mx + 1) hit = covering(cpu_excl[k], lo);
            if (hit)
                say(d, std::string(NAMES[(int)d.kind]) + " starts inside '" +
                           m.decls[hit->decl].text + "' at " + m.where(m.decls[hit->decl]));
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
            if (d.kind != Fact::Inline || dup[i]) continue;
            auto [it, fresh] = callee.try_emplace(place(d.a), (int)i);
            if (!fresh)
                say(d, "another byte count for the callee of '" + m.decls[it->second].text +
                           "' at " + m.where(m.decls[it->second]));
        }
    }
};

void cross_check(Manifest &m, std::string &errors) {
    CrossCheck c{m, errors, {}, std::vector<char>(m.decls.size(), 0)};
    c.repeats();
    std::vector<Span> excl, ranges, tables, vfuncs, vexcl;
    for (size_t i = 0; i < m.decls.size(); i++) {
        const Decl &d = m.decls[i];
        if (c.dup[i]) continue;
        int w = table_stride(d);
        switch (d.kind) {
        case Fact::Interp:
        case Fact::Data: excl.push_back({place(d.a), place(d.b), (int)i}); break;
        case Fact::Range: ranges.push_back({place(d.a), place(d.b), (int)i}); break;
        case Fact::Table:
            tables.push_back({place(d.a), place(d.a) + (u64)d.count * w - 1, (int)i});
            break;
        case Fact::Vfunc: vfuncs.push_back({vplace(d.a), vplace(d.b), (int)i}); break;
        case Fact::VxgInterp: vexcl.push_back({vplace(d.a), vplace(d.b), (int)i}); break;
        default: break;
        }
    }
    c.starts_inside(excl, vexcl);
    c.ranges_agree(ranges);
    c.tables_agree(tables);
    c.vfuncs_agree(vfuncs);
    c.callees();
}

// The translators' view of the lines.
void gather(Manifest &m) {
    for (size_t i = 0; i < m.decls.size(); i++) {
        const Decl &d = m.decls[i];
        switch (d.kind) {
        case Fact::Block:
        case Fact::Entry:
        case Fact::Range: m.entries.push_back({d.a, d.mx}); break;
        case Fact::Pointer:
            m.pointers.push_back({d.a, d.mx});
            m.pointer_decls.push_back((int)i);
            break;
        case Fact::Interp:
            // Where an open stretch starts only the ROM tells: the flow must find no code
            // in it on its own, which the report checks.
            if (d.open) break;
            if (d.mx >= 0)
                m.interp_mx.push_back({d.a, d.b, d.mx});
            else
                m.data.push_back({d.a, d.b});
            break;
        case Fact::Data: m.data.push_back({d.a, d.b}); break;
        case Fact::Table: {
            TableFormat f;
            table_format(d.format, f);
            m.tables.push_back({d.a, d.count, f.base, d.mx, d.b == (u32)-1 ? -1 : (int)d.b, (int)i,
                                f.offset, f.stride});
            break;
        }
        case Fact::Noreturn: m.noreturn.push_back(d.a); break;
        case Fact::Inline: m.inline_data[d.a] = d.count; break;
        case Fact::Image: {
            // The work-RAM index of a bank $7E/$7F or low-RAM address; the ROM offset of
            // a LoROM address.
            u32 index = map_wram_bank(d.a >> 16) ? d.a & (WRAM_SIZE - 1) : d.a & 0xFFFF;
            u32 src = map_low_rom_offset(d.b >> 16, d.b);
            m.images.push_back({index, src, d.count});
            break;
        }
        case Fact::Vxg: m.vxg_entries.push_back(d.a); break;
        case Fact::Vfunc: m.vxg_funcs.push_back(d.a); break;
        case Fact::VxgInterp: m.vxg_interp.push_back({d.a, d.b}); break;
        case Fact::VxgHook: {
            u32 offset = map_low_rom_offset(d.a >> 16, d.a);
            m.vxg_hooks.insert(offset);
            if (!d.format.empty()) m.vxg_hook_names.push_back({d.format, offset, (int)i});
            break;
        }
        // Matched on the program bank register, which has 7 bits: a mirror bank $80 up
        // is spelled as the coprocessor sees it.
        case Fact::VxgHdSkip:
            m.vxg_hd_skips.push_back({map_vxg_bank(d.a >> 16) << 16 | (d.a & 0xFFFF), (int)i});
            break;
        }
    }
}

} // namespace

bool table_format(const std::string &text, TableFormat &f) {
    std::string s = text;
    auto number = [](const std::string &w, int &v) {
        if (w.empty() || w.size() > 2 || !std::all_of(w.begin(), w.end(), ::isdigit)) return false;
        v = std::stoi(w);
        return true;
    };
    f = TableFormat{};
    auto slash = s.find('/');
    if (slash != std::string::npos) {
        if (!number(s.substr(slash + 1), f.stride)) return false;
        s.resize(slash);
    }
    auto at = s.find('@');
    if (at != std::string::npos) {
        if (!number(s.substr(at + 1), f.offset)) return false;
        s.resize(at);
    }
    f.base = s;
    if (s == "word" || s == "rts")
        f.width = 2;
    else if (s == "long" || s == "rtl" || s == "blong" || s == "brtl")
        f.width = 3;
    else
        return false;
    f.plus_one = s == "rts" || s == "rtl" || s == "brtl";
    f.bank_first = s == "blong" || s == "brtl";
    if (slash == std::string::npos) f.stride = f.offset + f.width;
    return f.offset + f.width <= f.stride;
}

bool manifest_read(const std::vector<std::pair<std::string, std::string>> &files, Manifest &m,
                   std::string &errors) {
    Reader r{m, errors};
    for (auto &[name, content] : files) {
        r.file = (int)m.files.size();
        m.files.push_back(name);
        std::istringstream f(content);
        std::string s;
        r.line = 0;
        while (std::getline(f, s)) {
            r.line++;
            // A NUL would cut every message that quotes the line.
            if (s.find('\0') != std::string::npos) {
                r.error("a NUL byte in the line");
                continue;
            }
            auto hash = s.find('#');
            if (hash != std::string::npos) s.resize(hash);
            std::istringstream in(s);
            std::vector<std::string> t;
            std::string text;
            for (std::string w; in >> w;) {
                text += (t.empty() ? "" : " ") + w;
                t.push_back(w);
            }
            if (!t.empty()) r.read(t, text);
        }
    }
    if (!errors.empty()) return false;
    cross_check(m, errors);
    if (!errors.empty()) return false;
    gather(m);
    return true;
}

bool manifest_load(const std::string &dir, Manifest &m) {
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    for (auto &e : std::filesystem::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".map") paths.push_back(e.path());
    if (ec) {
        std::fprintf(stderr, "recomp: cannot read manifests in %s\n", dir.c_str());
        return false;
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::pair<std::string, std::string>> files;
    for (auto &p : paths) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        if (!f) {
            std::fprintf(stderr, "recomp: cannot read %s\n", p.string().c_str());
            return false;
        }
        files.push_back({p.string(), ss.str()});
    }
    std::string errors;
    bool ok = manifest_read(files, m, errors);
    std::fwrite(errors.data(), 1, errors.size(), stderr);
    for (auto &w : m.warnings)
        std::fprintf(stderr, "%s\n", w.c_str());
    return ok;
}

bool hooks_header(const Manifest &m, std::string &text, std::string &errors) {
    text = "// Generated by recomp from the manifests' named vxg_hook lines and their vxg_hd_skip\n"
           "// lines; never edited. ROM offsets of the coprocessor instructions the HD renderer\n"
           "// hooks, and the plots it leaves out.\n"
           "#pragma once\n#include \"core/types.h\"\n\n#include <array>\n\n";
    auto from = [&](int decl) {
        const Decl &d = m.decls[decl];
        return std::filesystem::path(m.files[d.file]).filename().string() + ":" +
               std::to_string(d.line);
    };
    std::map<std::string, size_t> seen;
    bool ok = true;
    for (size_t i = 0; i < m.vxg_hook_names.size(); i++) {
        const Manifest::NamedHook &h = m.vxg_hook_names[i];
        auto [it, fresh] = seen.try_emplace(h.name, i);
        if (!fresh) {
            const Manifest::NamedHook &first = m.vxg_hook_names[it->second];
            if (first.offset != h.offset) {
                errors += m.where(m.decls[h.decl]) + ": the hook name '" + h.name +
                          "' is taken at " + m.where(m.decls[first.decl]) + "\n";
                ok = false;
            }
            continue;
        }
        std::string name = h.name;
        for (char &c : name)
            c = (char)std::toupper((unsigned char)c);
        char line[96];
        std::snprintf(line, sizeof line, "constexpr u32 VXG_HOOK_%s = 0x%06x;", name.c_str(),
                      h.offset);
        text += std::string(line) + " // " + from(h.decl) + "\n";
    }
    // An array, so that the port takes however many lines there are (none too).
    text +=
        "\n// From the vxg_hd_skip lines: coprocessor PLOTs (bank:address) whose pixels the HD\n"
        "// renderer leaves out, because its polygon hook has drawn them.\n"
        "constexpr std::array<u32, " +
        std::to_string(m.vxg_hd_skips.size()) + "> VXG_HD_SKIP_PLOTS = {\n";
    for (const Manifest::HdSkip &p : m.vxg_hd_skips)
        text += "    0x" + hex(p.addr, 6) + "u, // " + from(p.decl) + "\n";
    text += "};\n";
    return ok;
}
