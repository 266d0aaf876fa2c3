// FPU forms for operands the recompiler knows: exact results and results proven in range.
#pragma once

#include "kiro_fpu_ops.h"

namespace kiro_guest {

// ---- operations the recompiler knows to be exact -----------------------------------------------------
// From what it knows of the operands' values (words of few bits, products by powers of two, sums of values
// on a common grid), the exact result is a float of exponent 1-254 or a zero: then the host's double is
// that result and its float the console's, in any rounding mode, with no truncation, test or slow path; O
// and U clear. `out` is the result's exact value, as for the other forms.
KIRO_INLINE uint32_t fpu_float_bits(double exact) {
    return bit_cast<uint32_t>(static_cast<float>(exact));
}
// Whether a register's bits are the float of its double, as a copy that makes them from the double on its ways
// out needs of every register it keeps so, at its way in.
KIRO_INLINE bool fpu_bits_remade(uint32_t b, double d) {
    return fpu_float_bits(d) == b;
}
// A word of at most 24 bits.
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_cvt_s_w_exact(uint32_t w, double& out) {
    out = static_cast<double>(static_cast<int32_t>(w));
    return fpu_float_bits(out);
}
// A zero product has the sign the operands give it, as on the console. (clear: as for fpu_fcr31_form.)
template <bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_mul_exact(double ad, double bd, double& out, uint32_t& fcr31) {
    if (clear) fpu_clear_flags(fcr31);
    out = ad * bd;
    return fpu_float_bits(out);
}
// A zero sum is +0 unless both operands are -0 (as fpu_add_slow has it); a zero added to a number gives the
// number's bits, which the exact sum has too.
template <bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_add_exact(uint32_t, double ad, uint32_t, double bd,
                                                            double& out, uint32_t& fcr31) {
    if (clear) fpu_clear_flags(fcr31);
    out = ad + bd;
    if (__builtin_expect(out == 0, 0)) {
        const uint32_t r = static_cast<uint32_t>((bit_cast<uint64_t>(ad) & bit_cast<uint64_t>(bd)) >> 32) &
                           0x80000000u;
        out = fpu_host(r);
        return r;
    }
    return fpu_float_bits(out);
}
template <bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_sub_exact(uint32_t a, double ad, uint32_t b, double bd,
                                                            double& out, uint32_t& fcr31) {
    return fpu_add_exact<clear>(a, ad, b ^ 0x80000000u, -bd, out, fcr31);
}

// A product by a power of two (which the recompiler knows b, ft, to be) is the double product itself: only
// its exponent takes the test. (Its mantissa has no bit 1: the product is never short.)
[[gnu::always_inline]] KIRO_INLINE bool fpu_scale_fast(uint32_t, double ad, uint32_t, double bd, uint32_t& r,
                                                         double& p) {
    p = ad * bd;
    return __builtin_expect(fpu_fast_result<2>(p, r), 1);
}
// MUL.S where the recompiler knows the product is never short, with the fast test that leaves out: a square
// (fpu_square_fast), a product by a power of two (fpu_scale_fast).
template <FpuFast fast, bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_mul_by(uint32_t a, double ad, uint32_t b, double bd, double& out,
                                                         uint32_t& fcr31, uint32_t* slow_pass = nullptr,
                                                         uint32_t pass = 0) {
    return fpu_fcr31_form<fpu_mul_fast_value<fast>, fpu_mul_slow, clear>(a, ad, b, bd, out, fcr31, slow_pass, pass);
}

// ---- operations on bounded values -------------------------------------------------------------------
// Where the recompiler has proven from what it knows of the operands (`FpuBound` in value_facts.h: known
// constants, converted words, and what products and sums of such values give) that every nonzero result lies
// in [2^-126, 2^128), no result clamps or flushes: the truncated double is the result (a float of exponent
// 1-254, converted exactly in any rounding mode) and O and U are clear. What is left of the fast paths is what
// the bounds do not decide: the product's short-by-one test, the sum's distance test and its zero.
// A product whose ft may have bit 1 set: only the short product takes the slow path.
[[gnu::always_inline]] KIRO_INLINE bool fpu_mul_bounded_fast(uint32_t, double ad, uint32_t b, double bd,
                                                               uint32_t& r, double& p) {
    const double exact = ad * bd;
    p = fpu_trunc24_v(exact);
    r = fpu_float_bits(p);
    return __builtin_expect(!((b & 2) != 0 && p == exact), 1);
}
// The same where ft's bits are the float of its double (a register kept as its double alone): bit 1 of its
// mantissa is bit 30 of the double's, so the test needs no bits of ft.
[[gnu::always_inline]] KIRO_INLINE bool fpu_mul_kept_fast(uint32_t, double ad, uint32_t, double bd, uint32_t& r,
                                                            double& p) {
    const double exact = ad * bd;
    p = fpu_trunc24_v(exact);
    r = fpu_float_bits(p);
    return __builtin_expect(!((bit_cast<uint64_t>(bd) & (uint64_t{1} << 30)) != 0 && p == exact), 1);
}
// A product that is never short (a square, a product by a power of two), or a sum of one sign: no test.
[[gnu::always_inline]] KIRO_INLINE bool fpu_product_bounded_fast(uint32_t, double ad, uint32_t, double bd,
                                                                   uint32_t& r, double& p) {
    p = fpu_trunc24_v(ad * bd);
    r = fpu_float_bits(p);
    return true;
}
[[gnu::always_inline]] KIRO_INLINE bool fpu_add_same_sign_bounded_fast(uint32_t, double ad, uint32_t, double bd,
                                                                         uint32_t& r, double& t) {
    t = fpu_trunc24(ad + bd);
    r = fpu_float_bits(t);
    return true;
}
// The same truncated in float registers, for a sum whose readers take no bits of it in general registers.
[[gnu::always_inline]] KIRO_INLINE bool fpu_add_same_sign_floats_fast(uint32_t, double ad, uint32_t, double bd,
                                                                        uint32_t& r, double& t) {
    t = fpu_trunc24_v(ad + bd);
    r = fpu_float_bits(t);
    return true;
}
// A sum of any signs: operands more than 24 exponents apart (a zero operand among them) and a zero sum, whose
// sign the host's rounding mode would decide, go on as fpu_add_fast_value has them.
// The distance as fpu_add_fast tests it (fpu_doubles_near).
[[gnu::always_inline]] KIRO_INLINE bool fpu_add_bounded_fast(uint32_t, double ad, uint32_t, double bd,
                                                               uint32_t& r, double& t) {
    if (__builtin_expect(fpu_doubles_near(ad, bd), 1)) {
        t = fpu_trunc24(ad + bd);
        r = fpu_float_bits(t);
        if (__builtin_expect((r << 1) != 0, 1)) return true;
    }
    return fpu_add_zero_operand(ad, bd, r, t);
}
template <FpuFast fast, bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_mul_bounded(uint32_t a, double ad, uint32_t b, double bd,
                                                              double& out, uint32_t& fcr31,
                                                              uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    return fpu_fcr31_form<fast, fpu_mul_slow, clear>(a, ad, b, bd, out, fcr31, slow_pass, pass);
}
template <FpuFast fast, bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_add_bounded(uint32_t a, double ad, uint32_t b, double bd,
                                                              double& out, uint32_t& fcr31,
                                                              uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    return fpu_fcr31_form<fast, fpu_add_slow, clear>(a, ad, b, bd, out, fcr31, slow_pass, pass);
}
template <FpuFast fast, bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_sub_bounded(uint32_t a, double ad, uint32_t b, double bd,
                                                              double& out, uint32_t& fcr31,
                                                              uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    return fpu_fcr31_form<fast, fpu_add_slow, clear>(a, ad, b ^ 0x80000000u, -bd, out, fcr31, slow_pass, pass);
}

} // namespace kiro_guest
