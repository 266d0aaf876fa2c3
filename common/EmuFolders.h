#pragma once

#include "common/Error.h"

#include <string>

class SettingsInterface;

// The folders of the emulator core, as UTF-8 paths, and where the user's data lives.
namespace EmuFolders {

extern std::string AppRoot;
extern std::string DataRoot;
extern std::string Settings;
extern std::string Resources;
extern std::string UserResources;
extern std::string Bios;
extern std::string Snapshots;
extern std::string Savestates;
extern std::string MemoryCards;
extern std::string Logs;
extern std::string Cheats;
extern std::string Patches;
extern std::string Covers;
extern std::string GameSettings;
extern std::string Cache;
extern std::string Textures;
extern std::string InputProfiles;
extern std::string Videos;
extern std::string DebuggerLayouts;
extern std::string DebuggerSettings;

void SetAppRoot();
bool InitializeCriticalFolders(Error* error = nullptr);
void SetDefaults(SettingsInterface& si);
void LoadConfig(SettingsInterface& si);
bool EnsureFoldersExist();
std::string GetResourcePath(std::string_view name);

// The user's own data folder of the platform, under which the data root lies; empty when unknown.
std::string GetUserDataFolder();

} // namespace EmuFolders
