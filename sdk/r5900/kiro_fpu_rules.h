// The console FPU's adder and multiplier: exact values, FCR31's O and U flags, the fast-path tests of a
// sum and a product and their slow paths, and the forms that write FCR31.
#pragma once

#include "kiro_ops_base.h"

namespace kiro_guest {

// ---- FPU -------------------------------------------------------------------------------------------

constexpr uint32_t kFpuMax = 0x7FFFFFFFu;

// The exact value of a console float; a zero exponent reads as a signed zero.
KIRO_INLINE double fpu_to_double(uint32_t b) {
    const uint32_t e = (b >> 23) & 0xFF;
    const uint64_t sign = static_cast<uint64_t>(b >> 31) << 63;
    if (e == 0) return bit_cast<double>(sign);
    return bit_cast<double>(sign | (static_cast<uint64_t>(e - 127 + 1023) << 52) |
                            (static_cast<uint64_t>(b & 0x7FFFFF) << 29));
}

// A value back to a console float: truncated toward zero, clamped to the largest magnitude,
// flushed to a signed zero below the smallest normal.
KIRO_INLINE uint32_t fpu_from_double(double v) {
    const uint64_t d = bit_cast<uint64_t>(v);
    const uint32_t high = static_cast<uint32_t>(d >> 32);
    const uint32_t sign = high & 0x80000000u;
    // Float exponents 1-254 (double exponents 897-1150): drop the low mantissa bits and rebias. The range
    // test needs only the high word, and the rebias wraps the sign and top exponent bits away.
    if (__builtin_expect((high & 0x7FFFFFFFu) - 0x38100000u < 0x0FE00000u, 1))
        return sign | (static_cast<uint32_t>(d >> 29) - (896u << 23));
    const int e = static_cast<int>((d >> 52) & 0x7FF);
    if (e == 0) return sign;
    const int fe = e - 1023 + 127;
    if (fe >= 256) return sign | kFpuMax;
    if (fe <= 0) return sign;
    return sign | (static_cast<uint32_t>(fe) << 23) | static_cast<uint32_t>((d >> 29) & 0x7FFFFF);
}

KIRO_INLINE uint32_t fpu_exponent(uint32_t b) {
    return (b >> 23) & 0xFF;
}

// FCR31's overflow (O) and underflow (U) flags, each with its sticky copy. The adder and the multiplier
// set them for a result clamped to the largest magnitude or flushed to zero from a non-zero value, and
// clear O and U otherwise; the sticky copies stay until CTC1.
constexpr uint32_t kFpuOverflow = 0x00008010u, kFpuUnderflow = 0x00004008u, kFpuOverUnder = 0x0000C000u;
// FCR31 is written only when the flags change: the common case, a result that neither overflows nor
// underflows after one that did neither, then costs the hot code a load and a test, not a store.
[[gnu::always_inline]] KIRO_INLINE void fpu_set_flags(uint32_t& fcr31, uint32_t flags) {
    if (__builtin_expect(((fcr31 & kFpuOverUnder) | flags) != 0, 0)) fcr31 = (fcr31 & ~kFpuOverUnder) | flags;
}

// fpu_from_double with the flags of its result: overflow when it clamps, underflow when a non-zero
// value flushes to zero.
KIRO_INLINE uint32_t fpu_from_double(double v, uint32_t& flags) {
    const uint32_t r = fpu_from_double(v);
    const uint32_t magnitude = r & kFpuMax;
    flags = magnitude == kFpuMax && !(__builtin_fabs(v) < 0x1p129) ? kFpuOverflow
            : magnitude == 0 && v != 0                             ? kFpuUnderflow
                                                                   : 0;
    return r;
}

// The double with the mantissa bits below float precision cleared: truncation toward zero. A value
// in the float range then converts exactly.
KIRO_INLINE double fpu_trunc24(double v) {
    return bit_cast<double>(bit_cast<uint64_t>(v) & ~uint64_t{0x1FFFFFFF});
}
// The same in the host's float registers, for a value whose bits are wanted elsewhere only on a rare path.
KIRO_INLINE double fpu_trunc24_v(double v) {
#if defined(__SSE2__)
    typedef double Doubles __attribute__((vector_size(16)));
    typedef long long Words __attribute__((vector_size(16)));
    return ((Doubles)((Words)(Doubles{v, 0}) & Words{~0x1FFFFFFFll, 0}))[0];
#else
    return fpu_trunc24(v);
#endif
}

// A truncated double as float bits, when its exponent is `lowest` to 253. There the conversion is
// exact; out of the float range it gives an infinity or the largest float (exponent 255 or 254, as
// the rounding mode says), a denormal or zero, or rounds up to exponent 1. The fast paths thus do
// not depend on the host's rounding mode; the rest is redone on the slow paths.
// lowest is 2 below a power of two, 2^k: the exponent plus 2 (254 and 255 wrap to 0 and 1) is then at
// least 2^k just from lowest to 253, which one bit among the field's top 8 - k shows (an add and a test).
template <uint32_t lowest>
KIRO_INLINE bool fpu_fast_result(double truncated, uint32_t& r) {
    static_assert(((lowest + 2) & (lowest + 1)) == 0, "the range starts 2 below a power of two");
    r = bit_cast<uint32_t>(static_cast<float>(truncated));
    return ((r + (2u << 23)) & 0x7F800000u & ~(((lowest + 2) << 23) - 1)) != 0;
}

// The adder keeps no bits of the smaller operand beyond the larger one's precision. The FPU's slow
// paths are plain cold calls: measured, the hot code spilled less around them than around rare calls.
// flags: the O or U flag of the result (0 for neither).
[[gnu::noinline, gnu::cold]] KIRO_INLINE uint32_t fpu_add_slow(uint32_t a, uint32_t b, uint32_t& flags) {
    const uint32_t ea = fpu_exponent(a), eb = fpu_exponent(b);
    flags = 0;
    // A zero (any zero exponent) added to a number leaves the number's bits as they are.
    if (ea == 0 && eb != 0) return b;
    if (eb == 0 && ea != 0) return a;
    if (ea != 0 && eb != 0) {
        if (ea > eb + 24) return fpu_from_double(fpu_to_double(a) + fpu_to_double(b & 0x80000000u), flags);
        if (eb > ea + 24) return fpu_from_double(fpu_to_double(a & 0x80000000u) + fpu_to_double(b), flags);
    }
    // A zero sum is +0 unless both operands are -0, whatever the host's rounding mode.
    const double sum = fpu_to_double(a) + fpu_to_double(b);
    if (sum == 0) return a & b & 0x80000000u;
    return fpu_from_double(sum, flags);
}
// The host's double of a value's bits. Generated code keeps each FPU register it holds in a local both as
// bits and as this double, so that a chain of operations (a running sum) goes from double to double and
// the conversion of each result back to bits stays off the chain. The fast paths below take the operands
// in both forms and give the result in both; the double of a result is always fpu_host of its bits.
KIRO_INLINE double fpu_host(uint32_t b) {
    return static_cast<double>(bit_cast<float>(b));
}
// The exact value of a register's bits as a double, the form that generated code keeps beside the bits of
// a cached FPU register: zero exponents are signed zeros and exponent 255 an ordinary exponent, so that
// products need no test of their operands and compares are the host's. Ordinary exponents convert as the
// host's floats; the rest take a branch, which keeps the conversion off the chain of the value.
[[gnu::noinline, gnu::cold]] KIRO_INLINE double fpu_value_slow(uint32_t b) {
    return fpu_to_double(b);
}
KIRO_INLINE double fpu_value(uint32_t b) {
    // A register set to a constant (MTC1 of zero) gets its double at compile time, not through the call.
    if (__builtin_constant_p(b)) return fpu_to_double(b);
    // Exponents 1-254: one added to the exponent leaves a bit set above its lowest (0 and 255 wrap to 1, 0).
    if (__builtin_expect(((b + 0x00800000u) & 0x7F000000u) != 0, 1)) return fpu_host(b);
    // A zero exponent (a zero word: an axis's component, a cleared slot, loaded often) is a signed zero.
    if ((b & 0x7F800000u) == 0) return (b & 0x80000000u) ? -0.0 : 0.0;
    return fpu_value_slow(b);
}
// The bits of an arithmetic result from its exact value: every result is a signed zero or has an exponent of
// 1-255, which the conversion keeps as it is (it clamps only past exponent 255).
KIRO_INLINE uint32_t fpu_bits_of(double exact) {
    return fpu_from_double(exact);
}
// Operands whose doubles lie less than 24 << 52 apart as magnitudes (bits without the sign): for the exact
// double of a float of exponent 1-255, that is the float's magnitude bits less than 24 << 23 apart (the
// double's are those times 2^29, plus the same bias), exponents at most 24 apart. Tested on the doubles, a
// sum needs no float bits of its operands (a product's, a running sum's), which only this test would read.
// A zero is 0 here, near only another zero; every other pair it may tell apart from the test on the float
// bits (a zero or zero-exponent word beside a float below 2^-103, a host's infinity) goes where both tests
// send it: to the zero operand's form, or a result too small or too large for the fast range.
[[gnu::always_inline]] KIRO_INLINE bool fpu_doubles_near(double a, double b) {
    const uint64_t x = bit_cast<uint64_t>(a) << 1, y = bit_cast<uint64_t>(b) << 1;
    return x - y + (uint64_t{24} << 53) < (uint64_t{48} << 53);
}
// Operands near as fpu_doubles_near has them make the double sum exact. Exponent 255 leaves the sum out of
// range (on the host infinite or NaN, or as an exact double beyond the float range); a zero exponent
// (denormal on the host) is near only a partner below 2^-102, so the sum is below 2^-101 and fails the
// exponent-30 bound (at least 26; 30 makes the result's test cheaper). A fast result is neither clamped
// nor flushed: its flags are 0.
[[gnu::always_inline]] KIRO_INLINE bool fpu_add_fast(uint32_t, double ad, uint32_t, double bd, uint32_t& r,
                                                       double& t) {
    if (__builtin_expect(!fpu_doubles_near(ad, bd), 0)) return false;
    t = fpu_trunc24(ad + bd);
    return __builtin_expect(fpu_fast_result<30>(t, r), 1);
}
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_add_f(uint32_t a, double ad, uint32_t b, double bd,
                                                        double& out, uint32_t& flags) {
    uint32_t r;
    if (__builtin_expect(fpu_add_fast(a, ad, b, bd, r, out), 1)) {
        flags = 0;
        return r;
    }
    r = fpu_add_slow(a, b, flags);
    out = fpu_host(r);
    return r;
}
// After a result that neither clamps nor flushes, O and U are clear: the hot path only tests them.
[[gnu::always_inline]] KIRO_INLINE void fpu_clear_flags(uint32_t& fcr31) {
    if (__builtin_expect((fcr31 & kFpuOverUnder) != 0, 0)) fcr31 &= ~kFpuOverUnder;
}
// `bd` is b's value, which a product at hand already has as a double.
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_add_to(uint32_t a, uint32_t b, double bd, uint32_t& flags) {
    double unused;
    return fpu_add_f(a, fpu_host(a), b, bd, unused, flags);
}
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_add_flags(uint32_t a, uint32_t b, uint32_t& flags) {
    return fpu_add_to(a, b, fpu_host(b), flags);
}
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_add(uint32_t a, uint32_t b) {
    uint32_t flags;
    return fpu_add_flags(a, b, flags);
}
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_sub(uint32_t a, uint32_t b) {
    return fpu_add(a, b ^ 0x80000000u);
}
// The VU0 macro forms' multiplier truncates the exact product toward zero, as the adder does its sum.
[[gnu::noinline, gnu::cold]] KIRO_INLINE uint32_t fpu_trunc_mul_slow(uint32_t a, uint32_t b, uint32_t& flags) {
    return fpu_from_double(fpu_to_double(a) * fpu_to_double(b), flags);
}
// The double product of the exact values (fpu_value) of two floats is exact: a zero operand gives a zero
// product, which the result test sends to the slow path, and an operand of exponent 255 a product that is
// the console's when it is in range. The product as float bits r and as the double p of the same value,
// when the fast path has it.
[[gnu::always_inline]] KIRO_INLINE bool fpu_trunc_mul_fast(double ad, double bd, uint32_t& r, double& p) {
    p = fpu_trunc24(ad * bd);
    return __builtin_expect(fpu_fast_result<2>(p, r), 1);
}
[[gnu::always_inline]] KIRO_INLINE bool fpu_mul_fast(uint32_t a, uint32_t b, uint32_t& r, double& p) {
    return fpu_trunc_mul_fast(fpu_value(a), fpu_value(b), r, p);
}
// The FPU's multiplier (MUL.S, MULA.S and the multiply-adds) leaves out the one that completes the
// negation of its lowest partial product, which is negative where bit 1 of ft's mantissa is set: the
// product is then one unit of its lowest bit short. That shows only where the exact product has no bits
// below the result's last place (the double's low 29 bits): the result is one unit lower. So 1.0 times a
// largest mantissa is one unit below it, the largest mantissa times 1.0 is itself.
KIRO_INLINE bool fpu_product_short(uint32_t b, double exact) {
    return (b & 2) != 0 && (bit_cast<uint64_t>(exact) & 0x1FFFFFFF) == 0;
}
[[gnu::noinline, gnu::cold]] KIRO_INLINE uint32_t fpu_mul_slow(uint32_t a, uint32_t b, uint32_t& flags) {
    double p = fpu_to_double(a) * fpu_to_double(b);
    // A product of floats is never a power of two that a unit less would take below a binade's or the
    // range's bound, unless it is a zero.
    if (p != 0 && fpu_product_short(b, p)) p = bit_cast<double>(bit_cast<uint64_t>(p) - 1);
    return fpu_from_double(p, flags);
}
// A short product takes the slow path. Its exact product has no bits below float precision exactly where the
// truncation leaves it as it is, a compare in the host's float registers: neither the product nor fs's bits
// (which a loop would hold in registers or spill for every product) move to the general registers.
[[gnu::always_inline]] KIRO_INLINE bool fpu_mul_fast(uint32_t, double ad, uint32_t b, double bd, uint32_t& r,
                                                       double& p) {
    const double exact = ad * bd;
    p = fpu_trunc24_v(exact);
    const bool fast = fpu_fast_result<2>(p, r);
    return __builtin_expect(fast && !((b & 2) != 0 && p == exact), 1);
}
// A zero operand (any zero exponent) makes the double product a zero of the operands' sign, whose float
// bits the test has made: the console's result, with neither flag. Off the hot path, where the result test
// failed, so that zeros in the data take no call. (A product of two non-zero values is at least 2^-252,
// never a double zero.)
template <bool (*fast)(uint32_t, double, uint32_t, double, uint32_t&, double&)>
[[gnu::always_inline]] KIRO_INLINE bool fpu_mul_fast_value(uint32_t a, double ad, uint32_t b, double bd,
                                                             uint32_t& r, double& p) {
    if (__builtin_expect(fast(a, ad, b, bd, r, p), 1)) return true;
    return p == 0;
}
// The slow paths of the generated code's forms write FCR31 themselves, so that no flags value from the
// two ways joins on the hot path (which then kept it in a register or a stack slot for every operation).
// They take the operands' exact doubles, whose bits (fpu_bits_of) give the sum and the product the operands'
// own give: a zero exponent with mantissa bits adds and multiplies as the signed zero that its double is.
template <uint32_t (*slow)(uint32_t, uint32_t, uint32_t&)>
[[gnu::noinline, gnu::cold]] KIRO_INLINE uint32_t fpu_slow_fcr31(double ad, double bd, uint32_t& fcr31) {
    uint32_t flags;
    const uint32_t r = slow(fpu_bits_of(ad), fpu_bits_of(bd), flags);
    fpu_set_flags(fcr31, flags);
    return r;
}
using FpuFast = bool (*)(uint32_t, double, uint32_t, double, uint32_t&, double&);
// clear: false where the next FPU form writes O and U again before anything can read them, so that the
// fast path need not clear them (the slow path still writes them, with their sticky copies).
// slow_pass: in a counted loop copy, the form that writes O and U last in every pass leaves them alone on
// its fast path too (clear false), and its slow path notes there the pass it ran in (pass: the counter's
// value at the pass's end); the copy's way out then clears them unless that pass was the last
// (fpu_fcr31_at_exit). So a run of fast passes after a slow one costs no test.
template <FpuFast fast, uint32_t (*slow)(uint32_t, uint32_t, uint32_t&), bool clear>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_fcr31_form(uint32_t a, double ad, uint32_t b, double bd,
                                                             double& out, uint32_t& fcr31,
                                                             uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    uint32_t r;
    if (__builtin_expect(fast(a, ad, b, bd, r, out), 1)) {
        if (clear) fpu_clear_flags(fcr31);
        return r;
    }
    // The slow call writes a copy: the generated code may hold FCR31 in a local, which a reference handed
    // to a call would keep in memory across the whole loop.
    uint32_t f = fcr31;
    r = fpu_slow_fcr31<slow>(ad, bd, f);
    fcr31 = f;
    if (slow_pass) *slow_pass = pass;
    out = fpu_value(r);
    return r;
}
// FCR31 where a counted copy leaves after a pass whose last O and U writer noted its slow passes
// (fpu_fcr31_form): O and U as that slow path wrote them if it ran in this pass, else clear, as the fast
// path leaves them. The sticky copies stay as the slow paths set them.
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_fcr31_at_exit(uint32_t fcr31, uint32_t slow_pass,
                                                                uint32_t pass) {
    return slow_pass == pass ? fcr31 : fcr31 & ~kFpuOverUnder;
}

} // namespace kiro_guest
