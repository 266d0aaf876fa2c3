#pragma once
// Copying an input configuration from one store to another (a profile from the main settings or back):
// the pad options, each slot's bindings and settings, and the hotkeys. It lists the hotkeys through the
// input manager, so it lives beside the binding set-up rather than with the pad settings.

class SettingsInterface;

namespace Pad {

void CopyPadSettings(SettingsInterface& dest, const SettingsInterface& src, bool copy_pad_config,
                     bool copy_pad_bindings, bool copy_hotkey_bindings);

} // namespace Pad
