#include "tools/fsui/fsui_frames.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include <cstdio>
#include <ctime>
#include <map>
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
    // Posted during the frame being drawn, and due at the end of the next one.
    std::vector<std::function<void()>> posted, due;
    // The process's CPU time per frame by the view the frame drew: the interface's drawing, the device's
    // recording and, on a CPU driver, its rasterizing.
    struct Cost {
        u64 frames = 0, cpu_ns = 0;
    };
    std::map<std::string, Cost> costs;
    u64 last_cpu_ns = 0;
};

u64 process_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<u64>(t.tv_sec) * 1000000000u + static_cast<u64>(t.tv_nsec);
}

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
    work.swap(r.due);
    r.due.swap(r.posted);
    for (std::function<void()>& w : work) w();
    const u64 cpu = process_cpu_ns();
    if (r.last_cpu_ns != 0 && !r.last.empty()) {
        Report::Cost& c = r.costs[r.last];
        ++c.frames;
        c.cpu_ns += cpu - r.last_cpu_ns;
    }
    r.last_cpu_ns = cpu;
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

void RunAfterNextFrame(std::function<void()> work) { report().posted.push_back(std::move(work)); }

void InstallFrameReport() {
    ImGuiManager::OverlayHooks hooks = ImGuiManager::GetOverlayHooks();
    report() = Report();
    report().chained = hooks.draw_last;
    hooks.draw_last = after_frame;
    ImGuiManager::SetOverlayHooks(hooks);
}

void RemoveFrameReport() {
    for (const auto& [view, c] : report().costs)
        std::printf("frames %s %llu, %.1f us of CPU each\n", view.c_str(), static_cast<unsigned long long>(c.frames),
                    c.frames ? static_cast<double>(c.cpu_ns) / 1000.0 / static_cast<double>(c.frames) : 0.0);
    std::fflush(stdout);
    ImGuiManager::OverlayHooks hooks = ImGuiManager::GetOverlayHooks();
    if (hooks.draw_last == after_frame) hooks.draw_last = report().chained;
    ImGuiManager::SetOverlayHooks(hooks);
}

} // namespace qor_fsui
