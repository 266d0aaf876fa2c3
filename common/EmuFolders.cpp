/*
 * Works out where the program's data lives and fills the global folder paths. The order matters:
 * SetAppRoot finds the program's folder, InitializeCriticalFolders derives DataRoot and Settings
 * from it, and LoadConfig places the configured folders under those two. EnsureFoldersExist then
 * creates what LoadConfig has set. GetResourcePath uses the results to let a user's file replace a
 * supplied one.
 */
#include "common/EmuFolders.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/SettingsInterface.h"
#include "common/StringUtil.h"

namespace EmuFolders {

std::string AppRoot;
std::string DataRoot;
std::string Settings;
// Has no entry in the folder table, so LoadConfig logs it but does not set it.
std::string Resources;
std::string UserResources;
std::string Bios;
std::string Snapshots;
std::string Savestates;
std::string MemoryCards;
std::string Logs;
std::string Cheats;
std::string Patches;
std::string Covers;
std::string GameSettings;
std::string Cache;
std::string Textures;
std::string InputProfiles;
std::string Videos;
std::string DebuggerLayouts;
std::string DebuggerSettings;

namespace {

// Ties a key in the "Folders" section to its default name and the global it fills. A new
// configurable folder needs an entry here and, to be created, one in EnsureFoldersExist.
struct FolderEntry {
    const char* key;
    const char* default_name;
    std::string* folder;
    // Places a relative value under Settings instead of DataRoot.
    bool relative_to_settings;
};

// In the order LoadConfig reads them.
const FolderEntry s_folders[] = {
    {"Bios", "bios", &Bios, false},
    {"Snapshots", "snaps", &Snapshots, false},
    {"Savestates", "sstates", &Savestates, false},
    {"MemoryCards", "memcards", &MemoryCards, false},
    {"Logs", "logs", &Logs, false},
    {"Cheats", "cheats", &Cheats, false},
    {"Patches", "patches", &Patches, false},
    {"Covers", "covers", &Covers, false},
    {"GameSettings", "gamesettings", &GameSettings, false},
    {"UserResources", "resources", &UserResources, false},
    {"Cache", "cache", &Cache, false},
    {"Textures", "textures", &Textures, false},
    {"InputProfiles", "inputprofiles", &InputProfiles, false},
    {"Videos", "videos", &Videos, false},
    {"DebuggerLayouts", "debuggerlayouts", &DebuggerLayouts, true},
    {"DebuggerSettings", "debuggersettings", &DebuggerSettings, true},
};

bool LogsInformation() {
    return GetMaxLogLevel() > LogLevel::Warning;
}

} // namespace

void SetAppRoot() {
    const std::string program_path = FileSystem::GetModulePath();
    if (LogsInformation()) LogFmt(LogLevel::Info, LogColour::Default, "Program Path: {}", program_path);
    // The folder of the executable, not the working directory.
    AppRoot = Path::CollapsePathComponents(Path::GetPathDirectory(program_path));
    if (LogsInformation()) LogFmt(LogLevel::Info, LogColour::Default, "AppRoot Directory: {}", AppRoot);
}

bool InitializeCriticalFolders(Error* error) {
    // Either marker file beside the program, or the configuration flag, selects portable mode.
    // AppRoot must be set by now.
    const bool portable = FileSystem::FileExists(Path::CombinePath(AppRoot, "portable.ini").c_str()) ||
                          EmuConfig.ForcePortableMode ||
                          FileSystem::FileExists(Path::CombinePath(AppRoot, "portable.txt").c_str());
    DataRoot.clear();
    if (!portable) {
        // An override replaces the platform's user folder but is not consulted in portable mode.
        if (!EmuConfig.DataRootOverride.empty()) {
            DataRoot = Path::ResolveRealPath(Path::CombinePath(EmuConfig.DataRootOverride, "ZAMRIX"));
        } else {
            const std::string user_folder = GetUserDataFolder();
            if (!user_folder.empty()) DataRoot = Path::CombinePath(user_folder, "ZAMRIX");
        }
    }
    // Portable mode ends up here, and so does a user folder that could not be determined.
    if (DataRoot.empty()) {
        const std::string text =
            FileSystem::ReadFileToString(Path::CombinePath(AppRoot, "portable.txt").c_str())
                .value_or(std::string());
        // The text of portable.txt can name a folder below the program's own: "data" puts the root
        // in AppRoot/data. A file that cannot be read counts as empty text.
        DataRoot = Path::CombinePath(AppRoot, StringUtil::StripWhitespace(text));
    }
    Settings = Path::CombinePath(DataRoot, "inis");
    if (LogsInformation()) LogFmt(LogLevel::Info, LogColour::Default, "DataRoot Directory: {}", DataRoot);
    // The parent comes first; if it fails, Settings is not attempted and the error describes the
    // first failure.
    return FileSystem::EnsureDirectoryExists(DataRoot.c_str(), false, error) &&
           FileSystem::EnsureDirectoryExists(Settings.c_str(), false, error);
}

void SetDefaults(SettingsInterface& si) {
    for (const FolderEntry& entry : s_folders) {
        // These two get no stored default. LoadConfig still falls back to their default names when
        // the key is missing.
        if (std::string_view(entry.key) == "Covers" || std::string_view(entry.key) == "GameSettings")
            continue;
        si.SetStringValue("Folders", entry.key, entry.default_name);
    }
}

// With DataRoot at /home/u/ZAMRIX, "snaps" becomes /home/u/ZAMRIX/snaps, while an absolute value
// is taken as it stands. The debugger folders land under inis by default. DataRoot and Settings
// must be set beforehand, or relative folders are left empty.
void LoadConfig(SettingsInterface& si) {
    for (const FolderEntry& entry : s_folders) {
        std::string value;
        if (!si.GetStringValue("Folders", entry.key, &value)) value = entry.default_name;
        const std::string& root = entry.relative_to_settings ? Settings : DataRoot;
        if (Path::IsAbsolutePath(value))
            *entry.folder = value;
        else if (root.empty())
            entry.folder->clear(); // no root to place it in: the folder stays unset rather than at "/"
        else
            *entry.folder = Path::CombinePath(root, value);
    }
    LogInfo("BIOS Directory: %s", Bios.c_str());
    LogInfo("Snapshots Directory: %s", Snapshots.c_str());
    LogInfo("Savestates Directory: %s", Savestates.c_str());
    LogInfo("MemoryCards Directory: %s", MemoryCards.c_str());
    LogInfo("Logs Directory: %s", Logs.c_str());
    LogInfo("Cheats Directory: %s", Cheats.c_str());
    LogInfo("Patches Directory: %s", Patches.c_str());
    LogInfo("Covers Directory: %s", Covers.c_str());
    LogInfo("Game Settings Directory: %s", GameSettings.c_str());
    LogInfo("Resources Directory: %s", Resources.c_str());
    LogInfo("User Resources Directory: %s", UserResources.c_str());
    LogInfo("Cache Directory: %s", Cache.c_str());
    LogInfo("Textures Directory: %s", Textures.c_str());
    LogInfo("Input Profile Directory: %s", InputProfiles.c_str());
    LogInfo("Video Dumping Directory: %s", Videos.c_str());
    LogInfo("Debugger Layouts Directory: %s", DebuggerLayouts.c_str());
    LogInfo("Debugger Settings Directory: %s", DebuggerSettings.c_str());
}

// False if any folder could not be created. Resources is not in the list, so it is not created
// here.
bool EnsureFoldersExist() {
    const std::string* folders[] = {
        &Bios,     &Settings,      &Snapshots, &Savestates,      &MemoryCards,     &Logs,
        &Cheats,   &Patches,       &Covers,    &GameSettings,    &UserResources,   &Cache,
        &Textures, &InputProfiles, &Videos,    &DebuggerLayouts, &DebuggerSettings};
    bool result = true;
    // The call stands left of && so that the remaining folders are still tried after a failure.
    // Unset folders are skipped and do not count as failures.
    for (const std::string* folder : folders)
        if (!folder->empty()) result = FileSystem::CreateDirectoryPath(folder->c_str(), false) && result;
    return result;
}

// A file in UserResources wins over one of the same name in Resources. The fallback path is
// returned without a check that the file exists.
std::string GetResourcePath(std::string_view name) {
    std::string user = Path::CombinePath(UserResources, name);
    if (FileSystem::FileExists(user.c_str())) {
        // When both folders are the same, the file found is no override, so nothing is logged.
        if (UserResources != Resources)
            LogInfoColor(kLogWarningColour, "Using user-provided resource file %.*s",
                         static_cast<int>(name.size()), name.data());
        return user;
    }
    return Path::CombinePath(Resources, name);
}

} // namespace EmuFolders
