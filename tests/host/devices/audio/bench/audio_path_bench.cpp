// The audio path's cost per second of audio: 47 blocks of 1024 frames through the frame queue, and into a WAV.
#include "host/devices/audio/audio_frame_queue.h"
#include "host/devices/audio/wav_writer.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kBlock = 1024;
constexpr uint32_t kSecond = 48000;

std::vector<float> tone_block() {
    std::vector<float> f(kBlock * 2);
    for (uint32_t i = 0; i < kBlock; ++i) f[2 * i] = f[2 * i + 1] = float(0.5 * std::sin(i * 0.0576));
    return f;
}

// Put a second in blocks, take it out in the feed's 512-frame steps.
void BM_FrameQueueOneSecond(benchmark::State& state) {
    qor_host::AudioFrameQueue q(kSecond);
    const std::vector<float> block = tone_block();
    std::vector<float> out(512 * 2);
    for (auto _ : state) {
        for (uint32_t done = 0; done < kSecond; done += kBlock) {
            q.put(block.data(), kBlock);
            while (q.take(out.data(), 512) != 0) {
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["seconds_of_audio_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameQueueOneSecond);

void BM_WavWriterOneSecond(benchmark::State& state) {
    const qor_test::TempDir tmp("qor-audio-bench");
    const std::filesystem::path path = tmp / "one-second.wav";
    const std::vector<float> block = tone_block();
    qor_host::WavWriter w;
    std::string error;
    if (!w.open(path, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        for (uint32_t done = 0; done < kSecond; done += kBlock) w.write(block.data(), kBlock);
        if (w.frames_written() > 48000ull * 600) { // keep the file small: start over
            w.close();
            w.open(path, error);
        }
    }
    w.close();
    std::filesystem::remove(path);
    state.counters["seconds_of_audio_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WavWriterOneSecond);

} // namespace
