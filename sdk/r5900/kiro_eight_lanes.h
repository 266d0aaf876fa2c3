// Eight passes side by side in host floats under round toward zero.
#pragma once

#include "kiro_float_quotients.h"

namespace kiro_guest {

// ---- eight passes side by side in host floats ------------------------------------------------------------
// The float lanes' forms over 256-bit vectors: eight passes a group, lane k holding pass k's register bits. The
// game module's target has AVX2 as its baseline, so the width needs no choice at run time. A group of eight
// takes what a group of four does (the same forms, the same tests), with twice the passes a form; the groups
// of four run what the groups of eight leave.
#if KIRO_PASS_LANES
namespace lane_floats8 {
using LaneW = uint32_t __attribute__((vector_size(32)));
using LaneD = float __attribute__((vector_size(32)));
using LaneQ = int32_t __attribute__((vector_size(32)));
using LaneS = LaneQ;
// A pass's 16-byte record.
using LaneRow = kiro_guest::LaneW;
constexpr LaneQ kLaneAll = {-1, -1, -1, -1, -1, -1, -1, -1};
// (One test of the or of both halves: vptest.)
[[gnu::always_inline]] KIRO_INLINE bool lane_none(LaneQ v) {
    using Long = long long __attribute__((vector_size(32)));
    return __builtin_ia32_ptestz256((Long)v, (Long)v);
}
[[gnu::always_inline]] KIRO_INLINE bool lane_none(LaneW v) {
    return lane_none(lane_as<LaneQ>(v));
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_max_f(LaneD x, LaneD y) {
    return __builtin_ia32_maxps256(x, y);
}
[[gnu::always_inline]] KIRO_INLINE LaneQ lane_cvtt(LaneD v) {
    return __builtin_ia32_cvttps2dq256(v);
}
#include "kiro_float_lane_forms.h"
// Words' compares, 1 or 0.
[[gnu::always_inline]] KIRO_INLINE LaneW lane_less_s(LaneW a, LaneW b) {
    return lane_as<LaneW>(lane_as<LaneS>(a) < lane_as<LaneS>(b)) & 1u;
}
[[gnu::always_inline]] KIRO_INLINE LaneW lane_less_u(LaneW a, LaneW b) {
    return lane_as<LaneW>(a < b) & 1u;
}
// Eight passes' records as lanes: word j of pass k's record into lane k of column j (each half the four
// lanes' columns).
[[gnu::always_inline]] KIRO_INLINE void lane_columns(LaneRow r0, LaneRow r1, LaneRow r2, LaneRow r3, LaneRow r4,
                                                       LaneRow r5, LaneRow r6, LaneRow r7, LaneW (&c)[4]) {
    LaneRow lo[4], hi[4];
    kiro_guest::lane_columns(r0, r1, r2, r3, lo);
    kiro_guest::lane_columns(r4, r5, r6, r7, hi);
    for (int j = 0; j < 4; ++j)
        c[j] = __builtin_shufflevector(lo[j], hi[j], 0, 1, 2, 3, 4, 5, 6, 7);
}
// The columns back as the eight passes' records.
[[gnu::always_inline]] KIRO_INLINE void lane_rows(LaneW c0, LaneW c1, LaneW c2, LaneW c3, LaneRow (&r)[8]) {
    LaneRow lo[4], hi[4];
    kiro_guest::lane_columns(__builtin_shufflevector(c0, c0, 0, 1, 2, 3), __builtin_shufflevector(c1, c1, 0, 1, 2, 3),
                             __builtin_shufflevector(c2, c2, 0, 1, 2, 3), __builtin_shufflevector(c3, c3, 0, 1, 2, 3), lo);
    kiro_guest::lane_columns(__builtin_shufflevector(c0, c0, 4, 5, 6, 7), __builtin_shufflevector(c1, c1, 4, 5, 6, 7),
                             __builtin_shufflevector(c2, c2, 4, 5, 6, 7), __builtin_shufflevector(c3, c3, 4, 5, 6, 7), hi);
    for (int k = 0; k < 4; ++k) {
        r[k] = lo[k];
        r[k + 4] = hi[k];
    }
}
// Halves of four lanes, for forms that take the four lanes' own twice.
using LaneHalf = lane_floats::LaneD;
using LaneHalfQ = lane_floats::LaneQ;
template <typename Half, typename Whole>
[[gnu::always_inline]] KIRO_INLINE Half lane_low_half(Whole v) {
    return lane_as<Half>(__builtin_shufflevector(v, v, 0, 1, 2, 3));
}
template <typename Half, typename Whole>
[[gnu::always_inline]] KIRO_INLINE Half lane_high_half(Whole v) {
    return lane_as<Half>(__builtin_shufflevector(v, v, 4, 5, 6, 7));
}
template <typename Whole, typename Half>
[[gnu::always_inline]] KIRO_INLINE Whole lane_join(Half lo, Half hi) {
    return lane_as<Whole>(__builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7));
}
// Eight passes' records of three words (96 bytes: six loads) as three columns, and back.
[[gnu::always_inline]] KIRO_INLINE void lane_triples(LaneRow r0, LaneRow r1, LaneRow r2, LaneRow r3, LaneRow r4,
                                                       LaneRow r5, LaneW (&c)[3]) {
    LaneRow lo[3], hi[3];
    kiro_guest::lane_triples(r0, r1, r2, lo);
    kiro_guest::lane_triples(r3, r4, r5, hi);
    for (int j = 0; j < 3; ++j)
        c[j] = lane_join<LaneW>(lo[j], hi[j]);
}
[[gnu::always_inline]] KIRO_INLINE void lane_put_triples(uint8_t* at, LaneW c0, LaneW c1, LaneW c2) {
    kiro_guest::lane_put_triples(at, lane_low_half<LaneRow>(c0), lane_low_half<LaneRow>(c1), lane_low_half<LaneRow>(c2));
    kiro_guest::lane_put_triples(at + 48, lane_high_half<LaneRow>(c0), lane_high_half<LaneRow>(c1),
                                 lane_high_half<LaneRow>(c2));
}
[[gnu::always_inline]] KIRO_INLINE void lane_put_triples(uint8_t* at, LaneW c0, LaneW c1, LaneW c2, LaneQ m0,
                                                            LaneQ m1, LaneQ m2) {
    lane_floats::lane_put_triples(at, lane_low_half<LaneRow>(c0), lane_low_half<LaneRow>(c1),
                                  lane_low_half<LaneRow>(c2), lane_low_half<LaneHalfQ>(m0),
                                  lane_low_half<LaneHalfQ>(m1), lane_low_half<LaneHalfQ>(m2));
    lane_floats::lane_put_triples(at + 48, lane_high_half<LaneRow>(c0), lane_high_half<LaneRow>(c1),
                                  lane_high_half<LaneRow>(c2), lane_high_half<LaneHalfQ>(m0),
                                  lane_high_half<LaneHalfQ>(m1), lane_high_half<LaneHalfQ>(m2));
}
// DIV.S as two halves of four: the float lanes' quotients take doubles, four to a vector.
[[gnu::always_inline]] KIRO_INLINE LaneD lane_div_bounded(LaneD a, LaneD b) {
    return lane_join<LaneD>(lane_floats::lane_div_bounded(lane_low_half<LaneHalf>(a), lane_low_half<LaneHalf>(b)),
                            lane_floats::lane_div_bounded(lane_high_half<LaneHalf>(a), lane_high_half<LaneHalf>(b)));
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_div(LaneD a, LaneD b, LaneQ g, LaneQ& bad, LaneRange&) {
    LaneHalfQ lo_bad = {}, hi_bad = {};
    lane_floats::LaneRange unused;
    const LaneHalf lo = lane_floats::lane_div(lane_low_half<LaneHalf>(a), lane_low_half<LaneHalf>(b),
                                              lane_low_half<LaneHalfQ>(g), lo_bad, unused);
    const LaneHalf hi = lane_floats::lane_div(lane_high_half<LaneHalf>(a), lane_high_half<LaneHalf>(b),
                                              lane_high_half<LaneHalfQ>(g), hi_bad, unused);
    bad |= lane_join<LaneQ>(lo_bad, hi_bad);
    lane_keep(bad);
    return lane_join<LaneD>(lo, hi);
}
} // namespace lane_floats8
#endif

} // namespace kiro_guest
