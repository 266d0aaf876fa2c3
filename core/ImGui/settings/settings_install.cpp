#include "core/ImGui/settings/settings_pages.h"

#include "core/ImGui/fullscreen_state/FullscreenUIState.h"

namespace FullscreenUI {

void InstallSettingsPages() {
    PageDrawers& p = S().pages;
    p.window[static_cast<size_t>(FullscreenWindow::Settings)] = DrawSettingsWindow;
    p.achievements_login = DrawAchievementsLoginWindow;
}

} // namespace FullscreenUI
