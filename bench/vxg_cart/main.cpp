// Coprocessor-bound: the test cartridge's coprocessor jobs replayed on their own, with
// the cartridge's translated programs and with the interpreter. Each job is the
// coprocessor's state and RAM as the CPU starts it, run alone until it stops.
// Prints instructions per second of both; run by the benchmark (bench/speed_bench.cpp).
// Usage: vxg_cart_bench ROM [frames [rounds]]; more rounds make a longer run to profile.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/rom.h"
#include "port/port.h"
#include "coprocessor/vxg/vxg.h"
#include "core/bus/bus.h"
#include "core/machine/machine.h"
#include "core/rc/rc.h"
#include "core/timing/timing.h"

namespace {

constexpr int MAX_JOBS = 64;
constexpr u64 JOB_LIMIT = 21477272 / 10; // master clocks: a job runs at most 0.1 s of its time
constexpr u32 PROF_COUNTERS = 8u << 20;

struct Job {
    VxgState state;
    std::vector<u8> ram;
};
std::vector<Job> jobs;

// Takes a job at each start of the coprocessor by the CPU (a write to R15's high byte).
void on_cycle(int kind, u32 addr, u8) {
    if (kind != BUS_WRITE || (addr & 0x40FFFF) != 0x301F || !(g.SFR & SFR_GO)) return;
    if (jobs.size() < MAX_JOBS)
        jobs.push_back({g, std::vector<u8>(vxg_ram, vxg_ram + sizeof vxg_ram)});
}

// Runs every job to its stop; returns the seconds spent in the coprocessor.
double replay(bool translated) {
    vrc_enabled = translated;
    double total = 0;
    for (const Job &j : jobs) {
        g = j.state;
        std::memcpy(vxg_ram, j.ram.data(), j.ram.size());
        timing.master_clock = g.clock;
        u64 end = timing.master_clock + JOB_LIMIT;
        auto t0 = std::chrono::steady_clock::now();
        while ((g.SFR & SFR_GO) && timing.master_clock < end) {
            timing.master_clock += 65536;
            vxg_catchup();
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    return total;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    FILE *f = std::fopen(argv[1], "rb");
    if (!f) return 1;
    rom_load_file(f);
    std::fclose(f);
    int frames = argc > 2 ? std::atoi(argv[2]) : 600;
    int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    rc_enabled = 0;
    vrc_init();
    port_attach();
    kovix_init();
    bus_trace = on_cycle;
    for (int d = 0; d < frames && jobs.size() < MAX_JOBS; d++)
        kovix_run_frame();
    bus_trace = nullptr;
    if (jobs.empty()) {
        std::printf("no coprocessor job started\n");
        return 0;
    }
    // The instructions the jobs run, counted by the interpreter's profile.
    vxg_prof = static_cast<u32 *>(std::calloc(PROF_COUNTERS, 4));
    if (!vxg_prof) return 1;
    replay(false);
    u64 count = 0;
    for (u32 i = 0; i < PROF_COUNTERS; i++)
        count += vxg_prof[i];
    std::free(vxg_prof);
    vxg_prof = nullptr;
    double best[2] = {1e30, 1e30};
    for (int rep = 0; rep < rounds; rep++)
        for (int t = 0; t < 2; t++) {
            double s = replay(t == 1);
            if (s < best[t]) best[t] = s;
        }
    std::printf("%zu jobs, %llu instructions: interpreted %.2f, translated %.2f million "
                "instructions/s\n",
                jobs.size(), (unsigned long long)count, count / best[0] / 1e6,
                count / best[1] / 1e6);
    return 0;
}
