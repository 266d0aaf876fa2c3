#pragma once
// What the pages share beyond the setting rows: the effective value of a key (the game's value over the
// global one), the pages' toasts, the host's reset of the settings, and the rows of an enumeration stored by
// name and of the clamping modes. GS thread unless said otherwise.

#include "core/ImGui/FullscreenWidgets.h"

#include "common/Types.h"

#include <array>
#include <optional>
#include <string>

class SettingsInterface;

namespace FullscreenUI {

// In per-game mode the game's value when its store holds the key, else the base layer's; the default when
// neither holds it. Decides which rows are shown or enabled, never what is written.
bool GetEffectiveBoolSetting(SettingsInterface* bsi, const char* section, const char* key, bool default_value);

// A toast of a page's action: an icon as the title, the message, 10 seconds.
void ShowSettingsToast(const char* icon, std::string message);

// The host's reset of the settings to their defaults, with the five flags the caller passes; true when the
// reset ran. Without an installed hook nothing runs and the answer is false. CPU thread.
using SettingsResetHook = bool (*)(bool folders, bool core, bool controllers, bool hotkeys, bool ui);
void SetSettingsResetHook(SettingsResetHook hook);
bool ResetSettingsToDefaults(bool folders, bool core, bool controllers, bool hotkeys, bool ui);

// The interface page's reset: asks, then hands the reset to the CPU thread; the toast tells whether it ran.
void DoResetSettings();

// The three recompiler keys of one unit's clamping: -1 the EE's FPU, 0 VU0, anything else VU1.
struct ClampingKeys {
    const char* overflow;
    const char* extra_overflow;
    const char* sign_or_full;
};
ClampingKeys GetClampingKeys(s32 unit);
// The choice the stored keys make (0 none, 1 normal, 2 extra, 3 sign or full): the highest true key decides;
// nullopt when the overflow key is absent and nothing higher is true.
std::optional<s32> ClampingChoiceFromKeys(std::optional<bool> overflow, std::optional<bool> extra_overflow,
                                          std::optional<bool> sign_or_full);
// The three values a choice writes, in key order.
std::array<bool, 3> ClampingKeysFromChoice(s32 choice);
void DrawClampingModeSetting(SettingsInterface* bsi, const char* title, const char* summary, s32 unit);

} // namespace FullscreenUI
