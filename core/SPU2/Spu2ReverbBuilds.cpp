#include "core/SPU2/Spu2ReverbBuilds.h"

#include "spu2/mixer/reverb_resampler.h"

#include <immintrin.h>

#include <array>

namespace {

// Three groups of sixteen coefficients: the 39 taps, then weight 0 to the 48th.
struct Taps16 {
    alignas(32) s16 group[3][16];
};

constexpr Taps16 make_taps(bool up) {
    Taps16 t{};
    for (int k = 0; k < 39; ++k) {
        const int v = qor_spu2::kResampleTaps[k];
        t.group[k / 16][k % 16] = static_cast<s16>(k == 19 ? (up ? 32767 : v) : (up ? 2 * v : v));
    }
    return t;
}

constexpr Taps16 kDown = make_taps(false);
constexpr Taps16 kUp = make_taps(true);

// Rounded Q15 terms summed in sixteen lanes with 16-bit saturation, group after group, then the lanes in
// four rounds of saturating pairs. The last group loads only the window's last eight entries: the eight
// beyond weigh nothing and may lie past the window's buffer.
[[gnu::target("avx2")]] s16 filter16(const Taps16& t, const s16* x) {
    const auto* k = reinterpret_cast<const __m256i*>(t.group);
    __m256i acc = _mm256_mulhrs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)), _mm256_load_si256(k));
    acc = _mm256_adds_epi16(acc, _mm256_mulhrs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 16)),
                                                     _mm256_load_si256(k + 1)));
    const __m256i last = _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 32)));
    acc = _mm256_adds_epi16(acc, _mm256_mulhrs_epi16(last, _mm256_load_si256(k + 2)));
    acc = _mm256_hadds_epi16(acc, acc); // pairs, in each half
    acc = _mm256_hadds_epi16(acc, acc); // fours
    acc = _mm256_hadds_epi16(acc, acc); // eights
    const __m128i low = _mm256_castsi256_si128(acc), high = _mm256_extracti128_si256(acc, 1);
    return static_cast<s16>(_mm_extract_epi16(_mm_adds_epi16(low, high), 0));
}

constexpr qor_spu2::ResamplerBuild kAvx2Build{Spu2ReverbDownsampleAvx2, Spu2ReverbUpsampleAvx2};

} // namespace

s16 Spu2ReverbDownsampleAvx2(const s16* window) {
    return filter16(kDown, window);
}
s16 Spu2ReverbUpsampleAvx2(const s16* window) {
    return filter16(kUp, window);
}

Spu2VectorLevel Spu2DetectVectorLevel() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return Spu2VectorLevel::Avx2;
    if (__builtin_cpu_supports("avx")) return Spu2VectorLevel::Avx;
    return Spu2VectorLevel::Sse41;
}

void Spu2SelectReverbBuild(Spu2VectorLevel level) {
    qor_spu2::spu2UseResamplerBuild(level == Spu2VectorLevel::Avx2 ? &kAvx2Build : nullptr);
}
