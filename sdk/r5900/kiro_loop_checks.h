// The way-in checks of a loop's checked copy: words proven in range, the bytes its accesses reach, index scans.
#pragma once

#include "kiro_fpu_exact.h"

namespace kiro_guest {

// ---- values proven in range for a whole loop ----------------------------------------------------------
// A loop may have a second checked copy in which what it loads and the FPU registers it reads from before are
// known to be words that are +0, -0 or floats of magnitude 2^-K to 2^H (exclusive; H is K unless the data
// sits off centre, as unit vectors and weights do): one test of every such word on the way in, and the bounds
// that follow through the loop's arithmetic (`FpuBound`) leave most results without a test. Only exact zeros
// pass, never other zero-exponent words, so the host's float of a proven word is its exact value.
template <int K, int H = K>
[[gnu::always_inline]] KIRO_INLINE bool fpu_word_proven(uint32_t b) {
    static_assert(K >= 1 && K <= 126 && H >= 1 && H <= 126);
    return ((b >> 23) & 0xFFu) - uint32_t(127 - K) < uint32_t(K + H) || (b << 1) == 0;
}
// The same test on the word as a host float, for a copy that holds its values as floats (zero_mode.h): no move
// to the general registers. A denormal word is below 2^-K but no zero (the copy never reads denormals as zeros),
// exponent 255 fails either compare.
template <int K, int H = K>
[[gnu::always_inline]] KIRO_INLINE bool fpu_float_proven(uint32_t b) {
    static_assert(K >= 1 && K <= 126 && H >= 1 && H <= 126);
    const float a = __builtin_fabsf(bit_cast<float>(b));
    return a < bit_cast<float>(uint32_t(127 + H) << 23) && (a >= bit_cast<float>(uint32_t(127 - K) << 23) || a == 0.0f);
}
// A word that is an exact zero or a float of magnitude 2^Lo to 2^Hi (exclusive; Lo > Hi: a zero only), as a
// register must be where the copy is entered past its head.
template <int Lo, int Hi>
[[gnu::always_inline]] KIRO_INLINE bool fpu_word_within(uint32_t b) {
    if constexpr (Lo > Hi) {
        return (b << 1) == 0;
    } else {
        static_assert(Lo >= -126 && Hi <= 128);
        return ((b >> 23) & 0xFFu) - uint32_t(127 + Lo) < uint32_t(Hi - Lo) || (b << 1) == 0;
    }
}
// Every word of [from, to) in RDRAM, as fpu_word_proven<K, H> has it: the magnitudes' bits (the word shifted
// by one) all below those of 2^H, and all of nonzero words at least those of 2^-K (a zero, less one, is the
// largest word). Two unsigned extremes over the words, which the host compiler takes in vector lanes.
template <int K, int H = K>
KIRO_INLINE bool fpu_words_proven(const uint8_t* rdram, uint64_t from, uint64_t to) {
    static_assert(K >= 1 && K <= 126 && H >= 1 && H <= 126);
    const uint8_t* p = rdram + from;
    const uint64_t words = (to - from) / 4;
    uint32_t most = 0, least = ~0u;
    // One vector of words at a time: inlined into the loop's way in, more of them crowd its registers.
#if defined(__clang__)
#pragma clang loop interleave_count(1)
#endif
    for (uint64_t i = 0; i < words; ++i) {
        uint32_t b;
        __builtin_memcpy(&b, p + 4 * i, 4);
        const uint32_t m = b << 1;
        most = most > m ? most : m;
        least = least < m - 1 ? least : m - 1;
    }
    return most < uint32_t(127 + H) << 24 && least >= (uint32_t(127 - K) << 24) - 1;
}
// The bytes that a loop's accesses off one base reach over all its passes, as loop_span has them (which
// the check has already found inside RDRAM and aligned).
struct LoopBytes {
    int64_t from, to;
};
template <int32_t Lo, int32_t Hi, int32_t Step>
KIRO_INLINE LoopBytes loop_bytes(uint32_t base, uint32_t passes) {
    const int64_t reach = int64_t(Step) * (int64_t(passes) - 1);
    return {int64_t(base) + Lo + (Step < 0 ? reach : 0), int64_t(base) + Hi + (Step > 0 ? reach : 0)};
}
template <int K, int32_t Lo, int32_t Hi, int32_t Step, int H = K>
KIRO_INLINE bool loop_words_proven(const uint8_t* rdram, uint32_t base, uint32_t passes) {
    const LoopBytes b = loop_bytes<Lo, Hi, Step>(base, passes);
    // The span's ends need not be words of the pattern: only whole words inside it are loads.
    return fpu_words_proven<K, H>(rdram, uint64_t(b.from) & ~uint64_t(3), uint64_t(b.to));
}
// The words of runs of bytes [Lo, Hi) at each pass's place (base + Step * pass): a loop whose loads read only
// some of each record's words (the rest it stores) tests only those.
template <int32_t Lo, int32_t Hi, int32_t... Rest>
[[gnu::always_inline]] KIRO_INLINE void loop_words_run(const uint8_t* at, uint32_t& most, uint32_t& least) {
    for (int32_t o = Lo; o < Hi; o += 4) {
        uint32_t b;
        __builtin_memcpy(&b, at + o, 4);
        const uint32_t m = b << 1;
        most = most > m ? most : m;
        least = least < m - 1 ? least : m - 1;
    }
    if constexpr (sizeof...(Rest) > 0) loop_words_run<Rest...>(at, most, least);
}
// Called where the scan of the whole reach failed (its stored words hold anything): out of line.
template <int K, int H, int32_t Step, int32_t... Runs>
[[gnu::noinline]] KIRO_INLINE bool loop_words_picked(const uint8_t* rdram, uint32_t base, uint32_t passes) {
    static_assert(K >= 1 && K <= 126 && H >= 1 && H <= 126 && sizeof...(Runs) % 2 == 0);
    uint32_t most = 0, least = ~0u;
    for (uint32_t p = 0; p < passes; ++p)
        loop_words_run<Runs...>(rdram + (int64_t(base) + int64_t(Step) * p), most, least);
    return most < uint32_t(127 + H) << 24 && least >= (uint32_t(127 - K) << 24) - 1;
}
// A table that every pass reads whole (a span of no step): whether each of its words leaves mantissa bit 1
// clear, so that no product by one of them as ft is short (the measured copy of a proven loop).
template <int32_t Lo, int32_t Hi>
KIRO_INLINE bool loop_words_bit1_clear(const uint8_t* rdram, uint32_t base) {
    const LoopBytes b = loop_bytes<Lo, Hi, 0>(base, 1u);
    const uint64_t from = uint64_t(b.from) & ~uint64_t(3);
    uint32_t ors = 0;
    for (uint64_t a = from; a + 4 <= uint64_t(b.to); a += 4) {
        uint32_t w;
        __builtin_memcpy(&w, rdram + a, 4);
        ors |= w;
    }
    return (ors & 2u) == 0;
}
// A counter that steps by Step once a pass, over the passes from its value here: its low word, signed, stays
// in [Lo, Hi] before and after every step (no step wraps it), so that the proven copy converts what it derives
// exactly and bounds the floats it converts to.
template <int32_t Step, int32_t Lo, int32_t Hi>
KIRO_INLINE bool loop_counter_within(uint32_t counter, uint32_t passes) {
    const int64_t first = int32_t(counter), last = first + int64_t(Step) * passes;
    return first >= Lo && first <= Hi && last >= Lo && last <= Hi;
}
// Two bases' reaches share no byte: stores off one cannot change what the other loads.
template <int32_t LoA, int32_t HiA, int32_t StepA, int32_t LoB, int32_t HiB, int32_t StepB>
KIRO_INLINE bool loop_bytes_apart(uint32_t a, uint32_t b, uint32_t passes) {
    const LoopBytes x = loop_bytes<LoA, HiA, StepA>(a, passes), y = loop_bytes<LoB, HiB, StepB>(b, passes);
    return x.to <= y.from || y.to <= x.from;
}

// Index scans: a table picked by a loaded byte or halfword is scanned only up to the row the largest of those
// words picks. The words of the index's span over every pass (more than the loads read: their largest is no
// smaller), bytes or halfwords at even addresses.
template <int Size>
KIRO_INLINE uint32_t loop_most_index(const uint8_t* rdram, LoopBytes b) {
    static_assert(Size == 1 || Size == 2);
    uint32_t most = 0;
    if constexpr (Size == 1) {
        const uint8_t* p = rdram + b.from;
        uint8_t m = 0;
        for (int64_t i = 0; i < b.to - b.from; ++i)
            m = m > p[i] ? m : p[i];
        most = m;
    } else {
        const int64_t from = b.from & ~int64_t(1);
        const uint8_t* p = rdram + from;
        uint16_t m = 0;
        for (int64_t i = 0; i < (b.to - from) / 2; ++i) {
            uint16_t h;
            __builtin_memcpy(&h, p + 2 * i, 2);
            m = m > h ? m : h;
        }
        most = m;
    }
    return most;
}
// The reach of a span whose index grows with such a word by Scale (Rest: its end where that word is 0), from
// the largest word over the index's span (ILo, IHi, IStep off index_base).
template <int32_t Lo, int32_t Rest, int32_t Scale, int Size, int32_t ILo, int32_t IHi, int32_t IStep>
KIRO_INLINE LoopBytes loop_index_bytes(const uint8_t* rdram, uint32_t base, uint32_t index_base, uint32_t passes) {
    const uint32_t most = loop_most_index<Size>(rdram, loop_bytes<ILo, IHi, IStep>(index_base, passes));
    return {int64_t(base) + Lo, int64_t(base) + Rest + int64_t(Scale) * most};
}
// Such a reach's words, where it is small enough to pay for its scan: at most Most bytes, or PerPass bytes for
// each of the passes.
template <int K, int32_t Most, int32_t PerPass, int H = K>
KIRO_INLINE bool loop_reach_proven(const uint8_t* rdram, LoopBytes b, uint32_t passes) {
    const int64_t paid = int64_t(PerPass) * passes;
    return b.to - b.from <= (paid > Most ? paid : int64_t(Most)) &&
           fpu_words_proven<K, H>(rdram, uint64_t(b.from) & ~uint64_t(3), uint64_t(b.to));
}
KIRO_INLINE bool loop_reaches_apart(LoopBytes x, LoopBytes y) {
    return x.to <= y.from || y.to <= x.from;
}
// A sum whose nonzero operands are proven at most 24 exponents apart: the double sum is exact, so truncated
// it is the adder's result, and a zero operand leaves the other as it is. A zero sum takes the sign of the
// operands' zeros (+0 unless both are -0), whatever the host's rounding mode.
[[gnu::always_inline]] KIRO_INLINE bool fpu_add_near_bounded_fast(uint32_t, double ad, uint32_t, double bd,
                                                                    uint32_t& r, double& t) {
    t = fpu_trunc24_v(ad + bd);
    if (__builtin_expect(t == 0, 0)) {
        r = static_cast<uint32_t>((bit_cast<uint64_t>(ad) & bit_cast<uint64_t>(bd)) >> 32) & 0x80000000u;
        t = fpu_host(r);
        return true;
    }
    r = fpu_float_bits(t);
    return true;
}

// Whether the host's float unit rounds to nearest and keeps denormals (as it does unless something set it
// otherwise): the proven copy's way in tests it, so that its sums take the host's sign of a zero sum, which is
// then the adder's (+0 unless both operands are -0), with no test of their own. Nothing in that copy reaches
// the host, and it leaves at a checkpoint that did.
KIRO_INLINE bool fpu_host_rounds_to_nearest() {
#if defined(__SSE__)
    return (__builtin_ia32_stmxcsr() & 0xE040u) == 0; // the rounding field, flush to zero, denormals are zero
#else
    return false;
#endif
}
// The same test, the mode it read kept in the function's host_mode: the proven copy's float lanes go back to it
// without reading the mode again (a read costs more than the rest of the change), since nothing in that copy
// changes it.
KIRO_INLINE bool fpu_host_rounds_to_nearest(uint32_t& mode) {
#if defined(__SSE__)
    mode = __builtin_ia32_stmxcsr();
    return (mode & 0xE040u) == 0;
#else
    mode = 0;
    return false;
#endif
}
// The same test where the function keeps the mode across its ways in: read again only where something that
// may run host code (a call, the runtime, a checkpoint that reached the host) counted a new era since the last
// read. Nothing else the function runs leaves MXCSR changed: the groups and batches that round toward zero put
// back the mode they found.
KIRO_INLINE bool fpu_host_rounds_to_nearest(uint32_t& mode, uint64_t& mode_era, uint64_t era) {
    if (__builtin_expect(mode_era != era, 0)) {
        mode_era = era;
        return fpu_host_rounds_to_nearest(mode);
    }
    return (mode & 0xE040u) == 0;
}
// fpu_add_bounded_fast under that: only the distance test is left.
[[gnu::always_inline]] KIRO_INLINE bool fpu_add_bounded_nearest_fast(uint32_t, double ad, uint32_t, double bd,
                                                                       uint32_t& r, double& t) {
    if (__builtin_expect(fpu_doubles_near(ad, bd), 1)) {
        t = fpu_trunc24(ad + bd);
        r = fpu_float_bits(t);
        return true;
    }
    return fpu_add_zero_operand(ad, bd, r, t);
}
// The same for a sum into a table of sums (memory_sums.h in the recompiler), whose words often start as
// zeros: a zero operand takes the fast path too (the other operand is the adder's result, exact, and two
// zeros' sum the host's under round to nearest; two floats' nonzero product is never a double zero).
// Branch-free, since such zeros come as the data has them.
[[gnu::always_inline]] KIRO_INLINE bool fpu_add_zeroed_nearest_fast(uint32_t, double ad, uint32_t, double bd,
                                                                      uint32_t& r, double& t) {
    if (__builtin_expect(fpu_doubles_near(ad, bd) | (ad * bd == 0), 1)) {
        t = fpu_trunc24(ad + bd);
        r = fpu_float_bits(t);
        return true;
    }
    return fpu_add_zero_operand(ad, bd, r, t);
}
// fpu_add_near_bounded_fast under that: no test at all.
[[gnu::always_inline]] KIRO_INLINE bool fpu_add_near_nearest_fast(uint32_t, double ad, uint32_t, double bd,
                                                                    uint32_t& r, double& t) {
    t = fpu_trunc24_v(ad + bd);
    r = fpu_float_bits(t);
    return true;
}

} // namespace kiro_guest
