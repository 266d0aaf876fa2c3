// The host's vector instruction level, which decides whether a library's emitter uses VEX forms.

#include "common/emitter/EmitterSimd.h"

#include <cpuid.h>

static u32 DetectVectorLevel() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    const bool avx = (c & bit_AVX) && (c & bit_OSXSAVE);
    if (!avx) return 0;
    // The operating system must save the XMM and YMM state.
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6) != 6) return 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2)) return 2;
    return 1;
}

u32 GetHostVectorLevel() {
    static const u32 level = DetectVectorLevel();
    return level;
}
