// The half-band filters with SSSE3's rounding multiply, which gives each term ((c x >> 14) + 1) >> 1 in one
// instruction, and the chains combined in the vector. Built for SSSE3 only inside these functions: the
// caller checks the processor first.
#include "spu2/mixer/reverb_resampler.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>

namespace qor_spu2 {
namespace {

// Eight lanes per group of eight inputs: the even taps, and for one window also the centre in its own lane
// 3 of group 2, which carries nothing else.
struct Lanes {
    alignas(16) int16_t k[5][8];
    int16_t centre;
};

constexpr int16_t coefficient(bool up, int k) {
    if (k > 38) return 0;
    if (k == 19) return up ? 32767 : kResampleTaps[19];
    return static_cast<int16_t>(up ? 2 * kResampleTaps[k] : kResampleTaps[k]);
}

constexpr Lanes makeLanes(bool up, bool pair) {
    Lanes l{};
    for (int g = 0; g < 5; ++g)
        for (int j = 0; j < 8; ++j) {
            const int even = 8 * g + (j & ~1);
            if (pair) l.k[g][j] = coefficient(up, even);
            else l.k[g][j] = (j & 1) == 0 ? coefficient(up, even) : 8 * g + j == 19 ? coefficient(up, 19) : 0;
        }
    l.centre = coefficient(up, 19);
    return l;
}

constexpr Lanes kDown = makeLanes(false, false);
constexpr Lanes kUp = makeLanes(true, false);
constexpr Lanes kDownPair = makeLanes(false, true);
constexpr Lanes kUpPair = makeLanes(true, true);

[[gnu::target("ssse3")]] __m128i load(const int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Lanes D, C, B, A of one window at 0, 2, 4, 6 (pair: the second's beside them): sat(sat(D + C) + sat(B + A)).
[[gnu::target("ssse3")]] __m128i combine(__m128i chains) {
    const __m128i halves = _mm_adds_epi16(chains, _mm_srli_si128(chains, 4));
    return _mm_adds_epi16(halves, _mm_srli_si128(halves, 8));
}

[[gnu::target("ssse3")]] int16_t resample(const Lanes& l, const int16_t* x) {
    __m128i acc = _mm_setzero_si128();
    for (int g = 0; g < 5; ++g)
        acc = _mm_adds_epi16(acc, _mm_mulhrs_epi16(load(x + 8 * g), _mm_load_si128(reinterpret_cast<const __m128i*>(l.k[g]))));
    // Chain C ends with the centre term, alone in the lane beside it.
    acc = _mm_adds_epi16(acc, _mm_and_si128(_mm_srli_si128(acc, 2), _mm_setr_epi16(0, 0, -1, 0, 0, 0, 0, 0)));
    return static_cast<int16_t>(_mm_cvtsi128_si32(combine(acc)));
}

[[gnu::target("ssse3")]] void resamplePair(const Lanes& l, const int16_t* first, const int16_t* second, int16_t* out) {
    const __m128i evenLanes = _mm_set1_epi32(0xFFFF);
    __m128i acc = _mm_setzero_si128();
    for (int g = 0; g < 5; ++g) {
        const __m128i in = _mm_or_si128(_mm_and_si128(load(first + 8 * g), evenLanes),
                                        _mm_andnot_si128(evenLanes, _mm_slli_si128(load(second + 8 * g), 2)));
        acc = _mm_adds_epi16(acc, _mm_mulhrs_epi16(in, _mm_load_si128(reinterpret_cast<const __m128i*>(l.k[g]))));
    }
    const __m128i centres = _mm_mulhrs_epi16(_mm_setr_epi16(0, 0, first[19], second[19], 0, 0, 0, 0), _mm_set1_epi16(l.centre));
    const auto both = static_cast<uint32_t>(_mm_cvtsi128_si32(combine(_mm_adds_epi16(acc, centres))));
    out[0] = static_cast<int16_t>(both & 0xFFFF);
    out[1] = static_cast<int16_t>(both >> 16);
}

// Window j of windows two apart takes its even entries from the even row's j..j+19 and its centre from the
// odd row's j+9: each tap is one load across eight windows.
constexpr uint32_t kChunk = 64;
constexpr uint32_t kRowLength = kChunk + 24;

// The even and odd entries of x[0, entries) into rows of kRowLength, zeros after.
[[gnu::target("ssse3")]] void splitRows(const int16_t* x, uint32_t entries, int16_t* even, int16_t* odd) {
    uint32_t i = 0;
    for (; 2 * i + 16 <= entries; i += 8) {
        const __m128i a = load(x + 2 * i), b = load(x + 2 * i + 8);
        const __m128i evenA = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
        const __m128i evenB = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
        _mm_store_si128(reinterpret_cast<__m128i*>(even + i), _mm_packs_epi32(evenA, evenB));
        _mm_store_si128(reinterpret_cast<__m128i*>(odd + i), _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)));
    }
    for (; i < kRowLength; ++i) {
        even[i] = 2 * i < entries ? x[2 * i] : 0;
        odd[i] = 2 * i + 1 < entries ? x[2 * i + 1] : 0;
    }
}

template <bool up>
[[gnu::target("ssse3")]] __m128i term(const int16_t* row, int k) {
    return _mm_mulhrs_epi16(load(row), _mm_set1_epi16(coefficient(up, k)));
}

// Chains D, C, B and A take taps 8g, 8g + 2, 8g + 4 and 8g + 6 in turn, as in one window.
template <bool up>
[[gnu::target("ssse3")]] __m128i eightWindows(const int16_t* even, const int16_t* odd) {
    __m128i d = _mm_setzero_si128(), c = d, b = d, a = d;
#pragma GCC unroll 5
    for (int g = 0; g < 5; ++g) {
        d = _mm_adds_epi16(d, term<up>(even + 4 * g, 8 * g));
        c = _mm_adds_epi16(c, term<up>(even + 4 * g + 1, 8 * g + 2));
        b = _mm_adds_epi16(b, term<up>(even + 4 * g + 2, 8 * g + 4));
        a = _mm_adds_epi16(a, term<up>(even + 4 * g + 3, 8 * g + 6));
    }
    c = _mm_adds_epi16(c, term<up>(odd + 9, 19));
    return _mm_adds_epi16(_mm_adds_epi16(d, c), _mm_adds_epi16(b, a));
}

template <bool up>
[[gnu::target("ssse3")]] void everyOther(const int16_t* x, uint32_t count, int16_t* out) {
    alignas(16) int16_t even[kRowLength], odd[kRowLength], lanes[kChunk];
    for (uint32_t done = 0; done < count; done += kChunk) {
        const uint32_t m = std::min(kChunk, count - done);
        // The windows end at entry 2 (m - 1) + 38.
        splitRows(x + 2 * done, 2 * m + 37, even, odd);
        for (uint32_t j = 0; j < m; j += 8)
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes + j), eightWindows<up>(even + j, odd + j));
        std::copy_n(lanes, m, out + done);
    }
}

} // namespace

void spu2ResampleDownEveryOtherSsse3(const int16_t* x, uint32_t count, int16_t* out) {
    everyOther<false>(x, count, out);
}
void spu2ResampleUpEveryOtherSsse3(const int16_t* x, uint32_t count, int16_t* out) {
    everyOther<true>(x, count, out);
}

bool spu2ResamplerHasSsse3() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return has;
}

int16_t spu2ResampleDownSsse3(const int16_t* window) { return resample(kDown, window); }
int16_t spu2ResampleUpSsse3(const int16_t* window) { return resample(kUp, window); }
void spu2ResampleUpPairSsse3(const int16_t* left, const int16_t* right, int16_t* out) {
    resamplePair(kUpPair, left, right, out);
}

} // namespace qor_spu2

#else

namespace qor_spu2 {
bool spu2ResamplerHasSsse3() { return false; }
int16_t spu2ResampleDownSsse3(const int16_t* window) { return spu2ResampleDownPortable(window); }
int16_t spu2ResampleUpSsse3(const int16_t* window) { return spu2ResampleUpPortable(window); }
void spu2ResampleUpPairSsse3(const int16_t* left, const int16_t* right, int16_t* out) {
    spu2ResampleUpPairPortable(left, right, out);
}
void spu2ResampleDownEveryOtherSsse3(const int16_t* x, uint32_t count, int16_t* out) {
    spu2ResampleDownEveryOtherPortable(x, count, out);
}
void spu2ResampleUpEveryOtherSsse3(const int16_t* x, uint32_t count, int16_t* out) {
    spu2ResampleUpEveryOtherPortable(x, count, out);
}
} // namespace qor_spu2

#endif
