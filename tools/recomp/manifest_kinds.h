// The kinds of manifest line, one row each: its name and form, how it is read, what the
// cross-check compares it with, what it gives the translators, how the ROM confirms it
// and what it writes into the hooks header. Adding a kind is a row here (and its Fact)
// with its read, gather, confirm and emit functions.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "tools/recomp/recomp.h"

using Words = std::vector<std::string>;

// What a line's a and b hold. An address names the memory it must lie in, as the
// runtime reads it through its map.
enum class Value : u8 {
    None,
    Code,    // a CPU address in ROM or work RAM, where code and its tables lie
    WorkRam, // a CPU address in work RAM
    Rom,     // a CPU address in ROM
    VxgRom,  // a coprocessor program address in its ROM
    Bank,    // a bank number
};
constexpr bool is_address(Value v) { return v != Value::None && v != Value::Bank; }

// The lines of its kind a line must agree with.
enum class Overlap : u8 {
    None,
    Excludes, // bytes never translated (at the line's M/X): no code line starts inside
    Counted,  // counted ranges: nested, or one range written twice
    Table,    // tables: overlapping ones read their bytes one way
    Function, // coprocessor functions: one start, one count
    Callee,   // one count of data bytes a callee
};

struct LineReader;
struct Checker;

struct Kind {
    Fact fact;
    const char *name;
    const char *form; // what it takes after its name, for the word-count message
    Value a, b;       // what its first address and its second value hold
    bool starts;      // code starts at its first address: never inside bytes left out
    Overlap overlap;
    bool (*read)(LineReader &, const Words &, Decl &);
    // What the line gives the translators and the hooks header (Manifest's views).
    void (*gather)(Manifest &, int decl);
    // Why the ROM does not bear the line out, empty when it does; null: read as given.
    std::string (*confirm)(const Checker &, int decl, Report &);
    // Its part of the hooks header, in table order; false with errors on a conflict.
    bool (*emit)(const Manifest &, std::string &text, std::string &errors);
};

const Kind &kind_of(Fact f);
std::span<const Kind> manifest_kinds(); // in Fact order

// Where a 65816 address's bytes are, as one number per byte of ROM or work RAM, for
// comparing lines that may spell one place with different banks (mirrors); the same for
// a coprocessor program address.
u64 place(u32 a);
u64 vplace(u32 a);
inline u64 place_of(Value v, u32 a) { return v == Value::VxgRom ? vplace(a) : place(a); }

// One line being read: where it is, for its errors, and the kind it names.
struct LineReader {
    Manifest &m;
    std::string &errors;
    int file = 0, line = 0;
    const Kind *kind = nullptr;

    void error(const std::string &why);
    // An address, well formed and in the memory the kind needs there (its a, or with
    // second its b).
    bool addr(const std::string &s, u32 &v, bool second = false);
    bool count(const std::string &s, u32 &v);
    bool mx(const std::string &s, int &v);
    bool ordered(u64 a, u64 b);
    // Whether the line has lo to hi words (n with the kind's name).
    bool words(size_t n, size_t lo, size_t hi);
};

// Read: one function per line form.
bool read_seed(LineReader &, const Words &, Decl &);
bool read_range(LineReader &, const Words &, Decl &);
bool read_interp(LineReader &, const Words &, Decl &);
bool read_data(LineReader &, const Words &, Decl &);
bool read_table(LineReader &, const Words &, Decl &);
bool read_inline(LineReader &, const Words &, Decl &);
bool read_image(LineReader &, const Words &, Decl &);
bool read_address(LineReader &, const Words &, Decl &);
bool read_vfunc(LineReader &, const Words &, Decl &);
bool read_vxg_interp(LineReader &, const Words &, Decl &);
bool read_hook(LineReader &, const Words &, Decl &);

// Gather: the translators' view of each kind.
void gather_entry(Manifest &, int);
void gather_pointer(Manifest &, int);
void gather_interp(Manifest &, int);
void gather_data(Manifest &, int);
void gather_table(Manifest &, int);
void gather_inline(Manifest &, int);
void gather_image(Manifest &, int);
void gather_vxg(Manifest &, int);
void gather_vfunc(Manifest &, int);
void gather_vxg_interp(Manifest &, int);
void gather_hook(Manifest &, int);
void gather_noreturn(Manifest &, int);
void gather_hd_skip(Manifest &, int);

// Confirm: against what the flow analysis decoded.
std::string confirm_code(const Checker &, int, Report &);
std::string confirm_range(const Checker &, int, Report &);
std::string confirm_interp(const Checker &, int, Report &);
std::string confirm_table(const Checker &, int, Report &);
std::string confirm_vfunc(const Checker &, int, Report &);
std::string confirm_hd_skip(const Checker &, int, Report &);

// Emit: the hooks header's sections.
bool emit_hooks(const Manifest &, std::string &text, std::string &errors);
bool emit_hd_skips(const Manifest &, std::string &text, std::string &errors);

// The contradictions between lines, and repeats as warnings.
void cross_check(Manifest &m, std::string &errors);
// The translators' view of the lines, from each kind's gather.
void gather(Manifest &m);
