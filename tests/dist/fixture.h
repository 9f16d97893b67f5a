// A private home for one test: HOME, XDG_DATA_HOME and TMPDIR point into a fresh
// temporary folder, removed afterwards.
#pragma once
#include "app/dist/internal.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

struct TempHome : ::testing::Test {
    std::string root, home, cwd;
    void SetUp() override {
        char tmpl[] = "/tmp/vtr2-mac-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        char real[PATH_MAX];
        root = realpath(tmpl, real);
        home = root + "/home";
        mkdir(home.c_str(), 0755);
        mkdir((root + "/tmp").c_str(), 0700);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("APPIMAGE");
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        char here[PATH_MAX];
        cwd = getcwd(here, sizeof here) ? here : "/";
    }
    void TearDown() override {
        if (chdir(cwd.c_str())) {
        }
        mac_remove_tree(root.c_str());
    }
    static void put(const std::string &path, const std::string &data, mode_t mode = 0644) {
        for (size_t i = 1; i < path.size(); i++)
            if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        chmod(path.c_str(), mode);
    }
    static std::string get(const std::string &path) {
        std::string s;
        if (FILE *f = std::fopen(path.c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                s.append(buf, n);
            std::fclose(f);
        }
        return s;
    }
    static bool exists(const std::string &path) {
        struct stat st;
        return !lstat(path.c_str(), &st);
    }
    // Every file and link below dir, as paths relative to it (folders are not listed).
    static std::set<std::string> tree(const std::string &dir, const std::string &rel = "") {
        std::set<std::string> out;
        DIR *d = opendir((dir + rel).c_str());
        if (!d) return out;
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            std::string r = rel + "/" + name;
            struct stat st;
            lstat((dir + r).c_str(), &st);
            if (S_ISDIR(st.st_mode)) {
                auto sub = tree(dir, r);
                out.insert(sub.begin(), sub.end());
            } else {
                out.insert(r);
            }
        }
        closedir(d);
        return out;
    }
};

// Runs a program with arguments and waits: its exit status, -1 when it did not run.
inline int run_tool(const std::vector<const char *> &args) {
    std::vector<const char *> argv = args;
    argv.push_back(nullptr);
    pid_t pid;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, (char *const *)argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc) return -1;
    int status;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
