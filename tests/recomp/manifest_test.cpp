// The manifests without a ROM: every line form read, malformed lines and contradictions
// refused with file:line; and on a small image assembled here, every kind of line
// confirmed when it is right and reported at its line when it is wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/recomp/recomp.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

std::string read_errors(const Files &f, Manifest &m) {
    std::string errors;
    bool ok = manifest_read(f, m, errors);
    EXPECT_EQ(ok, errors.empty()) << errors;
    return errors;
}

TEST(ManifestRead, EveryLineForm) {
    Manifest m;
    std::string e = read_errors({{"a.map", R"(# bank 01
block   01:8000 10          # routine
range   $01:8300 01:830A 3 00
entry   018480 00
pointer 01:8400 11
interp  01:8500
interp  01:8700 01:87ff
data    01:9000 01:9fff
table   01:8610 12 word 11
table   01:8640 2 word 06 *
table   01:8650 2 rts 10 06
table   01:8660 2 long $01 00
inline  01:8800 2
image   7f:0000 03:8000 0010
vxg     02:8000
vfunc   02:8000 02:8008 6
vxg_interp 02:9000 02:90ff
vxg_hook 02:8005
range   01:8400 01:8410 10
interp  01:8520 10
interp  01:8530 01:853f 00
vfunc   02:8100 02:8110
table   01:8680 3 word@1/3 10
table   01:8690 2 brtl/4 10
noreturn 01:8700
interp  .. 01:85ff
)"}},
                                m);
    ASSERT_EQ(e, "");
    ASSERT_EQ(m.decls.size(), 25u);
    EXPECT_TRUE(m.decls[24].open); // its start is found by the flow: not kept from it
    EXPECT_EQ(m.decls[24].b, 0x0185FFu);
    EXPECT_EQ(m.decls[0].line, 2);
    EXPECT_EQ(m.decls[1].a, 0x018300u);
    EXPECT_EQ(m.decls[1].count, 3u);
    EXPECT_EQ(m.decls[4].b, 0x018500u); // one address: a range of one byte
    EXPECT_EQ(m.decls[7].count, 12u);   // decimal
    EXPECT_EQ(m.decls[8].b, 6u);
    EXPECT_EQ(m.decls[8].mx, -1);
    EXPECT_EQ(m.decls[9].b, 6u); // a bank after M/X is read while unambiguous
    EXPECT_EQ(m.decls[9].mx, 2);
    EXPECT_EQ(m.decls[10].b, 1u);
    EXPECT_EQ(m.decls[12].count, 0x10u); // image size: hexadecimal
    EXPECT_EQ(m.entries.size(), 4u);     // block, ranges and entry seed the flow
    EXPECT_EQ(m.pointers.size(), 1u);
    EXPECT_EQ(m.data.size(), 3u); // interp and data are never decoded
    EXPECT_EQ(m.vxg_funcs.size(), 2u);
    // Forms that leave something out or say more.
    EXPECT_EQ(m.decls[17].count, 0u); // a stretch of blocks without a count
    EXPECT_EQ(m.decls[17].mx, 2);
    EXPECT_EQ(m.decls[18].mx, 2); // left to the interpreter at one M/X only
    EXPECT_EQ(m.decls[19].b, 0x01853Fu);
    ASSERT_EQ(m.interp_mx.size(), 2u);
    EXPECT_EQ(m.decls[20].count, 0u);
    ASSERT_EQ(m.tables.size(), 6u);
    EXPECT_EQ(m.tables[4].offset, 1);
    EXPECT_EQ(m.tables[4].stride, 3);
    EXPECT_EQ(m.tables[5].format, "brtl");
    EXPECT_EQ(m.tables[5].stride, 4);
    EXPECT_EQ(m.noreturn, std::vector<u32>{0x018700u});
}

TEST(ManifestRead, MalformedLinesAreRefusedAtTheirLine) {
    struct Case {
        const char *line, *error;
    } cases[] = {
        {"blok 01:8000 10", "x.map:3: unknown directive 'blok'"},
        {"block 01:80000 10", "x.map:3: bad address '01:80000'"},
        {"block 1:80 10", "x.map:3: bad address '1:80'"},
        {"block 01:8000 12", "x.map:3: bad M/X '12'"},
        {"block 01:8000 10 11", "x.map:3: block takes an address and M/X: 3 words"},
        {"block 01:8000", "x.map:3: block takes an address and M/X: 1 words"},
        {"range 01:8300 01:830a 3", "x.map:3: bad M/X '3'"},
        {"range 01:8300 01:830a 0x3 00", "x.map:3: count '0x3' is not decimal"},
        {"table 01:8610 0c word 11", "x.map:3: count '0c' is not decimal"},
        {"table 01:8610 0 word 11", "x.map:3: count must be at least 1"},
        {"table 01:8610 2 short 11", "x.map:3: unknown table format 'short'"},
        {"table 01:8610 2 word 10 01", "x.map:3: cannot tell the bank from M/X"},
        {"inline 01:8800 $2", "x.map:3: count '$2' is not decimal"},
        {"vfunc 02:8000 02:8008 six", "x.map:3: count 'six' is not decimal"},
        {"range 01:8300 01:8200 3 00", "x.map:3: the last address comes before the first"},
        {"interp 01:8500 7e:0000", "x.map:3: the first and last address lie in different memories"},
        {"image 7f:0000 03:8000 30000", "x.map:3: bad image size"},
        {"vxg_hook", "x.map:3: vxg_hook takes an address and [a name]: 0 words"},
        {"vxg_hook 01:9aea Project", "x.map:3: bad hook name 'Project'"},
        {"vxg_hook 01:9aea project x", "x.map:3: vxg_hook takes an address and [a name]: 3 words"},
        {"vxg_hd_skip", "x.map:3: vxg_hd_skip takes an address: 0 words"},
        {"vxg_hd_skip 01:c5ac 01:c639", "x.map:3: vxg_hd_skip takes an address: 2 words"},
        {"vxg_hd_skip 01:c5a", "x.map:3: bad address '01:c5a'"},
        {"table 01:8610 2 word@3/4 11", "x.map:3: unknown table format 'word@3/4'"},
        {"table 01:8610 2 long/2 11", "x.map:3: unknown table format 'long/2'"},
        {"interp 01:8500 01:8501 01:8502", "x.map:3: interp takes one or two addresses"},
        {"interp 01:8500 12", "x.map:3: bad M/X '12'"},
        {"range 01:8300 01:830a",
         "x.map:3: range takes a first and last address, [a block count] and M/X: 2 words"},
        {"noreturn 01:8700 10", "x.map:3: noreturn takes an address: 2 words"},
        {"interp .. 01:8500 01:8501", "x.map:3: bad M/X '01:8501'"},
        {"interp ..", "x.map:3: interp takes one or two addresses (or '..' and the last)"},
    };
    for (auto &c : cases) {
        Manifest m;
        std::string e =
            read_errors({{"x.map", std::string("# head\n\n") + c.line + "  # name\n"}}, m);
        EXPECT_NE(e.find(c.error), std::string::npos) << c.line << " -> " << e;
    }
}

TEST(ManifestRead, ContradictionsAcrossFilesAreRefused) {
    struct Case {
        const char *a, *b, *error; // error: empty when both files are accepted
    } cases[] = {
        {"data 01:8000 01:80ff", "block 01:8010 10",
         "b.map:2: block starts inside 'data 01:8000 01:80ff' at a.map:1"},
        {"interp 01:8500", "pointer 01:8500 00", "b.map:2: pointer starts inside 'interp 01:8500'"},
        {"interp 01:8500 01:85ff", "entry 81:8510 00", "b.map:2: entry starts inside"}, // a mirror
        {"interp 01:8500", "range 01:8500 01:8510 2 00", "b.map:2: range starts inside"},
        {"range 01:8300 01:830a 3 00", "range 01:8305 01:8310 4 00",
         "b.map:2: overlaps with a different count or M/X: 'range 01:8300 01:830a 3 00' at "
         "a.map:1"},
        {"range 01:8300 01:830a 3 00", "range 01:8305 01:8310 3 10",
         "b.map:2: overlaps with a different"},
        {"range 01:8300 01:830a 3 00", "range 01:8300 01:830b 3 00",
         ""}, // the end written otherwise
        {"table 01:8610 2 word 11", "table 01:8610 2 long 11",
         "b.map:2: reads the bytes of a table another way"},
        {"table 01:8610 2 word 11", "table 01:8610 3 word 11", "b.map:2: reads the bytes"},
        {"table 01:8610 4 word 11", "table 01:8611 2 word 11", "b.map:2: reads the bytes"},
        {"table 01:8610 2 word 11", "table 01:8610 2 word 10", "b.map:2: reads the bytes"},
        {"table 01:8610 4 word 11", "table 01:8612 2 word 11", ""}, // a second dispatcher's view
        {"vfunc 02:8000 02:8008 6", "vfunc 02:8002 02:8008 5",
         "b.map:2: overlaps differently with 'vfunc"},
        {"vfunc 02:8000 02:8008 6", "vfunc 02:8000 02:8009 6", ""},
        {"vxg_interp 02:8004 02:8004", "vxg 02:8004", "b.map:2: vxg starts inside 'vxg_interp"},
        // Whether the address is one of the function's instructions only the ROM tells.
        {"vxg_interp 02:8004 02:8004", "vfunc 02:8000 02:8008 6", ""},
        {"vfunc 02:8000 02:8008 6", "vfunc 02:8000 02:8008", ""},
        {"interp 01:8500 10", "block 01:8500 00", ""}, // another M/X
        {"interp 01:8500 10", "block 01:8500 10", "b.map:2: block starts inside 'interp"},
        {"interp 01:8500 10", "block 01:8500 *", "b.map:2: block starts inside 'interp"},
        {"range 01:8300 01:830a 3 00", "range 01:8304 01:8306 10", ""}, // a stretch inside
        {"table 01:8610 2 word@1/3 11", "table 01:8613 1 word@1/3 11", ""},
        {"table 01:8610 2 word@1/3 11", "table 01:8612 1 word@1/3 11", "b.map:2: reads the bytes"},
        {"inline 01:8800 2", "inline 01:8800 3", "b.map:2: another byte count for the callee"},
        {"block 01:8100 00", "block 01:8100 10", ""}, // one address at two M/X states
        // A part of a routine counted on its own inside the routine's range.
        {"range 01:8300 01:83ff 10 10", "range 01:8320 01:8340 4 00", ""},
        {"range 01:8320 01:8340 4 10", "range 01:8300 01:83ff 10 10", ""},
        {"range 01:8300 01:83ff 10 10", "range 01:8300 01:8340 10 10", ""},
        {"range 01:8300 01:83ff 3 10", "range 01:8320 01:8340 4 10",
         "b.map:2: overlaps with a different count or M/X: 'range 01:8300 01:83ff 3 10'"},
        {"range 01:8320 01:8340 4 10", "range 01:8300 01:83ff 3 10",
         "b.map:2: overlaps with a different count or M/X: 'range 01:8320 01:8340 4 10'"},
        {"range 01:8300 01:830a 3 00", "range 01:8305 01:8310 3 00", "b.map:2: overlaps"},
        {"range 01:8300 01:830a 3 00", "range 01:8300 01:830a 2 00", "b.map:2: overlaps"},
    };
    for (auto &c : cases) {
        Manifest m;
        std::string e = read_errors(
            {{"a.map", std::string(c.a) + "\n"}, {"b.map", std::string("#\n") + c.b + "\n"}}, m);
        if (!*c.error)
            EXPECT_EQ(e, "") << c.a << " / " << c.b;
        else
            EXPECT_NE(e.find(c.error), std::string::npos) << c.a << " / " << c.b << " -> " << e;
    }
}

// Many lines that all overlap: each line at fault is reported once, naming one line it
// disagrees with, so that the messages grow with the lines and not with their pairs.
TEST(ManifestRead, EachConflictingLineIsReportedOnce) {
    constexpr int N = 400;
    struct Case {
        const char *form;  // printf form of line i: its address, then i + 1
        int faults;        // lines at fault
        const char *first; // the message of the first
    } cases[] = {
        {"range 01:%04x 01:ffff %d 00", N - 1,
         "x.map:2: overlaps with a different count or M/X: 'range 01:8000 01:ffff 1 00' at "
         "x.map:1"},
        // Odd starts read the even tables' entries from their middle.
        {"table 01:%04x %d word 11", N / 2, "x.map:2: reads the bytes of a table another way:"},
        {"vfunc 02:%04x 02:ffff %d", N - 1, "x.map:2: overlaps differently with 'vfunc 02:8000"},
        {"data 01:%1$04x 01:ffff # %2$d\nblock 01:%1$04x 10", N,
         "x.map:2: block starts inside 'data 01:8000 01:ffff' at x.map:1"},
    };
    for (auto &c : cases) {
        std::string text;
        for (int i = 0; i < N; i++) {
            char line[128];
            std::snprintf(line, sizeof line, c.form, 0x8000 + i, i + 1);
            text += std::string(line) + "\n";
        }
        Manifest m;
        std::string e = read_errors({{"x.map", text}}, m);
        std::set<std::string> lines;
        size_t n = 0;
        for (size_t at = 0; at < e.size(); at = e.find('\n', at) + 1, n++)
            lines.insert(e.substr(at, e.find(':', e.find(':', at) + 1) - at));
        EXPECT_EQ(n, (size_t)c.faults) << c.form;
        EXPECT_EQ(lines.size(), n) << c.form; // no line twice
        EXPECT_EQ(e.rfind(c.first, 0), 0u) << c.form << ": " << e.substr(0, 200);
    }
}

// A NUL byte is an error at its line; the lines after it are still read.
TEST(ManifestRead, ANulByteIsAnErrorAtItsLine) {
    Manifest m;
    std::string text = "block 01:8000 10\nblock 01:80";
    text += '\0';
    text += " 10\nblok 01:8100 10\n";
    std::string e = read_errors({{"x.map", text}}, m);
    EXPECT_EQ(e, "x.map:2: a NUL byte in the line\nx.map:3: unknown directive 'blok'\n");
}

// The HD renderer's hooks come from the named vxg_hook lines (mirrors give the same ROM
// offset); an unnamed hook is translated but named nowhere, and one name on two places
// is refused at its second line.
TEST(ManifestRead, NamedHooksMakeTheHooksHeader) {
    Manifest m;
    ASSERT_EQ(read_errors({{"a.map", "vxg_hook 01:9aea project\nvxg_hook 02:8005\n"},
                           {"b.map", "vxg_hook 81:c4b2 polygon  # redraw\n"}},
                          m),
              "");
    std::string text, errors;
    ASSERT_TRUE(hooks_header(m, text, errors)) << errors;
    EXPECT_NE(text.find("constexpr u32 VXG_HOOK_PROJECT = 0x009aea; // a.map:1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("constexpr u32 VXG_HOOK_POLYGON = 0x00c4b2; // b.map:1\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("0x010005"), std::string::npos) << text;

    // $41:9234 is the coprocessor's ROM byte $019234, not $01:9234's.
    Manifest high;
    ASSERT_EQ(read_errors({{"a.map", "vxg_hook 41:9234 far\nvxg_hook 01:9234 near\n"}}, high), "");
    ASSERT_TRUE(hooks_header(high, text, errors)) << errors;
    EXPECT_NE(text.find("VXG_HOOK_FAR = 0x019234;"), std::string::npos) << text;
    EXPECT_NE(text.find("VXG_HOOK_NEAR = 0x009234;"), std::string::npos) << text;

    Manifest twice;
    ASSERT_EQ(
        read_errors({{"a.map", "vxg_hook 01:9aea project\nvxg_hook 01:c4b2 project\n"}}, twice),
        "");
    EXPECT_FALSE(hooks_header(twice, text, errors));
    EXPECT_NE(errors.find("a.map:2: the hook name 'project' is taken at a.map:1"),
              std::string::npos)
        << errors;
}

// The plots the HD renderer leaves out go into the same header, in line order, as the
// coprocessor sees their bank (a mirror bank spelled from $80 up included), each with its
// line; they hook nothing, so translated code does not change with them. Without any the
// list is empty, and the port still finds it.
TEST(ManifestRead, PlotsLeftOutAreListedInTheHooksHeader) {
    Manifest m;
    ASSERT_EQ(read_errors({{"a.map", "vxg_hook 01:c4b2 polygon\nvxg_hd_skip 01:c5ac  # fill\n"},
                           {"b.map", "vxg_hd_skip 81:c639\n"}},
                          m),
              "");
    EXPECT_EQ(m.vxg_hooks, std::set<u32>{0xC4B2u});
    std::string text, errors;
    ASSERT_TRUE(hooks_header(m, text, errors)) << errors;
    EXPECT_NE(text.find("constexpr std::array<u32, 2> VXG_HD_SKIP_PLOTS = {\n"
                        "    0x01c5acu, // a.map:2\n"
                        "    0x01c639u, // b.map:1\n"
                        "};\n"),
              std::string::npos)
        << text;

    Manifest none;
    ASSERT_EQ(read_errors({{"a.map", "vxg_hook 01:c4b2 polygon\n"}}, none), "");
    ASSERT_TRUE(hooks_header(none, text, errors)) << errors;
    EXPECT_NE(text.find("constexpr std::array<u32, 0> VXG_HD_SKIP_PLOTS = {\n};\n"),
              std::string::npos)
        << text;
}

// Every address a line gives is read through the map the runtime reads it by: the CPU's
// for 65816 lines (a bank from $40 on is 64 KiB of ROM), the coprocessor's for its own.
// Each kind at a low bank, a high bank, and an address it refuses at its line.
TEST(ManifestRead, EveryAddressGoesThroughItsMap) {
    using Got = u32 (*)(const Manifest &);
    // Where the runtime finds the line's first address: a ROM offset or work-RAM index.
    Got cpu = [](const Manifest &m) { return cpu_locate(m, 0x3FFFFF, m.decls[0].a).idx; };
    Got vxg = [](const Manifest &m) { return (u32)vxg_offset(m.decls[0].a); };
    Got hook = [](const Manifest &m) { return *m.vxg_hooks.begin(); };
    Got index = [](const Manifest &m) { return m.images[0].index; };
    Got source = [](const Manifest &m) { return m.images[0].source; };
    Got skip = [](const Manifest &m) { return m.vxg_hd_skips[0].addr; };
    struct Case {
        const char *line;
        Got got;
        u32 want;
        const char *error; // empty: read
    } cases[] = {
        {"block 01:8000 10", cpu, 0x008000, ""},
        {"block 41:9234 10", cpu, 0x019234, ""},
        {"block 00:3000 10", cpu, 0, "x.map:1: 00:3000 is not in the ROM or work RAM"},
        {"entry 81:8000 10", cpu, 0x008000, ""},
        {"entry c1:9234 10", cpu, 0x019234, ""},
        {"entry 00:4200 10", cpu, 0, "00:4200 is not in the ROM or work RAM"},
        {"pointer 03:9ec0 00", cpu, 0x019ec0, ""},
        {"pointer 5f:ffff 00", cpu, 0x1fffff, ""},
        {"pointer 60:0000 00", cpu, 0, "60:0000 is not in the ROM or work RAM"},
        {"range 01:8000 01:8010 00", cpu, 0x008000, ""},
        {"range 41:9234 41:9240 2 00", cpu, 0x019234, ""},
        {"range 01:8000 70:0010 00", cpu, 0, "70:0010 is not in the ROM or work RAM"},
        {"interp 01:8500 01:85ff", cpu, 0x008500, ""},
        {"interp 41:0000 10", cpu, 0x010000, ""},
        {"interp 00:2100", cpu, 0, "00:2100 is not in the ROM or work RAM"},
        {"interp .. 00:6000", cpu, 0, "00:6000 is not in the ROM or work RAM"},
        {"data 01:9000 01:9fff", cpu, 0x009000, ""},
        {"data 41:9234 41:9fff", cpu, 0x019234, ""},
        {"data 00:4300 00:437f", cpu, 0, "00:4300 is not in the ROM or work RAM"},
        {"table 01:8610 2 word 11", cpu, 0x008610, ""},
        {"table 41:9234 2 long 11", cpu, 0x019234, ""},
        {"table 00:3000 2 word 11", cpu, 0, "00:3000 is not in the ROM or work RAM"},
        {"inline 0b:8000 2", cpu, 0x058000, ""},
        {"inline 41:9234 2", cpu, 0x019234, ""},
        {"inline 00:2140 2", cpu, 0, "00:2140 is not in the ROM or work RAM"},
        {"noreturn 00:8006", cpu, 0x000006, ""},
        {"noreturn 41:9234", cpu, 0x019234, ""},
        {"noreturn 71:0000", cpu, 0, "71:0000 is not in the ROM or work RAM"},
        // An image: work RAM from a bank $7E/$7F or low-RAM address, copied from ROM.
        {"image 7f:0000 02:8000 10", index, 0x010000, ""},
        {"image 00:0101 03:ad0d 4b", index, 0x000101, ""},
        {"image 7e:2000 41:9234 100", source, 0x019234, ""},
        {"image 7f:7e00 0a:8000 100", source, 0x050000, ""},
        {"image 00:3000 02:8000 100", index, 0, "x.map:1: 00:3000 is not in work RAM"},
        {"image 7f:0000 7e:0000 100", index, 0, "7e:0000 is not in the ROM"},
        {"image 7f:ff00 02:8000 200", index, 0, "the image runs past the end of work RAM"},
        // The coprocessor's own lines: its ROM, banks $00-$5F (bank bit 7 is not seen).
        {"vxg 01:cd99", vxg, 0x00cd99, ""},
        {"vxg 41:9234", vxg, 0x019234, ""},
        {"vxg 70:0000", vxg, 0, "70:0000 is not in the coprocessor's ROM"},
        {"vfunc 0b:87be 0b:87cc 11", vxg, 0x0587be, ""},
        {"vfunc 41:9234 41:9240", vxg, 0x019234, ""},
        {"vfunc 60:0000 60:0010", vxg, 0, "60:0000 is not in the coprocessor's ROM"},
        {"vxg_interp 01:ec13 01:ee48", vxg, 0x00ec13, ""},
        {"vxg_interp c1:9234 c1:9240", vxg, 0x019234, ""},
        {"vxg_interp 01:ec13 71:0000", vxg, 0, "71:0000 is not in the coprocessor's ROM"},
        {"vxg_hook 01:9aea project", hook, 0x009aea, ""},
        {"vxg_hook 41:9234 x", hook, 0x019234, ""},
        {"vxg_hook 81:1234", hook, 0x009234, ""},
        {"vxg_hook 70:1234", hook, 0, "70:1234 is not in the coprocessor's ROM"},
        {"vxg_hd_skip 01:c5ac", skip, 0x01c5ac, ""},
        {"vxg_hd_skip c1:c5ac", skip, 0x41c5ac, ""},
        {"vxg_hd_skip 70:0000", skip, 0, "70:0000 is not in the coprocessor's ROM"},
    };
    for (const Case &c : cases) {
        Manifest m;
        std::string e = read_errors({{"x.map", std::string(c.line) + "\n"}}, m);
        if (*c.error) {
            EXPECT_NE(e.find(c.error), std::string::npos) << c.line << " -> " << e;
            continue;
        }
        ASSERT_EQ(e, "") << c.line;
        EXPECT_EQ(c.got(m), c.want) << c.line;
    }
}

TEST(ManifestRead, TheSameFactTwiceIsAWarningNamingBothPlaces) {
    Manifest m;
    std::string e = read_errors(
        {{"a.map", "block 01:8100 00\n"}, {"b.map", "\nblock $01:8100 00 # again\n"}}, m);
    EXPECT_EQ(e, "");
    ASSERT_EQ(m.warnings.size(), 1u);
    EXPECT_EQ(m.warnings[0], "b.map:2: warning: the same fact as a.map:1");
}

// The image: bank 01 holds the 65816 programs, bank 02 a coprocessor program, bank 03
// the source of a work-RAM image; everything else is zero (BRK, and STOP for the
// coprocessor), which is what a wrong M/X or address tends to run into.
struct Image {
    Rom rom;
    void put(u32 addr, std::vector<u8> b) {
        u32 o = ((addr >> 16) & 0x3F) * 0x8000 + (addr & 0x7FFF);
        for (size_t i = 0; i < b.size(); i++)
            rom.bytes[o + i] = b[i];
    }
    Image() {
        rom.bytes.assign(0x40000, 0);
        // M = 1, X = 0: a branch, a call.
        put(0x018000,
            {0xA9, 0x12, 0xA2, 0x34, 0x12, 0xF0, 0x03, 0x8D, 0x00, 0x10, 0x20, 0x00, 0x82, 0x60});
        put(0x018200, {0xE8, 0x60});
        // M = 0: LDA #$1000, which at M = 1 goes on into BPL and a zero byte.
        put(0x018100, {0xA9, 0x00, 0x10, 0x8D, 0x00, 0x20, 0x60});
        // Three blocks of ours: LDA BEQ | INX INX INY BNE | RTS.
        put(0x018300, {0xA9, 0x01, 0x00, 0xF0, 0x02, 0xE8, 0xE8, 0xC8, 0xD0, 0xFB, 0x60});
        // Reached only through a pointer.
        put(0x018400, {0xA9, 0x05, 0x60});
        // A call of a routine that the interpreter runs.
        put(0x018480, {0x20, 0x00, 0x85, 0x60});
        put(0x018500, {0xA9, 0x07, 0x00, 0x60});
        // JMP ($8610,X) through a table of two.
        put(0x018600, {0xA2, 0x02, 0x7C, 0x10, 0x86});
        put(0x018610, {0x20, 0x86, 0x30, 0x86});
        put(0x018620, {0xA9, 0x22, 0x60});
        put(0x018630, {0xA9, 0x33, 0x60});
        // The same two targets through a table of {byte, word} entries and one of
        // {bank, word - 1, spare} entries.
        put(0x018640, {0x99, 0x20, 0x86, 0x98, 0x30, 0x86});
        put(0x018650, {0x01, 0x1F, 0x86, 0xEE, 0x01, 0x2F, 0x86, 0xEE});
        // JSR to a routine that drops its return address: what follows the call only
        // looks like code.
        put(0x018700, {0x20, 0x10, 0x87, 0xA9, 0x05, 0x60});
        put(0x018710, {0x68, 0x68, 0x60});
        // SEP #$30 and a call: the callee is reached at M/X 11 for sure; the same call
        // without the SEP leaves the flow's M/X a guess of the entry's.
        put(0x018900, {0xE2, 0x30, 0x20, 0x00, 0x82, 0x60, 0x20, 0x00, 0x82, 0x60});
        // PLP: what follows is reached at an M/X the flow can only guess.
        put(0x018a00, {0x28, 0xE8, 0x60});
        // Work-RAM code.
        put(0x038000, {0xE8, 0x6B});
        // Coprocessor: IBT R1,#5; IWT R2,#$1234; WITH R1; ADD R2; STOP; NOP.
        put(0x028000, {0xA1, 0x05, 0xF2, 0x34, 0x12, 0x21, 0x52, 0x00, 0x01});
        // Coprocessor: PLOT; ALT1; the same opcode after it, RPIX; INC R1; STOP.
        put(0x028800, {0x4C, 0x3D, 0x4C, 0xD1, 0x00});
        // INX; RTS just before the middle of linear bank $42 (04:fffd as a low bank).
        put(0x04FFFD, {0xE8, 0x60});
    }
};

// What every run starts from; each case adds lines of its own in z.map.
const char *BASE = R"(entry   01:8000 10
entry   01:8100 00
entry   01:8480 00
entry   01:8600 11
image   7f:0000 03:8000 0010
vxg     02:8000
)";

// One of each kind, all true of the image.
const char *RIGHT = R"(# right
block   01:8007 10
block   01:800a 10
block   01:8100 00
block   7f:0000 11
range   01:8300 01:830a 3 00
pointer 01:8400 11
pointer 01:8200 10
interp  01:8500
table   01:8610 2 word 11
vfunc   02:8000 02:8008 6
)";

struct Translation {
    Manifest man;
    CpuResult cpu;
    VxgResult vxg;
    Report rep;
    std::string errors;
    Translation(const Image &img, const std::string &extra) {
        if (!manifest_read({{"base.map", BASE}, {"z.map", extra}}, man, errors)) return;
        std::map<std::string, std::string> files;
        cpu_translate(img.rom, man, {}, "", files, 8, 8, cpu);
        vxg_translate(img.rom, man, {}, "", files, 8, vxg);
        rep = confirm(img.rom, man, cpu, vxg);
    }
    const Outcome *at(const std::string &file, int line) const {
        for (auto &o : rep.outcomes)
            if (man.files[man.decls[o.decl].file] == file && man.decls[o.decl].line == line)
                return &o;
        return nullptr;
    }
};

TEST(ManifestConfirm, RightLinesAreConfirmed) {
    Image img;
    Translation r(img, RIGHT);
    ASSERT_EQ(r.errors, "");
    for (auto &o : r.rep.outcomes)
        EXPECT_FALSE(o.mismatch) << r.man.where(r.man.decls[o.decl]) << ": " << o.what;
    EXPECT_EQ(r.rep.outcomes.size(), 14u);
    // The range's count of our blocks beside the declared one.
    ASSERT_EQ(r.rep.ranges.size(), 1u);
    EXPECT_EQ(r.rep.ranges[0].ours, 1u); // ROM code runs on past its branches
    EXPECT_EQ(r.rep.ranges[0].note, "");
    // The callee is reached by the call anyway; the pointer-only routine is not.
    ASSERT_EQ(r.rep.pointers_found.size(), 1u);
    EXPECT_EQ(r.man.decls[r.rep.pointers_found[0]].text, "pointer 01:8200 10");
    // The interpreter's routine has no entry; the others have theirs.
    EXPECT_FALSE(r.cpu.insns.count(0x8500 * 4 + 0));
    EXPECT_TRUE(r.cpu.insns.count(0x8400 * 4 + 3));
    EXPECT_TRUE(r.cpu.insns.count(0x800000 + 0x10000 * 4 + 3)); // $7F:0000, M = X = 1
    EXPECT_TRUE(r.vxg.owner.count(0x10000));
    std::string text = report_text(r.man, r.rep, "synthetic");
    EXPECT_NE(text.find("Mismatches: 0"), std::string::npos);
    EXPECT_NE(text.find("z.map:6: 01:8300-01:830a 00  ours 1  declared 3"), std::string::npos)
        << text;
    EXPECT_NE(text.find("211,686"), std::string::npos);
    std::printf("synthetic image: %s\n", report_summary(r.man, r.rep).c_str());
}

TEST(ManifestConfirm, EachLineAloneRightOrReportedAtItsLine) {
    struct Case {
        const char *line, *shows; // what the report says of it; empty: confirmed
    } cases[] = {
        {"block 01:8007 10", ""},
        {"block 01:8100 *", ""}, // one of the four is right
        {"block 7f:0000 11", ""},
        {"pointer 01:8400 11", ""},
        {"interp 01:8500", ""},
        {"table 01:8610 2 word 11", ""},
        {"vfunc 02:8000 02:8008 6", ""},
        {"vfunc 02:8000 02:8004 2", ""}, // the end as the last instruction's last byte
        {"block 01:8100 10", "at M/X 10 it runs into BRK at 01:8091, as data decodes"}, // wrong M/X
        {"block 01:8001 10", "inside the instruction at 01:8000 (2 bytes at M/X 10)"},
        {"block 00:1234 00", "not in the ROM or a work-RAM image"},
        {"block 7f:0010 11", "not in the ROM or a work-RAM image"}, // past the image
        {"entry 01:8003 10", "inside the instruction at 01:8002 (3 bytes at M/X 10)"},
        {"pointer 01:8410 11", "at M/X 11 it runs into BRK at 01:8410"},
        {"block 01:8410 *", "no M/X decodes as code here"},
        {"range 01:8100 01:8106 2 10", "at M/X 10 it runs into BRK"},
        {"interp 01:8501",
         "01:8501 lies inside the instruction at 01:8500 (M/X 00), which is translated"},
        {"table 01:8610 3 word 11", "entry 2 at 01:8614 -> 01:0000: not in the ROM"},
        {"table 01:8610 2 word 00",
         "entry 0 at 01:8610 -> 01:8620: at M/X 00 it runs into BRK at 01:8623"},
        {"vfunc 02:8000 02:8008 5", "5 instructions end at 02:8007; 02:8008 ends instruction 6"},
        {"vfunc 02:8000 02:8003 3", "3 instructions end at 02:8005"},
        {"vfunc 02:8003 02:8008 4", "02:8003 lies inside the instruction at 02:8002"},
        {"vfunc 03:8000 03:817f 300", "instruction 257 at 03:8100 is not translated"},
        // The same bytes in a linear bank run on past its middle; a low bank ends there.
        {"vfunc 42:7ffc 42:8001 6", ""},
        {"vfunc 04:fffc 04:ffff 5", "runs past the end of its bank"},
        {"table 01:8640 2 word@1/3 11", ""},
        {"table 01:8650 2 brtl/4 11", ""},
        {"table 01:8650 2 brtl/4 00",
         "entry 0 at 01:8650 -> 01:8620: at M/X 00 it runs into BRK at 01:8623"},
        {"interp 01:8000 11", ""}, // translated at 10 only
        {"interp 01:8008 10",
         "01:8008 lies inside the instruction at 01:8007 (M/X 10), which is translated"},
        {"interp 01:8008 11", ""},
        {"range 01:8300 01:830a 00", ""},
        {"vfunc 02:8000 02:8008", ""},
        {"vfunc 02:8000 02:8004", ""}, // the last byte of an instruction
        {"vfunc 02:8000 02:8003", "02:8003 lies inside the instruction at 02:8002"},
        // A stretch known by its last byte: it starts after the return before it.
        {"interp .. 01:82ff", ""},
        {"interp .. 01:82ff 10", ""},
        {"interp .. 01:8201", "the instruction at 01:8201 (M/X 10) is translated"},
        {"interp .. 01:8003", "01:8003 lies inside the instruction at 01:8002 (M/X 10)"},
        {"interp .. 03:8005", "no translated code before it"},
        {"interp .. 42:8003\nentry 42:7ffd 11", ""}, // one linear bank
        {"interp .. 05:8003\nentry 04:fffd 11", "no translated code before it"},
        {"interp .. 01:8703 11\nentry 01:8700 11\nnoreturn 01:8710",
         "the instruction before it at 01:8700 (M/X 11) goes on into it"},
        // A plot the HD renderer leaves out: a translated PLOT.
        {"vxg_hd_skip 02:8800\nvxg 02:8800", ""},
        {"vxg_hd_skip 82:8800\nvxg 02:8800", ""},
        {"vxg_hd_skip 02:8802\nvxg 02:8800",
         "after the ALT1 at 02:8801 the instruction at 02:8802 reads a pixel"},
        {"vxg_hd_skip 02:8803\nvxg 02:8800", "the instruction at 02:8803 does not plot"},
        {"vxg_hd_skip 02:8a00\nvxg 02:8800", "no translated coprocessor instruction at 02:8a00"},
    };
    Image img;
    for (auto &c : cases) {
        Translation r(img, std::string("# one line\n") + c.line + "\n");
        ASSERT_EQ(r.errors, "") << c.line;
        const Outcome *o = r.at("z.map", 2);
        ASSERT_TRUE(o) << c.line;
        EXPECT_EQ(o->mismatch, *c.shows != 0) << c.line << ": " << o->what;
        EXPECT_NE(o->what.find(c.shows), std::string::npos) << c.line << ": " << o->what;
        // The line's own mismatch, and no other line's.
        EXPECT_EQ(r.rep.mismatches, *c.shows ? 1u : 0u) << c.line;
        if (*c.shows) {
            std::string text = report_text(r.man, r.rep, "synthetic");
            std::string line(c.line, std::strcspn(c.line, "\n"));
            EXPECT_NE(text.find("z.map:2: " + line + ": " + o->what), std::string::npos) << text;
        }
    }
}

// An address that a coprocessor function only passes over (an operand byte) may be left
// to the interpreter; an instruction of the function may not.
TEST(ManifestConfirm, ACoprocessorFunctionAndCodeLeftToTheInterpreter) {
    Image img;
    Translation inside(img, "#\nvxg_interp 02:8003 02:8003\nvfunc 02:8000 02:8008 6\n");
    ASSERT_EQ(inside.errors, "");
    EXPECT_EQ(inside.rep.mismatches, 0u);
    Translation boundary(img, "#\nvxg_interp 02:8005 02:8005\nvfunc 02:8000 02:8008 6\n");
    ASSERT_EQ(boundary.errors, "");
    ASSERT_TRUE(boundary.at("z.map", 3));
    EXPECT_EQ(boundary.at("z.map", 3)->what, "instruction 3 at 02:8005 is not translated");
}

// A block declared at one M/X and reached for sure at another is a warning, not a
// mismatch, unless a line declares the M/X reached too.
TEST(ManifestConfirm, ABlockReachedForSureAtAnotherMxIsAWarning) {
    struct Case {
        const char *lines;
        bool warned;
    } cases[] = {
        {"entry 01:8900 11\nblock 01:8200 10", true},
        {"entry 01:8906 11\nblock 01:8200 10", false}, // no REP or SEP before the call
        {"entry 01:8900 11\nblock 01:8200 *", false},
        {"entry 01:8900 11\nblock 01:8200 10\nblock 01:8200 11", false},
        {"entry 01:8900 10\nblock 01:8200 10", true}, // SEP #$30 at 10 still sets X
        {"entry 01:8900 11\nblock 01:8200 11", false},
    };
    Image img;
    for (auto &c : cases) {
        Translation r(img, std::string("#\n") + c.lines + "\n");
        ASSERT_EQ(r.errors, "") << c.lines;
        EXPECT_EQ(r.rep.mismatches, 0u) << c.lines;
        ASSERT_EQ(r.rep.mx_warnings.size(), c.warned ? 1u : 0u) << c.lines;
        if (!c.warned) continue;
        const Outcome &w = r.rep.mx_warnings[0];
        EXPECT_EQ(r.man.where(r.man.decls[w.decl]), "z.map:3");
        EXPECT_EQ(w.what,
                  "the flow reaches it at M/X 11 from 01:8902, after the REP/SEP at 01:8900");
        std::string text = report_text(r.man, r.rep, "synthetic");
        EXPECT_NE(text.find("z.map:3: warning: block 01:8200 10: the flow reaches it at M/X 11"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("0 mismatched, 1 warnings"), std::string::npos) << text;
    }
}

TEST(ManifestConfirm, NothingIsDecodedAfterACallThatDoesNotReturn) {
    Image img;
    u32 after = 0x8703 * 4 + 3; // LDA #5 at M = X = 1
    Translation plain(img, "#\nentry 01:8700 11\n");
    ASSERT_EQ(plain.errors, "");
    EXPECT_TRUE(plain.cpu.insns.count(after));
    Translation noret(img, "#\nentry 01:8700 11\nnoreturn 01:8710\n");
    ASSERT_EQ(noret.errors, "");
    EXPECT_FALSE(noret.cpu.insns.count(after));
    EXPECT_TRUE(noret.cpu.insns.count(0x8710 * 4 + 3)); // the callee itself
}

// The fatal-error screen's four entries, as the game's manifest declares them, end the
// flow at every long call of them: the bytes after the call are not decoded from it (the
// script opcode that calls the white one is followed by four bytes before the next).
TEST(ManifestConfirm, TheFatalHaltsNeverReturnToTheirCallers) {
    std::ifstream f(std::string(VTR2_GAME_DIR) + "/cpu/bank00_raster.map");
    std::stringstream bank00;
    bank00 << f.rdbuf();
    ASSERT_FALSE(bank00.str().empty());
    Rom rom;
    rom.bytes.assign(0x40000, 0);
    auto put = [&](u32 addr, std::vector<u8> b) {
        u32 o = map_rom_at(addr);
        for (size_t i = 0; i < b.size(); i++)
            rom.bytes[o + i] = b[i];
    };
    const u32 entries[] = {0x008006, 0x00801C, 0x008027, 0x008032};
    const u32 callers[] = {0x039EC0, 0x03A000, 0x03A010, 0x03A020};
    std::string lines;
    for (int i = 0; i < 4; i++) {
        put(entries[i], {0x80, 0xFE}); // BRA to itself: the screen blinks forever
        // JSL entry; NOP NOP NOP RTS after it.
        put(callers[i],
            {0x22, (u8)entries[i], (u8)(entries[i] >> 8), 0x00, 0xEA, 0xEA, 0xEA, 0x60});
        lines += "block " + hex(callers[i] >> 16, 2) + ":" + hex(callers[i] & 0xFFFF, 4) + " 00\n";
    }
    Manifest man;
    std::string errors;
    ASSERT_TRUE(manifest_read({{"bank00_raster.map", bank00.str()}, {"z.map", lines}}, man, errors))
        << errors;
    std::map<std::string, std::string> files;
    CpuResult cpu;
    cpu_translate(rom, man, {}, "", files, 8, 8, cpu);
    for (u32 c : callers) {
        EXPECT_TRUE(cpu.insns.count(cpu_key(cpu_locate(man, 0x3FFFF, c), 0))) << hex(c, 6);
        for (u32 after = c + 4; after < c + 8; after++)
            EXPECT_FALSE(cpu.insns.count(cpu_key(cpu_locate(man, 0x3FFFF, after), 0)))
                << hex(after, 6) << " is decoded after the call at " << hex(c, 6);
    }
}

TEST(ManifestConfirm, ADifferentRangeCountIsNoMismatch) {
    Image img;
    Translation r(img, "#\nrange 01:8000 01:800d 5 10\n");
    ASSERT_EQ(r.errors, "");
    EXPECT_EQ(r.rep.mismatches, 0u);
    ASSERT_EQ(r.rep.ranges.size(), 1u);
    EXPECT_EQ(r.rep.ranges[0].ours, 2u); // LDA LDX BEQ STA JSR | RTS, our way
}

TEST(ManifestConfirm, ATableRunningOutOfTheRomLeavesTheNextTablesRead) {
    Image img;
    Translation r(img, "#\ntable 00:ffff 2 word 11\ntable 01:8610 2 word 11\n");
    ASSERT_EQ(r.errors, "");
    ASSERT_TRUE(r.at("z.map", 2) && r.at("z.map", 3));
    EXPECT_EQ(r.at("z.map", 2)->what, "entry 0 lies outside the ROM");
    EXPECT_FALSE(r.at("z.map", 3)->mismatch) << r.at("z.map", 3)->what;
    EXPECT_TRUE(r.cpu.insns.count(0x8620 * 4 + 3)); // the second table's targets
}

// Code translated inside a stretch left to the interpreter at one M/X, at an M/X no line
// there names, is a warning naming the interp line and the line the flow came from,
// unless that line states the M/X itself.
TEST(ManifestConfirm, CodeInsideAStretchLeftAtAnotherMxIsAWarning) {
    struct Case {
        const char *lines;
        const char *from; // the line the warning names; empty: no warning
        const char *mx;   // the first M/X translated inside the stretch
    } cases[] = {
        {"block 01:8200 *\ninterp 01:8201 10", "z.map:2: block 01:8200 *", "00"},
        {"entry 01:8900 10\ninterp 01:8200 01:8201 10", "z.map:2: entry 01:8900 10", "11"},
        {"entry 01:8a00 10\ninterp 01:8a01 01:8a02 10", "no manifest line", "00"},
        // Each M/X the flow translates there is asked for by a line of its own.
        {"block 01:8200 *\ninterp 01:8201 10\nblock 01:8201 00\nblock 01:8201 01\n"
         "block 01:8201 11",
         "", ""},
        {"block 01:8200 10\ninterp 01:8201 11", "", ""},
        {"interp 01:8201 11", "", ""}, // reached from the base's entry at 10
        {"block 01:8200 *\ninterp 01:8201 10\ninterp 01:8201 00\ninterp 01:8201 01\n"
         "interp 01:8201 11",
         "", ""},
    };
    Image img;
    for (auto &c : cases) {
        Translation r(img, std::string("#\n") + c.lines + "\n");
        ASSERT_EQ(r.errors, "") << c.lines;
        EXPECT_EQ(r.rep.mismatches, 0u) << c.lines;
        ASSERT_EQ(r.rep.mx_warnings.size(), *c.from ? 1u : 0u) << c.lines;
        if (!*c.from) continue;
        const Outcome &w = r.rep.mx_warnings[0];
        const Decl &d = r.man.decls[w.decl];
        EXPECT_EQ(d.kind, Fact::Interp) << c.lines;
        std::string text = report_text(r.man, r.rep, "synthetic");
        std::string want = r.man.where(d) + ": warning: " + d.text + ": the instruction at " +
                           d.text.substr(7, 7) + " is translated at M/X " + c.mx +
                           ", which the line does not name; the flow reaches it from " + c.from;
        EXPECT_NE(text.find(want + "\n"), std::string::npos) << want << "\n" << text;
    }
}

// The byte member of the value approach family whose body runs in the interpreter at
// 8-bit A: its lines, read from the game's manifest, on an image of its own code.
TEST(ManifestConfirm, TheApproachByteMemberWithAnInterpretedBody) {
    auto read = [](const std::string &name) {
        std::ifstream f(std::string(VTR2_GAME_DIR) + "/cpu/" + name);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    std::string lines = "image 7f:0000 02:8000 7e00\n";
    std::istringstream helpers(read("ram_lower_object_helpers.map"));
    for (std::string l; std::getline(helpers, l);)
        if (l.find("# approach8_shift1") != std::string::npos ||
            l.find("# approach_exit") != std::string::npos)
            lines += l + "\n";
    ASSERT_NE(read("ram_lower.map").find(lines.substr(0, 26)), std::string::npos);
    // Its code (8-bit A), read at 16-bit A from $7F:275E it is another run of
    // instructions that ends in a BRA to $7F:27E0; the two exits; an RTL there.
    Rom rom;
    rom.bytes.assign(0x40000, 0);
    auto put = [&](u32 wram, std::vector<u8> b) {
        for (size_t i = 0; i < b.size(); i++)
            rom.bytes[0x10000 + wram + i] = b[i];
    };
    put(0x2756,
        {0xC5, 0x3A, 0xD0, 0x04, 0x5C, 0x21, 0x29, 0x7F, 0x38, 0xE5, 0x3A, 0xC9, 0x00, 0x30, 0x08,
         0xC9, 0x02, 0x10, 0x0A, 0xA9, 0x02, 0x80, 0x06, 0xC9, 0xFE, 0x30, 0x02, 0xA9, 0xFE, 0xC9,
         0x80, 0x6A, 0x10, 0x02, 0x69, 0x00, 0x18, 0x65, 0x3A, 0x85, 0x3A, 0x82, 0x9B, 0x01});
    put(0x27E0, {0x6B});
    put(0x291D, {0xA5, 0x3A, 0x18, 0x6B, 0xA5, 0x3A, 0x38, 0x6B});
    struct Case {
        std::string lines;
        bool body_at_8bit; // translated blocks over the body at M = 1
        size_t warnings;   // interp lines the flow runs into at another M/X
    } cases[] = {
        {lines, false, 0},
        // The body left to the interpreter at M = 1 with a 16-bit index only.
        {"image 7f:0000 02:8000 7e00\nblock 7f:2756 *\nblock 7f:275a *\n"
         "interp 7f:275e 7f:2773 10\nblock 7f:275e 00\ninterp 7f:2776 7f:2781 10\n"
         "block 7f:291d *\nblock 7f:2921 *\n",
         true, 2},
    };
    for (auto &c : cases) {
        Manifest man;
        std::string errors;
        ASSERT_TRUE(manifest_read({{"m.map", c.lines}}, man, errors)) << errors;
        std::map<std::string, std::string> files;
        CpuResult cpu;
        VxgResult vxg;
        cpu_translate(rom, man, {}, "", files, 8, 8, cpu);
        vxg_translate(rom, man, {}, "", files, 8, vxg);
        Report rep = confirm(rom, man, cpu, vxg);
        EXPECT_EQ(rep.mismatches, 0u) << report_text(man, rep, "approach");
        // Over the body at 8-bit A only its last instruction of 16-bit A, the BRA at
        // $7F:2774, is translated.
        std::vector<u32> at8;
        for (u32 a = 0x275E; a <= 0x2781; a++)
            for (int mx : {2, 3})
                if (cpu.insns.count(0x800000 + (0x10000 + a) * 4 + mx) && a != 0x2774)
                    at8.push_back(a);
        EXPECT_EQ(!at8.empty(), c.body_at_8bit) << c.lines;
        EXPECT_TRUE(cpu.insns.count(0x800000 + (0x10000 + 0x275E) * 4 + 0));
        EXPECT_EQ(rep.mx_warnings.size(), c.warnings) << report_text(man, rep, "approach");
    }
}

} // namespace
