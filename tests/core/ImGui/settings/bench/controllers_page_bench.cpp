// CPU time of one frame of the Controllers page with multitap on both ports (eight pads of bindings, macro
// headings and settings, two USB ports) against one frame of a game's Summary page: the target is at most 3.
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/settings/settings_pages.h"

#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"
#include "core/SIO/Pad/PadConfig.h"
#include "tests/core/ImGui/imgui_test_context.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <functional>
#include <memory>

namespace {

MemorySettingsInterface& base_layer() {
    static MemorySettingsInterface base;
    if (!Host::GetBaseSettingsLayer()) SetBaseSettingsLayer(&base);
    return base;
}

// One frame of the page inside a full-display window, under the settings lock as the window draws it.
void page_frame(const std::function<void()>& draw) {
    ImGuiManager::SkipFrame();
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("settings_page_bench", nullptr, ImGuiWindowFlags_NoDecoration);
    {
        auto lock = Host::LockSettings();
        draw();
    }
    ImGui::End();
}

void prepare_overlay() {
    ImGuiFullscreen::SetTheme("Dark");
    ImGuiFullscreen::SetFonts(ImGuiManager::GetStandardFont());
    ImGuiFullscreen::UpdateLayoutScale();
    ImGuiFullscreen::UpdateFontSizes();
}

void BM_ControllersPageBothMultitaps(benchmark::State& state) {
    MemorySettingsInterface& base = base_layer();
    base.Clear();
    Pad::SetDefaultConfig(base);
    base.SetBoolValue("Pad", "MultitapPort1", true);
    base.SetBoolValue("Pad", "MultitapPort2", true);
    for (u32 slot = 1; slot < 8; ++slot)
        base.SetStringValue(Pad::GetConfigSectionName(slot).c_str(), "Type", "DualShock2");
    imgui_test::OverlayContext overlay;
    prepare_overlay();
    for (auto _ : state)
        page_frame(FullscreenUI::DrawControllerSettingsPage);
    base.Clear();
}
BENCHMARK(BM_ControllersPageBothMultitaps)->Unit(benchmark::kMicrosecond);

void BM_SummaryPage(benchmark::State& state) {
    qor_test::TempDir dir("settings-summary-bench");
    MemorySettingsInterface& base = base_layer();
    base.Clear();
    EmuFolders::GameSettings = dir.path().string();
    auto& s = FullscreenUI::S();
    s.game_settings_interface = std::make_unique<INISettingsInterface>(dir.file("SLUS-20062_000000AB.ini"));
    auto entry = std::make_unique<GameList::Entry>();
    entry->serial = "SLUS-20062";
    entry->title = "Bench Game";
    entry->path = dir.file("game.iso");
    entry->crc = 0xAB;
    s.game_settings_entry = std::move(entry);
    imgui_test::OverlayContext overlay;
    prepare_overlay();
    for (auto _ : state)
        page_frame(FullscreenUI::DrawSummarySettingsPage);
    s.game_settings_entry.reset();
    s.game_settings_interface.reset();
}
BENCHMARK(BM_SummaryPage)->Unit(benchmark::kMicrosecond);

} // namespace
