#include "spu2/voices/noise.h"

#include <array>

namespace qor_spu2 {
namespace {

constexpr std::array<uint8_t, 64> kNoiseFeedback = [] {
    std::array<uint8_t, 64> t{};
    for (uint32_t i = 0; i < 64; ++i) t[i] = 1 ^ (i & 1) ^ ((i >> 1) & 1) ^ ((i >> 2) & 1) ^ ((i >> 5) & 1);
    return t;
}();
constexpr uint32_t kNoiseAdd[4] = {0, 84, 140, 180};

// One step of the counter and output, held apart from the core.
inline void stepNoise(uint32_t clock, uint32_t& count, uint32_t& out) {
    const uint32_t limit = (0x8000u >> (clock >> 2)) << 16;
    const uint32_t add = kNoiseAdd[clock & 3];
    count += 0x10000 + add;
    if ((count & 0xFFFF) >= 210) count += 0x10000 - add;
    if (count >= limit) {
        // However often the counter passed the limit, the output shifts once.
        count %= limit;
        out = (out << 1) | kNoiseFeedback[(out >> 10) & 63];
    }
}

} // namespace

void spu2UpdateNoise(Spu2Core& c) { stepNoise(c.noiseClock, c.noiseCount, c.noiseOut); }

void spu2StepNoise(Spu2Core& c, uint32_t n, uint32_t* outputs) {
    uint32_t count = c.noiseCount, out = c.noiseOut;
    for (uint32_t t = 0; t < n; ++t) {
        if (outputs) outputs[t] = out;
        stepNoise(c.noiseClock, count, out);
    }
    c.noiseCount = count;
    c.noiseOut = out;
}

} // namespace qor_spu2
