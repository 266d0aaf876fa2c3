// The Network & HDD page's frames once its adapter cache is built against its first frame, which asks the
// capture library, the TAP devices and the host's adapters and builds the cache.
#include "core/DEV9/adapters/PCAPAdapter.h"
#include "core/DEV9/adapters/SocketAdapter.h"
#include "core/DEV9/adapters/TAPAdapter.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/ImGuiKeys.h"
#include "core/ImGui/settings/network_adapter_cache.h"
#include "core/ImGui/settings/settings_pages.h"
#include "tests/core/ImGui/imgui_test_context.h"
#include "tests/support/temp_dir.h"

#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "common/INISettingsInterface.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>

namespace {

struct Page {
    imgui_test::OverlayContext overlay;
    qor_test::TempDir dir{"qor-network-bench"};
    INISettingsInterface base{dir.file("base.ini")};

    Page() {
        ImGuiFullscreen::SetTheme("Dark");
        ImGuiFullscreen::SetFonts(ImGuiManager::GetStandardFont());
        ImGuiFullscreen::UpdateLayoutScale();
        ImGuiFullscreen::UpdateFontSizes();
        SetBaseSettingsLayer(&base);
        EmuFolders::DataRoot = dir.path().string();
        base.SetBoolValue("DEV9/Eth", "EthEnable", true);
        base.SetStringValue("DEV9/Eth", "EthApi", "Sockets");
        base.SetBoolValue("DEV9/Hdd", "HddEnable", true);
    }

    void frame() {
        ImGuiManager::SkipFrame();
        ImGuiKeys::BeginFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("network_bench", nullptr, ImGuiWindowFlags_NoDecoration);
        {
            auto lock = Host::LockSettings();
            FullscreenUI::DrawNetworkHDDSettingsPage();
        }
        ImGui::End();
    }
};

// The process has one base layer and one overlay; the page's real first frame, which builds the cache, is
// timed once as they are made.
struct Shared {
    Page page;
    double first_frame_us = 0.0;
    Shared() {
        const auto start = std::chrono::steady_clock::now();
        page.frame();
        first_frame_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
};
Shared& shared() {
    static Shared s;
    return s;
}

// The first frame: what it asks of the back ends, then the page. The process's cache is built once, so
// each iteration asks the back ends as the first frame does and draws over the built cache.
void BM_NetworkPageFirstFrame(benchmark::State& state) {
    Page& page = shared().page;
    state.counters["real_first_frame_us"] = shared().first_frame_us;
    for (auto _ : state) {
        auto cache = FullscreenUI::BuildNetworkAdapterCache(PCAPAdapter::GetAdapters(), TAPAdapter::GetAdapters(),
                                                            SocketAdapter::GetAdapters());
        benchmark::DoNotOptimize(cache);
        page.frame();
    }
}
BENCHMARK(BM_NetworkPageFirstFrame);

void BM_NetworkPageLaterFrames(benchmark::State& state) {
    Page& page = shared().page;
    for (auto _ : state) page.frame();
    state.counters["cache_builds"] = FullscreenUI::NetworkAdapterCacheBuilds();
}
BENCHMARK(BM_NetworkPageLaterFrames);

} // namespace
