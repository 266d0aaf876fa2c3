/*
 * Finds the value in effect for a key, shows toasts, passes a reset on to an installed hook and
 * draws the clamping row. Clamping is one choice spread over three boolean keys. The row reads the
 * keys under the settings lock and folds them into a choice; when the user picks another, the
 * dialog's callback unfolds it into the same keys. The hook is the one piece of shared mutable
 * state here, and it is atomic so that one thread can set it while another calls it.
 */
#include "core/ImGui/settings/settings_callbacks.h"

#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/widgets/FullscreenSettingEdits.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/SettingsInterface.h"

#include <atomic>

namespace FullscreenUI {
namespace {

std::atomic<SettingsResetHook> g_reset_hook{nullptr};

const char* tr(const char* text) { return Host::TranslateCStr("FullscreenUI", text); }

constexpr const char* kRecompiler = "VizIroz/CPU/Recompiler";
// Index 0 exists for games only; choice n stands at index n + 1. Both lists must keep this order,
// as the index is turned into a choice by arithmetic.
constexpr const char* kEEClamping[] = {"Use Global Setting", "None", "Normal (Default)", "Extra + Preserve Sign", "Full"};
constexpr const char* kVUClamping[] = {"Use Global Setting", "None", "Normal (Default)", "Extra", "Extra + Preserve Sign"};

} // namespace

bool GetEffectiveBoolSetting(SettingsInterface* bsi, const char* section, const char* key, bool default_value) {
    // Held over both reads, so the game's value and the global one come from the same moment.
    auto lock = Host::LockSettings();
    bool value = default_value;
    if (IsEditingGameSettings(bsi) && bsi->GetBoolValue(section, key, &value)) return value;
    // Puts the default back before the global read, in case the failed read above changed the
    // value.
    value = default_value;
    if (SettingsInterface* base = Host::GetBaseSettingsLayer()) base->GetBoolValue(section, key, &value);
    return value;
}

void ShowSettingsToast(const char* icon, std::string message) {
    ImGuiFullscreen::ShowToast(icon, std::move(message), 10.0f);
}

void SetSettingsResetHook(SettingsResetHook hook) { g_reset_hook.store(hook); }

bool ResetSettingsToDefaults(bool folders, bool core, bool controllers, bool hotkeys, bool ui) {
    // Loaded once, so the null test and the call use the same pointer even if the hook is replaced
    // in between.
    const SettingsResetHook hook = g_reset_hook.load();
    return hook && hook(folders, core, controllers, hotkeys, ui);
}

ClampingKeys GetClampingKeys(s32 unit) {
    if (unit < 0) return {"fpuOverflow", "fpuExtraOverflow", "fpuFullMode"};
    if (unit == 0) return {"vu0Overflow", "vu0ExtraOverflow", "vu0SignOverflow"};
    return {"vu1Overflow", "vu1ExtraOverflow", "vu1SignOverflow"};
}

std::optional<s32> ClampingChoiceFromKeys(std::optional<bool> overflow, std::optional<bool> extra_overflow,
                                          std::optional<bool> sign_or_full) {
    // Tested from the highest key down, so inconsistent keys still give an answer: overflow false
    // with extra overflow true gives 2.
    if (sign_or_full.value_or(false)) return 3;
    if (extra_overflow.value_or(false)) return 2;
    // Here absent and false differ: a stored false means choice 0, an absent key means that no
    // choice was made.
    if (overflow) return *overflow ? 1 : 0;
    return std::nullopt;
}

// Each choice also sets the keys below it: 2 gives true, true, false, which ClampingChoiceFromKeys
// reads back as 2.
std::array<bool, 3> ClampingKeysFromChoice(s32 choice) { return {choice >= 1, choice >= 2, choice >= 3}; }

void DrawClampingModeSetting(SettingsInterface* bsi, const char* title, const char* summary, s32 unit) {
    if (!bsi) return;
    const bool game = IsEditingGameSettings(bsi);
    const ClampingKeys keys = GetClampingKeys(unit);
    // Keeps an absent key apart from a stored false; it takes no lock itself, so it must be called
    // with the settings lock held.
    const auto read = [&](const char* key) {
        bool v = false;
        return bsi->GetBoolValue(kRecompiler, key, &v) ? std::optional<bool>(v) : std::nullopt;
    };
    std::optional<s32> choice;
    {
        auto lock = Host::LockSettings();
        choice = ClampingChoiceFromKeys(read(keys.overflow), read(keys.extra_overflow), read(keys.sign_or_full));
    }
    // Global settings without the keys show Normal. After this line choice can be empty only for a
    // game, which is what allows the plain *choice below.
    if (!choice && !game) choice = 1;
    // Per game the list starts with "Use Global Setting"; globally with "None".
    const char* const* names = unit < 0 ? kEEClamping : kVUClamping;
    const size_t first = game ? 0 : 1;
    // The position in the displayed list. Choice 2 of a game is shown as 3 and names[0 + 3];
    // globally it is shown as 2 and names[1 + 2], the same text.
    const s32 shown = game ? (choice ? *choice + 1 : 0) : *choice;
    if (!ImGuiFullscreen::MenuButtonWithValue(title, summary, tr(names[first + shown]), true, 50.0f,
                                              ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont()))
        return;
    ImGuiFullscreen::ChoiceDialogOptions options;
    for (size_t i = first; i < 5; ++i) options.emplace_back(tr(names[i]), static_cast<s32>(i - first) == shown);
    ImGuiFullscreen::OpenChoiceDialog(title, false, std::move(options),
                                      [target = RememberEditTarget(bsi), unit](s32 index, const std::string&, bool) {
                                          if (index >= 0) {
                                              const ClampingKeys k = GetClampingKeys(unit);
                                              ApplyEdit(target, [&](SettingsInterface& si) {
                                                  // All three keys must go, since a single one left
                                                  // true would still be read as the game's own choice.
                                                  if (target.game && index == 0) {
                                                      si.DeleteValue(kRecompiler, k.overflow);
                                                      si.DeleteValue(kRecompiler, k.extra_overflow);
                                                      si.DeleteValue(kRecompiler, k.sign_or_full);
                                                      return;
                                                  }
                                                  // Undoes the shift of the displayed list: index 3
                                                  // for a game and index 2 globally both give choice
                                                  // 2.
                                                  const auto v = ClampingKeysFromChoice(target.game ? index - 1 : index);
                                                  // The false values are written too, so going from a
                                                  // high choice to a lower one clears the higher keys.
                                                  si.SetBoolValue(kRecompiler, k.overflow, v[0]);
                                                  si.SetBoolValue(kRecompiler, k.extra_overflow, v[1]);
                                                  si.SetBoolValue(kRecompiler, k.sign_or_full, v[2]);
                                              });
                                          }
                                          ImGuiFullscreen::CloseChoiceDialog();
                                      });
}

} // namespace FullscreenUI
