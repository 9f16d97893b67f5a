#include "bench/bench.h"

#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

std::vector<BenchCase> &bench_registry() {
    static std::vector<BenchCase> r;
    return r;
}

// Usage: vtr2_bench [name-substring]
// Each benchmark runs in a child forked before any of them ran, so none measures the
// machine, picture or sound state another one left behind.
int main(int argc, char **argv) {
    int failed = 0;
    for (const BenchCase &c : bench_registry()) {
        if (argc > 1 && !std::strstr(c.name, argv[1])) continue;
        std::printf("== %s\n", c.name);
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            c.fn();
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::printf("%s: did not run to its end\n", c.name);
            failed = 1;
        }
    }
    return failed;
}
