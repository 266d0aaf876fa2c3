#include "tools/fsui/fsui_frames.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include <cstdio>
#include <vector>

namespace qor_fsui {
namespace {

// Frames that must end with the same view, with no image still loading, before it counts as shown: the
// frame that changed it, the one that drew it whole, and those during which that drawing was presented.
constexpr int kSettledFrames = 4;

struct Report {
    void (*chained)() = nullptr;
    std::string last, shown;
    int same = 0;
    std::vector<std::function<void()>> after_next_frame;
};

// GS thread only.
Report& report() {
    static Report r;
    return r;
}

const char* window_name(FullscreenUI::FullscreenWindow w) {
    static constexpr const char* kNames[FullscreenUI::kWindowCount] = {
        "None",     "Landing", "StartGame", "Exit", "GameList", "GameListSettings", "Settings", "PauseMenu",
        "Achievements", "Leaderboards"};
    const size_t i = static_cast<size_t>(w);
    return i < FullscreenUI::kWindowCount ? kNames[i] : "Unknown";
}

void after_frame() {
    Report& r = report();
    if (r.chained) r.chained();
    std::vector<std::function<void()>> work;
    work.swap(r.after_next_frame);
    for (std::function<void()>& w : work) w();
    const std::string view = CurrentView();
    r.same = ImGuiFullscreen::HasPendingTextures() ? 0 : view == r.last ? r.same + 1 : 1;
    r.last = view;
    if (r.same == kSettledFrames && view != r.shown) {
        r.shown = view;
        std::printf("shown %s\n", view.c_str());
        std::fflush(stdout);
    }
}

} // namespace

std::string CurrentView() {
    if (!FullscreenUI::IsInitialized()) return "None";
    const FullscreenUI::State& s = FullscreenUI::S();
    std::string view = window_name(s.current_window);
    if (s.current_window == FullscreenUI::FullscreenWindow::GameList) view += s.game_list_view == 1 ? "/list" : "/grid";
    if (s.about_window_open) view += "+About";
    if (s.save_state_selector_open) view += "+SaveStates";
    if (s.cover_downloader_open) view += "+Covers";
    if (s.input_binding_active) view += "+Binding";
    return view;
}

void RunAfterNextFrame(std::function<void()> work) { report().after_next_frame.push_back(std::move(work)); }

void InstallFrameReport() {
    ImGuiManager::OverlayHooks hooks = ImGuiManager::GetOverlayHooks();
    report() = Report();
    report().chained = hooks.draw_last;
    hooks.draw_last = after_frame;
    ImGuiManager::SetOverlayHooks(hooks);
}

void RemoveFrameReport() {
    ImGuiManager::OverlayHooks hooks = ImGuiManager::GetOverlayHooks();
    if (hooks.draw_last == after_frame) hooks.draw_last = report().chained;
    ImGuiManager::SetOverlayHooks(hooks);
}

} // namespace qor_fsui
