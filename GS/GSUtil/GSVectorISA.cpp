/*
 * Builds the processor's feature set from cpuinfo and lets environment variables override parts of
 * it. GSReadProcessorFeatures settles isa first, because the gather and eight_pixels choices
 * depend on it. GSDetectProcessorFeatures runs it once and keeps the result, so a variable changed
 * later has no effect there, while a direct call to GSReadProcessorFeatures reads the variables
 * anew.
 */
#include "GS/GSUtil/GSVectorISA.h"

#include <cpuinfo.h>

#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

// Only the first character counts: "1" and "yes" switch a feature on, "on" and "true" switch it
// off.
bool yes(const char* v) { return v[0] == '1' || v[0] == 'Y' || v[0] == 'y'; }

} // namespace

GSProcessorFeatures GSReadProcessorFeatures() {
    cpuinfo_initialize();
    GSProcessorFeatures f;
    const char* isa = std::getenv("OVERRIDE_VECTOR_ISA");
    struct Named {
        const char* name;
        GSVectorISA isa;
        const char* label;
    };
    static constexpr Named kNames[] = {{"avx512f", GSVectorISA::AVX512F, "AVX512F"},
                                       {"avx2", GSVectorISA::AVX2, "AVX2"},
                                       {"avx", GSVectorISA::AVX, "AVX"},
                                       {"sse4", GSVectorISA::SSE4, "SSE4"}};
    bool overridden = false;
    for (const Named& n : kNames) {
        if (isa && strcasecmp(isa, n.name) == 0) {
            f.isa = n.isa;
            std::fprintf(stderr, "Vector ISA Override: %s\n", n.label);
            overridden = true;
            break;
        }
    }
    // An unknown name in the variable ends up here as well, as if it had not been set.
    if (!overridden) {
        if (!cpuinfo_has_x86_avx()) f.isa = GSVectorISA::SSE4;
        else if (!cpuinfo_has_x86_avx2()) f.isa = GSVectorISA::AVX;
        else f.isa = cpuinfo_has_x86_avx512f() ? GSVectorISA::AVX512F : GSVectorISA::AVX2;
    }
    f.fma = cpuinfo_has_x86_fma3();
    if (const char* v = std::getenv("OVERRIDE_FMA")) {
        f.fma = yes(v);
        std::fprintf(stderr, "Processor FMA override: %s\n", f.fma ? "Supported" : "Unsupported");
    }
    f.bmi2 = cpuinfo_has_x86_bmi() && cpuinfo_has_x86_bmi2();
    if (const char* v = std::getenv("OVERRIDE_BMI2")) {
        f.bmi2 = yes(v);
        std::fprintf(stderr, "Processor BMI2 override: %s\n", f.bmi2 ? "Supported" : "Unsupported");
    }
    if (const char* v = std::getenv("OVERRIDE_SLOW_GATHER")) {
        f.slow_gather = yes(v);
        std::fprintf(stderr, "Processor gather override: %s\n", f.slow_gather ? "Slow" : "Fast");
    } else if (f.isa == GSVectorISA::AVX2) {
        // The counts are tested before core 0 and uarch 0 are read; if either is zero, gather is
        // taken as slow.
        const bool intel_fast = cpuinfo_get_cores_count() > 0 && cpuinfo_get_core(0)->vendor == cpuinfo_vendor_intel &&
                                cpuinfo_get_uarchs_count() > 0 && cpuinfo_get_uarch(0)->uarch != 0x00100208;
        f.slow_gather = !intel_fast;
    }
    // Relies on the enum's values rising with the level. A named override clears the flag, even
    // avx2 on a processor that has it.
    f.eight_pixels = !overridden && f.isa >= GSVectorISA::AVX2;
    return f;
}

const GSProcessorFeatures& GSDetectProcessorFeatures() {
    static const GSProcessorFeatures features = GSReadProcessorFeatures();
    return features;
}
