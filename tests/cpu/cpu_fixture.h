// A tiny machine for CPU tests: a 256 KiB ROM image, cleared work RAM and a recorder
// of every bus cycle the CPU makes.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/bus/bus.h"
#include "core/cpu/cpu.h"
#include "core/io/io.h"

struct CpuTest : ::testing::Test {
    static inline std::vector<u8> image;
    static inline std::string trace;

    // F = operand or opcode fetch, I = idle, Raaaaaa = data read, Waaaaaa=vv = write.
    static void record(int kind, u32 addr, u8 v) {
        char tok[24];
        if (kind == BUS_READ && cpu_fetching)
            std::snprintf(tok, sizeof tok, "F");
        else if (kind == BUS_READ)
            std::snprintf(tok, sizeof tok, "R%06X", addr);
        else if (kind == BUS_WRITE)
            std::snprintf(tok, sizeof tok, "W%06X=%02X", addr, v);
        else if (kind == BUS_IDLE)
            std::snprintf(tok, sizeof tok, "I");
        else
            std::snprintf(tok, sizeof tok, "X%06X:%d", addr, v);
        if (!trace.empty()) trace += ' ';
        trace += tok;
    }

    void SetUp() override {
        image.assign(0x40000, 0);
        rom = image.data();
        rom_size = (u32)image.size();
        std::memset(wram, 0, sizeof wram);
        io.memsel = 0;
        mdr = 0;
        wram_src = nullptr;
        cov_cpu = cov_rom = nullptr;
        trace.clear();
        bus_trace = record;
        cpu = CpuRegs{};
        cpu.P = 0x30;
        cpu.S = 0x01F0;
        cpu.DB = 0x7E;
        cpu.PC = 0x8000;
    }
    void TearDown() override {
        bus_trace = nullptr;
        rom = nullptr;
        rom_size = 0;
    }

    // Places bytes at a CPU address that maps to ROM or work RAM (bank wrap not needed).
    static void poke(u32 addr, std::initializer_list<u8> bytes) {
        for (u8 b : bytes) {
            i32 r = rom_offset(addr), w = wram_index(addr);
            ASSERT_TRUE(r >= 0 || w >= 0) << std::hex << addr;
            if (r >= 0)
                image[r] = b;
            else
                wram[w] = b;
            addr++;
        }
    }
    static void code(std::initializer_list<u8> bytes) { poke((u32)cpu.PB << 16 | cpu.PC, bytes); }

    // One cpu_step; the cycles after the opcode fetch.
    static std::string step() {
        trace.clear();
        cpu_step();
        std::string t = trace;
        if (t.rfind("F", 0) == 0) t.erase(0, t.size() > 1 ? 2 : 1);
        return t;
    }
    static std::string take() {
        std::string t = trace;
        trace.clear();
        return t;
    }
};
