// The graphics page's cost per frame once its adapter list is cached, against the frame that listed the
// adapters: the process's first frame (the Vulkan loader opened and the devices listed), and a frame after
// each change of renderer (the devices listed again). Thread CPU time; the counters hold the ratios.
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/settings/settings_pages.h"

#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "common/INISettingsInterface.h"
#include "tests/core/ImGui/imgui_test_context.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <ctime>

namespace {

double thread_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The process has one base layer, installed once.
INISettingsInterface& process_base_layer() {
    static qor_test::TempDir dir("qor-graphics-bench");
    static INISettingsInterface base(dir.file("base.ini"));
    static const bool installed = [] {
        SetBaseSettingsLayer(&base);
        EmuFolders::DataRoot = dir.path().string();
        return true;
    }();
    (void)installed;
    return base;
}

struct PageBench {
    imgui_test::OverlayContext overlay;
    INISettingsInterface& base = process_base_layer();

    PageBench() {
        base.Clear();
        ImGuiFullscreen::SetTheme("Dark");
        ImGuiFullscreen::SetFonts(ImGuiManager::GetStandardFont());
        ImGuiFullscreen::UpdateLayoutScale();
        ImGuiFullscreen::UpdateFontSizes();
        base.SetIntValue("VizIroz/GS", "Renderer", 14);
    }

    // One frame of the page as the settings window draws it; its CPU seconds.
    double frame() {
        const double start = thread_seconds();
        ImGuiManager::SkipFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("settings_page_4", nullptr, ImGuiWindowFlags_NoDecoration);
        {
            auto lock = Host::LockSettings();
            FullscreenUI::DrawGraphicsSettingsPage(&base, true);
        }
        ImGui::End();
        return thread_seconds() - start;
    }
};

// Registered first: its first frame is the process's first listing of the devices.
void BM_GraphicsPageCachedAgainstFirstFrame(benchmark::State& state) {
    PageBench bench;
    const double first = bench.frame();
    double cached = 0.0;
    u64 frames = 0;
    for (auto _ : state) {
        cached += bench.frame();
        ++frames;
    }
    const double mean = cached / static_cast<double>(frames);
    state.counters["first_us"] = first * 1e6;
    state.counters["cached_us"] = mean * 1e6;
    state.counters["ratio"] = mean / first;
}
BENCHMARK(BM_GraphicsPageCachedAgainstFirstFrame)->Iterations(200);

// The loader already open: each renderer change lists the devices again on the next frame.
void BM_GraphicsPageCachedAgainstRelisted(benchmark::State& state) {
    PageBench bench;
    double relisted = 0.0, cached = 0.0;
    u64 rounds = 0;
    for (auto _ : state) {
        bench.base.SetIntValue("VizIroz/GS", "Renderer", 13);
        bench.frame();
        bench.base.SetIntValue("VizIroz/GS", "Renderer", 14);
        relisted += bench.frame();
        cached += bench.frame();
        ++rounds;
    }
    state.counters["relisted_us"] = relisted / static_cast<double>(rounds) * 1e6;
    state.counters["cached_us"] = cached / static_cast<double>(rounds) * 1e6;
    state.counters["ratio"] = cached / relisted;
}
BENCHMARK(BM_GraphicsPageCachedAgainstRelisted)->Iterations(100);

} // namespace
