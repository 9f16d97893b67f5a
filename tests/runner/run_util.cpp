/*
 * Helpers that run the program as a child in a scratch folder and read back what it left.
 * run_program builds one shell command that enters the folder, runs the program with quoted
 * arguments and a raw redirect, then reads stdout.txt and stderr.txt; run_vtr2 and run_windowless
 * both go through it.
 */
#include "run_util.h"
#include <sys/wait.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

std::string scratch_dir(const std::string &name) {
    std::string d = std::string(VTR2_BINARY_DIR) + "/scratch/" + name;
    // Emptied first, so each test starts with no files left by an earlier run.
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

static std::string quote(const std::string &s) {
    std::string q = "'";
    // A single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

RunResult run_vtr2(const std::string &dir, const std::vector<std::string> &args) {
    return run_program(std::string(VTR2_BINARY_DIR) + "/vtr2", dir, args);
}

RunResult run_program(const std::string &program, const std::string &dir,
                      const std::vector<std::string> &args, const std::string &redirect) {
    // Old captures are removed so a run whose output goes elsewhere, such as cap.txt, reads back
    // empty.
    std::filesystem::remove(dir + "/stdout.txt");
    std::filesystem::remove(dir + "/stderr.txt");
    std::string cmd = "cd " + quote(dir) + " && " + quote(program);
    for (const std::string &a : args)
        cmd += " " + quote(a);
    // Left unquoted so the shell acts on it.
    cmd += " " + redirect;
    int st = std::system(cmd.c_str());
    RunResult r;
    // A killed child gives -1; behind a pipe the status is the pipe's last command's.
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = slurp(dir + "/stdout.txt");
    r.err = slurp(dir + "/stderr.txt");
    return r;
}

RunResult run_windowless(const std::string &dir, const std::vector<std::string> &args,
                         std::vector<std::string> env) {
    // timeout ends a hung window run after 60 seconds; env entries go before the program so they
    // set or unset its variables.
    std::vector<std::string> all = {"60", "/usr/bin/env"};
    all.insert(all.end(), env.begin(), env.end());
    all.push_back(std::string(VTR2_BINARY_DIR) + "/vtr2");
    all.insert(all.end(), args.begin(), args.end());
    return run_program("/usr/bin/timeout", dir, all);
}

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void spit(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Sorted, so listings compare equal whatever order the folder yields.
    std::sort(names.begin(), names.end());
    return names;
}

std::string tiny_rom() {
    std::string rom(32768, '\0');
    rom[0] = (char)0xDB; // STP at the reset entry
    rom[0x7FFC] = 0x00;
    rom[0x7FFD] = (char)0x80;
    return rom;
}
