/*
 * Writes default settings, applies the startup and logging settings, and puts a game's own
 * settings and input profile over the base ones. The game is found by disc serial and CRC; its ini
 * may name an input profile, which is loaded as a second layer. The two layer objects are owned
 * here in one static, while the host gets plain pointers to them, so a layer has to be replaced at
 * the host before its old object is freed. Folders must be loaded before logging is applied,
 * because the log file's path comes from them.
 */
#include "core/VMManager/VMManager.h"

#include "core/SIO/Pad/PadConfig.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/debug/trace/TraceSources.h"
#include "core/ee/elf/ElfObject.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/HostSettings.h"
#include "common/INISettingsInterface.h"
#include "common/Path.h"
#include "common/ScopedMXCSR.h"
#include "common/SettingsWrapper.h"

#include <cpuinfo.h>
#include <fmt/format.h>
#include <memory>
#include <mutex>

namespace {

bool cpuinfo_ready() {
    // A static local, so the library is initialised once, on first use, and later calls return the
    // remembered result.
    static const bool ready = cpuinfo_initialize();
    return ready;
}

// Owns the layers whose raw pointers the host holds. The profile name is empty unless a profile is
// loaded.
struct GameLayers {
    std::unique_ptr<INISettingsInterface> game;
    std::unique_ptr<INISettingsInterface> profile;
    std::string profile_name;
};

GameLayers& layers() {
    static GameLayers l;
    return l;
}

// A file name made of untrusted text (a disc serial, a profile name from a per-game ini) stays one name
// inside its folder: separators are replaced, and so is the dot that ends "..".
std::string safe_file_name(std::string_view name) {
    return Path::SanitizeFileName(name, true);
}

struct LogDefault {
    const char* key;
    bool value;
};

// Where ApplyLogSettings reads one of these keys, its fallback is the same value, so a missing key
// acts like a freshly written default. Change both together.
constexpr LogDefault kLogDefaults[] = {
    {"EnableVerbose", false},           {"EnableSystemConsole", false},  {"EnableFileLogging", true},
    {"EnableTimestamps", true},         {"EnableEEConsole", false},      {"EnableIOPConsole", false},
    {"EnableInputRecordingLogs", true}, {"EnableControllerLogs", false}, {"EnableEESIOInput", false},
};

// The state last applied by ApplyLogSettings, kept so that the outputs are not set again on each
// call without need.
bool g_system_console = false;
bool g_file_logging = false;

} // namespace

bool VMManager::CheckHostCpu(std::string* error) {
    // A failed cpuinfo start counts as an unsupported processor, since nothing can then be asked
    // about it. The error pointer may be null.
    if (cpuinfo_ready() && cpuinfo_has_x86_sse4_1()) return true;
    if (error)
        *error = "This program needs a processor with SSE4.1 (Streaming SIMD Extensions 4.1), which this "
                 "processor "
                 "does not have. Please use a computer with a newer processor.";
    return false;
}

// Each flag selects one group of defaults to write, so a caller can reset hotkeys, say, and leave
// the rest of the settings as they are.
void VMManager::WriteDefaultSettings(SettingsInterface& si, bool folders, bool core, bool controllers,
                                     bool hotkeys, bool ui) {
    ScopedMXCSR mxcsr;
    s32 version = 0;
    // A missing version and a version other than 1 are both replaced by 1.
    if (!si.GetIntValue("UI", "SettingsVersion", &version) || version != 1)
        si.SetIntValue("UI", "SettingsVersion", 1);
    if (folders) EmuFolders::SetDefaults(si);
    if (core) {
        {
            // A default-constructed configuration is passed through the save wrapper, which writes
            // its values into si. The values that depend on the host's cores come after it, or
            // this step would overwrite them.
            ZamrixConfig defaults;
            SettingsSaveWrapper wrapper(si);
            defaults.LoadSave(wrapper);
        }
        si.SetBoolValue("VizIroz", "EnableFastBoot", true);
        const u32 cores = cpuinfo_ready() ? cpuinfo_get_cores_count() : 0;
        if (cores != 0) {
            LogInfo("CPU cores count: %u", cores);
            LogInfo(cores > 2 ? "  Enabling VU1 thread." : "  Disabling VU1 thread.");
            si.SetBoolValue("VizIroz/Speedhacks", "vuThread", cores > 2);
            // With 4 cores the VU1 thread is on with 3 extra threads, with 3 cores it is on with
            // 2, and with 2 cores it is off with 2. A count of 0 leaves both settings as the step
            // above wrote them.
            const s32 threads = cores > 3 ? 3 : 2;
            LogInfo("  Setting Extra Software Rendering Threads to %d.", threads);
            si.SetIntValue("VizIroz/GS", "extrathreads", threads);
        } else {
            LogError("Invalid CPU count returned");
        }
        for (const LogDefault& d : kLogDefaults)
            si.SetBoolValue("Logging", d.key, d.value);
        // These three change the live configuration directly, not the settings in si.
        EmuConfig.Trace.Enabled = false;
        EmuConfig.Trace.EE = 0;
        EmuConfig.Trace.IOP = 0;
    }
    if (controllers) Pad::SetDefaultConfig(si); // USB has no defaults until its devices exist
    if (hotkeys) Pad::SetDefaultHotkeyConfig(si);
    (void)ui; // the library has no UI settings of its own
}

void VMManager::ReadStartupSettings() {
    SettingsInterface* base = Host::GetBaseSettingsLayer();
    if (!base) return;
    // The order matters: ApplyLogSettings builds the log file's path from EmuFolders::Logs, so the
    // folders are loaded and created first.
    EmuFolders::LoadConfig(*base);
    EmuFolders::EnsureFoldersExist();
    ApplyLogSettings(*base);
    bool external = false;
    if (base->GetBoolValue("Achievements", "ExternalIntegration", &external) && external)
        VMAchievements::SwitchToExternalIntegration();
}

void VMManager::ApplyLogSettings(SettingsInterface& si) {
    const auto get = [&si](const char* key, bool fallback) {
        // Seeded with the fallback because the result of GetBoolValue is ignored: whatever is in v
        // after the call is the answer.
        bool v = fallback;
        si.GetBoolValue("Logging", key, &v);
        return v;
    };
    const LogLevel level = get("EnableVerbose", false) ? LogLevel::Dev : LogLevel::Info;
    const bool system_console = get("EnableSystemConsole", false);
    // A log file needs a folder of its own: with none set (a host that never chose one) nothing is written.
    const bool file_logging = get("EnableFileLogging", true) && !EmuFolders::Logs.empty();
    if (system_console != g_system_console) {
        SetConsoleLogLevel(system_console ? level : LogLevel::None);
        g_system_console = system_console;
    }
    // No debugger attaches to this library.
    SetDebugOutputLogLevel(LogLevel::None);
    SetLogTimestamps(get("EnableTimestamps", true));
    // The guest consoles and input logs speak only while some output listens (no debugger attaches here).
    const bool any_sink = system_console || get("EnableLogWindow", false) || file_logging;
    ConsoleLogSettings consoles;
    consoles.anyOutput = any_sink;
    consoles.eeConsole = get("EnableEEConsole", false);
    consoles.iopConsole = get("EnableIOPConsole", false);
    consoles.inputRecording = get("EnableInputRecordingLogs", true);
    consoles.controllerInfo = get("EnableControllerLogs", false);
    ApplyConsoleSettings(consoles);
    ApplyTraceSettings(EmuConfig.Trace);
    const bool trace = EmuConfig.Trace.Enabled;
    if (file_logging != g_file_logging || (trace && level < LogLevel::Trace)) {
        // File logging being off wins over tracing and gives None. Otherwise tracing raises the
        // file's level from Info or Dev to Trace.
        const LogLevel file_level = !file_logging ? LogLevel::None : trace ? LogLevel::Trace : level;
        SetFileLogLevel(file_level,
                        file_logging ? Path::CombinePath(EmuFolders::Logs, "core.log") : std::string());
        g_file_logging = file_logging;
    }
}

std::string VMManager::GetGameSettingsPath(std::string_view serial, u32 crc) {
    // For CRC 0x1A2B the name is "00001A2B.ini" without a serial; with one, the cleaned serial and
    // an underscore go in front. The CRC is padded to eight digits.
    const std::string name = serial.empty() ? fmt::format("{:08X}.ini", crc)
                                            : fmt::format("{}_{:08X}.ini", safe_file_name(serial), crc);
    return Path::CombinePath(EmuFolders::GameSettings, name);
}

std::string VMManager::GetInputProfilePath(std::string_view name) {
    // The extension is added after the cleaning, so the cleaning cannot alter it.
    return Path::CombinePath(EmuFolders::InputProfiles, safe_file_name(name) + ".ini");
}

std::string VMManager::GetSerialForGameSettings() {
    return GetDiscSerial();
}

const std::string& VMManager::GetInputProfileName() {
    return layers().profile_name;
}

void VMManager::ReloadGameSettings() {
    // The settings are applied again only if a VM exists and the swap reports that it replaced the
    // layers.
    if (IsVMValid() && SwapGameSettingsLayers()) ApplySettings();
}

// Looks up and loads the game's ini and the profile it names, then installs both. Returns false if
// there was no layer before and there is none now. Any other case returns true, even when the same
// files were loaded again.
bool VMManager::SwapGameSettingsLayers() {
    GameLayers& l = layers();
    std::unique_ptr<INISettingsInterface> game;
    std::string profile_name;
    if (const u32 crc = GetDiscCRC(); crc != 0) {
        std::string path = GetGameSettingsPath(GetSerialForGameSettings(), crc);
        // The name with serial and CRC is tried first, then the one with the CRC alone, so an ini
        // without a serial serves discs that have no more exact file.
        if (!FileSystem::FileExists(path.c_str())) path = GetGameSettingsPath("", crc);
        if (FileSystem::FileExists(path.c_str())) {
            LogInfo("Loading game settings from '%s'...", path.c_str());
            game = std::make_unique<INISettingsInterface>(path);
            if (game->Load()) {
                game->GetStringValue("VizIroz", "InputProfileName", &profile_name);
            } else {
                LogError("Failed to parse game settings ini '%s'", path.c_str());
                // An ini that does not parse is treated like a missing one; the layer of the
                // previous game is still removed below.
                game.reset();
            }
        } else {
            LogDev("No game settings found (tried '%s')", path.c_str());
        }
    }
    if (!game && !l.game && l.profile_name.empty()) return false;

    // Held until the function returns, so both layers change under one lock.
    auto lock = Host::LockSettings();
    // The host gets the new pointer before the move below destroys the old object; the other way
    // round it would hold a dangling pointer for a moment. The profile follows the same order.
    Host::SetGameSettingsLayer(game.get(), lock);
    l.game = std::move(game);
    std::unique_ptr<INISettingsInterface> profile;
    if (!profile_name.empty()) {
        const std::string path = GetInputProfilePath(profile_name);
        if (FileSystem::FileExists(path.c_str())) {
            LogInfo("Loading input profile from '%s'...", path.c_str());
            profile = std::make_unique<INISettingsInterface>(path);
            if (!profile->Load()) {
                LogError("Failed to parse input profile ini '%s'", path.c_str());
                profile.reset();
            }
        } else {
            LogDev("No input profile found (tried '%s')", path.c_str());
        }
        // Keeps the name in step with the layer: GetInputProfileName is empty when the profile is
        // missing or does not parse.
        if (!profile) profile_name.clear();
    }
    Host::SetInputSettingsLayer(profile.get(), lock);
    l.profile = std::move(profile);
    l.profile_name = std::move(profile_name);
    return true;
}

// Finds the disc that an ELF's settings ask for. The ini is looked up by the ELF's CRC alone,
// without a serial. An empty result means no override, whether the ELF did not open, its CRC is 0,
// or the ini or its DiscPath is missing.
std::string VMManager::GetDiscOverrideForElf(const std::string& elf_path) {
    ElfObject elf;
    if (!elf.OpenFile(elf_path, false, nullptr)) return {};
    const u32 crc = elf.ComputeCrc();
    if (crc == 0) return {};
    INISettingsInterface ini(GetGameSettingsPath("", crc));
    std::string disc;
    if (!ini.Load() || !ini.GetStringValue("VizIroz", "DiscPath", &disc) || disc.empty()) return {};
    LogInfo("Disc override for ELF at '%s' is '%s'", elf_path.c_str(), disc.c_str());
    return disc;
}
