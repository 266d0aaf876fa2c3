// Dot products of a row with several columns, lane by lane in host doubles.
#pragma once

#include "kiro_fpu_rules.h"

namespace kiro_guest {

// Dot products of one row of A with several columns of B, lane by lane (a loop nest's inner loop run for
// each column): sum = sum + a[k] * b[k][lane] from +0, each product and sum as MUL.S and ADD.S give it,
// four lanes at a time in host doubles. Where every operand is a zero or of magnitude 2^-50 to 2^60, every
// product is a zero or lies in [2^-100, 2^120), and every value of the nest is a multiple of 2^-123: of at
// most kDotMaxPasses steps no product or sum clamps or flushes, so no step sets O or U and the truncated
// doubles are the exact results, but for sums of operands more than 23 exponents apart (where the adder
// drops the smaller, unless one is a zero). False where some operand or sum is not such (what sums then
// holds means nothing): the caller runs the steps one by one instead.
constexpr uint32_t kDotMaxPasses = 64, kDotMaxLanes = 64;
struct DotLast {
    uint32_t a = 0, b = 0, product = 0, sum = 0; // the last lane's last step
};
using DotV4d = double __attribute__((vector_size(32)));
using DotV4q = int64_t __attribute__((vector_size(32)));
using DotV4w = uint32_t __attribute__((vector_size(16)));
using DotV4f = float __attribute__((vector_size(16)));
// Neither a zero nor of magnitude 2^-50 to 2^60 (the magnitude's bits minus one wrap a zero past both
// bounds): nonzero, for one value or four.
template <typename Word>
KIRO_INLINE Word fpu_dot_operand_bad(Word v) {
    constexpr uint32_t kLow = (uint32_t(127 - 50) << 23) - 1, kHigh = (uint32_t(127 + 60) << 23) - 1;
    const Word m = (v & 0x7FFFFFFFu) - 1;
    return Word(m < kLow) | Word(m - kHigh < 0x7FFFFFFFu - kHigh);
}
// -1 in the lanes whose product is short (fpu_product_short), 0 in the others: a nonzero exact product whose
// ft has bit 1 set; ft is the row's value, whose bit 1 the caller has seen set, or b.
template <bool AIsFt>
KIRO_INLINE DotV4q fpu_dot_short(DotV4q product, DotV4w b) {
    DotV4q lanes = ((product & 0x1FFFFFFF) == 0) & ((product & INT64_MAX) != 0);
    if (!AIsFt) lanes &= __builtin_convertvector((b & 2u) != 0, DotV4q);
    return lanes;
}
// One step of four lanes: odd collects the lanes with an operand out of range, bad those whose sum's operands
// are too far apart. may_short: some lane's product may be short.
// (Vectors by reference: a host without AVX passes them by value differently.)
template <bool AIsFt>
[[gnu::always_inline]] KIRO_INLINE void fpu_dot_step(DotV4d& sum, double a, DotV4w b, DotV4w& odd,
                                                       DotV4q& bad, DotV4d& product, bool may_short) {
    odd |= fpu_dot_operand_bad(b);
    const DotV4q keep = ~DotV4q{} ^ 0x1FFFFFFF; // the double's bits below float precision dropped: truncation
    const DotV4q magnitude = ~DotV4q{} ^ INT64_MIN;
    DotV4q exact = (DotV4q)(a * __builtin_convertvector((DotV4f)(b), DotV4d));
    // A short product is one unit of the double's last bit less, which truncation takes a float unit down.
    if (__builtin_expect(may_short, 0)) exact += fpu_dot_short<AIsFt>(exact, b);
    const DotV4d p = (DotV4d)(exact & keep);
    const DotV4d sm = (DotV4d)((DotV4q)(sum) & magnitude), pm = (DotV4d)((DotV4q)(p) & magnitude);
    const DotV4d low = sm < pm ? sm : pm, high = sm < pm ? pm : sm;
    bad |= ~((low * 0x1p23 >= high) | (low == 0));
    product = p;
    sum = (DotV4d)((DotV4q)(sum + p) & keep);
}
// Lanes 4 * g to 4 * g + 3 of a row, the ones past `lanes` zero (their steps are all zeros).
[[gnu::noinline, gnu::cold]] KIRO_INLINE DotV4w fpu_dot_row_part(const uint8_t* row, uint32_t g, uint32_t lanes) {
    uint32_t w[4] = {};
    for (uint32_t i = 0; 4 * g + i < lanes; ++i) __builtin_memcpy(&w[i], row + 16 * g + 4 * i, 4);
    DotV4w v;
    __builtin_memcpy(&v, w, 16);
    return v;
}
[[gnu::always_inline]] KIRO_INLINE DotV4w fpu_dot_row(const uint8_t* row, uint32_t g, uint32_t lanes) {
    if (__builtin_expect(4 * g + 4 > lanes, 0)) return fpu_dot_row_part(row, g, lanes);
    DotV4w v;
    __builtin_memcpy(&v, row + 16 * g, 16);
    return v;
}
// a: a[k] at a + k * a_step; b: b[k][lane] at b + k * b_step + 4 * lane; sums: one word per lane. AIsFt: a[k]
// is the product's ft, else b[k][lane] is.
template <bool AIsFt>
KIRO_INLINE bool fpu_dot_lanes(const uint8_t* a, int64_t a_step, const uint8_t* b, int64_t b_step,
                                 uint32_t passes, uint32_t lanes, uint32_t* sums, DotLast& last) {
    if (passes == 0 || passes > kDotMaxPasses || lanes == 0 || lanes > kDotMaxLanes) return false;
    double ad[kDotMaxPasses];
    uint32_t a_odd = 0;
    // The passes whose products may be short: where a[k] is ft, those of a bit 1 set in it; where b is, those
    // of an a[k] of mantissa 1 or 1.5, the only ones whose product with an ft of bit 1 set can be exact.
    uint64_t may_short = 0;
    for (uint32_t k = 0; k < passes; ++k) {
        uint32_t v;
        __builtin_memcpy(&v, a + a_step * k, 4);
        a_odd |= fpu_dot_operand_bad(v);
        ad[k] = fpu_host(v);
        const bool maybe = AIsFt ? (v & 2u) != 0 : (v & 0x7F800000u) != 0 && (v & 0x3FFFFFu) == 0;
        may_short |= uint64_t{maybe} << k;
        last.a = v;
    }
    if (a_odd) return false;
    DotV4w odd = {};
    DotV4q bad = {};
    DotV4d product = {};
    DotV4w bk = {};
    for (uint32_t g = 0; 4 * g < lanes; ++g) {
        DotV4d sum = {};
        for (uint32_t k = 0; k < passes; ++k) {
            bk = fpu_dot_row(b + b_step * k, g, lanes);
            fpu_dot_step<AIsFt>(sum, ad[k], bk, odd, bad, product, (may_short >> k) & 1);
        }
        const DotV4f f = __builtin_convertvector(sum, DotV4f);
        uint32_t w[4];
        __builtin_memcpy(w, &f, 16);
        for (uint32_t i = 0; i < 4 && 4 * g + i < lanes; ++i) sums[4 * g + i] = w[i];
    }
    const uint32_t i = (lanes - 1) % 4;
    last.b = bk[i];
    last.product = bit_cast<uint32_t>(static_cast<float>(product[i]));
    last.sum = sums[lanes - 1];
    return !(bad[0] | bad[1] | bad[2] | bad[3] | odd[0] | odd[1] | odd[2] | odd[3]);
}

} // namespace kiro_guest
