// What the CPU thread tells the interface: each notice reads only `initialized` there and posts its work to
// the GS thread, which owns the state and checks `initialized` again.
#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "core/ImGui/fullscreen_state/FullscreenUIBackground.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/SaveStateSelector.h"
#include "core/MTGS/MTGS.h"
#include "core/VMManager/VMManager.h"

#include "common/Config.h"
#include "common/HostSettings.h"

namespace FullscreenUI {
namespace {

void reset_focus() { ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::ViewChanged); }

bool is_achievements_window(FullscreenWindow w) {
    return w == FullscreenWindow::Achievements || w == FullscreenWindow::Leaderboards;
}

} // namespace

void OnVMStarted() {
    if (!S().initialized) return;
    PostToGSThread([] {
        if (!S().initialized) return;
        S().current_window = FullscreenWindow::None;
        reset_focus();
    });
}

void OnVMDestroyed() {
    if (!S().initialized) return;
    PostToGSThread([] {
        State& s = S();
        if (!s.initialized) return;
        s.pause_menu_was_open = false;
        s.was_paused_on_menu_open = false;
        s.current_pause_submenu = 0;
        ClosePauseMenu();
    });
}

void OnVMResumed() {
    if (!S().initialized) return;
    PostToGSThread([] {
        State& s = S();
        if (!s.initialized) return;
        const FullscreenWindow w = s.current_window;
        if (w != FullscreenWindow::Settings && w != FullscreenWindow::PauseMenu && !is_achievements_window(w)) return;
        s.current_window = FullscreenWindow::None;
        s.current_pause_submenu = 0;
        s.pause_menu_was_open = false;
        reset_focus();
    });
}

void GameChanged(std::string path, std::string serial, std::string title, u32 disc_crc, u32 crc) {
    if (!S().initialized) return;
    PostToGSThread([path = std::move(path), serial = std::move(serial), title = std::move(title), disc_crc, crc]() mutable {
        if (!S().initialized) return;
        SetCurrentGameInfo(std::move(path), std::move(serial), std::move(title), disc_crc, crc);
    });
}

void CheckForConfigChanges(const ZamrixConfig& old_config) {
    if (!S().initialized) return;
    // The colours are read while drawing, so the theme changes on the GS thread between frames.
    PostThemeChange();
    PostToGSThread([] {
        if (S().initialized) LoadCustomBackground();
    });
    if (old_config.Achievements.Enabled && !EmuConfig.Achievements.Enabled) {
        PostToGSThread([] {
            State& s = S();
            if (!s.initialized || !is_achievements_window(s.current_window)) return;
            if (VMManager::IsVMValid() && s.pause_menu_was_open) {
                s.current_window = FullscreenWindow::PauseMenu;
                reset_focus();
            } else {
                ClosePauseMenu();
            }
        });
        // No achievements window may be drawn once the client is gone.
        if (MTGS::IsOpen()) MTGS::WaitGS(false);
    }
    if (old_config.GetBiosFullPath() != EmuConfig.GetBiosFullPath()) {
        PostToGSThread([] {
            if (S().initialized) ApplyNavigationLayoutSettings(nullptr);
        });
    }
}

void OpenPauseMenu() {
    if (!VMManager::IsVMValid()) return;
    PostToGSThread([] {
        // The selector's state belongs to the GS thread, so it is asked here rather than on the caller's.
        if (SaveStateSelectorUI::IsOpen()) {
            SaveStateSelectorUI::Close();
            return;
        }
        State& s = S();
        if (!ImGuiManager::InitializeFullscreenUI() || s.current_window != FullscreenWindow::None) return;
        s.was_paused_on_menu_open = VMManager::GetState() == VMState::Paused;
        if (Host::GetBoolSettingValue("UI", "PauseOnMenu", true) && !s.was_paused_on_menu_open) PauseForMenuOpen();
        s.pause_menu_was_open = true;
        ImGuiFullscreen::ForceKeyboardNavigation();
        s.current_window = FullscreenWindow::PauseMenu;
        s.current_pause_submenu = 0;
        reset_focus();
    });
}

} // namespace FullscreenUI
