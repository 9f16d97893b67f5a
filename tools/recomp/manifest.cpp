// The manifests: one small text file per ROM bank or RAM image, a directive per line.
//
//   image   7f:0000 02:8000 7e00      work-RAM image, its ROM source and size
//   entry   03:e985 11                code entry with M and X (or * for all four)
//   table   03:8123 12 word 10 [bank] jump table: count, format (word long rts rtl), M X
//   inline  0b:8000 2                 a callee that takes that many data bytes after the call
//   data    03:9000 03:9fff           bytes that are never code
//   interp  03:a000 03:a0ff           code left to the interpreter (never translated)
//   vxg     01:cd99                   coprocessor program start
//   vxg_interp 01:ec13 01:ee48        coprocessor code left to the interpreter
//   vxg_hook 01:9aea                  HD hook before this coprocessor instruction
//
// Numbers are hexadecimal (a leading $ is allowed); # starts a comment.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/recomp/recomp.h"

namespace {

bool num(std::string s, u32 &v) {
    s.erase(std::remove(s.begin(), s.end(), '$'), s.end());
    s.erase(std::remove(s.begin(), s.end(), ':'), s.end());
    if (s.empty() || s.size() > 8) return false;
    for (char c : s)
        if (!std::isxdigit((unsigned char)c)) return false;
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

bool line(const std::vector<std::string> &t, Manifest &m) {
    const std::string &d = t[0];
    u32 a, b, c;
    if (d == "image" && t.size() == 4 && num(t[1], a) && num(t[2], b) && num(t[3], c)) {
        // The work-RAM index of a bank $7E/$7F or low-RAM address; the ROM offset of a
        // LoROM address.
        u32 index = ((a >> 16) & 0xFE) == 0x7E ? a & 0x1FFFF : a & 0xFFFF;
        u32 src = ((b >> 16) & 0x3F) * 0x8000 + (b & 0x7FFF);
        m.images.push_back({index, src, c});
        return true;
    }
    if (d == "entry" && t.size() == 3 && num(t[1], a)) {
        int mx;
        if (!mx_of(t[2], mx)) return false;
        m.entries.push_back({a, mx});
        return true;
    }
    if (d == "table" && (t.size() == 5 || t.size() == 6) && num(t[1], a) && num(t[2], b)) {
        JumpTable jt{a, b, t[3], -1, -1};
        if (jt.format != "word" && jt.format != "long" && jt.format != "rts" && jt.format != "rtl")
            return false;
        if (!mx_of(t[4], jt.mx)) return false;
        if (t.size() == 6) {
            if (!num(t[5], c)) return false;
            jt.bank = (int)c;
        }
        m.tables.push_back(jt);
        return true;
    }
    if (d == "inline" && t.size() == 3 && num(t[1], a) && num(t[2], b)) {
        m.inline_data[a] = b;
        return true;
    }
    if ((d == "data" || d == "interp") && t.size() == 3 && num(t[1], a) && num(t[2], b)) {
        m.data.push_back({a, b});
        return true;
    }
    if (d == "vxg" && t.size() == 2 && num(t[1], a)) {
        m.vxg_entries.push_back(a);
        return true;
    }
    if (d == "vxg_interp" && t.size() == 3 && num(t[1], a) && num(t[2], b)) {
        m.vxg_interp.push_back({a, b});
        return true;
    }
    if (d == "vxg_hook" && t.size() == 2 && num(t[1], a)) {
        m.vxg_hooks.insert(((a >> 16) & 0x3F) << 15 | (a & 0x7FFF));
        return true;
    }
    return false;
}

} // namespace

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
    for (auto &p : paths) {
        std::ifstream f(p);
        std::string s;
        int n = 0;
        while (std::getline(f, s)) {
            n++;
            auto hash = s.find('#');
            if (hash != std::string::npos) s.resize(hash);
            std::istringstream in(s);
            std::vector<std::string> t;
            for (std::string w; in >> w;)
                t.push_back(w);
            if (t.empty()) continue;
            if (!line(t, m)) {
                std::fprintf(stderr, "%s:%d: cannot read this line\n", p.string().c_str(), n);
                return false;
            }
        }
    }
    return true;
}
