// Four passes side by side in host floats under round toward zero.
#pragma once

#include "kiro_double_lanes.h"

namespace kiro_guest {

// ---- four passes side by side in host floats under round toward zero ------------------------------------
// The same lanes as host floats, four to a vector, with MXCSR set to round toward zero: a lane holds a
// register's bits as they are, and a product or a sum of canonical floats is the console's truncated result
// wherever that is a normal float. A form with every test gathers its operands' magnitudes over the group
// (lane_fits tests them once): the nonzero operands of a product within [2^-63, 2^64) make it a normal float
// at least 2^-126 and below 2^128; those of a sum within [2^-102, 2^126) make it zero or a normal float of
// at least 2^-125 and below 2^127. So no result clamps or flushes where the group commits. Besides that the
// host does not give by itself:
// - the short product (fpu_product_short): possible only where fs's mantissa is 1.0 or 1.5 (ft's bit 1 set
//   leaves ft at least 22 bits past its lowest set bit, so an exact product's fs has at most 2). Of a power of
//   two the product is exact and the console's is one unit below it; of 1.5 the lane is marked.
// - the sum of operands of opposite signs more than 24 exponents apart: the adder gives the larger, the host
//   one unit below it. Marked where the magnitudes' sum is the larger magnitude and the sum's magnitude is not.
// A zero sum under this mode is +0 unless both operands are -0, as on the adder. The helper's arguments and
// the words CVT.S.W converts pass an empty volatile asm after the mode's change: the compiler takes float
// arithmetic to round to nearest, and would fold known values or move arithmetic on them before the change.
// The groups' helper sits in this namespace, so that its lane names find these forms.
#if KIRO_PASS_LANES
namespace lane_floats {
using LaneD = LaneF;
using LaneQ = LaneS;
constexpr LaneQ kLaneAll = {-1, -1, -1, -1};
[[gnu::always_inline]] KIRO_INLINE bool lane_none(LaneS v) {
    return ((v[0] | v[1]) | (v[2] | v[3])) == 0;
}
[[gnu::always_inline]] KIRO_INLINE bool lane_none(LaneW v) {
    return ((v[0] | v[1]) | (v[2] | v[3])) == 0;
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_max_f(LaneD x, LaneD y) {
    return __builtin_ia32_maxps(x, y);
}
[[gnu::always_inline]] KIRO_INLINE LaneS lane_cvtt(LaneD v) {
    return __builtin_ia32_cvttps2dq(v);
}
#include "kiro_float_lane_forms.h"
} // namespace lane_floats
#endif

} // namespace kiro_guest
