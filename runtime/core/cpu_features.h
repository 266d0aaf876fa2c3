// What the translated code needs of the processor, from the raw CPUID and XGETBV answers.
#pragma once

#include <cstdint>

struct CpuFeatureWords {
    uint32_t max_basic_leaf; // CPUID leaf 0 EAX
    uint32_t leaf1_ecx;
    uint32_t leaf7_ebx; // leaf 7 sub-leaf 0; read only when max_basic_leaf >= 7
    uint64_t xcr0;      // XGETBV(0); read only when OSXSAVE is set
};

// AVX2, FMA and BMI2 in the processor, and the SSE and AVX state saved by the system.
inline bool cpu_runs_translated_code(const CpuFeatureWords& w) {
    constexpr uint32_t kFma = 1u << 12, kOsxsave = 1u << 27, kAvx = 1u << 28;
    if ((w.leaf1_ecx & (kFma | kOsxsave | kAvx)) != (kFma | kOsxsave | kAvx)) return false;
    if ((w.xcr0 & 6) != 6) return false;
    if (w.max_basic_leaf < 7) return false;
    constexpr uint32_t kAvx2 = 1u << 5, kBmi2 = 1u << 8;
    return (w.leaf7_ebx & (kAvx2 | kBmi2)) == (kAvx2 | kBmi2);
}
