/*
 * Switches hardcore mode and tells the user about it. DisableHardcoreMode and
 * ReevaluateHardcoreMode decide whether a change is due and, for the built-in client, make it
 * through SetHardcoreMode, which keeps the module's flag and rc_client's in step. With an external
 * integration the integration decides, and the flag only follows it.
 */
#include "core/Achievements/AchievementsState.h"

#include "core/MTGS/MTGS.h"
#include "core/VMManager/VMManager.h"

#include "GS/ImGuiManager/ImGuiManager.h"

#include "common/Host.h"

#include <fmt/format.h>

namespace Achievements {

namespace {
constexpr const char* kHardcoreIcon = "\xe2\x8e\xb5"; // U+23B5
}

// Does nothing when the mode is already right, so repeated calls show no repeated messages.
// force_display_message announces the change even without an active game, as long as a VM exists.
void SetHardcoreMode(bool enabled, bool force_display_message) {
    ModuleState& s = S();
    if (s.hardcore_mode == enabled) return;
    s.hardcore_mode = enabled;
    if (VMManager::IsVMValid() && (HasActiveGame() || force_display_message)) {
        RunOnGSThread([enabled] {
            if (!InitializeFullscreenUI()) return;
            ImGuiManager::QueueOSDMessage("hardcore_status", kHardcoreIcon,
                                          Host::TranslateView("Achievements", enabled
                                                                                  ? "Hardcore mode is now enabled."
                                                                                  : "Hardcore mode is now disabled."),
                                          5.0f);
        });
    }
    // Must come before the summary below: the unlock totals depend on the client's mode, and the
    // old mode's numbers would be shown otherwise.
    rc_client_set_hardcore_enabled(s.client, enabled);
    if (HasActiveGame()) {
        UpdateGameSummary();
        DisplayAchievementSummary();
    }
    if (MTGS::IsOpen()) RunOnGSThread(ClearUIState);
}

void DisableHardcoreMode() {
    ModuleState& s = S();
    if (!IsActive()) return;
    if (s.external_integration) {
        if (AchievementsIntegration::IsHardcoreActive()) AchievementsIntegration::DisableHardcore();
        // The integration is asked again after the request, and the flag is cleared only if its
        // mode is really off.
        if (s.hardcore_mode && !AchievementsIntegration::IsHardcoreActive()) s.hardcore_mode = false;
        return;
    }
    auto lock = LockClient();
    if (s.hardcore_mode) SetHardcoreMode(false, true);
}

bool ReevaluateHardcoreMode(bool is_booting) {
    ModuleState& s = S();
    if (!IsActive()) return false;
    if (s.external_integration) {
        const bool now = AchievementsIntegration::IsHardcoreActive() != 0;
        const bool changed = now != s.hardcore_mode;
        s.hardcore_mode = now;
        return changed;
    }
    auto lock = LockClient();
    // The mode needs the setting and a user who is logged in or, going by a pending login or load,
    // about to be. A boot may switch it on before the game is known; ClientLoadGameCallback
    // switches it off again if the game has neither achievements nor leaderboards.
    const bool wanted = (rc_client_get_user_info(s.client) || s.login_request || s.load_game_request) &&
                        EmuConfig.Achievements.ChallengeMode;
    if (wanted == s.hardcore_mode) return false;
    // At a system reset a game that cannot take part keeps the mode off.
    if (wanted && !is_booting && !s.load_game_request && !HasAchievementsOrLeaderboards()) return false;
    SetHardcoreMode(wanted, false);
    return true;
}

const char* GetHardcoreConfirmTitle() {
    return Host::TranslateCStr("Achievements", "Confirm Hardcore Mode");
}

// One argument fills both places: "Loading state" gives "Loading state cannot be performed..." and
// "Loading state will be cancelled...".
std::string FormatHardcoreConfirmMessage(std::string_view action_name) {
    return fmt::format(fmt::runtime(Host::TranslateView(
                           "Achievements", "{0} cannot be performed while hardcore mode is active. Do you want to "
                                           "disable hardcore mode? {0} will be cancelled if you select No.")),
                       action_name);
}

void DisplayHardcoreDeferredMessage() {
    // The interface is started last, only once the message is really due.
    if (!VMManager::IsVMValid() || !EmuConfig.Achievements.ChallengeMode || IsHardcoreModeActive() ||
        !InitializeFullscreenUI())
        return;
    ImGuiManager::QueueOSDMessage("hardcore_on_reset", kHardcoreIcon,
                                  Host::TranslateView("Achievements", "Hardcore mode will be enabled on system reset."),
                                  10.0f);
}

} // namespace Achievements
