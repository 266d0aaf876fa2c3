// The processor check: the translated code uses AVX2, FMA and BMI2, and the system must save AVX state.
#include <cpuid.h>
#include <cstdio>

#include "runtime/core/cpu_features.h"
#include "runtime/core/error_dialog.h"
#include "runtime/module/game_module_loader.h"

namespace {

constexpr const char* kNeedsAvx2 = "This game needs a processor with AVX2 (most processors made since 2013)";

CpuFeatureWords read_cpu_features() {
    CpuFeatureWords w{};
    unsigned a, b, c, d;
    __cpuid(0, a, b, c, d);
    w.max_basic_leaf = a;
    __cpuid(1, a, b, c, d);
    w.leaf1_ecx = c;
    if (w.leaf1_ecx & (1u << 27)) { // XGETBV faults unless the system enabled it
        uint32_t lo, hi;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        w.xcr0 = (uint64_t{hi} << 32) | lo;
    }
    if (w.max_basic_leaf >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        w.leaf7_ebx = b;
    }
    return w;
}

} // namespace

int require_translated_code_cpu(const CpuFeatureWords& words, ErrorDialog* dialog) {
    if (cpu_runs_translated_code(words)) return 0;
    std::fprintf(stderr, "[qor] %s\n", kNeedsAvx2);
    std::fflush(stderr);
    if (dialog) dialog->show("Ombrelune", kNeedsAvx2);
    return 5;
}

bool cpu_supports_translated_code() {
    return cpu_runs_translated_code(read_cpu_features());
}

int require_avx2(ErrorDialog* dialog) {
    return require_translated_code_cpu(read_cpu_features(), dialog);
}
