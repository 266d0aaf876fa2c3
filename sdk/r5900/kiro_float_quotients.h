// Quotients in the float lanes.
#pragma once

#include "kiro_lane_roots.h"

namespace kiro_guest {

// ---- quotients in host floats -------------------------------------------------------------------------
// The divider rounds to nearest where the float lanes' mode truncates, so DIV.S takes its lanes' doubles (exact),
// the double lanes' quotient (whose double, rounded by the host in any mode, rounds to the float the exact one
// rounds to) and its rounding to 24 bits, whose float the conversion back gives exactly wherever it is a normal
// float. A lane whose console result is not that float is marked, as the scalar form leaves its fast path: a
// nonzero quotient whose exact value lies below 2^-126 (a zero on the console) or that rounds to 2^128
// or more (exponent 255), and a zero divisor (the largest value or, of a zero dividend, a zero, with D or I), whose
// host quotient is infinite or NaN. A zero dividend gives the zero of the operands' signs, as on the console.
#if KIRO_PASS_LANES
namespace lane_floats {
using LaneWide = kiro_guest::LaneD;
using LaneWideQ = kiro_guest::LaneQ;
[[gnu::always_inline]] KIRO_INLINE LaneWide lane_wide(LaneD v) {
    return __builtin_convertvector(v, LaneWide);
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_narrow(LaneWide v) {
    return __builtin_convertvector(kiro_guest::lane_round24(v), LaneD);
}
// A wide lane mask as the float lanes' one.
[[gnu::always_inline]] KIRO_INLINE LaneQ lane_narrow_mask(LaneWideQ m) {
    return __builtin_convertvector(m, LaneQ);
}
// The exact quotient's magnitude below 2^-126 but no zero, or the rounded one at 2^128 or more (infinities and
// NaNs included): the double quotient q, truncated or rounded, stays on the exact one's side of both bounds
// (2^-126 is a double, and no quotient of floats lies within 2^-50 of its size of a point halfway between
// floats, such as 2^128 less half a unit).
[[gnu::always_inline]] KIRO_INLINE LaneWideQ lane_quotient_out(LaneWide q) {
    const LaneWide m = kiro_guest::lane_abs(q);
    return ~((LaneWideQ)(m < 0x1.FFFFFFp127) & ((LaneWideQ)(m >= 0x1p-126) | (LaneWideQ)(m == 0.0)));
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_div_bounded(LaneD a, LaneD b) {
    return lane_narrow(lane_wide(a) / lane_wide(b));
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_div(LaneD a, LaneD b, LaneQ g, LaneQ& bad, LaneRange&) {
    const LaneWide q = lane_wide(a) / lane_wide(b);
    bad |= lane_narrow_mask(lane_quotient_out(q)) & g;
    lane_keep(bad);
    return lane_narrow(q);
}
} // namespace lane_floats
#endif

} // namespace kiro_guest
