// Quotients side by side, and addresses the lanes computed.
#pragma once

#include "kiro_double_lanes.h"

namespace kiro_guest {

// ---- quotients side by side, and addresses the lanes computed ---------------------------------------
// DIV.S in the lanes: the double quotient of canonical operands rounded to 24 bits as fpu_round24 rounds it
// (the divider rounds to nearest). Of a divisor proven never a zero and a quotient proven in range, that is
// all; otherwise a zero divisor marks its lane (the console then gives the largest value or a zero, with I
// or D) and the nonzero quotients join the products' range test (fpu_div's fast path, exponent 2 to 253).
// A zero dividend gives the zero of the operands' signs either way. A group that commits leaves I and D clear.
#if KIRO_PASS_LANES
[[gnu::always_inline]] KIRO_INLINE LaneD lane_round24(LaneD v) {
    return lane_as<LaneD>((lane_as<LaneQ>(v) + (int64_t{1} << 28)) & ~int64_t{0x1FFFFFFF});
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_div_bounded(LaneD a, LaneD b) {
    return lane_round24(a / b);
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_div(LaneD a, LaneD b, LaneQ g, LaneQ& bad, LaneRange& range) {
    const LaneD t = lane_round24(a / b);
    bad |= (LaneQ)(b == 0.0) & g;
    lane_keep(bad);
    lane_note(t, g, range.hi, range.lo_mul);
    return t;
}
// Accesses at addresses the lanes computed: the group's bytes of them, lowest and highest address of the lanes.
[[gnu::always_inline]] KIRO_INLINE LaneW lane_min_w(LaneW a, LaneW b) {
    return a < b ? a : b;
}
[[gnu::always_inline]] KIRO_INLINE LaneW lane_max_w(LaneW a, LaneW b) {
    return a > b ? a : b;
}
[[gnu::always_inline]] KIRO_INLINE uint32_t lane_low(LaneW a) {
    const LaneW m = lane_min_w(a, __builtin_shufflevector(a, a, 2, 3, 0, 1));
    return m[0] < m[1] ? m[0] : m[1];
}
[[gnu::always_inline]] KIRO_INLINE uint32_t lane_high(LaneW a) {
    const LaneW m = lane_max_w(a, __builtin_shufflevector(a, a, 2, 3, 0, 1));
    return m[0] > m[1] ? m[0] : m[1];
}
// A group that ran a batch's last pass: the registers that pass wrote, as its lane left them, for the copy
// to go on past its back branch (ended: the group committed). An FPU register holds a word (f) or a value (d).
struct LaneLast {
    bool ended = false;
    uint32_t r[32];
    uint32_t f[32];
    double d[32];
};
// The float bits of a canonical double (every lane value is one).
[[gnu::always_inline]] KIRO_INLINE uint32_t lane_float_bits(double d) {
    const float v = static_cast<float>(d);
    uint32_t b;
    __builtin_memcpy(&b, &v, sizeof b);
    return b;
}
#endif

} // namespace kiro_guest
