// Runs the built program in a scratch folder and collects what it left behind.
#pragma once
#include <string>
#include <vector>

struct RunResult {
    int code;
    std::string out, err;
};

// A fresh empty folder under the build tree, named after the test.
std::string scratch_dir(const std::string &name);
// Runs vtr2 with the given arguments inside dir.
RunResult run_vtr2(const std::string &dir, const std::vector<std::string> &args);
// The same with another build of the program (one linked with translated code), and
// the shell's redirections of its standard streams (what is not sent to stdout.txt or
// stderr.txt reads as empty).
RunResult run_program(const std::string &program, const std::string &dir,
                      const std::vector<std::string> &args,
                      const std::string &redirect = ">stdout.txt 2>stderr.txt");
// A window run with no display: DISPLAY and WAYLAND_DISPLAY unset and the X11 driver asked
// for by name, so a window cannot open and the run ends at once (or, for env, that
// environment: env's own arguments). A run that would wait forever is stopped after a
// minute, with an exit code of 124.
RunResult run_windowless(const std::string &dir, const std::vector<std::string> &args,
                         std::vector<std::string> env = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                                         "SDL_VIDEODRIVER=x11"});
std::string slurp(const std::string &path);
void spit(const std::string &path, const std::string &bytes);
// The names in a folder, sorted: what a run or a write left behind.
std::vector<std::string> entries(const std::string &dir);
// A 32 KiB ROM whose reset entry is a single STP: a run of it does nothing, fast.
std::string tiny_rom();
