/*
 * Runs a 39-tap half-band filter over 16-bit windows, halving the rate with one coefficient set
 * and doubling it with another. Both sets are built at compile time and go through the same
 * kernel, which sums rounded products in four saturating chains and adds the centre tap
 * separately. Callers enter through dispatchers that prefer a host-installed build, then the SSSE3
 * routines if the processor has them, then the portable code here. The order of the saturating
 * additions is part of the result, so the scalar, SSE2 and paired paths all keep it.
 */
#include "spu2/mixer/reverb_resampler.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qor_spu2 {
namespace {

struct Coefficients {
    // Eight per group of eight inputs, zero at the odd positions; then the centre.
    alignas(16) int16_t even[5][8];
    int16_t centre;
};

// Doubling makes up for the zero entries between the upsampler's inputs. The largest side tap
// becomes 20492, but a doubled centre would be 32768, one more than int16_t holds, hence 32767.
constexpr Coefficients makeCoefficients(bool up) {
    Coefficients c{};
    for (int g = 0; g < 5; ++g)
        for (int j = 0; j < 8; j += 2) {
            const int k = 8 * g + j;
            c.even[g][j] = k <= 38 ? static_cast<int16_t>(up ? 2 * kResampleTaps[k] : kResampleTaps[k]) : 0;
        }
    c.centre = up ? 32767 : kResampleTaps[19];
    return c;
}

constexpr Coefficients kDown = makeCoefficients(false);
constexpr Coefficients kUp = makeCoefficients(true);

int16_t sat16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
// A Q15 product rounded to nearest: c = 16384 and x = 101 give 101 after the first shift, then 102
// >> 1 = 51.
int16_t term(int32_t c, int32_t x) { return static_cast<int16_t>((((c * x) >> 14) + 1) >> 1); }

#if defined(__SSE2__)
// Term ((c x >> 14) + 1) >> 1 in 16 bits: twice the high half plus the rounded top of the low half.
__m128i terms(__m128i in, __m128i k) {
    const __m128i hi = _mm_mulhi_epi16(in, k);
    const __m128i lo = _mm_mullo_epi16(in, k);
    // The low half's top two bits, 0 to 3, become 0, 1, 1 or 2. The shift must be logical, since
    // the low half is an unsigned remainder even when the product is negative.
    const __m128i round = _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(lo, 14), _mm_set1_epi16(1)), 1);
    return _mm_add_epi16(_mm_slli_epi16(hi, 1), round);
}
#endif

// Chains D, C, B and A run in lanes 0, 2, 4 and 6: group g adds inputs 8g, 8g+2, 8g+4 and 8g+6.
int16_t resample(const Coefficients& c, const int16_t* x) {
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    for (int g = 0; g < 5; ++g) {
        // Windows start at any entry, so this load is unaligned; the coefficient rows are aligned
        // to 16 for theirs.
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 8 * g));
        acc = _mm_adds_epi16(acc, terms(in, _mm_load_si128(reinterpret_cast<const __m128i*>(c.even[g]))));
    }
    alignas(16) int16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    const int16_t d = lanes[0], b = lanes[4], a = lanes[6];
    // The centre, entry 19, is at an odd position where the rows hold zero, so it joins here,
    // after chain C's five terms. The sum is taken in int and clamped once.
    const int16_t chainC = sat16(lanes[2] + term(c.centre, x[19]));
#else
    int16_t chain[4] = {};
    for (int g = 0; g < 5; ++g)
        for (int j = 0; j < 4; ++j) chain[j] = sat16(chain[j] + term(c.even[g][2 * j], x[8 * g + 2 * j]));
    const int16_t d = chain[0], b = chain[2], a = chain[3];
    const int16_t chainC = sat16(chain[1] + term(c.centre, x[19]));
#endif
    // Clamping by pairs matters: chains D = 30000, C = 10000, B = -20000, A = -5000 give 32767 -
    // 25000 = 7767, not the plain sum of 15000.
    return sat16(sat16(d + chainC) + sat16(b + a));
}

#if defined(__SSE2__)
// Each even lane's coefficient in the odd lane beside it too.
struct PairCoefficients {
    alignas(16) int16_t both[5][8];
};

constexpr PairCoefficients makePair(const Coefficients& c) {
    PairCoefficients p{};
    for (int g = 0; g < 5; ++g)
        for (int j = 0; j < 8; ++j) p.both[g][j] = c.even[g][j & ~1];
    return p;
}

constexpr PairCoefficients kUpPair = makePair(kUp);
#endif

} // namespace

void spu2ResampleUpPairPortable(const int16_t* left, const int16_t* right, int16_t* out) {
#if defined(__SSE2__)
    // The left chains in the even lanes as in one window; the right ones beside them in the odd lanes.
    const __m128i evenLanes = _mm_set1_epi32(0xFFFF);
    __m128i acc = _mm_setzero_si128();
    for (int g = 0; g < 5; ++g) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + 8 * g));
        // Moving up one 16-bit lane puts the right window's even entries into odd lanes; the mask
        // below drops the odd entries of both windows.
        const __m128i r = _mm_slli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(right + 8 * g)), 2);
        const __m128i in = _mm_or_si128(_mm_and_si128(l, evenLanes), _mm_andnot_si128(evenLanes, r));
        acc = _mm_adds_epi16(acc, terms(in, _mm_load_si128(reinterpret_cast<const __m128i*>(kUpPair.both[g]))));
    }
    alignas(16) int16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    const int16_t* x[2] = {left, right};
    for (int ch = 0; ch < 2; ++ch) {
        // Channel ch has its chains D, C, B and A in lanes ch, 2 + ch, 4 + ch and 6 + ch.
        const int16_t d = lanes[ch], b = lanes[4 + ch], a = lanes[6 + ch];
        const int16_t chainC = sat16(lanes[2 + ch] + term(kUp.centre, x[ch][19]));
        out[ch] = sat16(sat16(d + chainC) + sat16(b + a));
    }
#else
    out[0] = resample(kUp, left);
    out[1] = resample(kUp, right);
#endif
}

// Zero inputs give zero terms, so this equals the full filter; an entry of 1000 comes back as
// 1000.
int16_t spu2ResampleUpCentre(int16_t centre) { return term(kUp.centre, centre); }

int16_t spu2ResampleDownPortable(const int16_t* window) { return resample(kDown, window); }
int16_t spu2ResampleUpPortable(const int16_t* window) { return resample(kUp, window); }

// Window j starts at x + 2j, so up to 2 * count + 38 entries are read; a count of 0 touches
// nothing.
void spu2ResampleDownEveryOtherPortable(const int16_t* x, uint32_t count, int16_t* out) {
    for (uint32_t j = 0; j < count; ++j) out[j] = resample(kDown, x + 2 * j);
}

void spu2ResampleUpEveryOtherPortable(const int16_t* x, uint32_t count, int16_t* out) {
    for (uint32_t j = 0; j < count; ++j) out[j] = resample(kUp, x + 2 * j);
}

namespace {
const bool kSsse3 = spu2ResamplerHasSsse3();
// The emulated processor's routine slot: set by its host at open and reset, on the thread that mixes.
const ResamplerBuild* g_build = nullptr;
} // namespace

// Only the pointer is kept, so the build must outlive its use here. Its `down` and `up` are called
// without a null check.
void spu2UseResamplerBuild(const ResamplerBuild* build) { g_build = build; }

int16_t spu2ResampleDown(const int16_t* window) {
    if (g_build) return g_build->down(window);
    return kSsse3 ? spu2ResampleDownSsse3(window) : spu2ResampleDownPortable(window);
}

int16_t spu2ResampleUp(const int16_t* window) {
    if (g_build) return g_build->up(window);
    return kSsse3 ? spu2ResampleUpSsse3(window) : spu2ResampleUpPortable(window);
}

// A host build has no paired entry, so its `up` runs once per channel.
void spu2ResampleUpPair(const int16_t* left, const int16_t* right, int16_t* out) {
    if (g_build) {
        out[0] = g_build->up(left);
        out[1] = g_build->up(right);
    } else if (kSsse3) {
        spu2ResampleUpPairSsse3(left, right, out);
    } else {
        spu2ResampleUpPairPortable(left, right, out);
    }
}

// A host build lacking the batch routine still filters with its own `down`, window by window,
// rather than falling through to the library's batch code.
void spu2ResampleDownEveryOther(const int16_t* x, uint32_t count, int16_t* out) {
    if (g_build && g_build->downEveryOther)
        g_build->downEveryOther(x, count, out);
    else if (g_build)
        for (uint32_t j = 0; j < count; ++j) out[j] = g_build->down(x + 2 * j);
    else if (kSsse3)
        spu2ResampleDownEveryOtherSsse3(x, count, out);
    else
        spu2ResampleDownEveryOtherPortable(x, count, out);
}

void spu2ResampleUpEveryOther(const int16_t* x, uint32_t count, int16_t* out) {
    if (g_build && g_build->upEveryOther)
        g_build->upEveryOther(x, count, out);
    else if (g_build)
        for (uint32_t j = 0; j < count; ++j) out[j] = g_build->up(x + 2 * j);
    else if (kSsse3)
        spu2ResampleUpEveryOtherSsse3(x, count, out);
    else
        spu2ResampleUpEveryOtherPortable(x, count, out);
}

} // namespace qor_spu2
