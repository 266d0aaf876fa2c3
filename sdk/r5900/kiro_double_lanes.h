// Four passes of a loop side by side in host doubles, and the retries of a batch's groups.
#pragma once

#include "kiro_fpu_ops.h"

namespace kiro_guest {

// ---- four passes of a loop side by side --------------------------------------------------------------
// A counted loop copy whose passes do not feed one another runs four consecutive passes at once, lane k
// holding pass k's value of each FPU register as its exact double. Only canonical values enter the lanes (a
// zero or an exponent of 1-254, whose float bits the double gives back), so bits are made only for stores.
// The lanes take the scalar forms' fast paths: each product or sum is the truncated double, and a group
// commits only where every one of them is a zero or lies where the console's result is that double (the
// range test gathered over the group, the short product and the sum's distance per operation). A fast result
// is neither clamped nor flushed, so a group that commits leaves O and U clear and the sticky flags alone.
// Generated code runs the groups only where the host has AVX2; elsewhere the passes run one by one.
#if defined(__AVX2__)
#define KIRO_PASS_LANES 1
#else
#define KIRO_PASS_LANES 0
#endif
#if KIRO_PASS_LANES
using LaneD = double __attribute__((vector_size(32)));
using LaneQ = int64_t __attribute__((vector_size(32)));
using LaneW = uint32_t __attribute__((vector_size(16)));
using LaneF = float __attribute__((vector_size(16)));
constexpr LaneQ kLaneAll = {-1, -1, -1, -1};

template <typename To, typename From>
[[gnu::always_inline]] KIRO_INLINE To lane_as(From v) {
    static_assert(sizeof(To) == sizeof(From));
    To t;
    __builtin_memcpy(&t, &v, sizeof t);
    return t;
}
// A test's mask goes into the group's at once: a compiler would otherwise hold every test's mask to the group's
// end (its OR tree), spilling them (a skinning group 10% slower).
template <typename Mask>
[[gnu::always_inline]] KIRO_INLINE void lane_keep(Mask& bad) {
    asm("" : "+x"(bad));
}
// The magnitudes of the group's nonzero results: every product's must lie in [2^-125, 2^127) (exponent 2 to
// 253, fpu_fast_result<2>), every sum's in [2^-97, 2^127) (fpu_fast_result<30>).
struct LaneRange {
    LaneD hi = {0, 0, 0, 0};
    LaneD lo_mul = {__builtin_inf(), __builtin_inf(), __builtin_inf(), __builtin_inf()};
    LaneD lo_add = {__builtin_inf(), __builtin_inf(), __builtin_inf(), __builtin_inf()};
};
[[gnu::always_inline]] KIRO_INLINE LaneD lane_abs(LaneD v) {
    return lane_as<LaneD>(lane_as<LaneQ>(v) & int64_t{0x7FFFFFFFFFFFFFFF});
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_neg(LaneD v) {
    return -v;
}
// A choice by a mask whose lanes are all ones or all zeros, by each lane's sign bit: one blend where the compiler
// cannot see that the mask's lanes are whole (masks or-ed over a pass's ways), which as bit operations takes three.
[[gnu::always_inline]] KIRO_INLINE LaneD lane_pick(LaneQ m, LaneD a, LaneD b) {
    return m < 0 ? a : b;
}
// A result's magnitude into the range where its lane runs (g); zeros stay out of the lows.
[[gnu::always_inline]] KIRO_INLINE void lane_note(LaneD t, LaneQ g, LaneD& hi, LaneD& lo) {
    const LaneD a = lane_pick(g, lane_abs(t), LaneD{1, 1, 1, 1});
    hi = hi > a ? hi : a;
    const LaneD nonzero = lane_pick((LaneQ)(a == 0.0), LaneD{1, 1, 1, 1} * __builtin_inf(), a);
    lo = lo < nonzero ? lo : nonzero;
}
// A loaded word's double; exponent 255 and denormals (not canonical) make the lane bad.
[[gnu::always_inline]] KIRO_INLINE LaneD lane_enter(LaneW b, LaneW& bad) {
    const LaneW e = b & 0x7F800000u;
    bad |= (LaneW)(e == 0x7F800000u) | ((LaneW)(e == 0u) & (LaneW)((b & 0x7FFFFFu) != 0u));
    lane_keep(bad);
    return __builtin_convertvector(lane_as<LaneF>(b), LaneD);
}
// A register no pass writes may enter the lanes: canonical.
[[gnu::always_inline]] KIRO_INLINE bool lane_canonical(uint32_t b) {
    const uint32_t e = b & 0x7F800000u;
    return e != 0x7F800000u && (e != 0 || (b & 0x7FFFFFu) == 0);
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_trunc24(LaneD v) {
    return lane_as<LaneD>(lane_as<LaneQ>(v) & ~int64_t{0x1FFFFFFF});
}
// MUL.S: short where bit 1 of ft's mantissa (bit 30 of its double's) is set and the product is exact and not
// a zero (a zero operand gives the double product's signed zero, as fpu_mul_fast_value).
[[gnu::always_inline]] KIRO_INLINE LaneD lane_mul(LaneD a, LaneD b, LaneQ g, LaneQ& bad, LaneRange& range) {
    const LaneD exact = a * b;
    const LaneD t = lane_trunc24(exact);
    const LaneQ bit = lane_as<LaneQ>(b) & (int64_t{1} << 30);
    bad |= (LaneQ)(bit == (int64_t{1} << 30)) & (LaneQ)(t == exact) & (LaneQ)(t != 0.0) & g;
    lane_keep(bad);
    lane_note(t, g, range.hi, range.lo_mul);
    return t;
}
// ADD.S: operands less than 2^23 apart (so less than 24 exponents, fpu_add_fast's test) or one of them zero
// (the other's bits). A zero sum is +0 unless both operands are -0, as the adder gives it, whatever the host's
// rounding mode (which alone decides the host's sign of a zero sum).
[[gnu::always_inline]] KIRO_INLINE LaneD lane_add(LaneD a, LaneD b, LaneQ g, LaneQ& bad, LaneRange& range) {
    const LaneD sum = lane_trunc24(a + b);
    const LaneD signed_zero = lane_as<LaneD>(lane_as<LaneQ>(a) & lane_as<LaneQ>(b) & INT64_MIN);
    const LaneD t = lane_pick((LaneQ)(sum == 0.0), signed_zero, sum);
    const LaneD x = lane_abs(a), y = lane_abs(b);
    const LaneD big = x > y ? x : y, small = x > y ? y : x;
    const LaneQ near = (LaneQ)(big < small * 0x1p23);
    const LaneQ zero = (LaneQ)(small == 0.0);
    bad |= ~(near | zero) & g;
    lane_keep(bad);
    lane_note(lane_pick(zero, LaneD{0, 0, 0, 0}, t), g, range.hi, range.lo_add);
    return t;
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_sub(LaneD a, LaneD b, LaneQ g, LaneQ& bad, LaneRange& range) {
    return lane_add(a, -b, g, bad, range);
}
// The group's results all in range and no lane bad.
[[gnu::always_inline]] KIRO_INLINE bool lane_fits(const LaneRange& range, LaneQ bad, LaneW bad_words) {
    bad |= (LaneQ)(range.hi >= 0x1p127) | (LaneQ)(range.lo_mul < 0x1p-125) | (LaneQ)(range.lo_add < 0x1p-97);
    bad |= __builtin_convertvector((__attribute__((vector_size(16))) int32_t)bad_words, LaneQ);
    return ((bad[0] | bad[1]) | (bad[2] | bad[3])) == 0;
}
// Four passes' 16-byte records as lanes: word j of pass k's record into lane k of column j.
[[gnu::always_inline]] KIRO_INLINE void lane_columns(LaneW r0, LaneW r1, LaneW r2, LaneW r3, LaneW (&c)[4]) {
    const LaneW t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5), t1 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
    const LaneW t2 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7), t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
    c[0] = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
    c[1] = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
    c[2] = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
    c[3] = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}
// The float bits of canonical doubles.
[[gnu::always_inline]] KIRO_INLINE LaneW lane_bits(LaneD v) {
    return lane_as<LaneW>(__builtin_convertvector(v, LaneF));
}
// The forms of the copy's own instructions that what it knows decided (exact or bounded results, products
// never short, sums of near operands): the same double arithmetic without the tests that decided nothing.
[[gnu::always_inline]] KIRO_INLINE LaneD lane_enter_proven(LaneW b) {
    return __builtin_convertvector(lane_as<LaneF>(b), LaneD);
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_mul_exact(LaneD a, LaneD b) {
    return a * b;
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_mul_bounded(LaneD a, LaneD b) {
    return lane_trunc24(a * b);
}
// A short product (fpu_product_short: ft's mantissa bit 1 set, the exact product a float, not a zero) is the
// float one unit lower, as the slow path gives it (a unit of the double off the exact product, truncated): the
// lane takes it in place, one float unit (2^29 of the double's bits) off, into the binade below at a power of
// two, where the group once went back to its passes one by one. The test branches beside the product's chain
// (a group without one keeps t), so that it adds nothing to the chain's latency. The test is one compare of the
// bits that must be clear (the exact product's below the float's, ft's bit 1 inverted); the rare lanes it
// finds lose those whose product is a zero (fs a zero) before they step down.
[[gnu::always_inline]] KIRO_INLINE LaneD lane_mul_short(LaneD a, LaneD b, LaneQ, LaneQ&) {
    const LaneD exact = a * b;
    const LaneD t = lane_trunc24(exact);
    const LaneQ clear = (lane_as<LaneQ>(exact) & int64_t{0x1FFFFFFF}) | (~lane_as<LaneQ>(b) & (int64_t{1} << 30));
    const LaneQ maybe = (LaneQ)(clear == 0);
    if (__builtin_expect(((maybe[0] | maybe[1]) | (maybe[2] | maybe[3])) == 0, 1)) return t;
    const LaneQ short_lanes = maybe & (LaneQ)(t != 0.0);
    return lane_as<LaneD>(lane_as<LaneQ>(t) - (short_lanes & (int64_t{1} << 29)));
}
// A sum whose operands' exact sum fits a double: +0 for a zero sum unless both operands are -0.
[[gnu::always_inline]] KIRO_INLINE LaneD lane_add_near(LaneD a, LaneD b) {
    const LaneD sum = lane_trunc24(a + b);
    const LaneD signed_zero = lane_as<LaneD>(lane_as<LaneQ>(a) & lane_as<LaneQ>(b) & INT64_MIN);
    return lane_pick((LaneQ)(sum == 0.0), signed_zero, sum);
}
// The same with lane_add's distance test, its range proven.
// (The host's max and min of the magnitudes: a choice by one compare would keep both in registers.)
[[gnu::always_inline]] KIRO_INLINE LaneQ lane_far(LaneD a, LaneD b) {
    const LaneD x = lane_abs(a), y = lane_abs(b);
    const LaneD big = __builtin_ia32_maxpd256(x, y), small = __builtin_ia32_minpd256(x, y);
    return (LaneQ)(small * 0x1p23 <= big) & (LaneQ)(small != 0.0);
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_add_apart(LaneD a, LaneD b, LaneQ g, LaneQ& bad) {
    bad |= lane_far(a, b) & g;
    lane_keep(bad);
    return lane_add_near(a, b);
}
// In a copy entered only while the host rounds to nearest (a proven one), an exact sum's zero has the adder's
// sign already: +0, or -0 of two -0.
struct LaneNearest {};
constexpr LaneNearest kLaneNearest{};
[[gnu::always_inline]] KIRO_INLINE LaneD lane_add_near(LaneNearest, LaneD a, LaneD b) {
    return lane_trunc24(a + b);
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_add_apart(LaneNearest, LaneD a, LaneD b, LaneQ g, LaneQ& bad) {
    bad |= lane_far(a, b) & g;
    lane_keep(bad);
    return lane_trunc24(a + b);
}
// A lane whose value its group's forms take as a zero (unless nonzero) or at least least in magnitude, and
// whose value is not, is bad.
[[gnu::always_inline]] KIRO_INLINE void lane_least(LaneD v, double least, bool nonzero, LaneQ g, LaneQ& bad) {
    const LaneD x = lane_abs(v);
    const LaneQ below = (LaneQ)(x < least);
    bad |= (nonzero ? below : below & (LaneQ)(x != 0.0)) & g;
    lane_keep(bad);
}
// Words in lanes: signed views, compares giving 1 or 0, a choice by a 64-bit lane mask.
using LaneS = int32_t __attribute__((vector_size(16)));
[[gnu::always_inline]] KIRO_INLINE LaneW lane_pick_w(LaneQ m, LaneW a, LaneW b) {
    const LaneW w = lane_as<LaneW>(__builtin_convertvector(m, LaneS));
    return lane_as<LaneS>(w) < 0 ? a : b;
}
[[gnu::always_inline]] KIRO_INLINE LaneW lane_less_s(LaneW a, LaneW b) {
    return lane_as<LaneW>(lane_as<LaneS>(a) < lane_as<LaneS>(b)) & 1u;
}
[[gnu::always_inline]] KIRO_INLINE LaneW lane_less_u(LaneW a, LaneW b) {
    return lane_as<LaneW>(a < b) & 1u;
}
// The high words of four 32-bit products, signed (MULT's HI) and unsigned (MULTU's); the low words are the lanes'
// own product.
[[gnu::always_inline]] KIRO_INLINE LaneW lane_mul_hi_s(LaneW a, LaneW b) {
    const LaneQ p = __builtin_convertvector(lane_as<LaneS>(a), LaneQ) * __builtin_convertvector(lane_as<LaneS>(b), LaneQ);
    return __builtin_convertvector(p >> 32, LaneW);
}
[[gnu::always_inline]] KIRO_INLINE LaneW lane_mul_hi_u(LaneW a, LaneW b) {
    using LaneU = uint64_t __attribute__((vector_size(32)));
    const LaneU p = __builtin_convertvector(a, LaneU) * __builtin_convertvector(b, LaneU);
    return __builtin_convertvector(p >> 32, LaneW);
}
// CVT.W.S truncates toward zero: of a value proven below 2^31 in magnitude, or else a lane of 2^31 or more
// (which saturates) is marked. The host's conversion gives one word for any lane out of range (a lane
// that a choice leaves out may hold anything).
[[gnu::always_inline]] KIRO_INLINE LaneW lane_cvt_w(LaneD v) {
    return lane_as<LaneW>(__builtin_ia32_cvttpd2dq256(v));
}
[[gnu::always_inline]] KIRO_INLINE LaneW lane_cvt_w_tested(LaneD v, LaneQ g, LaneQ& bad) {
    bad |= ~(LaneQ)(lane_abs(v) < 0x1p31) & g;
    lane_keep(bad);
    return lane_cvt_w(v);
}
// CVT.S.W: the word's double truncated to 24 bits, as fpu_cvt_s_w_d.
[[gnu::always_inline]] KIRO_INLINE LaneD lane_cvt_s(LaneW w) {
    return lane_trunc24(__builtin_convertvector(lane_as<LaneS>(w), LaneD));
}
// Two byte ranges [a, a_end) and [b, b_end) of guest addresses that do not meet.
[[gnu::always_inline]] KIRO_INLINE bool lane_apart(uint32_t a, uint32_t a_end, uint32_t b, uint32_t b_end) {
    return a_end <= b || b_end <= a;
}
// A word of each of four 8-byte records (a pass's two words), from the 32 bytes at the first.
using LaneW8 = uint32_t __attribute__((vector_size(32)));
[[gnu::always_inline]] KIRO_INLINE LaneW lane_evens(LaneW8 v) {
    return __builtin_shufflevector(v, v, 0, 2, 4, 6);
}
// Four 8-byte records from their first and second words.
[[gnu::always_inline]] KIRO_INLINE LaneW8 lane_pairs(LaneW a, LaneW b) {
    return __builtin_shufflevector(a, b, 0, 4, 1, 5, 2, 6, 3, 7);
}
#endif

// ---- retries of a batch's groups ----------------------------------------------------------------------
// A batch whose groups stopped at a failing group, rest passes of it after the current one: how many of those
// go back to the loop's count, so that the batch ends once `wait` passes (the current one first) ran one by one
// and the next batch tries the groups again. The wait doubles while calls commit no group (data the lanes do not take), up
// to kLaneWaitMost, and starts again at kLaneWaitFirst (the failing group's passes) once one commits.
constexpr uint32_t kLaneWaitFirst = 4, kLaneWaitMost = 256;
[[gnu::always_inline]] KIRO_INLINE uint32_t lane_give_back(uint32_t rest, uint32_t groups, uint32_t& wait) {
    wait = groups ? kLaneWaitFirst : wait < kLaneWaitMost ? 2 * wait : wait;
    return rest + 1 > wait ? rest + 1 - wait : 0;
}

} // namespace kiro_guest
