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

} // namespace

void spu2UpdateNoise(Spu2Core& c) {
    const uint32_t clock = c.noiseClock;
    const uint32_t limit = (0x8000u >> (clock >> 2)) << 16;
    const uint32_t add = kNoiseAdd[clock & 3];
    c.noiseCount += 0x10000 + add;
    if ((c.noiseCount & 0xFFFF) >= 210) c.noiseCount += 0x10000 - add;
    if (c.noiseCount >= limit) {
        // However often the counter passed the limit, the output shifts once.
        c.noiseCount %= limit;
        c.noiseOut = (c.noiseOut << 1) | kNoiseFeedback[(c.noiseOut >> 10) & 63];
    }
}

} // namespace qor_spu2
