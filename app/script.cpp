/*
 * Parses pad-script files into the table script, whose first nscript entries are in use, and
 * answers which pad word a frame gets. script_read checks each line through script_line and stops
 * at the first line it refuses. The path-only overload starts from the current table, appends to
 * it, and stores the result through script_set even on failure, so the records read before a
 * refused line stay. script_pad keeps the last record in table order whose frame is at or before
 * the asked frame, so file order, not frame size, settles overlaps.
 */
#include "app/script.h"

#include "app/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

ScriptRecord script[SCRIPT_MAX];
i32 nscript;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One line of a pad script: 1 with a record, 0 for a line that is not "frame padword",
// -1 with what for a record whose numbers do not fit.
int script_line(const char *line, ScriptRecord *rec, const char **what) {
    const char *p = line;
    while (is_blank(*p))
        p++;
    char *end;
    // strtoll sets errno only on overflow, so a leftover ERANGE would mark a fitting frame as out
    // of range.
    errno = 0;
    long long frame = std::strtoll(p, &end, 10);
    if (end == p) return 0;
    // The int check also catches values such as 3000000000 that fit a long long without ERANGE.
    bool frame_fits = errno != ERANGE && frame >= INT_MIN && frame <= INT_MAX;
    p = end;
    // The frame must be followed by a blank, so "12x 0080" is skipped with a warning, not refused.
    if (!is_blank(*p)) return 0;
    while (*p == ' ' || *p == '\t')
        p++;
    // strtoull would take a sign and negate, letting "-1" through as a huge pad word, so a sign
    // makes the line a non-record.
    if (*p == '-' || *p == '+' || !std::isxdigit((unsigned char)*p)) return 0;
    errno = 0;
    unsigned long long pad = std::strtoull(p, &end, 16);
    if (end == p) return 0;
    // The frame is judged only after a pad word parses, so an oversized frame with no pad word is
    // skipped rather than refused.
    if (!frame_fits) {
        *what = "frame number out of range";
        return -1;
    }
    if (errno == ERANGE || pad > 0xFFFF) {
        *what = "pad word has more than 16 bits";
        return -1;
    }
    *rec = {(i32)frame, (u16)pad};
    return 1;
}

} // namespace

bool script_read(const char *path, std::vector<ScriptRecord> *records, std::string *why) {
    auto refuse = [&](int lineno, const char *what) {
        if (why) {
            *why = path;
            if (lineno) *why += ":" + std::to_string(lineno);
            *why += std::string(": ") + what;
        }
        return false;
    };
    // Regular files only: a FIFO or device would hold the start up or never end.
    std::string cause;
    FILE *f = file_fopen_regular(path, &cause);
    if (!f) {
        if (why) *why = cause;
        return false;
    }
    // 255 characters, the newline and the terminator.
    char line[257];
    int lineno = 0;
    bool ok = true;
    while (std::fgets(line, sizeof line, f)) {
        lineno++;
        // Longer lines would be read in pieces that each look like a record.
        if (!std::strchr(line, '\n') && !std::feof(f)) {
            ok = refuse(lineno, "line longer than 255 characters");
            break;
        }
        ScriptRecord rec;
        const char *what = nullptr;
        int r = script_line(line, &rec, &what);
        if (r < 0) {
            ok = refuse(lineno, what);
            break;
        }
        if (r == 1) {
            if (records->size() >= SCRIPT_MAX) {
                ok = refuse(lineno, "more than 4096 records");
                break;
            }
            records->push_back(rec);
            continue;
        }
        const char *p = line;
        while (is_blank(*p))
            p++;
        if (*p) std::fprintf(stderr, "%s:%d: not \"frame padword\", line skipped\n", path, lineno);
    }
    // A read error is reported only if nothing was refused, at the line that failed to read.
    if (ok && std::ferror(f)) ok = refuse(lineno + 1, "read error");
    std::fclose(f);
    return ok;
}

bool script_read(const char *path, std::string *why) {
    std::vector<ScriptRecord> records(script, script + nscript);
    bool ok = script_read(path, &records, why);
    script_set(records);
    return ok;
}

void script_set(const std::vector<ScriptRecord> &records) {
    // Also clamped here because a caller may pass a vector of any size.
    nscript = static_cast<i32>(std::min<size_t>(records.size(), SCRIPT_MAX));
    std::copy(records.begin(), records.begin() + nscript, script);
}

u16 script_pad(int frame) {
    u16 pad = 0;
    for (int i = 0; i < nscript; i++)
        if (script[i].frame <= frame) pad = script[i].pad;
    return pad;
}
