/*
 * Holds the one ModuleState and answers simple questions about it for the rest of the module. S()
 * builds the state on its first call, and the other functions here reach it through S(). The game
 * getters read without locking, so a caller that needs several values to agree takes LockClient()
 * around them.
 */
#include "core/Achievements/AchievementsState.h"

#include "common/Host.h"
#include "common/http/HTTPDownloader.h"

namespace Achievements {

ModuleState& S() {
    static ModuleState state;
    return state;
}

// The caller must keep the returned lock in a named variable, or it is released at once; the mutex
// is recursive, so a thread that holds it can lock again.
std::unique_lock<std::recursive_mutex> LockClient() {
    return std::unique_lock<std::recursive_mutex>(S().mutex);
}

bool IsActive() {
    return S().client != nullptr || S().external_integration;
}

bool IsExternalIntegrationActive() {
    return S().external_integration;
}

bool IsHardcoreModeActive() {
    if (S().external_integration) return AchievementsIntegration::IsHardcoreActive() != 0;
    return S().hardcore_mode;
}

bool HasActiveGame() {
    return S().game_id != 0;
}

u32 GetGameId() {
    return S().game_id;
}

bool HasAchievementsOrLeaderboards() {
    return S().has_achievements || S().has_leaderboards;
}

bool HasAchievements() {
    return S().has_achievements;
}

bool HasLeaderboards() {
    return S().has_leaderboards;
}

bool HasRichPresence() {
    return S().has_rich_presence;
}

const std::string& GetGameTitle() {
    return S().game_title;
}

const std::string& GetRichPresenceString() {
    return S().rich_presence_string;
}

const std::string& GetGameIconUrl() {
    return S().game_icon_url;
}

void SwitchToExternalIntegration() {
    S().external_integration = true;
}

void SetFullscreenUIHooks(const FullscreenUIHooks& hooks) {
    auto lock = LockClient();
    S().fullscreen_ui = hooks;
}

FullscreenUIHooks GetFullscreenUIHooks() {
    auto lock = LockClient();
    return S().fullscreen_ui;
}

} // namespace Achievements
