// The table of manifest line kinds (game/README.md describes each line).
#include "tools/recomp/manifest_kinds.h"

namespace {

// Each row: fact, name, form, what a and b hold, whether code starts at a, the lines it
// must agree with; then its read, gather, confirm (null: read as given) and emit (null:
// nothing in the hooks header) functions.
constexpr Kind KINDS[] = {
    {Fact::Block, "block", "an address and M/X", Value::Code, Value::None, true, Overlap::None,
     read_seed, gather_entry, confirm_code, nullptr},
    {Fact::Range, "range", "a first and last address, [a block count] and M/X", Value::Code,
     Value::Code, true, Overlap::Counted, read_range, gather_entry, confirm_range, nullptr},
    {Fact::Entry, "entry", "an address and M/X", Value::Code, Value::None, true, Overlap::None,
     read_seed, gather_entry, confirm_code, nullptr},
    {Fact::Pointer, "pointer", "an address and M/X", Value::Code, Value::None, true, Overlap::None,
     read_seed, gather_pointer, confirm_code, nullptr},
    {Fact::Interp, "interp", "one or two addresses (or '..' and the last) and [M/X]", Value::Code,
     Value::Code, false, Overlap::Excludes, read_interp, gather_interp, confirm_interp, nullptr},
    {Fact::Data, "data", "a first and last address", Value::Code, Value::Code, false,
     Overlap::Excludes, read_data, gather_data, nullptr, nullptr},
    {Fact::Table, "table", "an address, an entry count, a format, [a bank] and M/X", Value::Code,
     Value::Bank, false, Overlap::Table, read_table, gather_table, confirm_table, nullptr},
    {Fact::Inline, "inline", "an address and a byte count", Value::Code, Value::None, false,
     Overlap::Callee, read_inline, gather_inline, nullptr, nullptr},
    {Fact::Image, "image", "a work-RAM address, a ROM address and a hexadecimal size",
     Value::WorkRam, Value::Rom, false, Overlap::None, read_image, gather_image, nullptr, nullptr},
    {Fact::Vxg, "vxg", "an address", Value::VxgRom, Value::None, true, Overlap::None, read_address,
     gather_vxg, nullptr, nullptr},
    {Fact::Vfunc, "vfunc", "a first and last address and [an instruction count]", Value::VxgRom,
     Value::VxgRom, false, Overlap::Function, read_vfunc, gather_vfunc, confirm_vfunc, nullptr},
    {Fact::VxgInterp, "vxg_interp", "a first and last address", Value::VxgRom, Value::VxgRom, false,
     Overlap::Excludes, read_vxg_interp, gather_vxg_interp, nullptr, nullptr},
    {Fact::VxgHook, "vxg_hook", "an address and [a name]", Value::VxgRom, Value::None, false,
     Overlap::None, read_hook, gather_hook, nullptr, emit_hooks},
    {Fact::Noreturn, "noreturn", "an address", Value::Code, Value::None, false, Overlap::None,
     read_address, gather_noreturn, nullptr, nullptr},
    {Fact::VxgHdSkip, "vxg_hd_skip", "an address", Value::VxgRom, Value::None, false, Overlap::None,
     read_address, gather_hd_skip, confirm_hd_skip, emit_hd_skips},
};

// Checks at compile time that each row's fact equals its position in KINDS, so that kind_of can
// index the table by a Fact's value. A row moved, or a new one put anywhere but at its Fact's
// position, stops the build.
constexpr bool in_fact_order() {
    for (size_t i = 0; i < std::size(KINDS); i++)
        if ((size_t)KINDS[i].fact != i) return false;
    return true;
}
static_assert(in_fact_order(), "a kind's row sits at its Fact");

} // namespace

// Indexes KINDS directly, with no bounds check. The static_assert above keeps the row at index f
// the one whose fact is f, so f must be a Fact that has a row.
const Kind &kind_of(Fact f) { return KINDS[(size_t)f]; }
// The whole table, in Fact order. read_line scans it by name to find a line's kind, and
// LineReader::addr then reads that row's a and b to choose which memory check to apply.
std::span<const Kind> manifest_kinds() { return KINDS; }
