/*
 * Draws one frame of the interface and then stores the settings edited during it. Render first
 * brings background, scale, fonts and textures up to date, then draws from back to front between
 * BeginLayout and EndLayout: background, game overlays, main window, then the selector and
 * dialogs. Pages are reached through the function table in the shared state, where an empty slot
 * draws nothing. Edits reach the saving step through two atomic flags, and the VM is told of them
 * by work posted to the CPU thread.
 */
#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "core/ImGui/fullscreen_state/FullscreenUIBackground.h"

#include "core/Achievements/Achievements.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/VMManager/VMManager.h"

#include "common/Config.h"
#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "common/HostSettings.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace FullscreenUI {
namespace {

void draw_main_window(State& s) {
    const size_t index = static_cast<size_t>(s.current_window);
    // The bound protects the table from a window value that has no slot in it.
    if (s.current_window == FullscreenWindow::None || index >= kWindowCount) return;
    if (void (*draw)() = s.pages.window[index]) draw();
}

void open_error_dialog(const char* format, const Error& error) {
    // The format is translated at run time, so fmt cannot check it while compiling; a translation
    // must keep to the single {} that takes the error's description.
    ImGuiFullscreen::OpenInfoMessageDialog(
        Host::TranslateStdString("FullscreenUI", "Error"),
        fmt::format(fmt::runtime(Host::TranslateStdString("FullscreenUI", format)), error.GetDescription()), {},
        fmt::format("\xef\x8b\x93 {}", Host::TranslateStdString("FullscreenUI", "Close")));
}

// The end of the frame: edited settings are saved and applied, an emptied per-game file is deleted.
void save_changed_settings(State& s) {
    // Reading and clearing in one step means that an edit flagged during the save is not lost but
    // is picked up in the next frame.
    if (s.settings_changed.exchange(false)) {
        Host::SaveBaseSettings();
        PostToCPUThread([] { VMManager::ApplySettings(); });
    }
    if (!s.game_settings_changed.exchange(false)) return;
    INISettingsInterface* game = s.game_settings_interface.get();
    if (!game) return;
    game->RemoveEmptySections();
    Error error;
    // Empty sections were removed just before, so a game whose last override was taken back counts
    // as empty. Its file is deleted rather than saved blank, and a file that was never written is
    // no error.
    if (game->IsEmpty()) {
        if (FileSystem::FileExists(game->GetPath().c_str()) && !FileSystem::DeleteFilePath(game->GetPath().c_str(), &error))
            open_error_dialog("An error occurred while deleting empty game settings:\n{}", error);
    } else if (!game->Save(&error)) {
        open_error_dialog("An error occurred while saving game settings:\n{}", error);
    }
    if (VMManager::IsVMValid()) PostToCPUThread([] { VMManager::ReloadGameSettings(); });
}

} // namespace

void Render() {
    State& s = S();
    if (!s.initialized) return;

    std::string background = Host::GetBaseStringSettingValue("UI", "FSUIBackgroundPath", "");
    // The setting is compared in each frame, so a new path takes effect without any notice from
    // the page that changed it.
    if (background != s.last_background_setting) {
        s.last_background_setting = std::move(background);
        LoadCustomBackground();
    }
    // Frees the previews that CloseSaveStateSelector queued. Waiting for the start of a frame
    // keeps them alive while the frame that may have drawn them is finished.
    s.texture_release_queue.clear();
    // Font sizes and resources depend on the scale, so they are renewed before the layout begins
    // and anything is drawn with them.
    if (ImGuiFullscreen::UpdateLayoutScale()) {
        ImGuiFullscreen::UpdateFontSizes();
        ReloadScaledResources();
    }

    ImGuiFullscreen::UploadAsyncTextures();
    ImGuiFullscreen::BeginLayout();

    const u8 window = static_cast<u8>(s.current_window);
    bool restore_background = false;
    ImVec4 saved_background{};
    // This range test relies on the enum's order: a window added between Landing and Settings gets
    // the custom background too. With a VM present it is not drawn.
    if (window >= static_cast<u8>(FullscreenWindow::Landing) && window <= static_cast<u8>(FullscreenWindow::Settings) &&
        !VMManager::IsVMValid() && s.has_custom_background && s.custom_background_texture) {
        // The theme's colour is set aside before the custom background is drawn and put back at
        // the end of the frame, after the pages have used it.
        saved_background = ImGuiFullscreen::Colors().background;
        restore_background = true;
        DrawCustomBackground();
    }

    // The game overlays appear only while no main window covers the game.
    if (s.current_window == FullscreenWindow::None &&
        (EmuConfig.Achievements.Overlays || EmuConfig.Achievements.LBOverlays))
        Achievements::DrawGameOverlays();

    draw_main_window(s);

    if (s.save_state_selector_open) {
        if (s.save_state_selector_resuming) {
            if (s.pages.resume_state_selector) s.pages.resume_state_selector();
        } else if (s.pages.save_state_selector) {
            s.pages.save_state_selector(s.save_state_selector_loading);
        }
    }
    if (s.about_window_open && s.pages.about_window) s.pages.about_window();
    if (s.cover_downloader_open && s.pages.cover_downloader) s.pages.cover_downloader();
    // The popup is asked about as well as the flag, so the page goes on being drawn while either
    // says it is open.
    if ((s.achievements_login_open || ImGui::IsPopupOpen("Achievements Login")) && s.pages.achievements_login)
        s.pages.achievements_login();
    if (s.input_binding_active != 0 && s.pages.input_binding_dialog) s.pages.input_binding_dialog();

    ImGuiFullscreen::EndLayout();

    // Comes after all the pages, so an edit made in this frame is also saved in this frame.
    save_changed_settings(s);

    if (restore_background) ImGuiFullscreen::Colors().background = saved_background;
    ImGuiFullscreen::ResetCloseMenuIfNeeded();
}

} // namespace FullscreenUI
