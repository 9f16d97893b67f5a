// Benchmarks print figures; they never pass or fail.
#pragma once
#include <chrono>
#include <functional>
#include <vector>

// A named benchmark whose function prints its own figures.
struct BenchCase {
    const char *name;
    void (*fn)();
};
std::vector<BenchCase> &bench_registry();

// A static instance appends its case to the registry when initialized.
struct BenchRegistrar {
    BenchRegistrar(const char *name, void (*fn)()) { bench_registry().push_back({name, fn}); }
};

// Declares bench_name, registers it under the quoted name, and leaves the following braces as its
// body.
#define VTR2_BENCH(name)                                                                           \
    static void bench_##name();                                                                    \
    static BenchRegistrar bench_reg_##name(#name, bench_##name);                                   \
    static void bench_##name()

// The clock's epoch is unspecified, so only differences between calls matter.
inline double bench_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
