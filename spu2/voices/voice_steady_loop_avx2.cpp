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

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i everyLane(const int16_t* p) {
    long long v;
    std::memcpy(&v, p, 8);
    return _mm256_set1_epi64x(v);
}

// Four 64-bit rows into the lanes of one register: loads that broadcast and blends, off the shuffle port.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i fourRows(const int16_t* a, const int16_t* b, const int16_t* c,
                                                                   const int16_t* d) {
    const __m256i ab = _mm256_blend_epi32(everyLane(a), everyLane(b), 0x0C);
    const __m256i cd = _mm256_blend_epi32(everyLane(c), everyLane(d), 0xC0);
    return _mm256_blend_epi32(ab, cd, 0xF0);
}

// Each product of four samples' four taps shifted right by 15, in 16 bits: every tap is under 1.0, so the
// shifted product fits, and its bits are the high half doubled with the low half's top bit below.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i shiftedProducts(const int16_t* row, const uint32_t* q) {
    auto at = [&](int i) { return row + (q[i] >> 12); };
    auto taps = [&](int i) { return kGaussTable[(q[i] >> 4) & 0xFF].data(); };
    const __m256i x = fourRows(at(0), at(1), at(2), at(3));
    const __m256i k = fourRows(taps(0), taps(1), taps(2), taps(3));
    const __m256i lo = _mm256_mullo_epi16(x, k), hi = _mm256_mulhi_epi16(x, k);
    return _mm256_or_si256(_mm256_slli_epi16(hi, 1), _mm256_srli_epi16(lo, 15));
}

// Eight samples' interpolations in order, sample i at pitch counter q + i p.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i interpolateEight(const int16_t* row, uint32_t q, uint32_t p) {
    const uint32_t at[8] = {q, q + p, q + 2 * p, q + 3 * p, q + 4 * p, q + 5 * p, q + 6 * p, q + 7 * p};
    const __m256i ones = _mm256_set1_epi16(1);
    // Pairs of taps summed: samples 0, 1 | 2, 3 and 4, 5 | 6, 7, two lanes each.
    const __m256i a = _mm256_madd_epi16(shiftedProducts(row, at), ones);
    const __m256i b = _mm256_madd_epi16(shiftedProducts(row, at + 4), ones);
    // Lanes of 128 bits: [0 1 4 5 | 2 3 6 7], then in order.
    return _mm256_permute4x64_epi64(_mm256_hadd_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0));
}

// Exact products of 32-bit lanes that hold 16-bit values, `b`'s upper halves 0: one multiply-add.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i mul16(__m256i a, __m256i b) { return _mm256_madd_epi16(a, b); }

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
    // Levels lie in [0, 0x7FFF] and volumes are 16-bit, so each lane's upper half is 0 for the multiply-add.
    const __m256i volLeft = _mm256_set1_epi32(l.volLeft & 0xFFFF), volRight = _mm256_set1_epi32(l.volRight & 0xFFFF);
    const __m256i flatLevel = _mm256_set1_epi32(l.level);
    const int16_t* const row = l.row;
    const uint32_t* const noise = l.noise;
    const int32_t* const levels = l.levels;
    int32_t* const outs = l.lastOuts;
    int32_t* const memory = l.memory;
    uint32_t* const left = l.sides[0];
    uint32_t* const right = l.sides[1];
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
        o = _mm256_srai_epi32(mul16(sample, level), 15);
        if constexpr (kOuts) store8(outs + t, o);
        if constexpr (kMemory) store8(memory + t, o);
        if (left) store8(left + t, _mm256_add_epi32(load8(left + t), _mm256_srai_epi32(mul16(o, volLeft), 15)));
        if (right) store8(right + t, _mm256_add_epi32(load8(right + t), _mm256_srai_epi32(mul16(o, volRight), 15)));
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
