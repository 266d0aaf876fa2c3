#include "core/ImGui/settings/settings_pages.h"

#include "core/FullscreenUI/FullscreenUISettingsLinks.h"
#include "core/ImGui/fullscreen_state/FullscreenUIHostServices.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/widgets/FullscreenGameSettings.h"

namespace FullscreenUI {

void InstallSettingsPages() {
    PageDrawers& p = S().pages;
    p.window[static_cast<size_t>(FullscreenWindow::Settings)] = DrawSettingsWindow;
    p.achievements_login = DrawAchievementsLoginWindow;
    // The other pages' ways into the settings: the global settings close a game's store and start at the
    // first page, a game's settings open its own store.
    SettingsLinks links;
    links.switch_to_settings = SwitchToSettings;
    links.open_game_settings_for_path = OpenGameSettingsForPath;
    links.open_game_settings_for_running_game = OpenGameSettingsForRunningGame;
    links.open_url = ExitFullscreenAndOpenURL;
    SetSettingsLinks(links);
}

} // namespace FullscreenUI
