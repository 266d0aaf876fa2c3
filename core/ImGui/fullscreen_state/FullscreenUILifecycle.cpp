/*
 * Brings the interface up and takes it down again, in full or with its state kept. Initialize sets
 * theme, fonts and scale, loads the resources and then picks the first window; Shutdown undoes
 * this and clears both flags, so that Initialize can run again. Between the two,
 * ReloadScaledResources loads the resources anew when Render finds a changed layout scale.
 */
#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "core/ImGui/fullscreen_state/FullscreenUIBackground.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/MTGS/MTGS.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"

#include "common/HostSettings.h"

namespace FullscreenUI {

bool Initialize() {
    State& s = S();
    if (s.initialized) return true;
    // A failure is remembered, so later calls give up at once instead of repeating the work. Only
    // Shutdown clears the flag.
    if (s.initialization_failed) return false;

    ImGuiFullscreen::SetTheme(Host::GetBaseStringSettingValue("UI", "FullscreenUITheme", "Dark"));
    ImGuiFullscreen::SetFonts(ImGuiManager::GetStandardFont());
    ImGuiFullscreen::UpdateLayoutScale();
    ImGuiFullscreen::UpdateFontSizes();
    ApplyNavigationLayoutSettings(nullptr);
    s.prefer_english_titles = Host::GetBaseBoolSettingValue("UI", "PreferEnglishGameList", false);

    if (!ImGuiFullscreen::Initialize("fullscreenui/placeholder.png")) {
        DestroyResources();
        ImGuiFullscreen::Shutdown(true);
        s.initialization_failed = true;
        return false;
    }
    LoadResources();
    s.initialized = true;
    s.hotkey_list_cache = InputManager::ListHotkeys();
    MTGS::SetRunIdle(true);
    LoadCustomBackground();
    // Records the path just loaded; without it Render would see a change on its first frame and
    // load the background a second time.
    s.last_background_setting = Host::GetBaseStringSettingValue("UI", "FSUIBackgroundPath", "");

    // A VM that is already running supplies the game's details. Without one, and with no window
    // kept from before, ClosePauseMenu chooses the landing page or the game list.
    if (VMManager::IsVMValid()) {
        SetCurrentGameInfo(VMManager::GetDiscPath(), VMManager::GetDiscSerial(),
                           VMManager::GetGameTitle(s.prefer_english_titles), VMManager::GetDiscCRC(),
                           VMManager::GetElfCRC());
    } else if (s.current_window == FullscreenWindow::None) {
        ClosePauseMenu();
    }
    ImGuiFullscreen::ForceKeyboardNavigation();
    return true;
}

// With clear_state false, the current window, the game's details and the list caches survive, and
// a following Initialize carries on from them. With true, running work is stopped first and
// everything is forgotten.
void Shutdown(bool clear_state) {
    State& s = S();
    if (clear_state) {
        if (s.pages.cancel_hdd_creations) s.pages.cancel_hdd_creations();
        CloseSaveStateSelector();
        if (s.pages.stop_cover_downloader) s.pages.stop_cover_downloader();
        s.cover_downloader_open = false;
        s.cover_image_cache.clear();
        s.game_list_directories_cache.clear();
        s.game_patch_list.clear();
        s.game_cheat_list.clear();
        s.enabled_game_patch_cache.clear();
        s.enabled_game_cheat_cache.clear();
        s.graphics_adapter_list_cache.clear();
        s.current_game_title.clear();
        s.current_game_subtitle.clear();
        s.current_game_serial.clear();
        s.current_game_path.clear();
        s.current_game_crc = 0;
        s.current_window = FullscreenWindow::None;
        s.current_pause_submenu = 0;
        s.pause_menu_was_open = false;
        s.was_paused_on_menu_open = false;
        s.about_window_open = false;
    }
    // Dropped in both cases, because Initialize fills the hotkey list and loads the background
    // again.
    s.hotkey_list_cache.clear();
    s.custom_background_texture.reset();
    s.custom_background_path.clear();
    s.has_custom_background = false;
    DestroyResources();
    ImGuiFullscreen::Shutdown(clear_state);
    s.initialized = false;
    s.initialization_failed = false;
}

void ReloadScaledResources() {
    if (S().initialized) LoadResources();
}

} // namespace FullscreenUI
