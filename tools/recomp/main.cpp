// recomp: translates the game's 65816 and coprocessor code from a ROM image into C++.
//
//   recomp --rom IMAGE --manifests DIR --out DIR [--report FILE] [--strict] [--banks N]
//          [--cov PREFIX]... [--misslog FILE]...
//   recomp --manifests DIR --check
//   recomp --manifests DIR --hooks FILE
//
// Writes rc_bank_XX.cpp (one per 32 KiB ROM bank), rc_ram_N.cpp (one per work-RAM image
// slot), rc_steps.cpp (the instruction bodies they call), rc_table.cpp, vrc_bank_XX.cpp
// and vrc_table.cpp into the output folder, the bank units for at least N banks (the build
// lists them before the image is read; those past the image are empty); a file whose
// content did not change is left alone so that the build recompiles only what changed.
// The same inputs always give the same bytes. Every manifest line is checked against what
// was decoded; the report (by default recomp_report.txt in the output folder) lists what
// the ROM does not bear out. Those mismatches are warnings, or with --strict an error.
// --check only reads the manifests, which needs no ROM; so does --hooks, which writes the
// header naming the HD renderer's hooks (a file whose content did not change is left
// alone).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/rom_image.h"
#include "core/cpu/cov.h"
#include "core/rc/gen.h"
#include "game/sha1.h"
#include "tools/recomp/recomp.h"

namespace {

bool read_file(const std::string &path, std::vector<u8> &out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// As the program loads it (game/rom_image.h).
bool load_rom(const std::string &path, Rom &rom) {
    std::vector<u8> raw;
    return read_file(path, raw) && rom_image_read(raw, rom.bytes);
}

void cov_seeds(const std::string &prefix, RunSeeds &s) {
    std::vector<u8> cpu;
    if (read_file(prefix + "_cpu.bin", cpu)) {
        for (u32 a = 0; a < cpu.size(); a++) {
            u8 m = cpu[a];
            if (!(m & COV_RAN)) continue;
            for (int mx = 0; mx < 4; mx++)
                if (cov_ran_as(m, mx)) s.cpu.push_back({a, mx});
        }
    }
    std::ifstream j(prefix + "_jumps.txt");
    std::string line;
    while (std::getline(j, line)) {
        unsigned from, to;
        if (std::sscanf(line.c_str(), "%x %x", &from, &to) != 2) continue;
        u8 m = to < cpu.size() ? cpu[to] : 0;
        if (!(m & COV_RAN)) {
            s.cpu.push_back({to, -1});
            continue;
        }
        for (int mx = 0; mx < 4; mx++)
            if (cov_ran_as(m, mx)) s.cpu.push_back({to, mx});
    }
    std::vector<u8> vxg;
    if (read_file(prefix + "_vxg.bin", vxg))
        for (u32 a = 0; a < vxg.size(); a++)
            if (vxg[a]) s.vxg.push_back(a);
}

void misslog_seeds(const std::string &path, RunSeeds &s) {
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        u32 a, mx;
        if (rc_misslog_read(line.c_str(), a, mx)) s.cpu.push_back({a, (int)mx});
    }
}

int usage() {
    std::fprintf(stderr, "usage: recomp --rom IMAGE --manifests DIR --out DIR [--report FILE] "
                         "[--strict] [--banks N] [--cov PREFIX]... [--misslog FILE]...\n"
                         "       recomp --manifests DIR --check\n"
                         "       recomp --manifests DIR --hooks FILE\n");
    return 2;
}

// Written beside and renamed into place, so that a reader never sees half a report.
bool write_whole(const std::string &path, const std::string &text) {
    std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(text.data(), (std::streamsize)text.size());
        f.flush();
        if (!f) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

// The generated files into out_dir; a file whose content did not change is left alone.
bool write_outputs(const std::string &out_dir, const std::map<std::string, std::string> &files) {
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    for (auto &[name, text] : files) {
        std::string path = out_dir + "/" + name;
        std::vector<u8> old;
        if (read_file(path, old) && old.size() == text.size() &&
            std::memcmp(old.data(), text.data(), text.size()) == 0)
            continue;
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(text.data(), (std::streamsize)text.size());
        if (!f) {
            std::fprintf(stderr, "recomp: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

constexpr size_t SHOWN = 20; // mismatches printed; the report has them all

// The first SHOWN mismatches and M/X warnings, as file:line: warning: ...
void print_warnings(const Manifest &man, const Report &rep) {
    size_t shown = 0;
    for (const Outcome &o : rep.outcomes)
        if (o.mismatch && shown++ < SHOWN)
            std::fprintf(stderr, "%s: warning: %s: %s\n", man.where(man.decls[o.decl]).c_str(),
                         man.decls[o.decl].text.c_str(), o.what.c_str());
    if (shown > SHOWN)
        std::fprintf(stderr, "recomp: %zu more mismatches in the report\n", shown - SHOWN);
    for (size_t i = 0; i < rep.mx_warnings.size() && i < SHOWN; i++) {
        const Outcome &o = rep.mx_warnings[i];
        std::fprintf(stderr, "%s: warning: %s: %s\n", man.where(man.decls[o.decl]).c_str(),
                     man.decls[o.decl].text.c_str(), o.what.c_str());
    }
    if (rep.mx_warnings.size() > SHOWN)
        std::fprintf(stderr, "recomp: %zu more M/X warnings in the report\n",
                     rep.mx_warnings.size() - SHOWN);
}

} // namespace

int main(int argc, char **argv) {
    std::string rom_path, man_dir, out_dir, report_path, hooks_path;
    bool strict = false, check = false;
    long listed_banks = 0;
    RunSeeds seeds;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--strict" || a == "--check") {
            (a == "--strict" ? strict : check) = true;
            continue;
        }
        if (i + 1 >= argc) return usage();
        std::string v = argv[++i];
        if (a == "--rom")
            rom_path = v;
        else if (a == "--manifests")
            man_dir = v;
        else if (a == "--out")
            out_dir = v;
        else if (a == "--report")
            report_path = v;
        else if (a == "--hooks")
            hooks_path = v;
        else if (a == "--banks") {
            char *end = nullptr;
            listed_banks = std::strtol(v.c_str(), &end, 10);
            if (*end || end == v.c_str() || listed_banks < 1 || listed_banks > 256) return usage();
        } else if (a == "--cov")
            cov_seeds(v, seeds);
        else if (a == "--misslog")
            misslog_seeds(v, seeds);
        else
            return usage();
    }
    if (check) {
        if (man_dir.empty()) return usage();
        Manifest man;
        if (!manifest_load(man_dir, man)) return 1;
        std::printf("recomp: %zu manifest files, %zu lines read, %zu warnings\n", man.files.size(),
                    man.decls.size(), man.warnings.size());
        return 0;
    }
    if (!hooks_path.empty()) {
        if (man_dir.empty()) return usage();
        Manifest man;
        if (!manifest_load(man_dir, man)) return 1;
        std::string text, errors;
        if (!hooks_header(man, text, errors)) {
            std::fprintf(stderr, "%s", errors.c_str());
            return 1;
        }
        std::vector<u8> old;
        if (read_file(hooks_path, old) && std::string(old.begin(), old.end()) == text) return 0;
        if (!write_whole(hooks_path, text)) {
            std::fprintf(stderr, "recomp: cannot write %s\n", hooks_path.c_str());
            return 1;
        }
        return 0;
    }
    if (rom_path.empty() || man_dir.empty() || out_dir.empty()) return usage();
    if (report_path.empty()) report_path = out_dir + "/recomp_report.txt";
    Rom rom;
    if (!load_rom(rom_path, rom)) {
        std::fprintf(stderr, "recomp: cannot read the ROM image %s\n", rom_path.c_str());
        return 1;
    }
    Manifest man;
    if (!manifest_load(man_dir, man)) return 1;
    if (man.images.size() > RC_IMAGE_SLOTS) {
        std::fprintf(stderr, "recomp: at most %d work-RAM images\n", RC_IMAGE_SLOTS);
        return 1;
    }
    std::string digest = sha1_hex(rom.bytes.data(), rom.bytes.size());
    int banks = (int)std::max<long>(std::max<u32>(1, rom.size() / MAP_ROM_BANK), listed_banks);
    std::map<std::string, std::string> files;
    CpuResult cpu;
    VxgResult vxg;
    cpu_translate(rom, man, seeds, digest, files, banks, RC_IMAGE_SLOTS, cpu);
    vxg_translate(rom, man, seeds, digest, files, banks, vxg);
    Report rep = confirm(rom, man, cpu, vxg);

    if (!write_outputs(out_dir, files)) return 1;
    if (!write_whole(report_path, report_text(man, rep, rom_path))) {
        std::fprintf(stderr, "recomp: cannot write %s\n", report_path.c_str());
        return 1;
    }
    print_warnings(man, rep);
    std::fprintf(stderr, "recomp: %s; report: %s\n", report_summary(man, rep).c_str(),
                 report_path.c_str());
    if (strict && rep.mismatches) {
        std::fprintf(stderr, "recomp: the manifests do not match the ROM (strict)\n");
        return 1;
    }
    return 0;
}
