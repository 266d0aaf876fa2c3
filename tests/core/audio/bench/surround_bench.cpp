// The surround upmixer on 48 kHz stereo noise into 5.1, 512-frame blocks: the counter is how many times
// faster than real time one core runs it.
#include <benchmark/benchmark.h>

#include "core/audio/SurroundDecoder.h"

#include <vector>

namespace {

void BM_Surround51(benchmark::State& state) {
    constexpr u32 kN = 512;
    qor::audio::SurroundDecoder d(2, kN);
    std::vector<float> in(2 * kN);
    u32 s = 1;
    for (float& v : in) v = static_cast<float>((s = s * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
    for (auto _ : state) benchmark::DoNotOptimize(d.Decode(in.data()));
    // Each block is kN frames of 48 kHz audio.
    state.counters["realtime_factor"] = benchmark::Counter(static_cast<double>(kN) / 48000.0,
                                                           benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Surround51);

} // namespace
