#include "spu2/instance/spu2_output_ring.h"

#include <algorithm>

namespace qor_spu2 {
namespace {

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

float clampUnit(float y) {
    if (!(y > -1.0f)) y = -1.0f;
    return std::min(y, 1.0f);
}

} // namespace

void spu2EmitFrame(Spu2Instance& s, int32_t left, int32_t right) {
    const float l = highPass(toUnit(left), s.dcPrevIn[0], s.dcPrevOut[0]);
    const float r = highPass(toUnit(right), s.dcPrevIn[1], s.dcPrevOut[1]);
    const uint64_t write = s.ringWrite.load(std::memory_order_relaxed);
    const uint64_t read = s.ringRead.load(std::memory_order_acquire);
    if (write - read >= kRingFrames) return;
    float* frame = s.ring.get() + 2 * (write & (kRingFrames - 1));
    frame[0] = clampUnit(l);
    frame[1] = clampUnit(r);
    s.ringWrite.store(write + 1, std::memory_order_release);
}

uint64_t spu2PullFrames(Spu2Instance& s, float* destination, uint32_t frames) {
    const uint64_t read = s.ringRead.load(std::memory_order_relaxed);
    const uint64_t write = s.ringWrite.load(std::memory_order_acquire);
    const uint64_t n = std::min<uint64_t>(write - read, frames);
    const float* ring = s.ring.get();
    for (uint64_t k = 0; k < n; ++k) {
        const float* frame = ring + 2 * ((read + k) & (kRingFrames - 1));
        destination[2 * k] = frame[0];
        destination[2 * k + 1] = frame[1];
    }
    s.ringRead.store(read + n, std::memory_order_release);
    return n;
}

} // namespace qor_spu2
