// The overlays' cost per frame (texts and drawing of the performance block with every line and the graph,
// and of every overlay of a running VM) against an empty frame, and the frame time while 128 covers load in the background against none loading.
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/ImGuiOverlays.h"
#include "core/SIO/Pad/PadSlots.h"
#include "core/VMManager/VMManager.h"
#include "tests/core/ImGui/imgui_test_context.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

// Frames while the loader decodes: each frame uploads what is ready; the worst frame is reported.
void frames(benchmark::State& state, bool load, int min_frames = 60) {
    imgui_test::OverlayContext overlay;
    qor_test::TempDir dir("qor-cover-bench");
    const std::string placeholder = dir.file("p.png");
    std::system(("convert -size 4x4 xc:red PNG32:" + placeholder).c_str());
    std::vector<std::string> covers;
    for (int i = 0; i < 128; ++i) covers.push_back(dir.file("c" + std::to_string(i) + ".png"));
    // One 512 x 512 cover, copied: decoding is the work, not the file system.
    std::system(("convert -size 512x512 plasma:fractal PNG32:" + covers[0] + " 2>/dev/null").c_str());
    for (int i = 1; i < 128; ++i) std::system(("cp " + covers[0] + " " + covers[i]).c_str());
    double worst = 0.0, total = 0.0;
    u64 n = 0;
    std::vector<double> upload_frames;
    for (auto _ : state) {
        state.PauseTiming();
        ImGuiFullscreen::Initialize(placeholder.c_str());
        if (load)
            for (const std::string& c : covers) ImGuiFullscreen::GetCachedTexture(c);
        state.ResumeTiming();
        // Frames until every cover is uploaded (at least min_frames), each timed.
        for (int f = 0; f < min_frames || ImGuiFullscreen::HasPendingTextures(); ++f) {
            const auto t0 = std::chrono::steady_clock::now();
            ImGuiManager::SkipFrame();
            const size_t uploaded = ImGuiFullscreen::UploadAsyncTextures();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            worst = std::max(worst, ms);
            if (uploaded) upload_frames.push_back(ms);
            total += ms;
            ++n;
        }
        state.PauseTiming();
        ImGuiFullscreen::Shutdown(true);
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
    // The worst frame over many is mostly the scheduler on a loaded machine; the frames that uploaded show
    // what the uploads cost.
    std::sort(upload_frames.begin(), upload_frames.end());
    state.counters["upload_frames"] = static_cast<double>(upload_frames.size());
    state.counters["upload_median_ms"] = upload_frames.empty() ? 0.0 : upload_frames[upload_frames.size() / 2];
    state.counters["upload_worst_ms"] = upload_frames.empty() ? 0.0 : upload_frames.back();
    state.counters["mean_ms"] = n ? total / static_cast<double>(n) : 0.0;
    state.counters["frames"] = static_cast<double>(n) / static_cast<double>(state.iterations());
}

void BM_FramesWithoutCovers(benchmark::State& state) { frames(state, false); }
void BM_FramesWhile128CoversLoad(benchmark::State& state) { frames(state, true); }
// As many quiet frames as a load takes: its worst frame shows what the scheduler alone costs over that long.
void BM_AsManyFramesWithoutCovers(benchmark::State& state) { frames(state, false, 500000); }
BENCHMARK(BM_FramesWithoutCovers)->Iterations(5);
BENCHMARK(BM_FramesWhile128CoversLoad)->Iterations(5);
BENCHMARK(BM_AsManyFramesWithoutCovers)->Iterations(5);

} // namespace
