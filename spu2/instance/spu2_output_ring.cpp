/*
 * Turns mixed integer frames into high-passed floats and carries them from the mixer to the audio
 * thread without a lock. Each side publishes its own position with a release store once it is done
 * with the samples, and the other side reads it with acquire. The positions are masked only when
 * they index the ring, so their difference is the fill level and a full ring differs from an empty
 * one. The filter's memory links one call to the next, so frames must arrive in playing order.
 */
#include "spu2/instance/spu2_output_ring.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qor_spu2 {
namespace {

#if !defined(__SSE2__)
// A constant input dies away: a step from 0 to 0.5 gives 0.5, then 0.4975, then about 0.495. The
// output is remembered before any clamping.
float highPass(float x, float& prevIn, float& prevOut) {
    // The product first, then the difference: the filter's single-precision order.
    const float scaled = prevOut * 0.995f;
    const float y = scaled + (x - prevIn);
    prevIn = x;
    prevOut = y;
    return y;
}

float toUnit(int32_t v) {
    return static_cast<float>(std::clamp(v, -32768, 32767)) / 32767.0f;
}

// Needed after the filter, whose output can leave the range: an input jump from -1 to 1 alone adds
// 2.
float clampUnit(float y) {
    if (!(y > -1.0f)) y = -1.0f;
    return std::min(y, 1.0f);
}
#endif

} // namespace

void spu2EmitFrames(Spu2Instance& s, const int32_t (*frames)[2], uint32_t count) {
    uint64_t write = s.ringWrite.load(std::memory_order_relaxed);
    const uint64_t read = s.ringRead.load(std::memory_order_acquire);
    // Frames past a full ring are dropped; the filter steps on through them.
    const uint64_t room = kRingFrames - std::min<uint64_t>(write - read, kRingFrames);
    float* ring = s.ring.get();
#if defined(__SSE2__)
    // Both sides in two lanes, each operation the one the scalar form takes, in the same order.
    __m128 prevIn = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.dcPrevIn)));
    __m128 prevOut = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.dcPrevOut)));
    for (uint32_t f = 0; f < count; ++f) {
        const __m128 x = _mm_div_ps(_mm_setr_ps(static_cast<float>(std::clamp(frames[f][0], -32768, 32767)),
                                                static_cast<float>(std::clamp(frames[f][1], -32768, 32767)), 0.0f, 0.0f),
                                    _mm_set1_ps(32767.0f));
        const __m128 y = _mm_add_ps(_mm_mul_ps(prevOut, _mm_set1_ps(0.995f)), _mm_sub_ps(x, prevIn));
        prevIn = x;
        prevOut = y;
        if (f >= room) continue;
        // max(y, -1) gives -1 for NaN as !(y > -1) does; min(1, y) gives y unless 1 < y.
        const __m128 clamped = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(y, _mm_set1_ps(-1.0f)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(ring + 2 * ((write + f) & (kRingFrames - 1))), _mm_castps_si128(clamped));
    }
    // The loop keeps the filter's memory in registers, so it has to be written back for the next
    // call, dropped frames included.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(s.dcPrevIn), _mm_castps_si128(prevIn));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(s.dcPrevOut), _mm_castps_si128(prevOut));
#else
    for (uint32_t f = 0; f < count; ++f) {
        const float l = highPass(toUnit(frames[f][0]), s.dcPrevIn[0], s.dcPrevOut[0]);
        const float r = highPass(toUnit(frames[f][1]), s.dcPrevIn[1], s.dcPrevOut[1]);
        if (f >= room) continue;
        float* frame = ring + 2 * ((write + f) & (kRingFrames - 1));
        frame[0] = clampUnit(l);
        frame[1] = clampUnit(r);
    }
#endif
    // With 0x3FFFE frames waiting and a count of 4, room is 2: the first two frames are stored and
    // the position moves by 2.
    write += std::min<uint64_t>(count, room);
    s.ringWrite.store(write, std::memory_order_release);
}

void spu2EmitFrame(Spu2Instance& s, int32_t left, int32_t right) {
    const int32_t frame[1][2] = {{left, right}};
    spu2EmitFrames(s, frame, 1);
}

uint64_t spu2PullFrames(Spu2Instance& s, float* destination, uint32_t frames) {
    const uint64_t read = s.ringRead.load(std::memory_order_relaxed);
    const uint64_t write = s.ringWrite.load(std::memory_order_acquire);
    // When fewer frames are waiting than asked for, the rest of the destination is left untouched.
    const uint64_t n = std::min<uint64_t>(write - read, frames);
    const float* ring = s.ring.get();
    for (uint64_t k = 0; k < n; ++k) {
        const float* frame = ring + 2 * ((read + k) & (kRingFrames - 1));
        destination[2 * k] = frame[0];
        destination[2 * k + 1] = frame[1];
    }
    // Stored after the copy, because it gives the slots back to the mixer to overwrite.
    s.ringRead.store(read + n, std::memory_order_release);
    return n;
}

} // namespace qor_spu2
