// The float lanes' forms, written once over the lane types of the namespace that includes them (kiro_float_lanes.h:
// four lanes, kiro_eight_lanes.h: eight), which gives besides kLaneAll, lane_none (no lane set), lane_max_f (the
// host's max) and lane_cvtt (the host's truncating conversion). No include guard: each of those namespaces takes
// its own copy.
// The highest magnitude's bits and the lowest nonzero magnitude's bits less one, of products' and sums'
// operands.
struct LaneRange {
    LaneW hi_mul = {}, lo_mul = ~LaneW{};
    LaneW hi_add = {}, lo_add = ~LaneW{};
};
constexpr uint32_t kLaneMulLow = 0x20000000u, kLaneMulHigh = 0x5F800000u; // 2^-63, 2^64
constexpr uint32_t kLaneAddLow = 0x0C800000u, kLaneAddHigh = 0x7E800000u; // 2^-102, 2^126

// Round toward zero for the helper's groups; the mode to go back to.
[[gnu::always_inline]] KIRO_INLINE uint32_t lane_round_zero_enter() {
    uint32_t saved, zero;
    asm volatile("stmxcsr %0" : "=m"(saved));
    zero = saved | 0x6000u;
    asm volatile("ldmxcsr %0" : : "m"(zero) : "memory");
    return saved;
}
// Round toward zero from the mode the proven copy's way in found (fpu_host_rounds_to_nearest), which is the mode
// to go back to: the flags the copy's passes raised since then go with the lanes' own.
[[gnu::always_inline]] KIRO_INLINE uint32_t lane_round_zero_enter(uint32_t found) {
    const uint32_t zero = found | 0x6000u;
    asm volatile("ldmxcsr %0" : : "m"(zero) : "memory");
    return found;
}
// Back to the caller's mode and flags before anything else runs.
[[gnu::always_inline]] KIRO_INLINE void lane_round_zero_leave(uint32_t saved) {
    asm volatile("ldmxcsr %0" : : "m"(saved) : "memory");
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_abs(LaneD v) {
    return lane_as<LaneD>(lane_as<LaneW>(v) & 0x7FFFFFFFu);
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_neg(LaneD v) {
    return lane_as<LaneD>(lane_as<LaneW>(v) ^ 0x80000000u);
}
// Choices by whole-lane masks, one blend each (as the double lanes').
[[gnu::always_inline]] KIRO_INLINE LaneD lane_pick(LaneQ m, LaneD a, LaneD b) {
    return m < 0 ? a : b;
}
[[gnu::always_inline]] KIRO_INLINE LaneW lane_pick_w(LaneQ m, LaneW a, LaneW b) {
    return m < 0 ? a : b;
}
// A loaded word as it is; exponent 255 and denormals (not canonical) make the lane bad. (A load comes after
// the mode's change, which clobbers memory.)
[[gnu::always_inline]] KIRO_INLINE LaneD lane_enter(LaneW b, LaneW& bad) {
    const LaneW e = b & 0x7F800000u;
    bad |= (LaneW)(e == 0x7F800000u) | ((LaneW)(e == 0u) & (LaneW)((b & 0x7FFFFFu) != 0u));
    lane_keep(bad);
    return lane_as<LaneD>(b);
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_enter_proven(LaneW b) {
    return lane_as<LaneD>(b);
}
// The bits of a register no pass writes, unknown to the compiler from here on: placed after the mode's
// change, so that arithmetic on them comes after it and folds nothing. The register's double, which the
// double lanes take, is taken too: the copy's call stays the same whichever lanes its helper has.
[[gnu::always_inline]] KIRO_INLINE void lane_opaque(uint32_t& b, double v) {
    asm volatile("" : "+r"(b) : "x"(v));
}
// A canonical register no pass writes (lane_opaque), in every lane.
[[gnu::always_inline]] KIRO_INLINE LaneD lane_splat(uint32_t b) {
    return lane_as<LaneD>(LaneW{} + b);
}
[[gnu::always_inline]] KIRO_INLINE LaneW lane_bits(LaneD v) {
    return lane_as<LaneW>(v);
}
// An operand's magnitude into a form's range, in the lanes that run the form (g).
[[gnu::always_inline]] KIRO_INLINE void lane_note(LaneD v, LaneQ g, LaneW& hi, LaneW& lo) {
    const LaneW m = lane_as<LaneW>(v) & 0x7FFFFFFFu & lane_as<LaneW>(g);
    hi = hi > m ? hi : m;
    const LaneW less = m - 1u;
    lo = lo < less ? lo : less;
}
// The product of a and b, one unit short where it is: fs a power of two (or a zero, whose product stays a zero)
// times ft with bit 1 set, the product then times 1 - 2^-24 (the float one unit below 1.0), which takes an
// exact product that is no power of two one unit down. fs of 1.5 times a power of two there marks the lane.
// (What is tested of fs alone, a loop's invariant fs has once for the helper.)
[[gnu::always_inline]] KIRO_INLINE LaneD lane_short(LaneD a, LaneD b, LaneQ g, LaneQ& bad) {
    const LaneQ odd = lane_as<LaneQ>(lane_as<LaneW>(b) << 30) >> 31;
    const LaneW q = lane_as<LaneW>(a) << 9;
    bad |= odd & (LaneQ)(q == 0x80000000u) & g;
    lane_keep(bad);
    return a * b * lane_as<LaneD>(LaneW{} + 0x3F800000u + lane_as<LaneW>(odd & (LaneQ)(q == 0u)));
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_mul(LaneD a, LaneD b, LaneQ g, LaneQ& bad, LaneRange& range) {
    lane_note(a, g, range.hi_mul, range.lo_mul);
    lane_note(b, g, range.hi_mul, range.lo_mul);
    return lane_short(a, b, g, bad);
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_mul_short(LaneD a, LaneD b, LaneQ g, LaneQ& bad) {
    return lane_short(a, b, g, bad);
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_mul_exact(LaneD a, LaneD b) {
    return a * b;
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_mul_bounded(LaneD a, LaneD b) {
    return a * b;
}
// A product whose short test waits for the group's end: ft's bits or-ed into ft_bits by lane. Only an ft with
// bit 1 set can make a product short (lane_short), so a group whose products' ft all leave it clear took the
// host's products as they are; any other runs again with the tests in place (lane_defer_fits).
[[gnu::always_inline]] KIRO_INLINE LaneD lane_mul_deferred(LaneD a, LaneD b, LaneQ g, LaneW& ft_bits) {
    ft_bits |= lane_as<LaneW>(b) & lane_as<LaneW>(g);
    return a * b;
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_mul_deferred(LaneD a, LaneD b, LaneQ g, LaneW& ft_bits,
                                                              LaneRange& range) {
    lane_note(a, g, range.hi_mul, range.lo_mul);
    lane_note(b, g, range.hi_mul, range.lo_mul);
    return lane_mul_deferred(a, b, g, ft_bits);
}
// A sum whose far test waits for the group's end too. The adder and the host differ only where the operands'
// signs differ and the smaller, no zero, lies 25 or more exponents below the larger (at 24 the adder's sum is
// the exact one truncated, as the host's): below half the larger's unit, so that the host's |a - b| is the
// larger magnitude and |a + b| the float just under it. Near operands of opposite signs leave two floats or
// more between those (at 24 exponents apart one, which the test takes too); operands of one sign or with a zero
// leave |a + b| at or over |a - b|. The bits of a + b less those of a - b are the magnitudes' difference, give
// or take the sign bit where the signs differ, so with the sign bit set they are all ones exactly where |a + b|
// is the float just under |a - b|; `far` keeps their largest by lane (no abs taken: three integer operations).
[[gnu::always_inline]] KIRO_INLINE LaneD lane_add_deferred(LaneD a, LaneD b, LaneQ g, LaneW& far) {
    const LaneD s = a + b, d = a - b;
    const LaneW under = ((lane_as<LaneW>(s) - lane_as<LaneW>(d)) | 0x80000000u) & lane_as<LaneW>(g);
    far = far > under ? far : under;
    return s;
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_add_deferred(LaneD a, LaneD b, LaneQ g, LaneW& far,
                                                              LaneRange& range) {
    lane_note(a, g, range.hi_add, range.lo_add);
    lane_note(b, g, range.hi_add, range.lo_add);
    return lane_add_deferred(a, b, g, far);
}
// The deferred products' ft left bit 1 clear in every lane, and no deferred sum was one the adder may give
// otherwise.
[[gnu::always_inline]] KIRO_INLINE bool lane_defer_fits(LaneW ft_bits, LaneW far) {
    const LaneW bad = (ft_bits & 2u) | (LaneW)(far == ~0u);
    return lane_none(bad);
}
// The sum s of a and b where the adder may give another: the magnitudes' sum is the larger magnitude (the
// smaller is a zero, or lies 24 or more exponents below it), yet s's magnitude is not (the smaller counted: the
// signs differ and it is no zero). The adder gives the larger there, the host one unit below it. Of the same
// signs, or with a zero, s's magnitude is the larger one too. (The host's max: a choice by a compare takes a
// blend besides.)
[[gnu::always_inline]] KIRO_INLINE LaneQ lane_far(LaneD a, LaneD b, LaneD s) {
    const LaneD x = lane_abs(a), y = lane_abs(b);
    const LaneD big = lane_max_f(x, y);
    return (LaneQ)(x + y == big) & (LaneQ)(lane_abs(s) != big);
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_add(LaneD a, LaneD b, LaneQ g, LaneQ& bad, LaneRange& range) {
    lane_note(a, g, range.hi_add, range.lo_add);
    lane_note(b, g, range.hi_add, range.lo_add);
    const LaneD s = a + b;
    bad |= lane_far(a, b, s) & g;
    lane_keep(bad);
    return s;
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_sub(LaneD a, LaneD b, LaneQ g, LaneQ& bad, LaneRange& range) {
    return lane_add(a, lane_neg(b), g, bad, range);
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_add_near(LaneD a, LaneD b) {
    return a + b;
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_add_near(LaneNearest, LaneD a, LaneD b) {
    return a + b;
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_add_apart(LaneD a, LaneD b, LaneQ g, LaneQ& bad) {
    const LaneD s = a + b;
    bad |= lane_far(a, b, s) & g;
    lane_keep(bad);
    return s;
}
[[gnu::always_inline]] KIRO_INLINE LaneD lane_add_apart(LaneNearest, LaneD a, LaneD b, LaneQ g, LaneQ& bad) {
    return lane_add_apart(a, b, g, bad);
}
// A lane whose value its group's forms take as a zero (unless nonzero) or at least least in magnitude, and
// whose value is not, is bad (least a power of two that is a normal float).
[[gnu::always_inline]] KIRO_INLINE void lane_least(LaneD v, double least, bool nonzero, LaneQ g, LaneQ& bad) {
    const LaneD x = lane_abs(v);
    const LaneQ below = (LaneQ)(x < float(least));
    bad |= (nonzero ? below : below & (LaneQ)(x != 0.0f)) & g;
    lane_keep(bad);
}
[[gnu::always_inline]] KIRO_INLINE LaneW lane_cvt_w(LaneD v) {
    return lane_as<LaneW>(lane_cvtt(v));
}
[[gnu::always_inline]] KIRO_INLINE LaneW lane_cvt_w_tested(LaneD v, LaneQ g, LaneQ& bad) {
    bad |= ~(LaneQ)(lane_abs(v) < 0x1p31f) & g;
    lane_keep(bad);
    return lane_cvt_w(v);
}
// CVT.S.W: the host's conversion truncates under this mode.
[[gnu::always_inline]] KIRO_INLINE LaneD lane_cvt_s(LaneW w) {
    asm volatile("" : "+x"(w));
    return __builtin_convertvector(lane_as<LaneQ>(w), LaneD);
}
// No lane bad, and every operand of the forms with every test in their ranges.
[[gnu::always_inline]] KIRO_INLINE bool lane_fits(const LaneRange& range, LaneQ bad, LaneW bad_words) {
    bad |= lane_as<LaneQ>(bad_words);
    bad |= lane_as<LaneQ>((LaneW)(range.hi_mul >= kLaneMulHigh) | (LaneW)(range.lo_mul < kLaneMulLow - 1u) |
                          (LaneW)(range.hi_add >= kLaneAddHigh) | (LaneW)(range.lo_add < kLaneAddLow - 1u));
    return lane_none(bad);
}
