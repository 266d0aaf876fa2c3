// The generated code's forms of the other FPU operations.
#pragma once

#include "kiro_fpu_ops.h"

namespace kiro_guest {

// ---- the generated code's forms of the other operations -------------------------------------------
// Each takes its FPU operands in both forms and gives an FPU result in both (the double the exact value of
// the bits), with FCR31 and ACC's overflow mark updated as the complete rules above say.
// FCR31's flags of division and roots: I (invalid) and D (divide by zero), each with its sticky copy.
constexpr uint32_t kFpuInvalid = 0x20040u, kFpuDivide = 0x10020u, kFpuInvalidOrDivide = 0x30000u;
// Clears I and D, storing only when they change, so a fast path reads FCR31 and does not write it.
[[gnu::always_inline]] KIRO_INLINE void fpu_clear_invalid_divide(uint32_t& fcr31) {
    if (__builtin_expect((fcr31 & kFpuInvalidOrDivide) != 0, 0)) fcr31 &= ~kFpuInvalidOrDivide;
}
// ABS.S and NEG.S clear O and U; the sign of the exact value is the sign bit, zeros included. (clear, here
// and in the forms below: as for fpu_fcr31_form.)
template <bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_abs_d(uint32_t a, double ad, double& out, uint32_t& fcr31) {
    if (clear) fpu_clear_flags(fcr31);
    out = __builtin_fabs(ad);
    return fpu_abs(a);
}
template <bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_neg_d(uint32_t a, double ad, double& out, uint32_t& fcr31) {
    if (clear) fpu_clear_flags(fcr31);
    out = -ad;
    return fpu_neg(a);
}
[[gnu::noinline, gnu::cold]] KIRO_INLINE uint32_t fpu_sqrt_slow_fcr31(uint32_t b, uint32_t& fcr31) {
    fcr31 &= ~kFpuInvalidOrDivide;
    if ((b & 0x80000000u) && fpu_exponent(b) != 0) fcr31 |= kFpuInvalid;
    return fpu_sqrt_slow(b);
}
// The slow paths of the forms below from the operands' exact doubles, as fpu_slow_fcr31 has them: a zero
// exponent with mantissa bits roots, divides and multiplies as the signed zero its double is.
[[gnu::noinline, gnu::cold]] KIRO_INLINE uint32_t fpu_sqrt_slow_value(double bd, uint32_t& fcr31) {
    return fpu_sqrt_slow_fcr31(fpu_bits_of(bd), fcr31);
}
// SQRT.S: the root of a negative value is NaN and that of a zero a zero, both out of the fast range, so the
// slow path takes them and the fast path tests only the result.
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_sqrt_d(uint32_t, double bd, double& out,
                                                         uint32_t& fcr31, bool in_floats = false) {
    uint32_t r;
    const double t = fpu_round24(fpu_host_sqrt(bd), in_floats);
    if (__builtin_expect(fpu_fast_result<2>(t, r), 1)) {
        fpu_clear_invalid_divide(fcr31);
        out = t;
        return r;
    }
    uint32_t f = fcr31; // see fpu_fcr31_form
    r = fpu_sqrt_slow_value(bd, f);
    fcr31 = f;
    out = fpu_value(r);
    return r;
}
[[gnu::noinline, gnu::cold]] KIRO_INLINE uint32_t fpu_rsqrt_slow_fcr31(uint32_t a, uint32_t b, uint32_t& fcr31) {
    fcr31 &= ~kFpuInvalidOrDivide;
    if (fpu_exponent(b) == 0)
        fcr31 |= fpu_exponent(a) == 0 ? kFpuInvalid : kFpuDivide;
    else if (b & 0x80000000u)
        fcr31 |= kFpuInvalid;
    return fpu_rsqrt(a, b);
}
[[gnu::noinline, gnu::cold]] KIRO_INLINE uint32_t fpu_rsqrt_slow_value(double ad, double bd, uint32_t& fcr31) {
    return fpu_rsqrt_slow_fcr31(fpu_bits_of(ad), fpu_bits_of(bd), fcr31);
}
// RSQRT.S: a zero fs gives 0, a zero ft an infinite and a negative one a NaN quotient, all out of the fast
// range; in it the result is never near the smallest normal, where the slow path decides.
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_rsqrt_d(uint32_t, double ad, uint32_t, double bd,
                                                          double& out, uint32_t& fcr31) {
    uint32_t r;
    const double t = fpu_rsqrt_nearest(__builtin_fabs(ad), bd);
    if (__builtin_expect(fpu_fast_result<2>(t, r), 1)) {
        fpu_clear_invalid_divide(fcr31);
        // The sign of fs, from its double (a zero exponent's double keeps the sign bit).
        const uint64_t sign = bit_cast<uint64_t>(ad) & (uint64_t{1} << 63);
        out = bit_cast<double>(bit_cast<uint64_t>(t) | sign);
        return r | static_cast<uint32_t>(sign >> 32);
    }
    uint32_t f = fcr31;
    r = fpu_rsqrt_slow_value(ad, bd, f);
    fcr31 = f;
    out = fpu_value(r);
    return r;
}
[[gnu::noinline, gnu::cold]] KIRO_INLINE uint32_t fpu_madd_slow_value(uint32_t acc, bool acc_overflowed, double ad,
                                                                 double bd, bool sub, uint32_t& fcr31,
                                                                 bool& overflowed) {
    return fpu_madd_slow(acc, acc_overflowed, fpu_bits_of(ad), fpu_bits_of(bd), sub, fcr31, overflowed);
}
// MADD.S and MSUB.S (fd) and MADDA.S and MSUBA.S (ACC) on ACC's bits and its overflow mark. The fast path
// takes a product and a sum that neither clamp nor flush; then O and U are clear and the mark is 0. ACC's
// host double is enough for the sum's fast test (see fpu_add_fast), and an ACC that overflowed holds the
// largest magnitude, exponent 255, which fails it: only the slow path reads the mark.
template <bool clear>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_madd_form(uint32_t acc, const uint32_t& mark, uint32_t a,
                                                            double ad, uint32_t b, double bd, bool sub,
                                                            double& out, uint32_t& fcr31, bool& overflowed) {
    uint32_t p, r;
    double pd;
    if (__builtin_expect(fpu_mul_fast(a, ad, b, bd, p, pd), 1)) {
        if (sub) p ^= 0x80000000u, pd = -pd;
        if (__builtin_expect(fpu_add_fast(acc, fpu_host(acc), p, pd, r, out), 1)) {
            if (clear) fpu_clear_flags(fcr31);
            overflowed = false;
            return r;
        }
    } else if (pd == 0 && mark == 0 && fpu_exponent(acc) != 0) {
        // A zero operand's product (see fpu_mul_fast_value) leaves an ACC that did not overflow as it is, with
        // neither flag, as on the slow path; zeros in the data take no call.
        if (clear) fpu_clear_flags(fcr31);
        overflowed = false;
        out = fpu_value(acc);
        return acc;
    }
    uint32_t f = fcr31;
    r = fpu_madd_slow_value(acc, mark != 0, ad, bd, sub, f, overflowed);
    fcr31 = f;
    out = fpu_value(r);
    return r;
}
// The fd forms leave the mark as it is.
template <bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_madd_d(uint32_t acc, const uint32_t& mark, uint32_t a,
                                                         double ad, uint32_t b, double bd, bool sub,
                                                         double& out, uint32_t& fcr31) {
    bool unused;
    return fpu_madd_form<clear>(acc, mark, a, ad, b, bd, sub, out, fcr31, unused);
}
// The ACC forms write the mark only when it changes.
[[gnu::always_inline]] KIRO_INLINE void fpu_set_mark(uint32_t& mark, bool overflowed) {
    if (__builtin_expect(mark != static_cast<uint32_t>(overflowed), 0)) mark = overflowed;
}
template <bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_madda_d(uint32_t acc, uint32_t a, double ad, uint32_t b,
                                                          double bd, bool sub, uint32_t& fcr31,
                                                          uint32_t& mark) {
    bool overflowed;
    double unused;
    const uint32_t r = fpu_madd_form<clear>(acc, mark, a, ad, b, bd, sub, unused, fcr31, overflowed);
    fpu_set_mark(mark, overflowed);
    return r;
}
// ADDA.S, SUBA.S and MULA.S: ACC and its mark from the sum's or the product's result.
template <uint32_t (*slow)(uint32_t, uint32_t, uint32_t&)>
[[gnu::noinline, gnu::cold]] KIRO_INLINE uint32_t fpu_to_acc_slow(double ad, double bd, uint32_t& fcr31, uint32_t& mark) {
    uint32_t flags;
    const uint32_t r = slow(fpu_bits_of(ad), fpu_bits_of(bd), flags);
    fpu_set_flags(fcr31, flags);
    mark = flags == kFpuOverflow;
    return r;
}
template <FpuFast fast, uint32_t (*slow)(uint32_t, uint32_t, uint32_t&), bool clear>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_to_acc_d(uint32_t a, double ad, uint32_t b, double bd,
                                                           uint32_t& fcr31, uint32_t& mark) {
    uint32_t r;
    double unused;
    if (__builtin_expect(fast(a, ad, b, bd, r, unused), 1)) {
        if (clear) fpu_clear_flags(fcr31);
        fpu_set_mark(mark, false);
        return r;
    }
    uint32_t f = fcr31;
    r = fpu_to_acc_slow<slow>(ad, bd, f, mark);
    fcr31 = f;
    return r;
}
template <bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_adda_d(uint32_t a, double ad, uint32_t b, double bd,
                                                         uint32_t& fcr31, uint32_t& mark) {
    return fpu_to_acc_d<fpu_add_fast, fpu_add_slow, clear>(a, ad, b, bd, fcr31, mark);
}
template <bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_suba_d(uint32_t a, double ad, uint32_t b, double bd,
                                                         uint32_t& fcr31, uint32_t& mark) {
    return fpu_adda_d<clear>(a, ad, b ^ 0x80000000u, -bd, fcr31, mark);
}
template <bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_mula_d(uint32_t a, double ad, uint32_t b, double bd,
                                                         uint32_t& fcr31, uint32_t& mark) {
    return fpu_to_acc_d<fpu_mul_fast_value<fpu_mul_fast>, fpu_mul_slow, clear>(a, ad, b, bd, fcr31, mark);
}

} // namespace kiro_guest
