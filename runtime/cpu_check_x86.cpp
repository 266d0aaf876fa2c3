// The processor check: the translated code uses AVX2, FMA and BMI2, and the system must save AVX state.
#include <cpuid.h>
#include <cstdio>

#include "error_dialog.h"
#include "game_module_loader.h"

namespace {

constexpr const char* kNeedsAvx2 = "This game needs a processor with AVX2 (Intel 2013 or later, AMD Ryzen)";

// Reads the mask of register states the system has enabled. The xgetbv instruction faults unless
// OSXSAVE is set, so the caller tests that bit first.
uint64_t read_xcr0() {
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (uint64_t{hi} << 32) | lo;
}

bool cpu_supports_translated_code() {
    unsigned max_leaf = 0, b = 0, c = 0, d = 0;
    __cpuid(0, max_leaf, b, c, d);
    unsigned a1, b1, c1, d1;
    __cpuid(1, a1, b1, c1, d1);
    constexpr unsigned kFma = 1u << 12, kOsxsave = 1u << 27, kAvx = 1u << 28;
    if ((c1 & (kFma | kOsxsave | kAvx)) != (kFma | kOsxsave | kAvx)) return false;
    // Bits 1 and 2 stand for SSE and AVX state, and both are needed: 7 passes, 3 does not.
    if ((read_xcr0() & 6) != 6) return false;
    // Leaf 7 carries the AVX2 and BMI2 bits and may only be queried when the processor reports it.
    if (max_leaf < 7) return false;
    unsigned a7, b7, c7, d7;
    __cpuid_count(7, 0, a7, b7, c7, d7);
    constexpr unsigned kAvx2 = 1u << 5, kBmi2 = 1u << 8;
    return (b7 & (kAvx2 | kBmi2)) == (kAvx2 | kBmi2);
}

} // namespace

// Returns 0 when the game can run, otherwise 5 after reporting the reason.
int require_avx2() {
    if (cpu_supports_translated_code()) return 0;
    std::fprintf(stderr, "[qor] %s\n", kNeedsAvx2);
    std::fflush(stderr);
    show_error_dialog("Ombrelune", kNeedsAvx2);
    return 5;
}
