// Roots side by side, and the side ways' masks and records of three words, in doubles and in floats.
#pragma once

#include "kiro_float_lanes.h"
#include "kiro_lane_quotients.h"

namespace kiro_guest {

// ---- roots side by side ------------------------------------------------------------------------------
// SQRT.S in the lanes: the double root of a canonical operand rounded to 24 bits as fpu_round24 rounds it. Of an
// operand proven of clear sign that is all (a zero gives +0); otherwise a zero or negative operand marks its lane
// (the console gives +0 where the host gives -0, or the magnitude's root with I), and a positive one's root lies
// in the fast range whatever its exponent. A group that commits leaves I and D clear where a lane took a root.
#if KIRO_PASS_LANES
[[gnu::always_inline]] KIRO_INLINE LaneD lane_sqrt_bounded(LaneD b) {
    return lane_round24(__builtin_ia32_sqrtpd256(b));
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_sqrt(LaneD b, LaneQ g, LaneQ& bad) {
    bad |= (LaneQ)(b <= 0.0) & g;
    lane_keep(bad);
    return lane_round24(__builtin_ia32_sqrtpd256(b));
}
// RSQRT.S in the lanes: fs / sqrt(ft) of canonical operands rounded once to 24 bits, to nearest. A zero or
// negative ft marks its lane (the console's quotient is then the largest value or the magnitude's, with D or I),
// and so does a double quotient within a few of its ulps of a halfway point between floats, whose side only the
// exact test of fpu_rsqrt_nearest decides; the nonzero results join the products' range test. A zero fs gives
// the zero of its sign, as on the console.
[[gnu::always_inline]] KIRO_INLINE LaneD lane_rsqrt(LaneD a, LaneD b, LaneQ g, LaneQ& bad, LaneRange& range) {
    constexpr int64_t kStep = int64_t{1} << 29, kHalf = kStep >> 1;
    const LaneQ q = lane_as<LaneQ>(a / __builtin_ia32_sqrtpd256(b));
    const LaneQ near = (LaneQ)(((q + (kHalf + 16)) & (kStep - 1)) < 32);
    bad |= ((LaneQ)(b <= 0.0) | near) & g;
    lane_keep(bad);
    const LaneD t = lane_round24(lane_as<LaneD>(q));
    lane_note(t, g, range.hi, range.lo_mul);
    return t;
}
// Of an ft proven positive and a quotient proven in range: only the halfway test is left.
[[gnu::always_inline]] KIRO_INLINE LaneD lane_rsqrt_bounded(LaneD a, LaneD b, LaneQ g, LaneQ& bad) {
    constexpr int64_t kStep = int64_t{1} << 29, kHalf = kStep >> 1;
    const LaneQ q = lane_as<LaneQ>(a / __builtin_ia32_sqrtpd256(b));
    bad |= (LaneQ)(((q + (kHalf + 16)) & (kStep - 1)) < 32) & g;
    lane_keep(bad);
    return lane_round24(lane_as<LaneD>(q));
}
// Whether any lane runs (a side way's costly operations run only then: a root's and a quotient's latency would
// otherwise come with every group).
[[gnu::always_inline]] KIRO_INLINE bool lane_any(LaneQ m) {
    using Quads = long long __attribute__((vector_size(32)));
    return !__builtin_ia32_ptestz256((Quads)m, (Quads)m);
}
// Four passes' records of three words (12 bytes apart, 48 bytes from the first pass's): word j of pass k's
// record into lane k of column j, and back.
[[gnu::always_inline]] KIRO_INLINE void lane_triples(LaneW r0, LaneW r1, LaneW r2, LaneW (&c)[3]) {
    c[0] = __builtin_shufflevector(__builtin_shufflevector(r0, r1, 0, 3, 6, 7), r2, 0, 1, 2, 5);
    c[1] = __builtin_shufflevector(__builtin_shufflevector(r0, r1, 1, 4, 7, 0), r2, 0, 1, 2, 6);
    c[2] = __builtin_shufflevector(__builtin_shufflevector(r0, r1, 2, 5, 0, 0), r2, 0, 1, 4, 7);
}
[[gnu::always_inline]] KIRO_INLINE void lane_untriple(LaneW c0, LaneW c1, LaneW c2, LaneW (&r)[3]) {
    r[0] = __builtin_shufflevector(__builtin_shufflevector(c0, c1, 0, 4, 1, 1), c2, 0, 1, 4, 3);
    r[1] = __builtin_shufflevector(__builtin_shufflevector(c0, c1, 5, 2, 6, 6), c2, 0, 5, 1, 2);
    r[2] = __builtin_shufflevector(__builtin_shufflevector(c0, c1, 3, 7, 3, 3), c2, 6, 0, 1, 7);
}
// The records' words where each word's mask (a lane's 64 bits) holds: the others stay as memory has them.
[[gnu::always_inline]] KIRO_INLINE void lane_put_triples(uint8_t* at, LaneW c0, LaneW c1, LaneW c2) {
    LaneW r[3];
    lane_untriple(c0, c1, c2, r);
    __builtin_memcpy(at, &r, sizeof r);
}
[[gnu::always_inline]] KIRO_INLINE void lane_put_triples(uint8_t* at, LaneW c0, LaneW c1, LaneW c2, LaneQ m0,
                                                            LaneQ m1, LaneQ m2) {
    LaneW r[3], m[3];
    lane_untriple(c0, c1, c2, r);
    lane_untriple(__builtin_convertvector(m0, LaneW), __builtin_convertvector(m1, LaneW),
                  __builtin_convertvector(m2, LaneW), m);
    for (int k = 0; k < 3; ++k)
        __builtin_ia32_maskstoreps(reinterpret_cast<LaneF*>(at + 16 * k), (LaneS)m[k], lane_as<LaneF>(r[k]));
}
// The copy's register after a group, of one the passes write only on some ways: the last lane's that wrote it.
[[gnu::always_inline]] KIRO_INLINE void lane_last_written(LaneQ wrote, LaneD v, uint32_t& f, double& d) {
    const LaneW bits = lane_bits(v);
    for (int k = 3; k >= 0; --k)
        if (wrote[k]) {
            f = bits[k];
            d = v[k];
            return;
        }
}
// Of one whose lanes hold words at the group's end (a conversion's integer): the last lane's word as it is.
// (Of either lanes' masks: the float lanes' are 32-bit.)
template <typename Mask>
[[gnu::always_inline]] KIRO_INLINE void lane_last_word(Mask wrote, LaneW bits, uint32_t& f, double& d) {
    for (int k = 3; k >= 0; --k)
        if (wrote[k]) {
            f = bits[k];
            d = fpu_value(f);
            return;
        }
}
#endif

// ---- side ways and records of three words in host floats -------------------------------------------------
// The float lanes' forms of the side ways' mask test, the masked records of three words and the last written
// lane (above), with the float lanes' 32-bit masks.
#if KIRO_PASS_LANES
namespace lane_floats {
[[gnu::always_inline]] KIRO_INLINE bool lane_any(LaneQ m) {
    return !__builtin_ia32_ptestz128((__attribute__((vector_size(16))) long long)m,
                                     (__attribute__((vector_size(16))) long long)m);
}
[[gnu::always_inline]] KIRO_INLINE void lane_put_triples(uint8_t* at, LaneW c0, LaneW c1, LaneW c2) {
    kiro_guest::lane_put_triples(at, c0, c1, c2);
}
[[gnu::always_inline]] KIRO_INLINE void lane_put_triples(uint8_t* at, LaneW c0, LaneW c1, LaneW c2, LaneQ m0,
                                                            LaneQ m1, LaneQ m2) {
    LaneW r[3], m[3];
    lane_untriple(c0, c1, c2, r);
    lane_untriple(lane_as<LaneW>(m0), lane_as<LaneW>(m1), lane_as<LaneW>(m2), m);
    for (int k = 0; k < 3; ++k)
        __builtin_ia32_maskstoreps(reinterpret_cast<LaneF*>(at + 16 * k), (LaneS)m[k], lane_as<LaneF>(r[k]));
}
// The double of a canonical float is exact in any mode.
[[gnu::always_inline]] KIRO_INLINE void lane_last_written(LaneQ wrote, LaneD v, uint32_t& f, double& d) {
    const LaneW bits = lane_bits(v);
    for (int k = 3; k >= 0; --k)
        if (wrote[k]) {
            f = bits[k];
            d = static_cast<double>(v[k]);
            return;
        }
}
} // namespace lane_floats
#endif

} // namespace kiro_guest
