#pragma once
// The settings enforcement that every read of the core settings passes through.

#include <string>
#include <string_view>

class SettingsInterface;

namespace VMManager {

// The core configuration from the store, with the patches' overrides, hardcore mode's limits and the GS
// hacks that do not apply masked.
void LoadCoreSettings(SettingsInterface& si);
// The game database's fixes for the running game; before its ELF runs, only the boot-time fixes.
void ApplyGameFixes();
// The on-screen lists of settings that break games or cost speed, with a console copy.
void WarnAboutUnsafeSettings();
void AppendWarningLine(std::string& list, const char* icon, std::string_view text);
void LogUnsafeSettingsToConsole(std::string_view text);

} // namespace VMManager
