// Built for AVX2 only inside these functions: the caller checks the processor first. Every lane holds the
// scalar step's value exactly: products of two 16-bit values fit 32 bits, and a wider value is split in
// its bits above and below 15 before it is multiplied.
#include "spu2/mixer/reverb_steps.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qor_spu2 {
namespace {

[[gnu::target("avx2")]] inline __m256i row(const int16_t* p) {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Eight lanes back to 16 bits, clamped, in order.
[[gnu::target("avx2")]] inline __m128i clamped(__m256i v) {
    return _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// (a b) >> 15 for lanes of 16-bit values.
[[gnu::target("avx2")]] inline __m256i mul(__m256i a, __m256i b) {
    return _mm256_srai_epi32(_mm256_mullo_epi32(a, b), 15);
}

// (a b) >> 15 for lanes `a` of up to 31 bits and 16-bit `b`: a = 2^15 h + l with 0 <= l < 2^15, so the
// shifted product is h b plus (l b) >> 15.
[[gnu::target("avx2")]] inline __m256i mulWide(__m256i a, __m256i b) {
    const __m256i high = _mm256_srai_epi32(a, 15), low = _mm256_and_si256(a, _mm256_set1_epi32(0x7FFF));
    return _mm256_add_epi32(_mm256_mullo_epi32(high, b), mul(low, b));
}

[[gnu::target("avx2")]] inline __m256i each(const int32_t* v, int i) { return _mm256_set1_epi32(v[i]); }

// One step of a filter whose every step reads the word its step before wrote. p + ((c (u - p)) >> 15) is
// ((2^15 - c) p + c u) >> 15, since p 2^15 is a whole multiple: one multiply in the chain.
inline int64_t filterStep(int64_t keep, int64_t iir, int64_t p, int32_t u) {
    return std::clamp<int64_t>((keep * p + iir * u) >> 15, -32768, 32767);
}

// A channel's eight steps up to its two filters: the outputs, the all-pass values to write and the
// filters' inputs.
struct Front {
    __m128i y, apf1, apf2;
    alignas(32) int32_t same[8], diff[8];
    int16_t samePrev, diffPrev;
};

[[gnu::target("avx2")]] inline void front(const int32_t* v, int16_t* const* taps, uint32_t ch, bool fxEnable,
                                          const int16_t* x, Front& f) {
    const __m256i apf1Src = row(taps[11]), apf2Src = row(taps[13]);
    const __m256i comb = _mm256_add_epi32(
        _mm256_add_epi32(mul(each(v, COMB1_VOL), row(taps[6])), mul(each(v, COMB2_VOL), row(taps[7]))),
        _mm256_add_epi32(mul(each(v, COMB3_VOL), row(taps[8])), mul(each(v, COMB4_VOL), row(taps[9]))));
    const __m256i apf1 = _mm256_sub_epi32(comb, mul(each(v, APF1_VOL), apf1Src));
    const __m256i y1 = _mm256_add_epi32(apf1Src, mulWide(apf1, each(v, APF1_VOL)));
    const __m256i apf2 = _mm256_sub_epi32(y1, mul(each(v, APF2_VOL), apf2Src));
    f.y = clamped(_mm256_add_epi32(apf2Src, mulWide(apf2, each(v, APF2_VOL))));
    f.apf1 = clamped(apf1);
    f.apf2 = clamped(apf2);
    if (!fxEnable) return;
    const __m256i in = mul(each(v, ch == 0 ? IN_VOL_L : IN_VOL_R), row(x));
    _mm256_store_si256(reinterpret_cast<__m256i*>(f.same), _mm256_add_epi32(in, mul(each(v, WALL_VOL), row(taps[0]))));
    _mm256_store_si256(reinterpret_cast<__m256i*>(f.diff), _mm256_add_epi32(in, mul(each(v, WALL_VOL), row(taps[3]))));
    f.samePrev = taps[2][0];
    f.diffPrev = taps[5][0];
}

// The writes of a channel's eight steps, once every read of them is done.
void writeBack(int16_t* const* taps, const Front& f, const int16_t* sameOut, const int16_t* diffOut) {
    std::copy_n(sameOut, 8, taps[1]);
    std::copy_n(diffOut, 8, taps[4]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(taps[10]), f.apf1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(taps[12]), f.apf2);
}

} // namespace

bool spu2ReverbStepsHaveAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

[[gnu::target("avx2")]] void spu2ReverbEightStepsAvx2(const int32_t* v, int16_t* const* taps, uint32_t ch,
                                                      bool fxEnable, const int16_t* x, int16_t* y) {
    Front f;
    front(v, taps, ch, fxEnable, x, f);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y), f.y);
    if (!fxEnable) return;
    const int64_t iir = v[IIR_VOL], keep = 32768 - iir;
    int64_t p = f.samePrev, q = f.diffPrev;
    int16_t same[8], diff[8];
    for (int k = 0; k < 8; ++k) {
        same[k] = static_cast<int16_t>(p = filterStep(keep, iir, p, f.same[k]));
        diff[k] = static_cast<int16_t>(q = filterStep(keep, iir, q, f.diff[k]));
    }
    writeBack(taps, f, same, diff);
}

[[gnu::target("avx2")]] void spu2ReverbBothChannelsAvx2(const int32_t* v, int16_t* const* const (&taps)[2],
                                                        bool fxEnable, const int16_t* const (&x)[2],
                                                        int16_t* const (&y)[2]) {
    Front f[2];
    for (uint32_t ch = 0; ch < 2; ++ch) {
        front(v, taps[ch], ch, fxEnable, x[ch], f[ch]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y[ch]), f[ch].y);
    }
    if (!fxEnable) return;
    // The four filters side by side.
    const int64_t iir = v[IIR_VOL], keep = 32768 - iir;
    int64_t p0 = f[0].samePrev, q0 = f[0].diffPrev, p1 = f[1].samePrev, q1 = f[1].diffPrev;
    int16_t same[2][8], diff[2][8];
    for (int k = 0; k < 8; ++k) {
        same[0][k] = static_cast<int16_t>(p0 = filterStep(keep, iir, p0, f[0].same[k]));
        diff[0][k] = static_cast<int16_t>(q0 = filterStep(keep, iir, q0, f[0].diff[k]));
        same[1][k] = static_cast<int16_t>(p1 = filterStep(keep, iir, p1, f[1].same[k]));
        diff[1][k] = static_cast<int16_t>(q1 = filterStep(keep, iir, q1, f[1].diff[k]));
    }
    for (uint32_t ch = 0; ch < 2; ++ch) writeBack(taps[ch], f[ch], same[ch], diff[ch]);
}

} // namespace qor_spu2

#else

namespace qor_spu2 {
bool spu2ReverbStepsHaveAvx2() { return false; }
void spu2ReverbEightStepsAvx2(const int32_t*, int16_t* const*, uint32_t, bool, const int16_t*, int16_t*) {}
void spu2ReverbBothChannelsAvx2(const int32_t*, int16_t* const* const (&)[2], bool, const int16_t* const (&)[2],
                                int16_t* const (&)[2]) {}
} // namespace qor_spu2

#endif
