#pragma once
// The client's module state, shared by its files; guarded by the one recursive lock.

#include "core/Achievements/Achievements.h"
#include "core/Achievements/RcClient.h"

#include "common/Timer.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class HTTPDownloader;

namespace Achievements {

struct ChallengeIndicator {
    const rc_client_achievement_t* achievement = nullptr;
    std::string badge_path;
    Timer show_timer;
    bool active = true;
};

struct AchievementProgressIndicator {
    const rc_client_achievement_t* achievement = nullptr;
    std::string badge_path;
    Timer show_timer;
    bool active = true;
};

struct LeaderboardTrackerIndicator {
    u32 tracker_id = 0;
    std::string text;
    Timer show_timer;
    bool active = true;
};

// What the achievements and leaderboards windows show; GS thread, under the lock.
struct WindowState {
    rc_client_achievement_list_t* achievement_list = nullptr;
    rc_client_leaderboard_list_t* leaderboard_list = nullptr;
    rc_client_subset_list_t* subset_list = nullptr;
    const rc_client_subset_t* selected_subset = nullptr;
    // Per bucket type: the user folded its header.
    bool collapsed[8] = {};
    // The subset sidebar has the focus, and a move of the focus into it is due next frame.
    bool sidebar_focused = false, focus_sidebar = false;
    std::vector<std::pair<const rc_client_achievement_t*, std::string>> badge_paths;
    const rc_client_leaderboard_t* open_leaderboard = nullptr;
    rc_client_leaderboard_entry_list_t* nearby = nullptr;
    std::vector<rc_client_leaderboard_entry_list_t*> pages;
    std::vector<std::pair<const rc_client_leaderboard_entry_t*, std::string>> avatar_paths;
    rc_client_async_handle_t* fetch = nullptr;
    bool show_nearby = true;
};

struct ModuleState {
    std::recursive_mutex mutex;
    rc_client_t* client = nullptr;
    std::unique_ptr<HTTPDownloader> http;
    bool external_integration = false;
    bool hardcore_mode = false;
    u32 game_id = 0;
    bool has_achievements = false, has_leaderboards = false, has_rich_presence = false;
    rc_client_async_handle_t* login_request = nullptr;
    rc_client_async_handle_t* load_game_request = nullptr;
    std::string game_hash;
    u32 game_crc = 0;
    std::string game_title;
    std::string game_icon;
    std::string game_icon_url;
    std::string rich_presence_string;
    Timer rich_presence_poll_time;
    rc_client_user_game_summary_t game_summary{};
    std::vector<ChallengeIndicator> active_challenge_indicators;
    std::unique_ptr<AchievementProgressIndicator> active_progress_indicator;
    std::vector<LeaderboardTrackerIndicator> active_leaderboard_trackers;
    std::string image_cache_folder;
    FullscreenUIHooks fullscreen_ui;
    WindowState windows;
    // Seconds a request may take; tests shorten it.
    float request_timeout = 60.0f;
    // The notification sounds go here; tests record them.
    bool (*play_sound)(const char* path) = PlaySoundAsync;
};

ModuleState& S();

// Life cycle (AchievementsLifecycle).
bool CreateClient(rc_client_t** client, std::unique_ptr<HTTPDownloader>* http, const std::string& host);
void DestroyClient(rc_client_t** client, std::unique_ptr<HTTPDownloader>* http);
void EnsureImageCacheFolder();
void ClearGameInfo();
void UpdateNotificationPosition();
// Jobs that show something run on the GS thread; with the thread closed nothing could show them.
void RunOnGSThread(std::function<void()> job);
bool InitializeFullscreenUI();

// Server calls, memory reads and reports (AchievementsServer).
void ClientServerCall(const rc_api_request_t* request, rc_client_server_callback_t callback, void* callback_data,
                      rc_client_t* client);
u32 ClientReadMemory(u32 address, u8* buffer, u32 num_bytes, rc_client_t* client);
// Lends the kit RAM and the scratchpad in place, as ClientReadMemory sees them, for the frame's reads.
void LendGuestMemory(rc_client_t* client);
void ClientMessageCallback(const char* message, const rc_client_t* client);
void ReportError(std::string_view text);
void ReportFmtError(std::string_view format, std::string_view argument);
void ReportRCError(int result, std::string_view format, std::string_view argument = {});

// Badge and avatar images (AchievementsImages).
void DownloadImage(std::string url, std::string path);
std::string GetAchievementBadgePath(const rc_client_achievement_t* achievement, int state);
std::string GetUserBadgePath(std::string_view username);
std::string GetSubsetBadgePath(const rc_client_subset_t* subset);
// A name the service gave, usable in a cache file name: [A-Za-z0-9_-] only.
bool IsSafeImageName(std::string_view name);

// Login (AchievementsLogin).
void BeginTokenLogin(const std::string& username, const std::string& token);
void ShowLoginSuccess(const rc_client_t* client);

// Game identification (AchievementsGame).
void IdentifyGame(u32 disc_crc, u32 crc);
void BeginLoadGame();

// Events (AchievementsEvents).
void ClientEventHandler(const rc_client_event_t* event, rc_client_t* client);
void UpdateGameSummary();
void DisplayAchievementSummary();

// Overlays (AchievementsOverlays): an indicator's opacity after seconds on its timer, fading in while
// active and out once hidden.
float IndicatorOpacity(float seconds, bool active);

// Windows (AchievementsWindows).
void OpenLeaderboard(const rc_client_leaderboard_t* leaderboard);
void CloseLeaderboard();
void SetLeaderboardRanking(bool nearby);
// The pages' "Loading..." row was drawn: asks for the next page unless one is pending or the list ended.
void LeaderboardLoadingRowShown();
// Whether the pages of all entries can grow: none arrived yet, or the last one was full and the total
// is not reached.
bool LeaderboardHasMorePages();
std::string AchievementsSummaryText(const rc_client_user_game_summary_t& summary);
// The unlocked share in whole percent, rounded to the nearest.
u32 AchievementsProgressPercent(const rc_client_user_game_summary_t& summary);
// The footer hints of the achievements window: glyphs of the pad or the keyboard, labels translated.
struct WindowFooterHint {
    const char* glyph;
    const char* label;
};
std::array<WindowFooterHint, 3> AchievementsWindowFooterHints(bool sidebar_focused, bool gamepad);
std::array<WindowFooterHint, 3> LeaderboardsWindowFooterHints(bool gamepad);

// Hardcore mode (AchievementsHardcore).
void SetHardcoreMode(bool enabled, bool force_display_message);
void DisplayHardcoreDeferredMessage();

} // namespace Achievements
