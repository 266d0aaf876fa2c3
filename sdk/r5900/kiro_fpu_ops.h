// ADD.S, SUB.S and MUL.S as the generated code calls them, the divider's rounding, compares, MADD.S and
// MSUB.S, and the conversions.
#pragma once

#include "kiro_fpu_rules.h"

namespace kiro_guest {

// A zero (any zero exponent: a zero double) added to a number leaves the number, as on the slow path: a
// running sum's first term, added to the zero it starts from, takes no call. Off the hot path, where the
// exponents were too far apart for the double sum; the number's bits come from its double. A zero sum (two
// zeros, a value and its negation: a product by a zero component, a difference of equal coordinates) is +0
// unless both operands are -0, whatever the host's rounding mode, and neither clamps nor flushes.
// The one-zero case is tested first and on its own: a loop whose other operand is a loop-invariant zero then
// keeps a single compare of the varying operand a pass.
[[gnu::always_inline]] KIRO_INLINE bool fpu_add_zero_operand(double ad, double bd, uint32_t& r, double& t) {
    const bool az = ad == 0, bz = bd == 0;
    if (__builtin_expect(az != bz, 1)) {
        t = az ? bd : ad;
        r = fpu_bits_of(t);
        return true;
    }
    if (ad + bd != 0) return false;
    const bool negative = __builtin_signbit(ad) && __builtin_signbit(bd);
    r = negative ? 0x80000000u : 0u;
    t = negative ? -0.0 : 0.0;
    return true;
}
[[gnu::always_inline]] KIRO_INLINE bool fpu_add_fast_value(uint32_t a, double ad, uint32_t b, double bd,
                                                             uint32_t& r, double& t) {
    if (__builtin_expect(fpu_add_fast(a, ad, b, bd, r, t), 1)) return true;
    return fpu_add_zero_operand(ad, bd, r, t);
}
// ADD.S, SUB.S and MUL.S as the generated code calls them: the result in both forms, FCR31's O and U
// updated (see fpu_fcr31_form for clear).
template <bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_add_d(uint32_t a, double ad, uint32_t b, double bd,
                                                        double& out, uint32_t& fcr31,
                                                        uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    return fpu_fcr31_form<fpu_add_fast_value, fpu_add_slow, clear>(a, ad, b, bd, out, fcr31, slow_pass, pass);
}
template <bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_sub_d(uint32_t a, double ad, uint32_t b, double bd,
                                                        double& out, uint32_t& fcr31,
                                                        uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    return fpu_add_d<clear>(a, ad, b ^ 0x80000000u, -bd, out, fcr31, slow_pass, pass);
}
// A sum of two values whose sign bits the recompiler knows to be the same takes no test of their exponents'
// distance: more than 24 apart, the smaller is below half the larger's last place, so the double sum, rounded
// in any mode, truncates to the larger, which is what the adder gives. Nor is it ever below the larger, so it
// cannot flush: the result's test is that of a product. A zero operand gives the other's bits, as the adder.
[[gnu::always_inline]] KIRO_INLINE bool fpu_add_same_sign_fast(uint32_t, double ad, uint32_t, double bd,
                                                                 uint32_t& r, double& t) {
    t = fpu_trunc24(ad + bd);
    return __builtin_expect(fpu_fast_result<2>(t, r), 1);
}
template <bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_add_same_sign_d(uint32_t a, double ad, uint32_t b, double bd,
                                                                  double& out, uint32_t& fcr31,
                                                                  uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    return fpu_fcr31_form<fpu_add_same_sign_fast, fpu_add_slow, clear>(a, ad, b, bd, out, fcr31, slow_pass, pass);
}
// A difference of values of opposite signs is such a sum.
template <bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_sub_other_sign_d(uint32_t a, double ad, uint32_t b, double bd,
                                                                   double& out, uint32_t& fcr31,
                                                                   uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    return fpu_add_same_sign_d<clear>(a, ad, b ^ 0x80000000u, -bd, out, fcr31, slow_pass, pass);
}
template <bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_mul_d(uint32_t a, double ad, uint32_t b, double bd,
                                                        double& out, uint32_t& fcr31,
                                                        uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    return fpu_fcr31_form<fpu_mul_fast_value<fpu_mul_fast>, fpu_mul_slow, clear>(a, ad, b, bd, out, fcr31,
                                                                                 slow_pass, pass);
}
// A square is never short: an ft with bit 1 set has at least 22 significant bits, its square at least 43,
// more than the result keeps. So only the result takes the test.
[[gnu::always_inline]] KIRO_INLINE bool fpu_square_fast(uint32_t, double ad, uint32_t, double bd, uint32_t& r,
                                                          double& p) {
    p = fpu_trunc24_v(ad * bd);
    return __builtin_expect(fpu_fast_result<2>(p, r), 1);
}
// The VU0 macro forms' product.
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_mul_flags(uint32_t a, uint32_t b, uint32_t& flags) {
    uint32_t r;
    double p;
    flags = 0;
    return fpu_mul_fast(a, b, r, p) ? r : fpu_trunc_mul_slow(a, b, flags);
}
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_mul(uint32_t a, uint32_t b) {
    uint32_t flags;
    return fpu_mul_flags(a, b, flags);
}
// The host's square root without a library call (a plain sqrt call sets errno for negative input).
KIRO_INLINE double fpu_host_sqrt(double v) {
#if defined(__SSE2__)
    typedef double Doubles __attribute__((vector_size(16)));
    return __builtin_ia32_sqrtsd(Doubles{v, 0})[0];
#else
    return __builtin_sqrt(v);
#endif
}

// The divider rounds to nearest where the adder and the multiplier truncate: DIV.S, SQRT.S and RSQRT.S give
// the float nearest to the exact result, with exponent 255 an ordinary exponent, the largest magnitude
// past it, and a signed zero for an exact result below the smallest normal. They leave O and U alone.
// A quotient or a root of floats is never a halfway point between two floats (that would need 25
// significant bits where its operand has 24) and stays more than 2^-50 of its size away from one, so
// the double result, rounded by the host in any mode, rounds to the float the exact one rounds to.
KIRO_INLINE double fpu_round24(double v) {
    return bit_cast<double>((bit_cast<uint64_t>(v) + (uint64_t{1} << 28)) & ~uint64_t{0x1FFFFFFF});
}
// The same in the host's float registers (in_floats, which the recompiler passes as kFpuInFloats), for a result
// that no reader takes into the general registers (a sum's distance test does): a chain's quotient or root then
// goes on to its next operation without two moves. The empty asm keeps the constants in registers a loop
// holds, which the compiler otherwise makes again from general registers at each use.
constexpr bool kFpuInFloats = true;
[[gnu::always_inline]] KIRO_INLINE double fpu_round24(double v, bool in_floats) {
#if defined(__SSE2__)
    if (in_floats) {
        typedef double Doubles __attribute__((vector_size(16)));
        typedef long long Words __attribute__((vector_size(16)));
        Words half = {1ll << 28, 0}, mask = {~0x1FFFFFFFll, 0};
        __asm__("" : "+x"(half), "+x"(mask));
        return ((Doubles)(((Words)(Doubles{v, 0}) + half) & mask))[0];
    }
#endif
    return fpu_round24(v);
}
// A double of such a result to a console float.
KIRO_INLINE uint32_t fpu_from_double_nearest(double v) {
    if (!(__builtin_fabs(v) >= 0x1p-126))
        return static_cast<uint32_t>(bit_cast<uint64_t>(v) >> 32) & 0x80000000u;
    return fpu_from_double(fpu_round24(v));
}
[[gnu::noinline, gnu::cold]] KIRO_INLINE uint32_t fpu_div_slow(uint32_t a, uint32_t b) {
    if (fpu_exponent(b) == 0) return ((a ^ b) & 0x80000000u) | kFpuMax;
    if (fpu_exponent(a) == 0) return (a ^ b) & 0x80000000u;
    return fpu_from_double_nearest(fpu_to_double(a) / fpu_to_double(b));
}
// Zero exponents and exponent 255 take the slow paths as for the product.
KIRO_INLINE uint32_t fpu_div(uint32_t a, uint32_t b) {
    if (__builtin_expect((a & 0x7F800000u) != 0 && (b & 0x7F800000u) != 0, 1)) {
        uint32_t r;
        const double q = static_cast<double>(bit_cast<float>(a)) / static_cast<double>(bit_cast<float>(b));
        if (__builtin_expect(fpu_fast_result<2>(fpu_round24(q), r), 1)) return r;
    }
    return fpu_div_slow(a, b);
}
// The root of a negative value is that of its magnitude; any zero exponent gives +0.
[[gnu::noinline, gnu::cold]] KIRO_INLINE uint32_t fpu_sqrt_slow(uint32_t b) {
    if (fpu_exponent(b) == 0) return 0;
    return fpu_from_double_nearest(fpu_host_sqrt(fpu_to_double(b & kFpuMax)));
}
KIRO_INLINE uint32_t fpu_sqrt(uint32_t b) {
    if (__builtin_expect((b & 0x7F800000u) != 0, 1)) {
        uint32_t r;
        const double root = fpu_host_sqrt(static_cast<double>(bit_cast<float>(b & kFpuMax)));
        if (__builtin_expect(fpu_fast_result<2>(fpu_round24(root), r), 1)) return r;
    }
    return fpu_sqrt_slow(b);
}
// Whether x / sqrt(y) >= t, for floats x, y > 0 and a t of at most 25 significant bits close to the
// quotient: x^2 >= t^2 y. x^2 and t^2 are exact, t^2 splits into a 24-bit and a 26-bit part whose
// products with y are exact, and x^2 minus the larger product is exact because the two are close
// (Sterbenz).
KIRO_INLINE bool fpu_rsqrt_at_least(double x, double y, double t) {
    const double t2 = t * t, t2_high = fpu_trunc24(t2), t2_low = t2 - t2_high;
    return x * x - t2_high * y >= t2_low * y;
}
// RSQRT.S: fs / sqrt(|ft|) rounded once to nearest. Unlike a quotient or a root of floats, x / sqrt(y)
// can come that close to a halfway point without being on it (x^2 / y has up to 72 significant bits), so
// where the double quotient lies within a few double ulps of one, the side is decided exactly; so is the
// smallest normal, below which the result is zero.
// x / sqrt(y) for doubles x, y > 0 of floats, rounded to 24 bits, to nearest.
KIRO_INLINE double fpu_rsqrt_nearest(double x, double y) {
    constexpr uint64_t kStep = uint64_t{1} << 29, kHalf = kStep >> 1; // a float ulp in the double's bits
    const uint64_t q = bit_cast<uint64_t>(x / fpu_host_sqrt(y));
    // The two roundings leave the quotient within 3 double ulps of the exact value.
    uint64_t t = (q + kHalf) & ~(kStep - 1);
    if (__builtin_expect(((q + kHalf + 16) & (kStep - 1)) < 32, 0)) {
        const uint64_t halfway = ((q + kHalf + 16) & ~(kStep - 1)) - kHalf;
        t = fpu_rsqrt_at_least(x, y, bit_cast<double>(halfway)) ? halfway + kHalf : halfway - kHalf;
    }
    return bit_cast<double>(t);
}
KIRO_INLINE uint32_t fpu_rsqrt(uint32_t a, uint32_t b) {
    const uint32_t sign = a & 0x80000000u;
    if (fpu_exponent(b) == 0) return sign | kFpuMax;
    if (fpu_exponent(a) == 0) return sign;
    const double x = fpu_to_double(a & kFpuMax), y = fpu_to_double(b & kFpuMax);
    const double r = fpu_rsqrt_nearest(x, y);
    if (r <= 0x1p-126 && (r < 0x1p-126 || !fpu_rsqrt_at_least(x, y, 0x1p-126))) return sign;
    return sign | fpu_from_double(r);
}
KIRO_INLINE uint32_t fpu_abs(uint32_t a) {
    return a & kFpuMax;
}
KIRO_INLINE uint32_t fpu_neg(uint32_t a) {
    return a ^ 0x80000000u;
}
// Orders console floats as their sign and magnitude say, with -0 below +0.
KIRO_INLINE int64_t fpu_order(uint32_t a) {
    return (a & 0x80000000u) ? -static_cast<int64_t>(a & kFpuMax) - 1 : static_cast<int64_t>(a);
}
KIRO_INLINE uint32_t fpu_max(uint32_t a, uint32_t b) {
    return fpu_order(a) >= fpu_order(b) ? a : b;
}
KIRO_INLINE uint32_t fpu_min(uint32_t a, uint32_t b) {
    return fpu_order(a) <= fpu_order(b) ? a : b;
}
// A console value's place in their order: every zero exponent is zero, the rest go by sign and magnitude.
KIRO_INLINE int32_t fpu_value_order(uint32_t a) {
    const uint32_t magnitude = (a & 0x7F800000u) ? (a & kFpuMax) : 0;
    const uint32_t negative = static_cast<uint32_t>(static_cast<int32_t>(a) >> 31);
    return static_cast<int32_t>((magnitude ^ negative) - negative);
}
KIRO_INLINE bool fpu_eq(uint32_t a, uint32_t b) {
    return fpu_value_order(a) == fpu_value_order(b);
}
KIRO_INLINE bool fpu_lt(uint32_t a, uint32_t b) {
    return fpu_value_order(a) < fpu_value_order(b);
}
KIRO_INLINE bool fpu_le(uint32_t a, uint32_t b) {
    return fpu_value_order(a) <= fpu_value_order(b);
}
// MADD.S and MSUB.S with FCR31 and ACC's overflow mark (ACC holds the largest value because the
// operation that wrote it overflowed): the product is truncated as MUL.S truncates it, its flags
// raised (the sticky ones stay), and then
// - a product past the largest value gives the largest value of the product's sign, as it is added or
//   taken away, whatever ACC holds;
// - an ACC that overflowed gives the largest value of its own sign;
// - otherwise ACC plus or minus the product, with the adder's flags.
// overflowed: whether the result is such a largest value (MADDA.S and MSUBA.S mark ACC with it).
[[gnu::noinline, gnu::cold]] KIRO_INLINE uint32_t fpu_madd_slow(uint32_t acc, bool acc_overflowed, uint32_t a,
                                                           uint32_t b, bool sub, uint32_t& fcr31,
                                                           bool& overflowed) {
    uint32_t product_flags = 0, flags, fast;
    double unused;
    const uint32_t p =
        (fpu_mul_fast(a, fpu_value(a), b, fpu_value(b), fast, unused) ? fast
                                                                      : fpu_mul_slow(a, b, product_flags)) ^
        (sub ? 0x80000000u : 0u);
    fcr31 |= product_flags;
    overflowed = true;
    if (product_flags == kFpuOverflow) {
        fpu_set_flags(fcr31, kFpuOverflow);
        return (p & 0x80000000u) | kFpuMax;
    }
    if (acc_overflowed) {
        fpu_set_flags(fcr31, kFpuOverflow);
        return (acc & 0x80000000u) | kFpuMax;
    }
    const uint32_t r = fpu_add_flags(acc, p, flags);
    fpu_set_flags(fcr31, flags);
    overflowed = flags == kFpuOverflow;
    return r;
}
// The plain sum of ACC and the truncated product, without the overflow rules (the VU0 macro forms).
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_madd(uint32_t acc, uint32_t a, uint32_t b) {
    uint32_t r, flags;
    double p;
    if (fpu_mul_fast(a, b, r, p)) return fpu_add_to(acc, r, p, flags);
    return fpu_add(acc, fpu_trunc_mul_slow(a, b, flags));
}
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_msub(uint32_t acc, uint32_t a, uint32_t b) {
    uint32_t r, flags;
    double p;
    if (fpu_mul_fast(a, b, r, p)) return fpu_add_to(acc, r ^ 0x80000000u, -p, flags);
    return fpu_sub(acc, fpu_trunc_mul_slow(a, b, flags));
}
// Every word is an exact double, and truncated to 24 bits an exact float; zero stays +0. `out` is the
// result's exact value.
KIRO_INLINE uint32_t fpu_cvt_s_w_d(uint32_t w, double& out) {
    out = fpu_trunc24(static_cast<double>(static_cast<int32_t>(w)));
    return bit_cast<uint32_t>(static_cast<float>(out));
}
KIRO_INLINE uint32_t fpu_cvt_s_w(uint32_t w) {
    double unused;
    return fpu_cvt_s_w_d(w, unused);
}
// Truncation toward zero; magnitudes of 2^31 and more saturate.
KIRO_INLINE uint32_t fpu_cvt_w_s(uint32_t b) {
    if (fpu_exponent(b) >= 158) return (b & 0x80000000u) ? 0x80000000u : 0x7FFFFFFFu;
    return static_cast<uint32_t>(static_cast<int32_t>(fpu_to_double(b)));
}
// The same on b's exact value (fpu_value): magnitudes of 2^31 and more are exponents of 158 and more. The
// host's truncating conversion gives its one out-of-range word for them, which is also -2^31's: the sign
// then says which end it saturates to.
KIRO_INLINE uint32_t fpu_cvt_w_s_d(double bd) {
#if defined(__SSE2__)
    typedef double Doubles __attribute__((vector_size(16)));
    const uint32_t w = static_cast<uint32_t>(__builtin_ia32_cvttsd2si(Doubles{bd, 0}));
    if (__builtin_expect(w != 0x80000000u, 1)) return w;
    return bd < 0 ? 0x80000000u : 0x7FFFFFFFu;
#else
    if (__builtin_expect(!(__builtin_fabs(bd) < 0x1p31), 0)) return bd < 0 ? 0x80000000u : 0x7FFFFFFFu;
    return static_cast<uint32_t>(static_cast<int32_t>(bd));
#endif
}

} // namespace kiro_guest
