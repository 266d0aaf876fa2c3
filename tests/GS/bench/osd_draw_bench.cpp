// The cost of one overlay frame with 20 on-screen messages queued: the queue drained, the boxes and
// their text laid out and Dear ImGui's draw data made, over a headless device of 1280 x 720. A 60 Hz
// frame is 16,667 us; the target is under 2% of it.
#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/Common/GSDevice.h"
#include "tests/GS/gs_overlay_fonts.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace {

void osd_frame(benchmark::State& state) {
    GSConfig = {};
    EmuConfig.GS = GSConfig;
    g_gs_device = std::make_unique<GSDevice>();
    g_gs_device->ResizeWindow(1280, 720, 1.0f);
    const std::vector<u8> font = gs_test::use_overlay_fonts();
    if (!ImGuiManager::Initialize()) {
        state.SkipWithError("the overlay did not open");
        return;
    }
    ImGuiManager::NewFrame();
    const int messages = int(state.range(0));
    for (auto _ : state) {
        // Refreshing every message keeps all of them on screen however long the run is.
        for (int i = 0; i < messages; ++i)
            ImGuiManager::QueueOSDMessageString(fmt::format("bench{}", i), fmt::format("Message number {} of the run", i),
                                                1000.0f);
        ImGuiManager::RenderOSD();
        benchmark::DoNotOptimize(ImGuiManager::RenderDrawData());
        ImGuiManager::NewFrame();
    }
    ImGuiManager::Shutdown(true);
    g_gs_device.reset();
}

BENCHMARK(osd_frame)->Arg(20)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
