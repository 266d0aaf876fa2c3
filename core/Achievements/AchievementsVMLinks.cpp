/*
 * Hands the achievements functions to the virtual machine code as one table of hooks, filled
 * completely before it is installed.
 */
#include "core/Achievements/Achievements.h"

#include "core/VMManager/VMNeighbours.h"

namespace Achievements {

namespace {
// The lock spans the check and both copies, so icon and text belong to the same game; without a
// game the outputs stay untouched.
bool get_rich_presence(std::string* icon, std::string* text) {
    auto lock = LockClient();
    if (!HasActiveGame()) return false;
    *icon = GetGameIconUrl();
    *text = GetRichPresenceString();
    return true;
}
} // namespace

void InstallVMLinks() {
    VMAchievementsHooks h;
    h.is_active = IsActive;
    h.is_hardcore_mode_active = IsHardcoreModeActive;
    h.notify_paused = NotifyExternalPaused;
    h.switch_to_external_integration = SwitchToExternalIntegration;
    h.game_changed = GameChanged;
    h.apply_config_changes = [](const ZamrixConfig& old) { UpdateSettings(old.Achievements); };
    h.get_rich_presence = get_rich_presence;
    h.disable_hardcore_mode = DisableHardcoreMode;
    h.reevaluate_hardcore_mode = ReevaluateHardcoreMode;
    h.reset_client = ResetClient;
    h.save_state_data = SaveStateData;
    h.load_state_data = LoadStateData;
    VMSetAchievementsHooks(h);
}

} // namespace Achievements
