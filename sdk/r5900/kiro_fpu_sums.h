// Running sums under round toward zero.
#pragma once

#include "kiro_fpu_ops.h"

namespace kiro_guest {

// ---- running sums under round toward zero ---------------------------------------------------------------
// The console's sum of two floats at most 24 exponents apart is their exact sum truncated to 24 bits: IEEE's
// float sum rounded toward zero, wherever that is a normal float. So a proven copy whose sums the proof keeps
// in [2^-126, 2^128) may hold a running sum as a host float and add with MXCSR at round toward zero: one add
// a pass on the sum's chain, where the double's sum needs a mask after it. The copy's other forms are exact in
// doubles or truncate by masks and conversions that ignore the mode, so the mode changes nothing else; a zero
// sum is then +0 unless both operands are -0, as on the console.
#if defined(__SSE__) && (defined(__x86_64__) || defined(__i386__))
#define KIRO_ZERO_ROUNDING 1
#else
#define KIRO_ZERO_ROUNDING 0
#endif
// MXCSR's control bits `bits` set for a batch of the copy's passes; the mode to go back to.
template <uint32_t bits>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_mode_enter() {
#if KIRO_ZERO_ROUNDING
    uint32_t saved, set;
    asm volatile("stmxcsr %0" : "=m"(saved));
    set = saved | bits;
    asm volatile("ldmxcsr %0" : : "m"(set));
    return saved;
#else
    return 0;
#endif
}
// Those bits back as saved at the batch's end, before anything else runs; the exception flags the passes
// raised stay raised.
template <uint32_t bits>
[[gnu::always_inline]] KIRO_INLINE void fpu_mode_leave(uint32_t saved) {
#if KIRO_ZERO_ROUNDING
    uint32_t now;
    asm volatile("stmxcsr %0" : "=m"(now));
    now = (now & ~bits) | (saved & bits);
    asm volatile("ldmxcsr %0" : : "m"(now));
#else
    (void)saved;
#endif
}
// Round toward zero. (The way in found round to nearest with denormals kept, fpu_host_rounds_to_nearest.)
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_round_zero_enter() {
    return fpu_mode_enter<0x6000u>();
}
[[gnu::always_inline]] KIRO_INLINE void fpu_round_zero_leave(uint32_t saved) {
    fpu_mode_leave<0x6000u>(saved);
}
// The host's float sum or product under that mode. Volatile: the compiler takes float arithmetic to round to
// nearest, and would fold a plain sum of known values or move it across the mode's change.
enum class FpuZeroOp { sum, difference, product };
template <FpuZeroOp op>
[[gnu::always_inline]] KIRO_INLINE float fpu_float_zero_op(float a, float b) {
#if KIRO_ZERO_ROUNDING && defined(__AVX__)
    float r;
    if constexpr (op == FpuZeroOp::product)
        asm volatile("vmulss %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    else if constexpr (op == FpuZeroOp::difference)
        asm volatile("vsubss %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    else
        asm volatile("vaddss %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
#elif KIRO_ZERO_ROUNDING
    float r = a;
    if constexpr (op == FpuZeroOp::product)
        asm volatile("mulss %1, %0" : "+x"(r) : "x"(b));
    else if constexpr (op == FpuZeroOp::difference)
        asm volatile("subss %1, %0" : "+x"(r) : "x"(b));
    else
        asm volatile("addss %1, %0" : "+x"(r) : "x"(b));
    return r;
#else
    const double x = a, y = b;
    return static_cast<float>(
        fpu_trunc24(op == FpuZeroOp::product ? x * y : op == FpuZeroOp::difference ? x - y : x + y));
#endif
}
[[gnu::always_inline]] KIRO_INLINE float fpu_float_sum_zero(float a, float b) {
    return fpu_float_zero_op<FpuZeroOp::sum>(a, b);
}
[[gnu::always_inline]] KIRO_INLINE float fpu_float_mul_zero(float a, float b) {
    return fpu_float_zero_op<FpuZeroOp::product>(a, b);
}
// a - b so: ft's sign flipped in its bits would pass through a general register and back, two moves a SUB.S.
[[gnu::always_inline]] KIRO_INLINE float fpu_float_difference_zero(float a, float b) {
    return fpu_float_zero_op<FpuZeroOp::difference>(a, b);
}
// fpu_doubles_near on the floats' bits: magnitudes less than 24 exponents apart. (A zero is near values below
// 2^-103 here, where the sum is that value either way.)
[[gnu::always_inline]] KIRO_INLINE bool fpu_floats_near(float a, float b) {
    const uint32_t x = bit_cast<uint32_t>(a) << 1, y = bit_cast<uint32_t>(b) << 1;
    return x - y + (24u << 24) < (48u << 24);
}
// Operands that a path off the fast one takes anew: their doubles are made there, not where the values are
// loaded or computed (the compiler would share those conversions with the fast path, one or two a pass).
[[gnu::always_inline]] KIRO_INLINE void fpu_off_fast_path(float& a, float& b) {
    asm("" : "+x"(a), "+x"(b));
}
// (Bits pass as floats: held in general registers the loaded operands would go through them, two moves a pass.)
[[gnu::always_inline]] KIRO_INLINE void fpu_off_fast_path(uint32_t& a, uint32_t& b) {
    float x = bit_cast<float>(a), y = bit_cast<float>(b);
    asm("" : "+x"(x), "+x"(y));
    a = bit_cast<uint32_t>(x);
    b = bit_cast<uint32_t>(y);
}
// ADD.S of a and b (SUB.S passes b negated) where one of them is the running sum held as the float z, which
// takes the result. near: the operands are proven near (or one is a zero). Operands farther apart go as the
// adder's other forms have them, whose double sums are exact. The register's bits and double are made from z
// once the batch ends (fpu_sum_zero_bits): nothing else in the copy reads them.
template <bool near, bool clear = true>
[[gnu::always_inline]] KIRO_INLINE void fpu_sum_zero_bounded(float a, float b, float& z, uint32_t& fcr31,
                                                               uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    if (near || __builtin_expect(fpu_floats_near(a, b), 1)) {
        z = fpu_float_sum_zero(a, b);
        if (clear) fpu_clear_flags(fcr31);
        return;
    }
    fpu_off_fast_path(a, b);
    uint32_t r;
    double t;
    if (fpu_add_zero_operand(a, b, r, t)) {
        if (clear) fpu_clear_flags(fcr31);
    } else {
        uint32_t f = fcr31;
        r = fpu_slow_fcr31<fpu_add_slow>(a, b, f);
        fcr31 = f;
        if (slow_pass) *slow_pass = pass;
        t = fpu_value(r);
    }
    z = static_cast<float>(t);
}
// Bounded products and sums of such a copy's passes: with the mode toward zero the host's float product and
// sum of operands the proof keeps in range are the console's truncated results, one operation each where the
// doubles need a mask and two conversions. The tests left are the doubles' own: the short product (ft's
// mantissa bit 1 and an exact product) and the distance of a sum's operands. The operands' doubles are taken
// from their bits (every proven value is a float of exponent 1-254 or a zero) and only off the fast path, and
// the result's double is made from its float, so that a chain of such forms and held sums stays in floats.
[[gnu::always_inline]] KIRO_INLINE bool fpu_mul_zero_fast(uint32_t a, uint32_t b, float& q) {
    q = fpu_float_mul_zero(bit_cast<float>(a), bit_cast<float>(b));
    if (__builtin_expect((b & 2) == 0, 1)) return true;
    fpu_off_fast_path(a, b);
    return static_cast<double>(q) != fpu_host(a) * fpu_host(b);
}
// A product by a known ft whose mantissa bit 1 is set: ft's significand's odd part has at least 23 bits, so
// the product is exact (and may be short) only where fs's has at most 2, fs's low 22 mantissa bits clear (1.0
// or 1.5 times a power of two, or a zero). One test of fs's bits, where the doubles' compare takes three
// conversions and a product. (Not for a varying ft: the second test's mask then stays live and spills.)
[[gnu::always_inline]] KIRO_INLINE bool fpu_mul_zero_by_fast(uint32_t a, uint32_t b, float& q) {
    q = fpu_float_mul_zero(bit_cast<float>(a), bit_cast<float>(b));
    if (__builtin_expect((a & 0x3FFFFFu) != 0, 1)) return true;
    fpu_off_fast_path(a, b);
    // A zero fs gives a zero of the operands' signs, never short and neither flag.
    return (a << 1) == 0 || static_cast<double>(q) != fpu_host(a) * fpu_host(b);
}
// fpu_mul_zero_fast for a product whose varying ft others share (shared_multipliers.h): where ft's bit 1 is
// set, the product is fpu_mul_zero_by_fast's. (A product alone keeps fpu_mul_zero_fast: its fs would be read
// into a general register where it is loaded.)
[[gnu::always_inline]] KIRO_INLINE bool fpu_mul_zero_shared_fast(uint32_t a, uint32_t b, float& q) {
    if (__builtin_expect((b & 2) == 0, 1)) {
        q = fpu_float_mul_zero(bit_cast<float>(a), bit_cast<float>(b));
        return true;
    }
    return fpu_mul_zero_by_fast(a, b, q);
}
// A product never short (a square, a product by a power of two).
[[gnu::always_inline]] KIRO_INLINE bool fpu_product_zero_fast(uint32_t a, uint32_t b, float& q) {
    q = fpu_float_mul_zero(bit_cast<float>(a), bit_cast<float>(b));
    return true;
}
// A sum of operands proven near, or of one sign: no test (a zero sum is +0 unless both are -0, as the
// adder's).
[[gnu::always_inline]] KIRO_INLINE bool fpu_add_near_zero_fast(uint32_t a, uint32_t b, float& q) {
    q = fpu_float_sum_zero(bit_cast<float>(a), bit_cast<float>(b));
    return true;
}
// A sum (or a difference) of any signs: operands far apart go as fpu_add_zero_operand has them, or to the
// slow path. The distance test reads no sign.
template <bool difference>
[[gnu::always_inline]] KIRO_INLINE bool fpu_sum_zero_fast(uint32_t a, uint32_t b, float& q) {
    const float x = bit_cast<float>(a), y = bit_cast<float>(b);
    if (__builtin_expect(fpu_floats_near(x, y), 1)) {
        q = difference ? fpu_float_difference_zero(x, y) : fpu_float_sum_zero(x, y);
        return true;
    }
    fpu_off_fast_path(a, b);
    uint32_t r;
    double t;
    if (!fpu_add_zero_operand(fpu_host(a), difference ? -fpu_host(b) : fpu_host(b), r, t)) return false;
    q = bit_cast<float>(r);
    return true;
}
[[gnu::always_inline]] KIRO_INLINE bool fpu_add_zero_fast(uint32_t a, uint32_t b, float& q) {
    return fpu_sum_zero_fast<false>(a, b, q);
}
// SUB.S's forms of the two above: the difference of fs and ft as they are.
[[gnu::always_inline]] KIRO_INLINE bool fpu_sub_near_zero_fast(uint32_t a, uint32_t b, float& q) {
    q = fpu_float_difference_zero(bit_cast<float>(a), bit_cast<float>(b));
    return true;
}
[[gnu::always_inline]] KIRO_INLINE bool fpu_sub_zero_fast(uint32_t a, uint32_t b, float& q) {
    return fpu_sum_zero_fast<true>(a, b, q);
}
// The adder's rules for a - b, the slow path of those forms, which pass ft as it is.
[[gnu::noinline, gnu::cold]] KIRO_INLINE uint32_t fpu_sub_slow(uint32_t a, uint32_t b, uint32_t& flags) {
    return fpu_add_slow(a, b ^ 0x80000000u, flags);
}
using FpuZeroFast = bool (*)(uint32_t, uint32_t, float&);
// MUL.S and ADD.S so (slow: the rules' own form), as fpu_fcr31_form has them but in floats: the slow path's
// result is a float of exponent 1-254 or a zero too. The operands' doubles go unused.
template <FpuZeroFast fast, uint32_t (*slow)(uint32_t, uint32_t, uint32_t&), bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_zero_mode_bounded(uint32_t a, double, uint32_t b, double,
                                                                    double& out, uint32_t& fcr31,
                                                                    uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    float q;
    if (__builtin_expect(fast(a, b, q), 1)) {
        if (clear) fpu_clear_flags(fcr31);
    } else {
        fpu_off_fast_path(a, b);
        uint32_t f = fcr31;
        q = bit_cast<float>(fpu_slow_fcr31<slow>(fpu_host(a), fpu_host(b), f));
        fcr31 = f;
        if (slow_pass) *slow_pass = pass;
    }
    out = q;
    return bit_cast<uint32_t>(q);
}
// SUB.S: fast is a difference's form (fpu_sub_zero_fast, fpu_sub_near_zero_fast). Its slow path negates ft in
// a call of its own (measured: ft's sign flipped at the slow call made dot about 20% and biquad 9% slower).
template <FpuZeroFast fast, bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_sub_zero_mode_bounded(uint32_t a, double ad, uint32_t b, double bd,
                                                                        double& out, uint32_t& fcr31,
                                                                        uint32_t* slow_pass = nullptr,
                                                                        uint32_t pass = 0) {
    return fpu_zero_mode_bounded<fast, fpu_sub_slow, clear>(a, ad, b, bd, out, fcr31, slow_pass, pass);
}
// A held sum's bits: every result the proof allows is a signed zero or a normal float, whose bits the float
// has as they are.
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_sum_zero_bits(float z) {
    return bit_cast<uint32_t>(z);
}

} // namespace kiro_guest
