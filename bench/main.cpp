#include "bench/bench.h"

#include <cstdio>
#include <cstring>

std::vector<BenchCase> &bench_registry() {
    static std::vector<BenchCase> r;
    return r;
}

// Usage: vtr2_bench [name-substring]
int main(int argc, char **argv) {
    for (const BenchCase &c : bench_registry()) {
        if (argc > 1 && !std::strstr(c.name, argv[1])) continue;
        std::printf("== %s\n", c.name);
        std::fflush(stdout);
        c.fn();
    }
    return 0;
}
