// A loop's last group of passes side by side, whose lanes past the passes left are masked off.
#pragma once

#include "kiro_float_lanes.h"

namespace kiro_guest {

// ---- the last group, its lanes past the passes left masked off ------------------------------------------
// The masked lanes run the pass on whatever words lie past the loop's (their loads only inside RDRAM): what
// they make counts for nothing, so their bad marks and their results' ranges do not keep the live lanes from
// committing.
#if KIRO_PASS_LANES
// The first n lanes.
[[gnu::always_inline]] KIRO_INLINE LaneQ lane_first(uint32_t n) {
    return (LaneQ)(LaneQ{0, 1, 2, 3} < LaneQ{} + int64_t(n));
}
// lane_fits for the live lanes alone.
[[gnu::always_inline]] KIRO_INLINE bool lane_fits_live(const LaneRange& range, LaneQ bad, LaneW bad_words,
                                                         LaneQ live) {
    bad |= (LaneQ)(range.hi >= 0x1p127) | (LaneQ)(range.lo_mul < 0x1p-125) | (LaneQ)(range.lo_add < 0x1p-97);
    bad |= __builtin_convertvector((__attribute__((vector_size(16))) int32_t)bad_words, LaneQ);
    bad &= live;
    return ((bad[0] | bad[1]) | (bad[2] | bad[3])) == 0;
}

namespace lane_floats {
[[gnu::always_inline]] KIRO_INLINE LaneQ lane_first(uint32_t n) {
    return (LaneQ)(LaneQ{0, 1, 2, 3} < LaneQ{} + int32_t(n));
}
[[gnu::always_inline]] KIRO_INLINE bool lane_fits_live(const LaneRange& range, LaneQ bad, LaneW bad_words,
                                                         LaneQ live) {
    bad |= lane_as<LaneQ>(bad_words);
    bad |= lane_as<LaneQ>((LaneW)(range.hi_mul >= kLaneMulHigh) | (LaneW)(range.lo_mul < kLaneMulLow - 1u) |
                          (LaneW)(range.hi_add >= kLaneAddHigh) | (LaneW)(range.lo_add < kLaneAddLow - 1u));
    bad &= live;
    return ((bad[0] | bad[1]) | (bad[2] | bad[3])) == 0;
}
} // namespace lane_floats
#endif

} // namespace kiro_guest
