// The translators' view of the manifests: each kind's lines gathered into the lists the
// flow analysis, the coprocessor translator and the hooks header read.
#include "tools/recomp/manifest_kinds.h"

// block, entry, range: seeds of the flow analysis.
void gather_entry(Manifest &m, int i) {
    const Decl &d = m.decls[i];
    m.entries.push_back({d.a, d.mx});
}

void gather_pointer(Manifest &m, int i) {
    const Decl &d = m.decls[i];
    m.pointers.push_back({d.a, d.mx});
    m.pointer_decls.push_back(i);
}

void gather_interp(Manifest &m, int i) {
    const Decl &d = m.decls[i];
    // Where an open stretch starts only the ROM tells: the flow must find no code in it
    // on its own, which the report checks.
    if (d.open) return;
    if (d.mx >= 0)
        m.interp_mx.push_back({d.a, d.b, d.mx});
    else
        m.data.push_back({d.a, d.b});
}

void gather_data(Manifest &m, int i) {
    const Decl &d = m.decls[i];
    m.data.push_back({d.a, d.b});
}

void gather_table(Manifest &m, int i) {
    const Decl &d = m.decls[i];
    TableFormat f;
    table_format(d.format, f);
    m.tables.push_back(
        {d.a, d.count, f.base, d.mx, d.b == (u32)-1 ? -1 : (int)d.b, i, f.offset, f.stride});
}

void gather_noreturn(Manifest &m, int i) { m.noreturn.push_back(m.decls[i].a); }

void gather_inline(Manifest &m, int i) {
    const Decl &d = m.decls[i];
    m.inline_data[d.a] = d.count;
}

void gather_image(Manifest &m, int i) {
    const Decl &d = m.decls[i];
    // As the CPU reads them: the reader let through work RAM and ROM only.
    m.images.push_back({(u32)map_wram_index(d.a), map_rom_at(d.b), d.count});
}

void gather_vxg(Manifest &m, int i) { m.vxg_entries.push_back(m.decls[i].a); }

void gather_vfunc(Manifest &m, int i) { m.vxg_funcs.push_back(m.decls[i].a); }

void gather_vxg_interp(Manifest &m, int i) {
    const Decl &d = m.decls[i];
    m.vxg_interp.push_back({d.a, d.b});
}

void gather_hook(Manifest &m, int i) {
    const Decl &d = m.decls[i];
    // The offset the interpreter and translated code look the hook up by.
    u32 offset = map_vxg_rom_offset(d.a >> 16, d.a & 0xFFFF);
    m.vxg_hooks.insert(offset);
    if (!d.format.empty()) m.vxg_hook_names.push_back({d.format, offset, i});
}

// Matched on the program bank register, which has 7 bits: a mirror bank $80 up is
// spelled as the coprocessor sees it.
void gather_hd_skip(Manifest &m, int i) {
    const Decl &d = m.decls[i];
    m.vxg_hd_skips.push_back({map_vxg_bank(d.a >> 16) << 16 | (d.a & 0xFFFF), i});
}

void gather(Manifest &m) {
    for (size_t i = 0; i < m.decls.size(); i++)
        kind_of(m.decls[i].kind).gather(m, (int)i);
}
