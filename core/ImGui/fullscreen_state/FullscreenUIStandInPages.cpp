// The settings window and the achievements login window come with the settings pages; until then each is
// an empty page whose back button (or a close request) leaves it.
#include "core/ImGui/fullscreen_state/FullscreenUIStandInPages.h"

#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/FullscreenWindows.h"

#include "common/Host.h"

#include <imgui.h>

namespace FullscreenUI {
namespace {

// True when the page's back button was pressed or the user asked to close.
bool draw_empty_page(const char* window_name, const char* title) {
    using namespace ImGuiFullscreen;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    bool back = false;
    if (BeginFullscreenWindow(ImVec2(0.0f, 0.0f), display, window_name, Colors().background)) {
        BeginNavBar(10.0f, 10.0f);
        back = NavButton("\xef\x81\xa0", true, true, 50.0f, 50.0f, LargeFont()); // U+F060, the left arrow
        NavTitle(Host::TranslateCStr("FullscreenUI", title), 50.0f, LargeFont());
        EndNavBar();
    }
    EndFullscreenWindow();
    return back || IsCloseMenuRequested();
}

} // namespace

void DrawSettingsWindowStandIn() {
    if (draw_empty_page("settings_window", "Settings")) ReturnToPreviousWindow();
}

void DrawAchievementsLoginWindowStandIn() {
    if (draw_empty_page("achievements_login_window", "Achievements Login")) S().achievements_login_open = false;
}

} // namespace FullscreenUI
