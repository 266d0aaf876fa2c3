/*
 * Tests the matching pointer in one shared table on each request, so a table put in place later
 * takes effect from the next call; the two store functions work on the interface's shared state
 * instead.
 */
#include "core/FullscreenUI/FullscreenUISettingsLinks.h"

#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "common/HostSettings.h"
#include "core/ImGui/FullscreenFrame.h"

namespace FullscreenUI {
namespace {

SettingsLinks& links() {
    static SettingsLinks l;
    return l;
}

void show_settings_window() {
    S().current_window = FullscreenWindow::Settings;
    ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::ViewChanged);
}

} // namespace

// Replaces the whole table, so a pointer left null in l brings its fallback back.
void SetSettingsLinks(const SettingsLinks& l) { links() = l; }

void GoToSettings() {
    if (links().switch_to_settings)
        links().switch_to_settings();
    else
        show_settings_window();
}

void GoToGameSettings(const std::string& path) {
    if (links().open_game_settings_for_path)
        links().open_game_settings_for_path(path);
    else
        show_settings_window();
}

void GoToRunningGameSettings() {
    if (links().open_game_settings_for_running_game)
        links().open_game_settings_for_running_game();
    else
        show_settings_window();
}

void OpenURL(std::string_view url) {
    if (links().open_url) links().open_url(url);
}

SettingsInterface* GetEditedStore(bool game_settings) {
    return game_settings ? S().game_settings_interface.get() : Host::GetBaseSettingsLayer();
}

void MarkStoreChanged(SettingsInterface* store) {
    // Without the null test, a null store would equal a closed per-game store and raise the game
    // flag.
    if (store && store == S().game_settings_interface.get())
        S().game_settings_changed = true;
    else
        S().settings_changed = true;
}

} // namespace FullscreenUI
