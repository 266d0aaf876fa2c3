#pragma once
// What the interface does to the virtual machine: boots, shutdown, reset, disc changes, state loads and
// saves, the limiter and renderer toggles, the achievements windows and the host's quit, desktop-mode and
// full-screen requests. Called on the GS thread; each posts its work, with copies of its arguments, to the
// CPU thread and never waits. A task the host refuses (no CPU thread) is logged and shows no result.

#include "core/ImGui/fullscreen_state/FullscreenUIHostServices.h"

#include "common/Types.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace FullscreenUI {

void DoStartPath(const std::string& path, std::optional<s32> state_index = std::nullopt,
                 std::optional<bool> fast_boot = std::nullopt);
void DoStartFile();
// False when no CPU thread took the boot.
bool DoStartBIOS();
void DoStartDisc(const std::string& drive);
void DoStartDisc();
// The pause menu's close step: resumes a VM it paused, back to the game.
void ClosePauseMenuStep();
void ConfirmWhenMemoryCardBusy(std::function<void(bool)> action);
void RequestShutdown(bool save_state);
void DoShutdown(bool save_state);
void RequestReset();
void DoReset();
void RequestChangeDisc();
void DoChangeDiscFromFile();
// The task a chosen disc-change file leads to: a change to it, or the refusal toast for a non-disc file.
void ChangeDiscToFile(const std::string& path);
void DoLoadState(std::string path, std::optional<s32> slot, bool backup);
void DoSaveState(s32 slot);
void DoToggleFrameLimit();
void DoToggleSoftwareRenderer();
bool OpenAchievementsWindow();
bool OpenLeaderboardsWindow();
void DoRequestExit();
void DoDesktopMode();
void DoToggleFullscreen();

// What the host does with the interface's requests to leave; the host installs them (nothing by default).
struct HostRequests {
    void (*request_quit)() = nullptr;
    void (*request_desktop_mode)() = nullptr;
    void (*rescan_game_directories)(bool invalidate_cache) = nullptr;
    bool (*is_fullscreen)() = nullptr;
    void (*set_fullscreen)(bool fullscreen) = nullptr;
};
void SetHostRequests(const HostRequests& requests);
void RescanGameDirectories(bool invalidate_cache);

} // namespace FullscreenUI
