#pragma once
// The achievements client: the one client of our achievements kit that the VM manager starts with its
// settings, its server calls through the HTTP downloader, the badge cache, login, game identification, the
// kit's events, hardcore mode, the progress kept in save states, and the overlays and windows the
// full-screen interface draws. One recursive lock guards it all; the simple queries read without it.

#include "common/Config.h"
#include "common/Types.h"

#include <mutex>
#include <string>
#include <string_view>

class Error;
class SaveStateBase;

namespace Achievements {

// Life cycle, on the CPU thread.
bool Initialize();
// False only when an external integration refuses to close.
bool Shutdown(bool allow_cancel);
void UpdateSettings(const ZamrixConfig::AchievementsOptions& old_config);
void ResetClient();
// While the windows are open, every frame; the downloader's completions run inside.
void IdleUpdate();
// Once per vertical blank.
void FrameUpdate();
void NotifyExternalPaused(bool paused);
bool ConfirmSystemReset();
void SwitchToExternalIntegration();

// State queries.
std::unique_lock<std::recursive_mutex> LockClient();
bool IsActive();
bool IsExternalIntegrationActive();
bool IsHardcoreModeActive();
bool HasActiveGame();
u32 GetGameId();
bool HasAchievementsOrLeaderboards();
bool HasAchievements();
bool HasLeaderboards();
bool HasRichPresence();
const std::string& GetGameTitle();
const std::string& GetRichPresenceString();
const std::string& GetGameIconUrl();
// The logged-in user's name, or null when nobody is logged in.
const char* GetLoggedInUserName();
// The cache file of the logged-in user's avatar; empty when nobody is logged in.
std::string GetLoggedInUserBadgePath();

// Login: blocks until the service answers (at most the downloader's time-out); the credentials are stored on
// success. With achievements off a client of its own is made for the login alone.
bool LoginWithPassword(const char* username, const char* password, Error* error);
void Logout();

// The running game may have changed (boot, disc or executable change).
void GameChanged(u32 disc_crc, u32 crc);

// Hardcore mode.
void DisableHardcoreMode();
// True when the mode changed; booting may switch it on, a system reset only when the game takes part.
bool ReevaluateHardcoreMode(bool is_booting);
const char* GetHardcoreConfirmTitle();
std::string FormatHardcoreConfirmMessage(std::string_view action_name);

// The kit's progress in the "Achievements.bin" entry of a save state; no bytes when the state has none.
void SaveStateData(SaveStateBase& state);
void LoadStateData(const u8* data, u32 size);

// Overlays and windows, on the GS thread inside the full-screen interface's frame.
void DrawGameOverlays();
void DrawPauseMenuOverlays();
bool PrepareAchievementsWindow();
void DrawAchievementsWindow();
bool PrepareLeaderboardsWindow();
void DrawLeaderboardsWindow();
void ClearUIState();

// The full-screen interface's window state and start, which it installs (it ranks above the client); without
// them no window counts as open and the widget layer alone shows the pop-ups.
struct FullscreenUIHooks {
    bool (*initialize_fullscreen_ui)() = nullptr;
    bool (*is_achievements_window_open)() = nullptr;
    bool (*is_leaderboards_window_open)() = nullptr;
    void (*close_pause_menu)() = nullptr;
    // The windows' back step: to the pause menu when it was open, else as closing it.
    void (*return_to_previous_window)() = nullptr;
};
void SetFullscreenUIHooks(const FullscreenUIHooks& hooks);
FullscreenUIHooks GetFullscreenUIHooks();

// The VM manager and the save states rank below the client and reach it through links that this installs.
void InstallVMLinks();

} // namespace Achievements
