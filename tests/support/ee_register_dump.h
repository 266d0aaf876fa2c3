#pragma once
// The EE's registers at a program's end, printed in one form by the tools that run console programs on the
// two roads (ee-core-run on the core's interpreter, ee-run on the statically recompiled module), so their
// dumps compare line by line.

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace qor_test {

struct EeRegisterDump {
    uint64_t gpr[32][2] = {}; // low doubleword first
    uint64_t hi[2] = {}, lo[2] = {};
    uint32_t sa = 0, pc = 0;
    uint32_t fpr[32] = {};
    uint32_t fcr31 = 0, acc = 0;
};

inline void print_ee_registers(const EeRegisterDump& d, std::FILE* out = stdout) {
    static constexpr const char* kNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                               "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                               "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};
    for (uint32_t r = 0; r < 32; r++)
        std::fprintf(out, "%-4s %016" PRIx64 "%016" PRIx64 "\n", kNames[r], d.gpr[r][1], d.gpr[r][0]);
    std::fprintf(out, "hi   %016" PRIx64 "%016" PRIx64 "\n", d.hi[1], d.hi[0]);
    std::fprintf(out, "lo   %016" PRIx64 "%016" PRIx64 "\n", d.lo[1], d.lo[0]);
    std::fprintf(out, "sa   %08x\npc   %08x\n", d.sa, d.pc);
    for (uint32_t r = 0; r < 32; r++) std::fprintf(out, "f%-3u %08x\n", r, d.fpr[r]);
    std::fprintf(out, "fcr31 %08x\nacc  %08x\n", d.fcr31, d.acc);
}

} // namespace qor_test
