// Built for AVX2 only inside these functions: the caller checks the processor first. Every product fits
// 32 bits (interpolated samples, levels and volumes all fit 16), so 32-bit multiplies give the portable
// loop's values exactly.
#include "spu2/voices/voice_steady_loop.h"

#include "spu2/voices/gauss_table.h"

#include <array>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qor_spu2 {
namespace {

[[gnu::target("avx2")]] inline __m256i load8(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

[[gnu::target("avx2")]] inline void store8(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

inline int64_t four(const int16_t* p) {
    int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The four taps' products of four samples (0 and 2 in `even`, 1 and 3 in `odd`, lane by lane), shifted.
[[gnu::target("avx2"), gnu::always_inline]] inline void products(const int16_t* row, const uint32_t* q, __m256i& even, __m256i& odd) {
    auto at = [&](int i) { return four(row + (q[i] >> 12)); };
    auto taps = [&](int i) { return four(kGaussTable[(q[i] >> 4) & 0xFF].data()); };
    // 64-bit lanes: samples 0, 1 | 2, 3.
    const __m256i x = _mm256_setr_epi64x(at(0), at(1), at(2), at(3));
    const __m256i k = _mm256_setr_epi64x(taps(0), taps(1), taps(2), taps(3));
    const __m256i lo = _mm256_mullo_epi16(x, k), hi = _mm256_mulhi_epi16(x, k);
    even = _mm256_srai_epi32(_mm256_unpacklo_epi16(lo, hi), 15);
    odd = _mm256_srai_epi32(_mm256_unpackhi_epi16(lo, hi), 15);
}

// Eight samples' interpolations in order, sample i at pitch counter q + i p.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i interpolateEight(const int16_t* row, uint32_t q, uint32_t p) {
    const uint32_t at[8] = {q, q + p, q + 2 * p, q + 3 * p, q + 4 * p, q + 5 * p, q + 6 * p, q + 7 * p};
    __m256i a, b, c, d;
    products(row, at, a, b);     // a: 0 | 2, b: 1 | 3
    products(row, at + 4, c, d); // c: 4 | 6, d: 5 | 7
    // Lanes of 128 bits: [0 1 4 5 | 2 3 6 7], then in order.
    const __m256i sums = _mm256_hadd_epi32(_mm256_hadd_epi32(a, b), _mm256_hadd_epi32(c, d));
    return _mm256_permute4x64_epi64(sums, _MM_SHUFFLE(3, 1, 2, 0));
}

} // namespace

VoiceLoopBuild spu2BestVoiceLoop() {
    static const VoiceLoopBuild best = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? VoiceLoopBuild::Avx2 : VoiceLoopBuild::Portable;
    }();
    return best;
}

namespace {

// One build of the loop for each kind of voice, so that its invariants stay out of it: the sample's source,
// whether the level moves, and which outputs are kept. Only the open gates' rows are added to.
template <bool kNoise, bool kLevels, bool kOuts, bool kMemory>
[[gnu::target("avx2")]] int32_t steadyLoop(const SteadyLoop& l, uint32_t count) {
    const __m256i volLeft = _mm256_set1_epi32(l.volLeft), volRight = _mm256_set1_epi32(l.volRight);
    const __m256i flatLevel = _mm256_set1_epi32(l.level);
    const int16_t* const row = l.row;
    const uint32_t* const noise = l.noise;
    const int32_t* const levels = l.levels;
    int32_t* const outs = l.lastOuts;
    int32_t* const memory = l.memory;
    uint32_t* lefts[2] = {};
    uint32_t* rights[2] = {};
    int leftCount = 0, rightCount = 0;
    for (int r = 0; r < 4; ++r) {
        if (!l.sums[r]) continue;
        if (r & 1)
            rights[rightCount++] = l.sums[r];
        else
            lefts[leftCount++] = l.sums[r];
    }
    __m256i o = _mm256_setzero_si256();
    const uint32_t pitch = l.pitch;
    uint32_t position = l.position;
    for (uint32_t t = 0; t < count; t += 8, position += 8 * pitch) {
        __m256i sample;
        if constexpr (kNoise)
            sample = _mm256_srai_epi32(_mm256_slli_epi32(load8(noise + t), 16), 16);
        else
            sample = interpolateEight(row, position, pitch);
        const __m256i level = kLevels ? load8(levels + t) : flatLevel;
        o = _mm256_srai_epi32(_mm256_mullo_epi32(sample, level), 15);
        if constexpr (kOuts) store8(outs + t, o);
        if constexpr (kMemory) store8(memory + t, o);
        const __m256i left = _mm256_srai_epi32(_mm256_mullo_epi32(o, volLeft), 15);
        const __m256i right = _mm256_srai_epi32(_mm256_mullo_epi32(o, volRight), 15);
        for (int r = 0; r < leftCount; ++r) store8(lefts[r] + t, _mm256_add_epi32(load8(lefts[r] + t), left));
        for (int r = 0; r < rightCount; ++r) store8(rights[r] + t, _mm256_add_epi32(load8(rights[r] + t), right));
    }
    return _mm256_extract_epi32(o, 7);
}

using SteadyLoopBuild = int32_t (*)(const SteadyLoop&, uint32_t);

template <int kKind>
constexpr SteadyLoopBuild steadyLoopOfKind() {
    return &steadyLoop<(kKind & 1) != 0, (kKind & 2) != 0, (kKind & 4) != 0, (kKind & 8) != 0>;
}

template <int... kKinds>
constexpr auto steadyLoopTable(std::integer_sequence<int, kKinds...>) {
    return std::array<SteadyLoopBuild, sizeof...(kKinds)>{steadyLoopOfKind<kKinds>()...};
}

constexpr auto kSteadyLoops = steadyLoopTable(std::make_integer_sequence<int, 16>{});

} // namespace

int32_t spu2SteadyLoopAvx2(const SteadyLoop& l, uint32_t count) {
    const int kind = (l.noise ? 1 : 0) | (l.levels ? 2 : 0) | (l.lastOuts ? 4 : 0) | (l.memory ? 8 : 0);
    return kSteadyLoops[kind](l, count);
}

} // namespace qor_spu2

#else

namespace qor_spu2 {
VoiceLoopBuild spu2BestVoiceLoop() { return VoiceLoopBuild::Portable; }
int32_t spu2SteadyLoopAvx2(const SteadyLoop&, uint32_t) { return 0; }
} // namespace qor_spu2

#endif
