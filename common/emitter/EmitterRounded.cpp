// Scalar arithmetic under a rounding mode named in the instruction (EVEX embedded rounding), so that
// generated code gets one rounding without touching MXCSR.

#include "common/emitter/EmitterSimd.h"

#include "common/Assertions.h"

#include <cpuid.h>

namespace {
bool DetectEmbeddedRounding() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE)) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d) || !(b & bit_AVX512F)) return false;
    // The operating system must save the XMM, YMM, opmask and upper ZMM state.
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (lo & 0xE6) == 0xE6;
}
} // namespace

bool HostHasEmbeddedRounding() {
    static const bool has = DetectEmbeddedRounding();
    return has;
}

void EmitScalarRounded(ScalarArith op, bool is_double, EmbeddedRounding rounding, EmitterRegister dst,
                       EmitterRegister src1, EmitterRegister src2) {
    if (dst.id > 15 || src1.id > 15 || src2.id > 15)
        ReportAssertionFailure(__FILE__, __LINE__, __func__, "Embedded rounding takes XMM0-XMM15");
    const u32 v = static_cast<u32>(src1.id) & 15;
    EmitByte(0x62);
    // R, X, B and R' inverted; map 0F.
    EmitByte(static_cast<u8>((dst.Bit3() ? 0 : 0x80) | 0x40 | (src2.Bit3() ? 0 : 0x20) | 0x10 | 0x01));
    // W, vvvv inverted, the fixed bit, the prefix F3 (single) or F2 (double).
    EmitByte(static_cast<u8>((is_double ? 0x80 : 0) | ((~v & 15) << 3) | 0x04 | (is_double ? 3 : 2)));
    // The rounding in L'L with b set, V' inverted, no mask.
    EmitByte(static_cast<u8>((static_cast<u32>(rounding) << 5) | 0x10 | 0x08));
    EmitByte(static_cast<u8>(op));
    EmitByte(static_cast<u8>(0xC0 | (dst.Low3() << 3) | src2.Low3()));
}
