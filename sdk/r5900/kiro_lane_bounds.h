// Bounds measured in a batch's groups.
#pragma once

#include "kiro_double_lanes.h"

namespace kiro_guest {

// ---- bounds measured in a batch's groups -------------------------------------------------------------
// A batch's groups may run without the products' short test, the sums' distance test and the range test: the
// batch's first group (with every test) records the bounds of the words each load gives; the registers no pass
// writes give theirs; those bounds, carried through the pass's products and sums by the recompiler's own rules
// for FpuBound (value_facts.h), must prove every product never short, every sum of operands near or of one
// sign and every result in range. The later groups then take forms without those tests, and test instead that
// each load's words lie in its recorded bound (multiples of 2^grid below 2^hi: lane_within). Nonzero values are
// of magnitude 2^lo to 2^hi (exclusive) and multiples of 2^grid; a zero only: lo far above hi. sign_clear /
// sign_set: every value's sign bit clear / set (both: no value at all yet); bit1_clear: every value's mantissa
// bit 1 clear (as ft, never a short product).
struct LaneBound {
    int32_t lo, hi, grid;
    bool known, nonzero, sign_clear, sign_set, bit1_clear;
};
constexpr int32_t kLaneBoundEmptyLo = 1000, kLaneBoundEmptyHi = -1000;
constexpr LaneBound kLaneBoundNone = {kLaneBoundEmptyLo, kLaneBoundEmptyHi, kLaneBoundEmptyLo, true, true, true, true, true};
constexpr LaneBound kLaneBoundUnknown = {0, 0, 0, false, false, false, false, false};
[[gnu::always_inline]] KIRO_INLINE bool lane_bound_zero_only(const LaneBound& b) {
    return b.lo >= kLaneBoundEmptyLo / 2 && b.hi <= kLaneBoundEmptyHi / 2;
}
// A canonical word's bound (zeros and exponents 1-254); unknown for any other.
KIRO_INLINE LaneBound lane_bound_of(uint32_t b) {
    const uint32_t e = (b >> 23) & 0xFFu, m = b & 0x7FFFFFu;
    const bool clear = !(b >> 31);
    if (e == 0xFFu || (e == 0 && m)) return kLaneBoundUnknown;
    if (e == 0) return {kLaneBoundEmptyLo, kLaneBoundEmptyHi, kLaneBoundEmptyLo, true, false, clear, !clear, true};
    const int32_t x = int32_t(e) - 127;
    return {x, x + 1, x - 23 + __builtin_ctz(m | 0x800000u), true, true, clear, !clear, (m & 2) == 0};
}
// Two ways' values in one register (a choice by lane).
KIRO_INLINE LaneBound lane_bound_join(const LaneBound& a, const LaneBound& b) {
    if (!a.known || !b.known) return kLaneBoundUnknown;
    LaneBound r = {a.lo < b.lo ? a.lo : b.lo, a.hi > b.hi ? a.hi : b.hi, a.grid < b.grid ? a.grid : b.grid, true,
                   a.nonzero && b.nonzero, a.sign_clear && b.sign_clear, a.sign_set && b.sign_set,
                   a.bit1_clear && b.bit1_clear};
    if (lane_bound_zero_only(a)) r = {b.lo, b.hi, b.grid, true, r.nonzero, r.sign_clear, r.sign_set, r.bit1_clear};
    else if (lane_bound_zero_only(b)) r = {a.lo, a.hi, a.grid, true, r.nonzero, r.sign_clear, r.sign_set, r.bit1_clear};
    return r;
}
[[gnu::always_inline]] KIRO_INLINE int lane_bound_sign(const LaneBound& b) {
    return b.sign_clear == b.sign_set ? 0 : b.sign_clear ? 1 : -1;
}
// A result's bound with its range test: nonzero values in [2^-126, 2^128), or a zero only.
KIRO_INLINE LaneBound lane_bound_ranged(LaneBound r, bool& ok) {
    if (lane_bound_zero_only(r)) return {kLaneBoundEmptyLo, kLaneBoundEmptyHi, kLaneBoundEmptyLo, true, false,
                                         r.sign_clear, r.sign_set, true};
    if (r.lo < -126 || r.hi > 128) {
        ok = false;
        return kLaneBoundUnknown;
    }
    return r;
}
KIRO_INLINE int32_t lane_bound_clamp(int32_t v) {
    return v < -2000 ? -2000 : v > 2000 ? 2000 : v;
}
// MUL.S of fs's bound a and ft's b (square: fs is ft): never short where ft's every value leaves mantissa bit 1
// clear (as its words were, or below 2^hi and a multiple of 2^grid with hi <= grid + 22), and then also a
// multiple of both grids.
KIRO_INLINE LaneBound lane_bound_mul(const LaneBound& a, const LaneBound& b, bool square, bool& ok) {
    if (!a.known || !b.known) {
        ok = false;
        return kLaneBoundUnknown;
    }
    const bool never_short = square || lane_bound_zero_only(b) || b.bit1_clear || b.hi <= b.grid + 22;
    ok = ok && never_short;
    const int32_t lo = lane_bound_clamp(a.lo + b.lo), hi = lane_bound_clamp(a.hi + b.hi);
    const int32_t grid = never_short && a.grid + b.grid > lo - 23 ? lane_bound_clamp(a.grid + b.grid) : lo - 23;
    const bool clear = square || (a.sign_clear && b.sign_clear) || (a.sign_set && b.sign_set);
    const bool set = !square && ((a.sign_clear && b.sign_set) || (a.sign_set && b.sign_clear));
    return lane_bound_ranged({lo, hi, grid, true, a.nonzero && b.nonzero, clear, set, false}, ok);
}
// ADD.S of a and b (SUB.S: b's signs swapped; twice: fs is ft): of one sign, or of operands at most 24
// exponents apart (or a zero one); a difference may cancel down to the common grid.
KIRO_INLINE LaneBound lane_bound_add(const LaneBound& a, const LaneBound& b, bool twice, bool& ok) {
    if (!a.known || !b.known) {
        ok = false;
        return kLaneBoundUnknown;
    }
    const int s = lane_bound_sign(a), t = lane_bound_sign(b);
    const bool same = twice || (s != 0 && s == t);
    const bool near = lane_bound_zero_only(a) || lane_bound_zero_only(b) ||
                      (a.hi - 1 - b.lo <= 24 && b.hi - 1 - a.lo <= 24);
    ok = ok && (same || near);
    const int32_t grid = a.grid < b.grid ? a.grid : b.grid, hi = (a.hi > b.hi ? a.hi : b.hi) + 1;
    if (same)
        return lane_bound_ranged(
            {a.lo < b.lo ? a.lo : b.lo, hi, grid, true, a.nonzero || b.nonzero, s == 1, s == -1, false}, ok);
    if (lane_bound_zero_only(a) && lane_bound_zero_only(b))
        return {kLaneBoundEmptyLo, kLaneBoundEmptyHi, kLaneBoundEmptyLo, true, false, false, false, true};
    return lane_bound_ranged({grid, hi, grid, true, false, false, false, false}, ok);
}
[[gnu::always_inline]] KIRO_INLINE LaneBound lane_bound_neg(LaneBound b) {
    const bool c = b.sign_clear;
    b.sign_clear = b.sign_set;
    b.sign_set = c;
    return b;
}
[[gnu::always_inline]] KIRO_INLINE LaneBound lane_bound_abs(LaneBound b) {
    b.sign_clear = true;
    b.sign_set = false;
    return b;
}
// The bound of the words a loop's span reaches over its passes (as loop_bytes has them), measured on a proven
// copy's way in for the sums that rest on it (measured_sums.h): unknown where some word is neither a zero nor a
// float of exponent 1-254. Branch-free, so that the host compiler takes it in vector lanes.
template <int32_t Lo, int32_t Hi, int32_t Step>
KIRO_INLINE LaneBound loop_words_bound(const uint8_t* rdram, uint32_t base, uint32_t passes) {
    const LoopBytes r = loop_bytes<Lo, Hi, Step>(base, passes);
    const uint64_t from = uint64_t(r.from) & ~uint64_t(3), words = (uint64_t(r.to) - from) / 4;
    const uint8_t* p = rdram + from;
    uint32_t lo_e = 0xFFu, hi_e = 0, lo_q = 0xFFFFu, bad = 0, zeros = 0, ors = 0, ands = ~0u;
    for (uint64_t i = 0; i < words; ++i) {
        uint32_t w;
        __builtin_memcpy(&w, p + 4 * i, 4);
        const uint32_t e = (w >> 23) & 0xFFu, m = (w & 0x7FFFFFu) | 0x800000u;
        const uint32_t zero = (w << 1) == 0 ? 1u : 0u;
        bad |= (e == 0xFFu ? 1u : 0u) | (e == 0 && !zero ? 1u : 0u);
        zeros |= zero;
        // The lowest set bit's float has exponent 127 + its place: q is e + 127 + that place.
        const uint32_t q = e + (bit_cast<uint32_t>(float(int32_t(m & (0u - m)))) >> 23);
        const uint32_t le = zero ? 0xFFu : e, he = zero ? 0u : e, lq = zero ? 0xFFFFu : q;
        lo_e = lo_e < le ? lo_e : le;
        hi_e = hi_e > he ? hi_e : he;
        lo_q = lo_q < lq ? lo_q : lq;
        ors |= w;
        ands &= w;
    }
    const bool clear = !(ors >> 31), set = (ands >> 31) != 0;
    if (bad) return kLaneBoundUnknown;
    if (lo_q == 0xFFFFu) return {kLaneBoundEmptyLo, kLaneBoundEmptyHi, kLaneBoundEmptyLo, true, false, clear, set, true};
    return {int32_t(lo_e) - 127, int32_t(hi_e) - 126, int32_t(lo_q) - 277, true, !zeros, clear, set, (ors & 2u) == 0};
}
// The bound of a span's words kept across ways into a loop whose ways in read the same words (span_memo.h): the
// bytes measured and the era of the function's it holds for (a store that reaches them ends it, as it ends a
// SpanMemo). The function's eras start at 1: a new memo holds for none.
struct BoundMemo {
    int64_t lo = 0, hi = 0;
    uint64_t era = 0;
    LaneBound bound = kLaneBoundUnknown;
};
template <int32_t Lo, int32_t Hi, int32_t Step>
[[gnu::noinline]] KIRO_INLINE LaneBound loop_words_bound_made(const uint8_t* rdram, uint32_t base, uint32_t passes,
                                                         BoundMemo* m, uint64_t era) {
    const LoopBytes r = loop_bytes<Lo, Hi, Step>(base, passes);
    *m = {r.from, r.to, era, loop_words_bound<Lo, Hi, Step>(rdram, base, passes)};
    return m->bound;
}
template <int32_t Lo, int32_t Hi, int32_t Step>
[[gnu::always_inline]] KIRO_INLINE LaneBound loop_words_bound_kept(const uint8_t* rdram, uint32_t base,
                                                                   uint32_t passes, BoundMemo& m, uint64_t era) {
    const LoopBytes r = loop_bytes<Lo, Hi, Step>(base, passes);
    if (__builtin_expect(m.era == era && m.lo == r.from && m.hi == r.to, 1)) return m.bound;
    return loop_words_bound_made<Lo, Hi, Step>(rdram, base, passes, &m, era);
}
template <int32_t Lo, int32_t Hi>
KIRO_INLINE void memo_stored(BoundMemo& m, uint32_t a, uint32_t w) {
    if (__builtin_expect(int64_t(a) + w > m.lo && int64_t(a) < m.hi, 0)) m.era = 0;
}
// The loop's own stores over its passes (r), which a proven copy does not note: where they reach the bytes
// measured, the memo ends (this way in's bound stays good for the passes, as the proof's scan does).
KIRO_INLINE bool memo_kept_apart(BoundMemo& m, LoopBytes r) {
    if (__builtin_expect(r.to > m.lo && r.from < m.hi, 0)) m.era = 0;
    return true;
}
// b, after the memo it came from is ended where the loop's own stores reach it.
template <typename... Stores>
[[gnu::always_inline]] KIRO_INLINE LaneBound memo_bound_after(LaneBound b, BoundMemo& m, Stores... stores) {
    (memo_kept_apart(m, stores), ...);
    return b;
}
#if KIRO_PASS_LANES
// The fewest groups a call must be able to run to record its bounds: one records, the others pay for it. After
// bounds that do not hold, the function's next kLaneMeasureWait calls of groups take every test.
constexpr uint32_t kLaneMeasuredGroups = 6, kLaneMeasureWait = 16;
// a where m's lane is all ones, else b.
[[gnu::always_inline]] KIRO_INLINE LaneW lane_pick_w32(LaneW m, LaneW a, LaneW b) {
    return (a & m) | (b & ~m);
}
// What the first group's loads gave, by lane: each load's words' bits or-ed and and-ed, the highest exponent and
// the lowest bit's weight of the nonzero ones, and whether one was not canonical.
struct LaneRecord {
    LaneW ors = {0, 0, 0, 0}, ands = {~0u, ~0u, ~0u, ~0u}, bits = {0, 0, 0, 0};
    LaneW lo_e = {0xFFu, 0xFFu, 0xFFu, 0xFFu}, hi_e = {0, 0, 0, 0}, lo_q = {0xFFFFu, 0xFFFFu, 0xFFFFu, 0xFFFFu};
    LaneW zero = {0, 0, 0, 0}, bad = {0, 0, 0, 0};
};
[[gnu::always_inline]] KIRO_INLINE void lane_record(LaneW w, LaneRecord& r) {
    const LaneW e = (w >> 23) & 0xFFu, m = (w & 0x7FFFFFu) | 0x800000u;
    const LaneW zero = (LaneW)((w << 1) == 0u);
    r.bad |= (LaneW)(e == 0xFFu) | ((LaneW)(e == 0u) & ~zero);
    r.zero |= zero;
    r.ors |= w;
    r.ands &= w;
    r.bits |= w & ~zero;
    // The lowest set bit of the significand, as a float's exponent: 127 + its position; its weight 2^(q - 150).
    const LaneW low = m & (LaneW{} - m);
    const LaneW q = e + (lane_as<LaneW>(__builtin_convertvector(lane_as<LaneS>(low), LaneF)) >> 23) - 127u;
    r.lo_e = lane_pick_w32(zero, r.lo_e, e < r.lo_e ? e : r.lo_e);
    r.hi_e = lane_pick_w32(zero, r.hi_e, e > r.hi_e ? e : r.hi_e);
    r.lo_q = lane_pick_w32(zero, r.lo_q, q < r.lo_q ? q : r.lo_q);
}
// The words of a load every pass runs, recorded ahead of the groups: pass p's word at first + p * lane, over
// the next groups (at most kLaneAheadGroups). A record of the first group's words alone must be widened for
// the later groups' (lane_bound_assumed), and a widened bound proves less.
constexpr uint32_t kLaneAheadGroups = 16;
[[gnu::always_inline]] KIRO_INLINE uint32_t lane_word_at(const uint8_t* rdram, uint32_t a) {
    uint32_t v;
    __builtin_memcpy(&v, rdram + uint64_t(a), sizeof v);
    return v;
}
KIRO_INLINE void lane_record_ahead(const uint8_t* rdram, uint32_t first, uint32_t lane, uint32_t groups,
                                     LaneRecord& r) {
    if (groups > kLaneAheadGroups) groups = kLaneAheadGroups;
    for (uint32_t g = 0; g < groups; ++g, first += 4 * lane)
        lane_record(LaneW{lane_word_at(rdram, first), lane_word_at(rdram, first + lane),
                          lane_word_at(rdram, first + 2 * lane), lane_word_at(rdram, first + 3 * lane)},
                    r);
}
// The record's bound; unknown where a word was not canonical.
KIRO_INLINE LaneBound lane_recorded_bound(const LaneRecord& r) {
    uint32_t lo_e = 0xFFu, hi_e = 0, grid = 0xFFFFu, bits = 0, ors = 0, ands = ~0u, zeros = 0, bads = 0;
    for (int k = 0; k < 4; ++k) {
        bads |= r.bad[k];
        zeros |= r.zero[k];
        ors |= r.ors[k];
        ands &= r.ands[k];
        bits |= r.bits[k];
        lo_e = r.lo_e[k] < lo_e ? r.lo_e[k] : lo_e;
        hi_e = r.hi_e[k] > hi_e ? r.hi_e[k] : hi_e;
        grid = r.lo_q[k] < grid ? r.lo_q[k] : grid;
    }
    if (bads) return kLaneBoundUnknown;
    LaneBound b = hi_e == 0 ? LaneBound{kLaneBoundEmptyLo, kLaneBoundEmptyHi, kLaneBoundEmptyLo, true, false, false, false, true}
                            : LaneBound{int32_t(lo_e) - 127, int32_t(hi_e) - 126, int32_t(grid) - 150, true, false,
                                        false, false, (bits & 2) == 0};
    b.nonzero = !zeros;
    b.sign_clear = !(ors >> 31);
    b.sign_set = (ands >> 31) != 0;
    return b;
}
// The bound the later groups test a load's words against, from its record: multiples of 2^grid below 2^hi
// (of any sign, zeros among them; so at least 2^grid where nonzero), mantissa bit 1 clear where the record's
// was (bit1: the bit the test then takes).
// One group's four words say little of the next ones': the record widened by `wider` exponents at both ends
// (none for a load whose address every pass shares). scale and top: what lane_within takes. Unknown where the
// record is, or where it reaches below 2^-126 (a word of a zero exponent must not pass the test).
KIRO_INLINE LaneBound lane_bound_assumed(const LaneRecord& rec, int32_t wider, double& scale, double& top,
                                           uint32_t& bit1, bool& ok) {
    LaneBound r = lane_recorded_bound(rec);
    if (r.known && lane_bound_zero_only(r)) r = {0, 1, 0, true, false, false, false, false};
    r.hi += wider;
    r.grid -= wider;
    if (!r.known || r.grid < -126 || r.hi > 128 || r.hi - r.grid > 60) {
        ok = false;
        scale = 0;
        top = 0;
        bit1 = 0;
        return kLaneBoundUnknown;
    }
    bit1 = r.bit1_clear && r.hi > r.grid + 22 ? 2u : 0u;
    r = {r.grid, r.hi, r.grid, true, false, false, false, r.bit1_clear};
    scale = bit_cast<double>(uint64_t(1023 - r.grid) << 52);
    top = bit_cast<double>(uint64_t(1023 + r.hi - r.grid) << 52);
    return r;
}
// A later group's load: its words w (x their doubles) within the recorded bound in the lanes g, else the lane
// is bad.
[[gnu::always_inline]] KIRO_INLINE void lane_within(LaneW w, LaneD x, double scale, double top, uint32_t bit1, LaneQ g,
                                                      LaneQ& bad) {
    const LaneD t = lane_abs(x) * scale;
    const LaneD whole = __builtin_ia32_roundpd256(t, 0x0B); // toward zero, no exception
    bad |= ~((LaneQ)(t < top) & (LaneQ)(whole == t)) & g;
    // Bit 1 only where the bounds rest on it (a wider grid leaves it clear already).
    if (__builtin_expect(bit1 != 0, 0)) bad |= __builtin_convertvector(lane_as<LaneS>((LaneW)((w & bit1) != 0u)), LaneQ) & g;
    lane_keep(bad);
}
#endif

} // namespace kiro_guest
