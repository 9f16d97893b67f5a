// The manifests: what the ROM cannot tell the recompiler, one fact per line. The line
// forms are described in game/README.md. Every fact keeps its file and line, so that a
// malformed line, two lines that contradict each other and, with a ROM, a line the ROM
// does not bear out are reported where they were written.
#include <algorithm>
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
    u32 bank = (a >> 16) & 0xFF, off = a & 0xFFFF;
    if ((bank & 0xFE) == 0x7E) return 1ull << 32 | (a & 0x1FFFF);
    if (!(bank & 0x40) && off < 0x2000) return 1ull << 32 | off;
    if (bank & 0x40) return (bank & 0x60) == 0x40 ? a & 0x1FFFFF : 2ull << 32 | a;
    if (off & 0x8000) return (bank & 0x3F) * 0x8000u + (off & 0x7FFF);
    return 2ull << 32 | a;
}

u64 vplace(u32 a) {
    long long o = vxg_offset(a);
    return o < 0 ? 2ull << 32 | a : (u64)o;
}

const char *NAMES[] = {"block",  "range", "entry", "pointer", "interp",     "data",     "table",
                       "inline", "image", "vxg",   "vfunc",   "vxg_interp", "vxg_hook", "noreturn"};
constexpr int N_NAMES = sizeof NAMES / sizeof NAMES[0];

// What each directive takes after its name, for the word-count message.
const char *FORM[] = {
    "an address and M/X",
    "a first and last address, [a block count] and M/X",
    "an address and M/X",
    "an address and M/X",
    "one or two addresses and [M/X]",
    "a first and last address",
    "an address, an entry count, a format, [a bank] and M/X",
    "an address and a byte count",
    "a work-RAM address, a ROM address and a hexadecimal size",
    "an address",
    "a first and last address and [an instruction count]",
    "a first and last address",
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
        auto words = [&](size_t lo, size_t hi) {
            if (n >= lo && n <= hi) return true;
            error(std::string(NAMES[k]) + " takes " + FORM[k] + ": " + std::to_string(n - 1) +
                  " words after it");
            return false;
        };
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
        case Fact::Interp: {
            // M/X, when given, leaves only that state to the interpreter.
            if (!words(2, 4) || !addr(t[1], d.a)) return;
            d.b = d.a;
            size_t last = n;
            u32 v;
            if (n >= 3 && !address(t[n - 1], v)) {
                if (!mx(t[n - 1], d.mx)) return;
                last = n - 1;
            }
            if (last == 4) {
                error(std::string("interp takes ") + FORM[k] + ": " + std::to_string(n - 1) +
                      " words after it");
                return;
            }
            if (last == 3 && (!addr(t[2], d.b) || !ordered(place(d.a), place(d.b)))) return;
            break;
        }
        case Fact::Data:
            if (!words(3, 3) || !addr(t[1], d.a) || !addr(t[2], d.b) ||
                !ordered(place(d.a), place(d.b)))
                return;
            break;
        case Fact::Table: {
            if (!words(5, 6) || !addr(t[1], d.a) || !count(t[2], d.count)) return;
            d.format = t[3];
            TableFormat f;
            if (!table_format(d.format, f)) {
                error("unknown table format '" + d.format +
                      "' (word, long, rts, rtl, blong or brtl, then @offset and /stride)");
                return;
            }
            d.b = (u32)-1;
            if (n == 5) {
                if (!mx(t[4], d.mx)) return;
                break;
            }
            // M/X is the last word. A bank written after it is read too, while the two
            // cannot be taken for each other.
            int m4, m5;
            u32 k4, k5;
            bool is4 = mx_of(t[4], m4), is5 = mx_of(t[5], m5);
            bool bank4 = hexnum(t[4], k4, 2), bank5 = hexnum(t[5], k5, 2);
            if (is4 && is5 && bank4 && bank5) {
                error("cannot tell the bank from M/X in '" + t[4] + " " + t[5] +
                      "': write the bank with a $ before M/X");
                return;
            } else if (is5 && bank4) {
                d.mx = m5, d.b = k4;
            } else if (is4 && bank5) {
                d.mx = m4, d.b = k5;
            } else {
                error("bad bank or M/X in '" + t[4] + " " + t[5] + "' (a bank BB, then M/X)");
                return;
            }
            break;
        }
        case Fact::Inline:
            if (!words(3, 3) || !addr(t[1], d.a) || !count(t[2], d.count)) return;
            break;
        case Fact::Image:
            if (!words(4, 4) || !addr(t[1], d.a) || !addr(t[2], d.b)) return;
            if (!hexnum(t[3], d.count, 5) || d.count == 0 || d.count > 0x20000) {
                error("bad image size '" + t[3] + "' (hexadecimal, 1 to 20000)");
                return;
            }
            break;
        case Fact::Vxg:
        case Fact::VxgHook:
        case Fact::Noreturn:
            if (!words(2, 2) || !addr(t[1], d.a)) return;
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
               d.kind != Fact::VxgHook;
    auto p = [&](u32 a) { return std::to_string(cpu ? place(a) : vplace(a)); };
    std::string s = NAMES[(int)d.kind] + std::string(" ") + p(d.a);
    if (d.kind == Fact::Range || d.kind == Fact::Interp || d.kind == Fact::Data ||
        d.kind == Fact::Vfunc || d.kind == Fact::VxgInterp || d.kind == Fact::Image)
        s += " " + p(d.b);
    return s + " " + std::to_string(d.count) + " " + std::to_string(d.mx) + " " + d.format + " " +
           (d.kind == Fact::Table ? std::to_string((int)d.b) : "");
}

struct Span {
    u64 lo, hi;
    int decl;
};

int table_stride(const Decl &d) {
    TableFormat f;
    return table_format(d.format, f) ? f.stride : 2;
}

// Contradictions between lines, and repeats (warnings).
void cross_check(Manifest &m, std::string &errors) {
    auto say = [&](const Decl &d, const std::string &why) {
        errors += m.where(d) + ": " + why + "\n";
    };
    std::map<std::string, int> seen;
    std::vector<int> dup(m.decls.size(), 0);
    for (size_t i = 0; i < m.decls.size(); i++) {
        auto [it, fresh] = seen.try_emplace(canonical(m.decls[i]), (int)i);
        if (!fresh) {
            dup[i] = 1;
            m.warnings.push_back(m.where(m.decls[i]) + ": warning: the same fact as " +
                                 m.where(m.decls[it->second]));
        }
    }
    std::vector<Span> excl, ranges, tables, vfuncs, vexcl;
    for (size_t i = 0; i < m.decls.size(); i++) {
        const Decl &d = m.decls[i];
        if (dup[i]) continue;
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
    // Code starts inside bytes that are never translated (at that M/X). A coprocessor
    // function may span an address left to the interpreter when that address is no
    // instruction boundary of it (a delay slot's operand), which only the ROM can tell.
    for (const Decl &d : m.decls) {
        bool cpu = is_seed(d.kind) || d.kind == Fact::Range;
        if (!cpu && d.kind != Fact::Vxg) continue;
        u64 lo = cpu ? place(d.a) : vplace(d.a);
        for (const Span &s : cpu ? excl : vexcl) {
            int smx = m.decls[s.decl].mx;
            if (lo < s.lo || lo > s.hi || (smx >= 0 && d.mx >= 0 && smx != d.mx)) continue;
            say(d, std::string(NAMES[(int)d.kind]) + " starts inside '" + m.decls[s.decl].text +
                       "' at " + m.where(m.decls[s.decl]));
            break;
        }
    }
    // Overlapping spans of one kind must agree.
    auto pairs = [&](std::vector<Span> &v, auto agree, const char *what) {
        std::sort(v.begin(), v.end(), [](const Span &a, const Span &b) {
            return a.lo != b.lo ? a.lo < b.lo : a.decl < b.decl;
        });
        for (size_t i = 0; i < v.size(); i++)
            for (size_t j = i + 1; j < v.size() && v[j].lo <= v[i].hi; j++) {
                const Decl &a = m.decls[v[i].decl], &b = m.decls[v[j].decl];
                if (agree(a, b, v[j].lo - v[i].lo)) continue;
                const Decl &later = v[i].decl > v[j].decl ? a : b;
                const Decl &earlier = v[i].decl > v[j].decl ? b : a;
                say(later, std::string(what) + " '" + earlier.text + "' at " + m.where(earlier));
            }
    };
    pairs(
        ranges,
        // A stretch without a count may lie inside a counted range at another M/X: the
        // count covers both.
        [](const Decl &a, const Decl &b, u64) {
            return !a.count || !b.count || (a.count == b.count && a.mx == b.mx);
        },
        "overlaps with a different count or M/X:");
    pairs(
        tables,
        [](const Decl &a, const Decl &b, u64 gap) {
            return a.format == b.format && a.mx == b.mx && a.b == b.b &&
                   gap % (u64)table_stride(a) == 0 && (gap || a.count == b.count);
        },
        "reads the bytes of a table another way:");
    pairs(
        vfuncs,
        [](const Decl &a, const Decl &b, u64) {
            // One function, its end written as its last instruction or its last byte.
            return vplace(a.a) == vplace(b.a) && (!a.count || !b.count || a.count == b.count);
        },
        "overlaps differently with");
    // One callee, one count of data bytes.
    std::map<u64, int> callee;
    for (size_t i = 0; i < m.decls.size(); i++) {
        const Decl &d = m.decls[i];
        if (d.kind != Fact::Inline || dup[i]) continue;
        auto [it, fresh] = callee.try_emplace(place(d.a), (int)i);
        if (!fresh)
            say(d, "another byte count for the callee of '" + m.decls[it->second].text + "' at " +
                       m.where(m.decls[it->second]));
    }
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
            u32 index = ((d.a >> 16) & 0xFE) == 0x7E ? d.a & 0x1FFFF : d.a & 0xFFFF;
            u32 src = ((d.b >> 16) & 0x3F) * 0x8000 + (d.b & 0x7FFF);
            m.images.push_back({index, src, d.count});
            break;
        }
        case Fact::Vxg: m.vxg_entries.push_back(d.a); break;
        case Fact::Vfunc: m.vxg_funcs.push_back(d.a); break;
        case Fact::VxgInterp: m.vxg_interp.push_back({d.a, d.b}); break;
        case Fact::VxgHook: m.vxg_hooks.insert(((d.a >> 16) & 0x3F) << 15 | (d.a & 0x7FFF)); break;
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
    for (auto &[name, text] : files) {
        r.file = (int)m.files.size();
        m.files.push_back(name);
        std::istringstream f(text);
        std::string s;
        r.line = 0;
        while (std::getline(f, s)) {
            r.line++;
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
    std::fputs(errors.c_str(), stderr);
    for (auto &w : m.warnings)
        std::fprintf(stderr, "%s\n", w.c_str());
    return ok;
}
