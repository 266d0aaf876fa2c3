/*
 * Holds the one state object and the moves between windows that the other units share. Window
 * changes set current_window and queue a focus reset, so that navigation starts afresh on the new
 * page. ClosePauseMenu is the common way out: it returns to a running game or, with no VM, to the
 * landing page or game list. Work for the other threads goes through the two Post functions at the
 * end.
 */
#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/MTGS/MTGS.h"
#include "core/VMManager/VMManager.h"

#include "common/Console.h"
#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/SettingsInterface.h"

#include <fmt/format.h>

namespace FullscreenUI {

// Built on the first call and the same object from then on.
State& S() {
    static State state;
    return state;
}

bool IsInitialized() { return S().initialized; }

// Dialogs and selectors count as well as the main window, but nothing counts before
// initialisation.
bool HasActiveWindow() {
    const State& s = S();
    return s.initialized &&
           (s.current_window != FullscreenWindow::None || s.save_state_selector_open || s.about_window_open ||
            s.cover_downloader_open || s.achievements_login_open || s.input_binding_active != 0 ||
            ImGuiFullscreen::IsChoiceDialogOpen() || ImGuiFullscreen::IsFileSelectorOpen());
}

void SetCurrentGameInfo(std::string path, std::string serial, std::string title, u32 disc_crc, u32 crc) {
    State& s = S();
    // Must come before the serial is moved away below. Serial "ABCD-12345" with crc 0x1A2B gives
    // "ABCD-12345 / 00001A2B". The subtitle shows crc, while the state keeps disc_crc.
    s.current_game_subtitle = serial.empty() ? std::string() : fmt::format("{} / {:08X}", serial, crc);
    s.current_game_title = std::move(title);
    s.current_game_serial = std::move(serial);
    s.current_game_path = std::move(path);
    s.current_game_crc = disc_crc;
}

void CloseSaveStateSelector() {
    State& s = S();
    // The previews are handed to the release queue, which Render empties at the start of a frame,
    // because the current frame may still be drawing them.
    for (SaveStateListEntry& e : s.save_state_entries)
        if (e.preview) s.texture_release_queue.push_back(std::move(e.preview));
    s.save_state_entries.clear();
    s.save_state_selector_open = false;
    s.save_state_selector_resuming = false;
    s.save_state_selector_loading = false;
    s.save_state_selector_selected = -1;
    s.save_state_selector_game_path.clear();
}

void SwitchToLanding() {
    S().current_window = FullscreenWindow::Landing;
    ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::ViewChanged);
}

void ReturnToPreviousWindow() {
    State& s = S();
    // Both conditions are needed: the pause menu makes sense only over a VM, and only if the user
    // came from it.
    if (VMManager::IsVMValid() && s.pause_menu_was_open) {
        s.current_window = FullscreenWindow::PauseMenu;
        ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::ViewChanged);
        return;
    }
    ClosePauseMenu();
}

// Rebuilds the list from nothing, so a null store leaves it empty. The flag in each entry tells
// the recursive paths from the plain ones. For the base layer, ClosePauseMenu holds the settings
// lock around the call.
void RefreshGameListDirectories(SettingsInterface* store) {
    State& s = S();
    s.game_list_directories_cache.clear();
    if (!store) return;
    for (std::string& path : store->GetStringList("GameList", "Paths"))
        s.game_list_directories_cache.push_back({std::move(path), false});
    for (std::string& path : store->GetStringList("GameList", "RecursivePaths"))
        s.game_list_directories_cache.push_back({std::move(path), true});
}

void ClosePauseMenu() {
    State& s = S();
    if (s.initialized && VMManager::IsVMValid()) {
        // A resume that no CPU thread takes leaves the menu over the paused game.
        if (VMManager::GetState() == VMState::Paused && !s.was_paused_on_menu_open &&
            !PostToCPUThread([] { VMManager::SetPaused(false); }))
            return;
        s.current_window = FullscreenWindow::None;
        s.current_pause_submenu = 0;
        s.pause_menu_was_open = false;
        ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::ViewChanged);
    }
    // Ends the call for any running VM, including one whose interface is not initialised, so the
    // pages below are chosen only when no game is there to return to.
    if (VMManager::IsVMValid()) {
        s.current_window = FullscreenWindow::None;
        return;
    }
    if (Host::GetBaseBoolSettingValue("UI", "FullscreenUIDefaultToGameList", false)) {
        s.current_window = FullscreenWindow::GameList;
        s.game_list_view = Host::GetBaseIntSettingValue("UI", "DefaultFullscreenUIGameView", 0);
        auto lock = Host::LockSettings();
        RefreshGameListDirectories(Host::GetBaseSettingsLayer());
    } else {
        s.current_window = FullscreenWindow::Landing;
    }
    ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::ViewChanged);
}

// True means that the work was accepted, not that it has run. ClosePauseMenu relies on false to
// keep the menu open.
bool PostToCPUThread(std::function<void()> work) {
    if (Host::RunOnCPUThread(std::move(work), false)) return true;
    LogWarning("FullscreenUI: no CPU thread took the work; nothing was done.");
    return false;
}

void PostToGSThread(std::function<void()> work) { MTGS::RunOnGSThread(std::move(work)); }

// The pause happens later on the CPU thread, which is why OpenPauseMenu notes whether the game was
// already paused before it calls this.
bool PauseForMenuOpen() {
    return PostToCPUThread([] { VMManager::SetPaused(true); });
}

} // namespace FullscreenUI
