// The manifests: what the ROM cannot tell the recompiler, one fact per line. The line
// forms are described in game/README.md. Every fact keeps its file and line, so that a
// malformed line, two lines that contradict each other and, with a ROM, a line the ROM
// does not bear out are reported where they were written. This file reads the lines.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/recomp/manifest_kinds.h"

namespace {

// Accepts a string of lo to hi hex digits and nothing else. address and hexnum call it before
// std::stoul, so stoul never meets a stray character and never gets more digits than the caller
// allows.
bool hexdigits(const std::string &s, size_t lo, size_t hi) {
    if (s.size() < lo || s.size() > hi) return false;
    for (char c : s)
        if (!std::isxdigit((unsigned char)c)) return false;
    return true;
}

// BB:AAAA (a leading $ allowed), or the six digits without the colon.
bool address(std::string s, u32 &v) {
    if (!s.empty() && s[0] == '$') s.erase(0, 1);
    // With no colon the address must be exactly six digits, so "C08000" gives 0xC08000. "$C0:8000"
    // gives the same value, and so does "C0:8000". "0:8000" gives 0x008000, because the bank may
    // have one or two digits. The offset always needs four.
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

// An optional $ and then 1 to digits hex digits. Table banks use 2 digits and image sizes use 5.
bool hexnum(std::string s, u32 &v, size_t digits) {
    if (!s.empty() && s[0] == '$') s.erase(0, 1);
    if (!hexdigits(s, 1, digits)) return false;
    v = (u32)std::stoul(s, nullptr, 16);
    return true;
}

// "*" gives -1, which stands for no M/X. Otherwise M is the high bit and X the low bit, so "10"
// gives 2, "01" gives 1 and "11" gives 3.
bool mx_of(const std::string &s, int &mx) {
    if (s == "*") {
        mx = -1;
        return true;
    }
    if (s.size() != 2 || (s[0] != '0' && s[0] != '1') || (s[1] != '0' && s[1] != '1')) return false;
    mx = (s[0] - '0') * 2 + (s[1] - '0');
    return true;
}

// One line's words (no comment, at least one word).
void read_line(LineReader &r, const Words &t, const std::string &text) {
    // Reset for each line so that an unknown directive never keeps the previous line's kind. The
    // loop has no break, so the last row whose name matches wins.
    r.kind = nullptr;
    for (const Kind &k : manifest_kinds())
        if (t[0] == k.name) r.kind = &k;
    if (!r.kind) {
        r.error("unknown directive '" + t[0] + "'");
        return;
    }
    Decl d;
    d.kind = r.kind->fact;
    d.file = r.file;
    d.line = r.line;
    d.text = text;
    // A line whose read fails has already reported its error and adds no Decl. manifest_read then
    // stops before cross_check.
    if (r.kind->read(r, t, d)) r.m.decls.push_back(d);
}

} // namespace

// Turns an address into a number that is comparable across bank mirrors. Work RAM gets its index
// tagged with 1 in bit 32. ROM keeps the offset that map_rom_at gives it. Anything else is tagged
// with 2 and keeps the raw address. ordered compares the bits above 31 to tell the memories apart.
u64 place(u32 a) {
    if (i32 wi = map_wram_index(a); wi >= 0) return 1ull << 32 | (u32)wi;
    if (map_is_rom(a)) return map_rom_at(a);
    return 2ull << 32 | a;
}

// A program address that vxg_offset cannot place (a negative result) gets the same tag 2 with the
// raw address that place uses.
u64 vplace(u32 a) {
    long long o = vxg_offset(a);
    return o < 0 ? 2ull << 32 | a : (u64)o;
}

void LineReader::error(const std::string &why) {
    // Every message reads "file:line: why", with the file taken by its index into m.files.
    errors += m.files[file] + ":" + std::to_string(line) + ": " + why + "\n";
}

bool LineReader::addr(const std::string &s, u32 &v, bool second) {
    if (!address(s, v)) {
        error("bad address '" + s + "' (BB:AAAA in hexadecimal)");
        return false;
    }
    const char *not_in = nullptr;
    // second picks the kind's b slot and otherwise its a slot. None and Bank get no memory check.
    switch (second ? kind->b : kind->a) {
    case Value::Code:
        if (!map_is_rom(v) && map_wram_index(v) < 0) not_in = "the ROM or work RAM";
        break;
    case Value::WorkRam:
        if (map_wram_index(v) < 0) not_in = "work RAM";
        break;
    case Value::Rom:
        if (!map_is_rom(v)) not_in = "the ROM";
        break;
    case Value::VxgRom:
        if (!map_vxg_rom_bank(v >> 16)) not_in = "the coprocessor's ROM";
        break;
    case Value::None:
    case Value::Bank: break;
    }
    // A well-formed address in the wrong memory is still an error, and the caller gets false.
    if (not_in) error(s + " is not in " + not_in);
    return !not_in;
}

bool LineReader::count(const std::string &s, u32 &v) {
    // Allowing at most nine decimal digits keeps std::stoul's result within a u32, since 999999999
    // is below 2^32. Zero is rejected afterwards.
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

bool LineReader::mx(const std::string &s, int &v) {
    if (mx_of(s, v)) return true;
    error("bad M/X '" + s + "' (two digits 0 or 1, M then X, or *)");
    return false;
}

bool LineReader::ordered(u64 a, u64 b) {
    // The two place values must carry the same tag above bit 31, so a ROM start with a work-RAM
    // end fails. Within one memory the last must not come before the first.
    if ((a >> 32) != (b >> 32))
        error("the first and last address lie in different memories");
    else if (b < a)
        error("the last address comes before the first");
    return (a >> 32) == (b >> 32) && b >= a;
}

bool LineReader::words(size_t n, size_t lo, size_t hi) {
    if (n >= lo && n <= hi) return true;
    // n counts the directive itself, so "block C0:8000" has n = 2 and is reported as "1 words
    // after it".
    error(std::string(kind->name) + " takes " + kind->form + ": " + std::to_string(n - 1) +
          " words after it");
    return false;
}

// block, entry, pointer: an address and M/X.
bool read_seed(LineReader &r, const Words &t, Decl &d) {
    // && stops at the first failing check, so each line reports at most one error.
    return r.words(t.size(), 3, 3) && r.addr(t[1], d.a) && r.mx(t[2], d.mx);
}

// A stretch of blocks whose number is not stated leaves the count out.
bool read_range(LineReader &r, const Words &t, Decl &d) {
    const size_t n = t.size();
    // Four words give first, last and M/X. Five words add a count at t[3], which is read only when
    // n is 5. The bounds are compared through place, so the same stretch written with different
    // mirror banks still orders correctly.
    return r.words(n, 4, 5) && r.addr(t[1], d.a) && r.addr(t[2], d.b, true) &&
           !(n == 5 && !r.count(t[3], d.count)) && r.mx(t[n - 1], d.mx) &&
           r.ordered(place(d.a), place(d.b));
}

// interp: M/X, when given, leaves only that state to the interpreter.
bool read_interp(LineReader &r, const Words &t, Decl &d) {
    const size_t n = t.size();
    // The open form "interp .. LAST [M/X]" stores the known last byte in both a and b.
    // gather_interp skips open lines.
    if (t.size() >= 2 && t[1] == "..") {
        // Only the last byte is known: the stretch starts after the code before it.
        d.open = true;
        if (!r.words(n, 3, 4) || !r.addr(t[2], d.a) || (n == 4 && !r.mx(t[3], d.mx))) return false;
        d.b = d.a;
        return true;
    }
    // The closed forms are "A", "A M/X", "A B" and "A B M/X". A last word that does not parse as
    // an address is taken as M/X. A value like "11" can never be an address, because an address
    // needs six digits or a colon.
    if (!r.words(n, 2, 4) || !r.addr(t[1], d.a)) return false;
    d.b = d.a;
    size_t last = n;
    u32 v;
    if (n >= 3 && !address(t[n - 1], v)) {
        if (!r.mx(t[n - 1], d.mx)) return false;
        last = n - 1;
    }
    // Three words after interp with none of them an M/X, as in "interp A B C", leave last at 4 and
    // are rejected here.
    if (last == 4) {
        r.error(std::string("interp takes ") + r.kind->form + ": " + std::to_string(n - 1) +
                " words after it");
        return false;
    }
    // last == 3 means a second address is present, which becomes b and must not come before a.
    // With one address, b stays equal to a, a single byte.
    return !(last == 3 && (!r.addr(t[2], d.b, true) || !r.ordered(place(d.a), place(d.b))));
}

bool read_data(LineReader &r, const Words &t, Decl &d) {
    return r.words(t.size(), 3, 3) && r.addr(t[1], d.a) && r.addr(t[2], d.b, true) &&
           r.ordered(place(d.a), place(d.b));
}

bool read_table(LineReader &r, const Words &t, Decl &d) {
    const size_t n = t.size();
    if (!r.words(n, 5, 6) || !r.addr(t[1], d.a) || !r.count(t[2], d.count)) return false;
    d.format = t[3];
    TableFormat f;
    if (!table_format(d.format, f)) {
        r.error("unknown table format '" + d.format +
                "' (word, long, rts, rtl, blong or brtl, then @offset and /stride)");
        return false;
    }
    // (u32)-1 marks "no bank". gather_table turns it into -1.
    d.b = (u32)-1;
    if (n == 5) return r.mx(t[4], d.mx);
    // M/X is the last word. A bank written after it is read too, while the two
    // cannot be taken for each other.
    int m4, m5;
    u32 k4, k5;
    // A two-digit word such as "10" is both a valid M/X and a bank. "10 01" is therefore ambiguous
    // and rejected, while "$10 01" gives bank 0x10 and M/X 1. "11 80" gives M/X 3 and bank 0x80,
    // because "80" cannot be an M/X.
    bool is4 = mx_of(t[4], m4), is5 = mx_of(t[5], m5);
    bool bank4 = hexnum(t[4], k4, 2), bank5 = hexnum(t[5], k5, 2);
    if (is4 && is5 && bank4 && bank5) {
        r.error("cannot tell the bank from M/X in '" + t[4] + " " + t[5] +
                "': write the bank with a $ before M/X");
        return false;
    } else if (is5 && bank4) {
        d.mx = m5, d.b = k4;
    } else if (is4 && bank5) {
        d.mx = m4, d.b = k5;
    } else {
        r.error("bad bank or M/X in '" + t[4] + " " + t[5] + "' (a bank BB, then M/X)");
        return false;
    }
    return true;
}

bool read_inline(LineReader &r, const Words &t, Decl &d) {
    return r.words(t.size(), 3, 3) && r.addr(t[1], d.a) && r.count(t[2], d.count);
}

bool read_image(LineReader &r, const Words &t, Decl &d) {
    if (!r.words(t.size(), 4, 4) || !r.addr(t[1], d.a) || !r.addr(t[2], d.b, true)) return false;
    // The size is hexadecimal, nonzero and no larger than WRAM_SIZE.
    if (!hexnum(t[3], d.count, 5) || d.count == 0 || d.count > WRAM_SIZE) {
        r.error("bad image size '" + t[3] + "' (hexadecimal, 1 to 20000)");
        return false;
    }
    // addr has already checked that d.a is in work RAM, so its index is non-negative. The image
    // must end within WRAM_SIZE counted from that index.
    if ((u32)map_wram_index(d.a) + d.count > WRAM_SIZE) {
        r.error("the image runs past the end of work RAM");
        return false;
    }
    return true;
}

// vxg, noreturn, vxg_hd_skip: an address.
bool read_address(LineReader &r, const Words &t, Decl &d) {
    return r.words(t.size(), 2, 2) && r.addr(t[1], d.a);
}

bool read_vfunc(LineReader &r, const Words &t, Decl &d) {
    const size_t n = t.size();
    // Coprocessor bounds are ordered through vplace rather than place.
    return r.words(n, 3, 4) && r.addr(t[1], d.a) && r.addr(t[2], d.b, true) &&
           !(n == 4 && !r.count(t[3], d.count)) && r.ordered(vplace(d.a), vplace(d.b));
}

bool read_vxg_interp(LineReader &r, const Words &t, Decl &d) {
    return r.words(t.size(), 3, 3) && r.addr(t[1], d.a) && r.addr(t[2], d.b, true) &&
           r.ordered(vplace(d.a), vplace(d.b));
}

// The name tells the HD renderer which of its hooks this is.
bool read_hook(LineReader &r, const Words &t, Decl &d) {
    // The optional name is kept in d.format. gather_hook records a name only when this field is
    // non-empty.
    const size_t n = t.size();
    if (!r.words(n, 2, 3) || !r.addr(t[1], d.a)) return false;
    if (n == 3) {
        d.format = t[2];
        // The first character must be a lower-case letter. The rest may be lower-case letters,
        // digits or _.
        bool ok = d.format[0] >= 'a' && d.format[0] <= 'z' &&
                  std::all_of(d.format.begin(), d.format.end(), [](char c) {
                      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                  });
        if (!ok) {
            r.error("bad hook name '" + d.format + "' (lower-case letters, digits and _)");
            return false;
        }
    }
    return true;
}

// Parses "base[@offset][/stride]". For example, "long@2/6" gives width 3, offset 2 and stride 6.
// "word" gives offset 0 and stride 2, and "word@1" gives stride 3. "/" is split off first, so
// "word/4@1" fails because "4@1" is not a number.
bool table_format(const std::string &text, TableFormat &f) {
    std::string s = text;
    auto number = [](const std::string &w, int &v) {
        // Offset and stride are one or two decimal digits.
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
    // Both flags are set only from the base name: plus_one for rts, rtl and brtl, and bank_first
    // for blong and brtl.
    f.plus_one = s == "rts" || s == "rtl" || s == "brtl";
    f.bank_first = s == "blong" || s == "brtl";
    if (slash == std::string::npos) f.stride = f.offset + f.width;
    // The entry must fit inside its stride, so "long/2" fails (0 + 3 > 2).
    return f.offset + f.width <= f.stride;
}

bool manifest_read(const std::vector<std::pair<std::string, std::string>> &files, Manifest &m,
                   std::string &errors) {
    // One reader serves every file. The errors it collects decide below whether cross_check and
    // gather run at all.
    LineReader r{m, errors};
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
            // Everything from the first '#' to the end of the line is dropped, even a '#' inside a
            // word.
            auto hash = s.find('#');
            if (hash != std::string::npos) s.resize(hash);
            std::istringstream in(s);
            Words t;
            std::string text;
            // text rebuilds the line with single spaces between words, so Decl::text does not
            // depend on how the line was spaced.
            for (std::string w; in >> w;) {
                text += (t.empty() ? "" : " ") + w;
                t.push_back(w);
            }
            if (!t.empty()) read_line(r, t, text);
        }
    }
    // Contradictions are checked only once every line has been read without error, and gather runs
    // only when there are none. The translators therefore never see lists built from a faulty
    // manifest.
    if (!errors.empty()) return false;
    cross_check(m, errors);
    if (!errors.empty()) return false;
    gather(m);
    return true;
}

bool manifest_load(const std::string &dir, Manifest &m) {
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    // Only regular files ending in .map are read, at any depth below dir. A failed directory walk
    // is reported through ec.
    for (auto &e : std::filesystem::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".map") paths.push_back(e.path());
    if (ec) {
        std::fprintf(stderr, "recomp: cannot read manifests in %s\n", dir.c_str());
        return false;
    }
    // Sorting fixes the file indices and the order of decls, whatever order the directory walk
    // gives.
    std::sort(paths.begin(), paths.end());
    std::vector<std::pair<std::string, std::string>> files;
    for (auto &p : paths) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        // A file that cannot be opened leaves f failed, and the whole load stops at that file.
        if (!f) {
            std::fprintf(stderr, "recomp: cannot read %s\n", p.string().c_str());
            return false;
        }
        files.push_back({p.string(), ss.str()});
    }
    std::string errors;
    bool ok = manifest_read(files, m, errors);
    // The errors are written out first, then the warnings from m.warnings, one per line.
    std::fwrite(errors.data(), 1, errors.size(), stderr);
    for (auto &w : m.warnings)
        std::fprintf(stderr, "%s\n", w.c_str());
    return ok;
}
