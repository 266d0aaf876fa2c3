// Eight passes side by side in host floats under round toward zero.
#pragma once

#include "kiro_float_lanes.h"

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
} // namespace lane_floats8
#endif

} // namespace kiro_guest
