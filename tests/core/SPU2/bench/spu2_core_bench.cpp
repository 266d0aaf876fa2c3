// The core's SPU2 against the SPU2 library on one 48-voice scene with reverb, and the audio output path
// (stretching and 5.1 expansion), each in multiples of real time on one core; the core-to-library ratio
// comes from the same run.
#include "core/SPU2/Spu2.h"
#include "core/SPU2/Spu2Output.h"
#include "core/audio/AudioStream.h"
#include "core/iop/state/IopState.h"
#include "tests/core/iop/iop_core_fixture.h"
#include "tests/spu2/random_scene.h"
#include "tests/spu2/spu2_test_library.h"

#include "common/Config.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>

namespace Host {
// An empty body for the host's error report, so a report made during a benchmark prints nothing.
void ReportErrorAsync(std::string_view, std::string_view) {}
} // namespace Host

namespace {

constexpr u32 kSeconds = 2;
constexpr u32 kSamples = 48000 * kSeconds;

// Has the same write and poke as LibraryRig, so one scene setup can drive either side. A poke sets
// the address before the data: 0x50010 goes out as 0x0005, then 0x0010.
struct CoreRig {
    void write(u32 offset, u16 value) { IopMemWrite16(0x1F900000 + offset, value); }
    void poke(u32 address, int16_t value) {
        write(0x1A8, static_cast<u16>(address >> 16));
        write(0x1AA, static_cast<u16>(address));
        write(0x1AC, static_cast<u16>(value));
    }
};
struct LibraryRig {
    spu2_test::Spu2Library& lib;
    void write(u32 offset, u16 value) { lib.write16(kSpu2RegisterBase + offset, value); }
    void poke(u32 address, int16_t value) {
        write(0x1A8, static_cast<u16>(address >> 16));
        write(0x1AA, static_cast<u16>(address));
        write(0x1AC, static_cast<u16>(value));
    }
};

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_CoreSpu2AgainstLibrary(benchmark::State& state) {
    spu2_test::Spu2Library lib;
    // The library is loaded first; if that returns an error text, the IOP is not reset. Either
    // failure skips the benchmark before anything is opened.
    if (!spu2_test::load_spu2_library(lib).empty() || !iop_test::reset_iop_hw()) {
        state.SkipWithError("no SPU2 library or IOP");
        return;
    }
    Spu2CoreInstall();
    EmuConfig.SPU2.Backend = 0;
    SPU2Open();
    // Without a stream the mixed frames stay with the mixer, where SPU2TakeFrames collects them
    // below.
    Spu2Output::DestroyStream();
    lib.open();
    // Two generators with one seed give both scenes the same draws; a single shared one would hand
    // the library the continuation of the core's sequence.
    std::mt19937 a(21), b(21);
    CoreRig core;
    LibraryRig library{lib};
    spu2_test::SceneOptions o;
    o.randomKeys = false;
    spu2_test::setUpScene(core, a, o);
    spu2_test::setUpScene(library, b, o);
    std::vector<float> frames(2 * 4096);
    double coreTime = 0, libraryTime = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        for (u32 done = 0; done < kSamples; done += 1024) {
            // A sample lasts 768 IOP cycles. The loop makes 94 rounds of 1024 samples, and the
            // library gets the same number of cycles, so the ratio compares equal work.
            iopRegs.cycle += 768 * 1024;
            SPU2Async();
            // Draining until nothing is left belongs to the timed work on both sides.
            while (SPU2TakeFrames(frames.data(), 4096) != 0) {
            }
        }
        coreTime += seconds_since(t);
        t = std::chrono::steady_clock::now();
        for (u32 done = 0; done < kSamples; done += 1024) {
            lib.advance(768 * 1024);
            while (lib.pull_output(frames.data(), 4096) != 0) {
            }
        }
        libraryTime += seconds_since(t);
    }
    // Five iterations stand for 10 seconds of audio; if a side needs 0.5 seconds for them, its
    // counter shows 20.
    const double audio = static_cast<double>(kSeconds) * static_cast<double>(state.iterations());
    state.counters["core_x_realtime"] = audio / coreTime;
    state.counters["library_x_realtime"] = audio / libraryTime;
    // Above 1 means the core took less time than the library.
    state.counters["core_speed_over_library"] = libraryTime / coreTime;
    lib.close();
    SPU2Close();
}
// The benchmark's own time covers both sides together, so the separate results are in the
// counters.
BENCHMARK(BM_CoreSpu2AgainstLibrary)->Unit(benchmark::kMillisecond)->Iterations(5);

// 64-frame chunks of a moving stereo signal through stretching and the 5.1 upmixer, read as a device would.
void BM_OutputPath(benchmark::State& state) {
    AudioStreamParameters p;
    p.expansion_mode = 4;
    p.buffer_ms = 200;
    // The null stream ignores expansion and stretching: a stream of the kind a device drains.
    struct Drained final : AudioStream {
        explicit Drained(const AudioStreamParameters& q) : AudioStream(48000, q) {
            BaseInitialize(CubebCopy(AudioExpansionMode::Surround51), true);
        }
    } stream(p);
    std::vector<float> chunk(2 * 64), out(6 * 64);
    // Kept across iterations so that the signal runs on without a jump at each new one.
    u32 t = 0;
    for (auto _ : state) {
        // 750 chunks of 64 frames make one second of audio, which is why iterations per second can
        // be reported as the multiple of real time.
        for (u32 c = 0; c < 48000 / 64; ++c) {
            for (u32 f = 0; f < 64; ++f, ++t) {
                // The channels carry different tones, about 237 Hz left and 130 Hz right, so the
                // upmixer gets a real stereo difference to work on.
                chunk[2 * f] = 0.4f * std::sin(t * 0.031f);
                chunk[2 * f + 1] = 0.4f * std::sin(t * 0.017f);
            }
            stream.WriteChunk(chunk.data());
            stream.ReadFrames(out.data(), 64);
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OutputPath)->Unit(benchmark::kMillisecond);

} // namespace
