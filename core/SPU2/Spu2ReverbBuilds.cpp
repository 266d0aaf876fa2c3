#include "core/SPU2/Spu2ReverbBuilds.h"

#include "spu2/mixer/reverb_resampler.h"

#include <immintrin.h>

#include <algorithm>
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

// Windows two entries apart, sixteen at once, one per lane, in the same sixteen-lane order as filter16:
// lane m of a window sums taps m, m + 16 and m + 32 in turn; only the even lanes and lane 3 (the centre, tap
// 19) carry terms, and the lanes then meet in four rounds of saturating pairs. Window j reads its even
// entries from the even row's j..j+19 and its centre from the odd row's j+9.
constexpr u32 kChunk = 64;
constexpr u32 kRowLength = kChunk + 24;

[[gnu::target("avx2")]] __m128i load128(const s16* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The even and odd entries of x[0, entries) into rows of kRowLength, zeros after.
[[gnu::target("avx2")]] void split_rows(const s16* x, u32 entries, s16* even, s16* odd) {
    u32 i = 0;
    for (; 2 * i + 16 <= entries; i += 8) {
        const __m128i a = load128(x + 2 * i), b = load128(x + 2 * i + 8);
        const __m128i evens = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(even + i), evens);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(odd + i), _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)));
    }
    for (; i < kRowLength; ++i) {
        even[i] = 2 * i < entries ? x[2 * i] : 0;
        odd[i] = 2 * i + 1 < entries ? x[2 * i + 1] : 0;
    }
}

[[gnu::target("avx2")]] __m256i term(const Taps16& t, const s16* row, int k) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + k / 2));
    return _mm256_mulhrs_epi16(in, _mm256_set1_epi16(t.group[k / 16][k % 16]));
}

[[gnu::target("avx2")]] __m256i lane_sum(const Taps16& t, const s16* even, int m) {
    __m256i acc = term(t, even, m);
    for (int k = m + 16; k <= 38; k += 16) acc = _mm256_adds_epi16(acc, term(t, even, k));
    return acc;
}

[[gnu::target("avx2")]] __m256i sixteen_windows(const Taps16& t, const s16* even, const s16* odd) {
    const __m256i centre = _mm256_mulhrs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(odd + 9)),
                                               _mm256_set1_epi16(t.group[1][3]));
    // Round one leaves each even lane alone but lane 2, which meets the centre.
    const __m256i c0 = _mm256_adds_epi16(lane_sum(t, even, 0), _mm256_adds_epi16(lane_sum(t, even, 2), centre));
    const __m256i c1 = _mm256_adds_epi16(lane_sum(t, even, 4), lane_sum(t, even, 6));
    const __m256i c2 = _mm256_adds_epi16(lane_sum(t, even, 8), lane_sum(t, even, 10));
    const __m256i c3 = _mm256_adds_epi16(lane_sum(t, even, 12), lane_sum(t, even, 14));
    return _mm256_adds_epi16(_mm256_adds_epi16(c0, c1), _mm256_adds_epi16(c2, c3));
}

[[gnu::target("avx2")]] void every_other(const Taps16& t, const s16* x, u32 count, s16* out) {
    alignas(32) s16 even[kRowLength], odd[kRowLength], lanes[kChunk];
    for (u32 done = 0; done < count; done += kChunk) {
        const u32 m = std::min(kChunk, count - done);
        // The windows end at entry 2 (m - 1) + 38.
        split_rows(x + 2 * done, 2 * m + 37, even, odd);
        for (u32 j = 0; j < m; j += 16)
            _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + j), sixteen_windows(t, even + j, odd + j));
        std::copy_n(lanes, m, out + done);
    }
}

constexpr qor_spu2::ResamplerBuild kAvx2Build{Spu2ReverbDownsampleAvx2, Spu2ReverbUpsampleAvx2,
                                              Spu2ReverbDownsampleEveryOtherAvx2, Spu2ReverbUpsampleEveryOtherAvx2};

} // namespace

s16 Spu2ReverbDownsampleAvx2(const s16* window) {
    return filter16(kDown, window);
}
s16 Spu2ReverbUpsampleAvx2(const s16* window) {
    return filter16(kUp, window);
}
void Spu2ReverbDownsampleEveryOtherAvx2(const s16* x, u32 count, s16* out) {
    every_other(kDown, x, count, out);
}
void Spu2ReverbUpsampleEveryOtherAvx2(const s16* x, u32 count, s16* out) {
    every_other(kUp, x, count, out);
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
