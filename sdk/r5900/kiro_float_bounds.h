// Bounds measured in a batch's groups, for groups in host floats.
#pragma once

#include "kiro_float_lanes.h"
#include "kiro_lane_bounds.h"

namespace kiro_guest {

// ---- measured bounds in host floats ---------------------------------------------------------------------
// The measured groups of kiro_lane_bounds.h with their lanes in host floats under round toward zero: the same
// records and bounds, and a test of each later load that takes the words alone. A word w is a multiple of
// 2^grid below 2^hi (or a zero) where |w| with grid taken off its exponent (an integer subtraction) is a whole
// float of at least 1 and below 2^(hi - grid): every such quotient is a normal float, so the test holds in any
// host mode, and a word below 2^grid, past 2^hi, of exponent 255 or a denormal lands outside [1, 2^(hi - grid))
// or wraps negative (grid lies within [-126, hi], hi - grid within 60).
#if KIRO_PASS_LANES
namespace lane_floats {
// What lane_within takes of a record's bound: grid's exponent steps (grid << 23, wrapping) and the quotient's
// upper end as float bits; both zero where the bound is unknown (no word but a zero then passes, and the
// groups do not run measured).
KIRO_INLINE LaneBound lane_bound_assumed(const LaneRecord& rec, int32_t wider, uint32_t& grid_bits,
                                           uint32_t& top_bits, uint32_t& bit1, bool& ok) {
    double scale = 0, top = 0;
    const LaneBound r = kiro_guest::lane_bound_assumed(rec, wider, scale, top, bit1, ok);
    grid_bits = r.known ? uint32_t(r.grid) << 23 : 0u;
    top_bits = r.known ? uint32_t(127 + r.hi - r.grid) << 23 : 0u;
    return r;
}
[[gnu::always_inline]] KIRO_INLINE void lane_within(LaneW w, LaneD, uint32_t grid_bits, uint32_t top_bits,
                                                      uint32_t bit1, LaneQ g, LaneQ& bad) {
    const LaneW m = w & 0x7FFFFFFFu;
    const LaneS q = lane_as<LaneS>(m - grid_bits);
    const LaneD t = lane_as<LaneD>(q);
    const LaneD whole = __builtin_ia32_roundps(t, 0x0B); // toward zero, no exception
    const LaneQ in = (q >= 0x3F800000) & (q < LaneS{} + int32_t(top_bits)) & (LaneQ)(whole == t);
    bad |= ~(in | (LaneQ)(m == 0u)) & g;
    if (__builtin_expect(bit1 != 0, 0)) bad |= lane_as<LaneQ>((LaneW)((w & bit1) != 0u)) & g;
    lane_keep(bad);
}
} // namespace lane_floats
#endif

} // namespace kiro_guest
