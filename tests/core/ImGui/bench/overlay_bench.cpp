// The overlays' cost per frame (texts and drawing of the performance block with every line and the graph,
// and of every overlay of a running VM) against an empty frame, and the frame time while 128 covers load in
// the background against none loading, in bare frames (begin and upload only); the full-screen interface's
// benchmarks have the same with the game grid drawn.
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/ImGuiOverlays.h"
#include "core/SIO/Pad/PadSlots.h"
#include "core/VMManager/VMManager.h"
#include "tests/core/ImGui/bench/bench_covers.h"
#include "tests/core/ImGui/bench/frame_stats.h"
#include "tests/core/ImGui/imgui_test_context.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void all_lines_on() {
    GSConfig.OsdShowFPS = GSConfig.OsdShowVPS = GSConfig.OsdShowSpeed = GSConfig.OsdShowVersion = true;
    GSConfig.OsdShowGSStats = GSConfig.OsdShowResolution = GSConfig.OsdShowHardwareInfo = true;
    GSConfig.OsdShowCPU = GSConfig.OsdShowGPU = GSConfig.OsdShowGPUStats = GSConfig.OsdShowFrameTimes = true;
    GSConfig.OsdBoldText = true;
    GSConfig.OsdPerformancePos = 3;
}

void BM_EmptyFrame(benchmark::State& state) {
    imgui_test::OverlayContext overlay;
    for (auto _ : state) ImGuiManager::SkipFrame();
}
BENCHMARK(BM_EmptyFrame);

void BM_FrameWithPerformanceOverlay(benchmark::State& state) {
    imgui_test::OverlayContext overlay;
    all_lines_on();
    for (auto _ : state) {
        ImGuiManager::SkipFrame();
        ImGuiOverlays::DrawPerformanceOverlay(10.0f);
    }
    GSConfig = {};
}
BENCHMARK(BM_FrameWithPerformanceOverlay);

// Every overlay of a running VM: the performance block, the indicator, the settings codes and the input
// overlay with a pad whose buttons are held.
void BM_FrameWithEveryOverlay(benchmark::State& state) {
    imgui_test::OverlayContext overlay;
    all_lines_on();
    GSConfig.OsdShowIndicators = GSConfig.OsdShowSettings = GSConfig.OsdShowInputs = true;
    VMManager::Internal::SetStateDirectly(VMState::Running);
    Pad::CreatePadDevice(0, 1, 0);
    for (u32 b = 0; b < 8; ++b) Pad::SetPadInput(0, b, 1.0f);
    for (auto _ : state) {
        ImGuiManager::SkipFrame();
        ImGuiOverlays::RenderOverlays();
    }
    Pad::DestroyAllPads();
    VMManager::Internal::SetStateDirectly(VMState::None);
    GSConfig = {};
}
BENCHMARK(BM_FrameWithEveryOverlay);

struct Covers {
    qor_test::TempDir dir{"qor-cover-bench"};
    std::string placeholder = dir.file("p.png");
    std::vector<std::string> paths;
    Covers() {
        for (int i = 0; i < 128; ++i) paths.push_back(dir.file("c" + std::to_string(i) + ".png"));
        imgui_bench::make_covers(placeholder, paths);
    }
};

struct FrameRun {
    bool load = false; // the 128 covers load during the frames
    int min_frames = 60;
};

// Frames while the loader decodes: each frame uploads what is ready; the worst frame is reported with what
// the thread did in it.
void frames(benchmark::State& state, const FrameRun& run) {
    imgui_test::OverlayContext overlay;
    static Covers covers;
    imgui_bench::FrameStats stats;
    for (auto _ : state) {
        state.PauseTiming();
        ImGuiFullscreen::Initialize(covers.placeholder.c_str());
        if (run.load)
            for (const std::string& c : covers.paths) ImGuiFullscreen::GetCachedTexture(c);
        state.ResumeTiming();
        // Frames until every cover is uploaded (at least min_frames), each timed.
        imgui_bench::ThreadClock clock;
        for (int f = 0; f < run.min_frames || ImGuiFullscreen::HasPendingTextures(); ++f) {
            ImGuiManager::SkipFrame();
            const size_t uploaded = ImGuiFullscreen::UploadAsyncTextures();
            const imgui_bench::ThreadSample t = clock.lap();
            stats.add(t, uploaded != 0);
        }
        state.PauseTiming();
        ImGuiFullscreen::Shutdown(true);
        state.ResumeTiming();
    }
    stats.report(state);
}

void BM_FramesWithoutCovers(benchmark::State& state) { frames(state, {}); }
void BM_FramesWhile128CoversLoad(benchmark::State& state) { frames(state, {.load = true}); }
// As many quiet frames as a load takes: its worst frame shows what the scheduler alone costs over that long.
void BM_AsManyFramesWithoutCovers(benchmark::State& state) { frames(state, {.min_frames = 500000}); }
BENCHMARK(BM_FramesWithoutCovers)->Iterations(5);
BENCHMARK(BM_FramesWhile128CoversLoad)->Iterations(5);
BENCHMARK(BM_AsManyFramesWithoutCovers)->Iterations(5);

} // namespace
