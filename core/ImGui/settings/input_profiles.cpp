// Input profiles and the controller reset. A profile is an INI file of its own in the input-profiles folder
// holding the pads, their bindings and the USB ports; saved from (or loaded into) a game's settings it also
// holds the hotkeys.
#include "core/ImGui/settings/input_profiles.h"
#include "core/ImGui/settings/settings_icons.h"

#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/settings/page_toasts.h"
#include "core/ImGui/settings/settings_callbacks.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"
#include "core/Input/Bindings/PadSettingsCopy.h"
#include "core/SIO/Pad/PadConfig.h"
#include "core/USB/USB.h"
#include "core/VMManager/VMManager.h"

#include "common/HostSettings.h"
#include "common/INISettingsInterface.h"
#include "common/Path.h"

#include <fmt/format.h>

namespace FullscreenUI {
namespace {

// The glyph constants here go in front of dialog titles and toasts; the ones taken from Icons are
// shared with other settings pages.
constexpr const char* kIconFolderOpen = Icons::kFolderOpen;
constexpr const char* kIconSave = Icons::kSave;
constexpr const char* kIconReset = "\uF2F9";
constexpr const char* kIconOk = Icons::kSuccess;
constexpr const char* kIconWarning = Icons::kWarning;

// Copies a profile file over the edited settings, the reverse of DoSaveInputProfile. The file is
// read before the settings lock is taken, so one that fails to load leaves the settings untouched.
void LoadInputProfile(const std::string& name) {
    INISettingsInterface profile(VMManager::GetInputProfilePath(name));
    if (!profile.Load()) {
        // The toast is built before the dialog closes, because name is a reference handed on from
        // the dialog's own callback and closing may destroy what it refers to.
        ShowSettingsToast(kIconWarning, FormatTr("Failed to load '{}'.", name));
        ImGuiFullscreen::CloseChoiceDialog();
        return;
    }
    auto lock = Host::LockSettings();
    // The store is looked up under the lock and used only while it is held; with no store to edit,
    // nothing is copied.
    SettingsInterface* target = GetEditedSettingsStore(true);
    if (!target) return;
    // Destination first, source second; DoSaveInputProfile passes the same pair the other way
    // round. The last argument is true for a game's settings, which is when the hotkeys go along,
    // so a profile loaded into the shared settings leaves the shared hotkeys as they are.
    Pad::CopyPadSettings(*target, profile, true, true, IsEditingGameSettings(target));
    USBCopyConfiguration(target, profile, true, true);
    MarkSettingsChanged(target);
    ShowSettingsToast(kIconOk, FormatTr("Input profile '{}' loaded.", name));
    ImGuiFullscreen::CloseChoiceDialog();
}

} // namespace

// Only opens the question. The reset runs in the callback once the user has answered, so the store
// is looked up there afresh and not captured here.
void ResetControllerSettings() {
    ImGuiFullscreen::OpenConfirmMessageDialog(
        IconText(kIconReset, "Reset Controller Settings"),
        Tr("Are you sure you want to restore the default controller configuration?\n\nAll shared bindings "
           "and "
           "configuration will be lost, but your input profiles will remain.\n\nYou cannot undo this "
           "action."),
        [](bool yes) {
            if (!yes) return;
            {
                // The pad, hotkey and USB defaults are written under one lock, so code that takes
                // the lock finds either the old configuration or the complete new one. The block
                // ends before the toast to release it.
                auto lock = Host::LockSettings();
                SettingsInterface* target = GetEditedSettingsStore(true);
                if (!target) return;
                Pad::SetDefaultConfig(*target);
                Pad::SetDefaultHotkeyConfig(*target);
                USBSetDefaultConfiguration(target);
                // Raised so that the reset is saved and applied like any other edit.
                MarkSettingsChanged(target);
            }
            ShowSettingsToast(kIconOk, Tr("Controller settings reset to default."));
        },
        true, std::string(kIconOk) + " Yes", std::string("\uF00D") + " No");
}

// Lists the profiles and hands the chosen one to LoadInputProfile, which closes the dialog itself
// once it has loaded or failed to.
void DoLoadInputProfile() {
    const std::vector<std::string> names = Pad::GetInputProfileNames();
    if (names.empty()) {
        ShowSettingsToast(kIconWarning, Tr("No input profiles available."));
        return;
    }
    ImGuiFullscreen::ChoiceDialogOptions options;
    for (const std::string& name : names)
        options.emplace_back(name, false);
    ImGuiFullscreen::OpenChoiceDialog(IconText(kIconFolderOpen, "Load Profile"), false, std::move(options),
                                      [](s32 index, const std::string& name, bool) {
                                          // A negative index means that the dialog was dismissed
                                          // without a choice.
                                          if (index < 0) {
                                              ImGuiFullscreen::CloseChoiceDialog();
                                              return;
                                          }
                                          LoadInputProfile(name);
                                      });
}

// Offers "Create New..." at index 0 and the existing profiles after it, so profiles A and B sit at
// 1 and 2. The callback decides by index and not by text, so a profile whose name reads like the
// first entry is still treated as a profile.
void DoSaveInputProfile() {
    ImGuiFullscreen::ChoiceDialogOptions options;
    options.emplace_back(Tr("Create New..."), false);
    // The returned vector lives until the loop ends, so its names can be moved into the options.
    for (std::string& name : Pad::GetInputProfileNames())
        options.emplace_back(std::move(name), false);
    ImGuiFullscreen::OpenChoiceDialog(
        IconText(kIconSave, "Save Profile"), false, std::move(options),
        [](s32 index, const std::string& name, bool) {
            if (index < 0) {
                ImGuiFullscreen::CloseChoiceDialog();
                return;
            }
            if (index > 0) {
                // An existing profile is overwritten with no further question. The save comes
                // before the close, while the dialog's name is still good to use.
                DoSaveInputProfile(name);
                ImGuiFullscreen::CloseChoiceDialog();
                return;
            }
            ImGuiFullscreen::CloseChoiceDialog();
            ImGuiFullscreen::OpenInputStringDialog(
                IconText(kIconSave, "Save Profile"),
                Tr("Custom input profiles are used to override the Shared input profile for specific "
                   "games.\n\nTo "
                   "apply a custom input profile to a game, open the game's settings and change 'Input "
                   "Profile' on "
                   "the Summary page.\n\nEnter the name for the new input profile:"),
                std::string(), IconText(kIconOk, "Create"),
                [](std::string text) {
                    // Confirming an empty name saves nothing.
                    if (!text.empty()) DoSaveInputProfile(text);
                },
                std::string(), ImGuiFullscreen::InputFilterType::None);
        });
}

// Both ways through the save dialog end here, with a listed name or a typed one, so the check
// below covers both.
void DoSaveInputProfile(const std::string& name) {
    // The name becomes a file name: one that cannot stand as one is refused rather than rewritten.
    if (!Path::IsValidFileName(name, false)) {
        ShowSettingsToast(kIconWarning,
                          FormatTr("Failed to save input profile '{}', because the name contains one or more "
                                   "invalid characters.",
                                   name));
        return;
    }
    // Not loaded: the profile holds only what is copied now.
    INISettingsInterface profile(VMManager::GetInputProfilePath(name));
    // Declared outside the block so that the result can be reported after the lock is released.
    bool saved = false;
    {
        auto lock = Host::LockSettings();
        SettingsInterface* target = GetEditedSettingsStore(true);
        if (!target) return;
        Pad::CopyPadSettings(profile, *target, true, true, IsEditingGameSettings(target));
        USBCopyConfiguration(&profile, *target, true, true);
        saved = profile.Save();
    }
    if (saved)
        ShowSettingsToast(kIconOk, FormatTr("Input profile '{}' saved.", name));
    else
        ShowSettingsToast(kIconWarning, FormatTr("Failed to save input profile '{}'.", name));
}

} // namespace FullscreenUI
