// Where the interface meets the units below it: the VM manager's notices, the overlay's frame, the
// controller style's change and the achievements client's start of the interface.
#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "core/ImGui/fullscreen_state/FullscreenUIStandInPages.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "core/Achievements/Achievements.h"
#include "core/ImGui/FullscreenGlyphs.h"
#include "core/VMManager/VMNeighbours.h"

namespace FullscreenUI {
namespace {

// Only empty slots are filled, so a page registered before InstallHooks keeps its place and a
// second call changes nothing here.
void install_default_pages(PageDrawers& pages) {
    auto& w = pages.window;
    if (!w[static_cast<size_t>(FullscreenWindow::Settings)])
        w[static_cast<size_t>(FullscreenWindow::Settings)] = DrawSettingsWindowStandIn;
    if (!w[static_cast<size_t>(FullscreenWindow::Achievements)])
        w[static_cast<size_t>(FullscreenWindow::Achievements)] = Achievements::DrawAchievementsWindow;
    if (!w[static_cast<size_t>(FullscreenWindow::Leaderboards)])
        w[static_cast<size_t>(FullscreenWindow::Leaderboards)] = Achievements::DrawLeaderboardsWindow;
    if (!pages.achievements_login) pages.achievements_login = DrawAchievementsLoginWindowStandIn;
}

void game_changed(std::string path, std::string serial, std::string title, u32 disc_crc, u32 crc) {
    GameChanged(std::move(path), std::move(serial), std::move(title), disc_crc, crc);
}

} // namespace

// The page table is filled before any hook is set, so a Render that arrives through the hooks
// already finds its default pages.
void InstallHooks(VMManager::AsyncBoot boot) {
    S().boot = boot;
    install_default_pages(S().pages);

    VMFullscreenUIHooks vm;
    vm.on_vm_started = OnVMStarted;
    vm.on_vm_destroyed = OnVMDestroyed;
    vm.on_vm_resumed = OnVMResumed;
    vm.game_changed = game_changed;
    vm.check_for_config_changes = CheckForConfigChanges;
    vm.open_pause_menu = OpenPauseMenu;
    VMSetFullscreenUIHooks(vm);

    ImGuiManager::FullscreenUIHooks ui;
    ui.initialize = Initialize;
    ui.shutdown = Shutdown;
    ui.render = Render;
    ui.has_active_window = HasActiveWindow;
    ImGuiManager::SetFullscreenUIHooks(ui);

    // The layout hook may fire before the interface is up. Skipping it then loses nothing, since
    // Initialize applies the same settings itself.
    ImGuiFullscreen::SetNavigationLayoutHook([] {
        if (S().initialized) ApplyNavigationLayoutSettings(nullptr);
    });

    Achievements::FullscreenUIHooks achievements;
    // This is the manager's entry, the one OpenPauseMenu also goes through, and not the Initialize
    // function of this namespace.
    achievements.initialize_fullscreen_ui = ImGuiManager::InitializeFullscreenUI;
    Achievements::SetFullscreenUIHooks(achievements);
}

// Puts an empty set or a null hook in place of each of the four that InstallHooks sets. The boot
// function and the page table stay in the state, so a later InstallHooks keeps the pages already
// there.
void RemoveHooks() {
    VMSetFullscreenUIHooks({});
    ImGuiManager::SetFullscreenUIHooks({});
    ImGuiFullscreen::SetNavigationLayoutHook(nullptr);
    Achievements::SetFullscreenUIHooks({});
}

} // namespace FullscreenUI
