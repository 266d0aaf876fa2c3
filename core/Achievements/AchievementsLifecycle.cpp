/*
 * Creates, reconfigures and tears down the achievements client together with the HTTP downloader
 * it depends on. Initialize builds the pair, identifies a running game and starts a login if
 * credentials are stored; Shutdown undoes this, and UpdateSettings calls either one or adjusts the
 * live client. IdleUpdate has to be called regularly, because finished requests are delivered
 * through its polling. With an external integration Initialize creates no client, and calls such
 * as Shutdown and ResetClient hand over to the integration instead.
 */
#include "core/Achievements/AchievementsState.h"

#include "core/ImGui/FullscreenNotifications.h"
#include "core/MTGS/MTGS.h"
#include "core/VMManager/VMManager.h"

#include "common/Assertions.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/Path.h"
#include "common/http/HTTPDownloader.h"

#include <fmt/format.h>

namespace Achievements {

namespace {

void design_assert(bool condition, const char* function, const char* text) {
    if (!condition) ReportAssertionFailure("core/Achievements", __LINE__, function, text);
}

// A token still in the base layer (from before the secrets store) moves there.
void move_token_to_secrets() {
    const std::string token = Host::GetBaseStringSettingValue("Achievements", "Token");
    if (token.empty()) return;
    {
        auto lock = Host::LockSecretsSettings();
        if (SettingsInterface* secrets = Host::GetSecretsSettingsLayer()) {
            secrets->SetStringValue("Achievements", "Token", token.c_str());
            secrets->Save();
        }
    }
    auto lock = Host::LockSettings();
    SettingsInterface* base = Host::GetBaseSettingsLayer();
    base->DeleteValue("Achievements", "Token");
    base->Save();
}

} // namespace

// With the GS thread closed the job is dropped, neither queued for later nor run here.
void RunOnGSThread(std::function<void()> job) {
    if (MTGS::IsOpen()) MTGS::RunOnGSThread(std::move(job));
}

// No hook installed counts as ready; a false from the hook makes the notification jobs give up.
bool InitializeFullscreenUI() {
    const auto hook = S().fullscreen_ui.initialize_fullscreen_ui;
    return !hook || hook();
}

// The path is set even when the folder cannot be created, so later image writes fail one by one
// and are logged while the rest goes on.
void EnsureImageCacheFolder() {
    ModuleState& s = S();
    s.image_cache_folder = Path::CombinePath(EmuFolders::Cache, "achievement_images");
    if (FileSystem::DirectoryExists(s.image_cache_folder.c_str())) return;
    if (!FileSystem::CreateDirectoryPath(s.image_cache_folder.c_str(), false))
        ReportFmtError("Failed to create cache directory '{}'", s.image_cache_folder);
}

void UpdateNotificationPosition() {
    static constexpr float kX[] = {0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f};
    static constexpr float kY[] = {0.15f, 0.15f, 0.15f, 0.5f, 0.5f, 0.5f};
    // Position 1 gives i = 0 and the point (0, 0.15); 8 gives i = 7 and (0.5, 0.85). A position of
    // 0 wraps to 255 and ends up, like 9, at (1, 0.85) through the fallback values, which also
    // keep the index inside both arrays.
    const u8 i = static_cast<u8>(EmuConfig.Achievements.NotificationPosition - 1);
    const float x = i <= 7 ? kX[i] : 1.0f;
    const float y = i <= 5 ? kY[i] : 0.85f;
    const float direction = i <= 5 ? 1.0f : -1.0f;
    ImGuiFullscreen::SetNotificationPosition(x, y, direction);
}

// Writes the outputs only once both objects exist, so after a failure the caller's pointers are as
// they were and the downloader is freed on return.
bool CreateClient(rc_client_t** client, std::unique_ptr<HTTPDownloader>* http, const std::string& host) {
    std::unique_ptr<HTTPDownloader> downloader = HTTPDownloader::Create(Host::GetHTTPUserAgent());
    if (!downloader) {
        Host::ReportErrorAsync("Achievements Error", "Failed to create HTTPDownloader, cannot use achievements");
        return false;
    }
    downloader->SetTimeout(S().request_timeout);
    downloader->SetMaxActiveRequests(10);
    rc_client_t* new_client = rc_client_create(ClientReadMemory, ClientServerCall);
    if (!new_client) {
        Host::ReportErrorAsync("Achievements Error", "rc_client_create() failed, cannot use achievements");
        return false;
    }
    rc_client_enable_logging(new_client, 3, ClientMessageCallback);
    // The client gets a plain pointer and does not own the downloader, so the downloader has to
    // outlive the client.
    rc_client_set_userdata(new_client, downloader.get());
    if (!host.empty()) {
        LogInfo("Achievements: Using custom host %s", host.c_str());
        rc_client_set_host(new_client, host.c_str());
    }
    *client = new_client;
    *http = std::move(downloader);
    return true;
}

// Pending requests are finished first, because their completions can still refer to the client.
// The downloader goes last, because the client's userdata points to it.
void DestroyClient(rc_client_t** client, std::unique_ptr<HTTPDownloader>* http) {
    if (*http) (*http)->WaitForAllRequests();
    rc_client_destroy(*client);
    *client = nullptr;
    http->reset();
}

bool Initialize() {
    ModuleState& s = S();
    if (s.external_integration) return true;
    EnsureImageCacheFolder();
    const std::string username = Host::GetBaseStringSettingValue("Achievements", "Username");
    const std::string host = Host::GetBaseStringSettingValue("Achievements", "Host");
    move_token_to_secrets();
    const std::string token = Host::GetStringSettingValue("Achievements", "Token");

    auto lock = LockClient();
    design_assert(EmuConfig.Achievements.Enabled, "Initialize", "Achievements are enabled");
    design_assert(!s.client && !s.http, "Initialize", "No client and downloader");
    if (!CreateClient(&s.client, &s.http, host)) return false;

    s.hardcore_mode = false;
    rc_client_set_event_handler(s.client, ClientEventHandler);
    rc_client_set_hardcore_enabled(s.client, 0);
    rc_client_set_encore_mode_enabled(s.client, EmuConfig.Achievements.EncoreMode);
    rc_client_set_unofficial_enabled(s.client, EmuConfig.Achievements.UnofficialTestMode);
    rc_client_set_spectator_mode_enabled(s.client, EmuConfig.Achievements.SpectatorMode);

    // A game may already be running when achievements are turned on. It is identified before the
    // login starts, since the login's callback goes straight on to BeginLoadGame.
    if (VMManager::IsVMValid()) IdentifyGame(VMManager::GetDiscCRC(), VMManager::GetElfCRC());
    if (!username.empty() && !token.empty()) {
        LogInfo("Achievements: Attempting login with user '%s'...", username.c_str());
        BeginTokenLogin(username, token);
    }
    // The token login is asynchronous, so a pending request counts like a logged-in user here.
    if (VMManager::IsVMValid() && (rc_client_get_user_info(s.client) || s.login_request) &&
        EmuConfig.Achievements.ChallengeMode)
        RunOnGSThread(DisplayHardcoreDeferredMessage);
    UpdateNotificationPosition();
    return true;
}

// Returns false only when the external integration's prompt is refused, which needs a valid VM and
// allow_cancel. For the built-in client the order matters: hardcore mode and the game are dropped
// while the client still exists, and the login is aborted so that DestroyClient's wait cannot run
// its callback and start loading a game.
bool Shutdown(bool allow_cancel) {
    ModuleState& s = S();
    if (s.external_integration) {
        if (VMManager::IsVMValid() && allow_cancel && !AchievementsIntegration::ConfirmChange(1)) return false;
        AchievementsIntegration::SelectGame(0);
        return true;
    }
    if (!s.client) return true;
    auto lock = LockClient();
    design_assert(s.client && s.http, "Shutdown", "Has client and downloader");
    if (s.hardcore_mode) SetHardcoreMode(false, true);
    ClearGameInfo();
    s.game_crc = 0;
    s.game_hash.clear();
    if (s.login_request) {
        rc_client_abort_async(s.client, s.login_request);
        s.login_request = nullptr;
    }
    s.hardcore_mode = false;
    DestroyClient(&s.client, &s.http);
    return true;
}

// Needs a client and, as in Shutdown and Logout, the client lock held. The load is aborted before
// the unload so that it cannot complete into the cleared state. game_crc and game_hash are left
// alone; Shutdown clears those itself.
void ClearGameInfo() {
    ModuleState& s = S();
    if (MTGS::IsOpen()) RunOnGSThread(ClearUIState);
    if (s.load_game_request) {
        rc_client_abort_async(s.client, s.load_game_request);
        s.load_game_request = nullptr;
    }
    rc_client_unload_game(s.client);
    s.active_leaderboard_trackers.clear();
    s.active_challenge_indicators.clear();
    s.active_progress_indicator.reset();
    s.game_id = 0;
    s.game_title.clear();
    s.game_icon.clear();
    s.game_icon_url.clear();
    s.has_achievements = s.has_leaderboards = s.has_rich_presence = false;
    s.rich_presence_string.clear();
    s.game_summary = {};
}

void UpdateSettings(const ZamrixConfig::AchievementsOptions& old) {
    ModuleState& s = S();
    if (s.external_integration) return;
    const ZamrixConfig::AchievementsOptions& now = EmuConfig.Achievements;
    if (!now.Enabled) {
        Shutdown(false);
        return;
    }
    if (!s.client) {
        Initialize();
        return;
    }
    if (now.ChallengeMode != old.ChallengeMode) {
        // Turning challenge mode off takes effect at once, while turning it on during a game only
        // shows the deferred message.
        if (!now.ChallengeMode && s.hardcore_mode) {
            ReevaluateHardcoreMode(false);
        } else if (now.ChallengeMode && !s.hardcore_mode && HasActiveGame()) {
            RunOnGSThread(DisplayHardcoreDeferredMessage);
        }
    }
    if (HasActiveGame()) {
        if (now.EncoreMode != old.EncoreMode || now.SpectatorMode != old.SpectatorMode ||
            now.UnofficialTestMode != old.UnofficialTestMode) {
            // The loaded set depends on these: start again.
            Shutdown(false);
            // Initialize also sets the notification position and the cache folder, so the early
            // return skips neither.
            Initialize();
            return;
        }
    } else {
        if (now.EncoreMode != old.EncoreMode) rc_client_set_encore_mode_enabled(s.client, now.EncoreMode);
        if (now.SpectatorMode != old.SpectatorMode) rc_client_set_spectator_mode_enabled(s.client, now.SpectatorMode);
        if (now.UnofficialTestMode != old.UnofficialTestMode)
            rc_client_set_unofficial_enabled(s.client, now.UnofficialTestMode);
    }
    if (now.NotificationPosition != old.NotificationPosition) UpdateNotificationPosition();
    EnsureImageCacheFolder();
}

void ResetClient() {
    ModuleState& s = S();
    if (s.external_integration) {
        AchievementsIntegration::Reset();
        return;
    }
    if (!s.client) return;
    LogInfo("Achievements: Reset client");
    auto lock = LockClient();
    rc_client_reset(s.client);
}

void IdleUpdate() {
    ModuleState& s = S();
    if (!s.client || s.external_integration) return;
    auto lock = LockClient();
    // Checked again under the lock: Shutdown on another thread may have destroyed the client since
    // the first test, which only saves taking the lock.
    if (!s.client) return;
    s.http->PollRequests();
    rc_client_idle(s.client);
}

void NotifyExternalPaused(bool paused) {
    if (S().external_integration) AchievementsIntegration::SetPaused(paused);
}

// With the built-in client a reset is always allowed; only the external integration can refuse it.
bool ConfirmSystemReset() {
    if (S().external_integration) return AchievementsIntegration::ConfirmChange(0) != 0;
    return true;
}

} // namespace Achievements
