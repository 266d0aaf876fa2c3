#pragma once
// The neighbours of the VM manager that are not built yet (the VU1 thread, the
// core SPU2, achievements, the full-screen UI, the platform's timer and display-sleep requests), each under
// the name its unit will have. Until those units exist these stand-ins do nothing and record their calls,
// so that the order in which the manager reaches them can be checked.

#include "common/Types.h"

#include <string>
#include <string_view>
#include <vector>

namespace VMNeighbours {
// The calls the stand-ins received, oldest first.
std::vector<std::string>& Calls();
void Record(std::string call);
} // namespace VMNeighbours

namespace VU1Thread {
void WaitVU1();
// A mask of 0 clears the pinning.
void SetAffinity(u64 mask);
} // namespace VU1Thread

// The VU1 thread, the VU, VIF and IOP executors, the core SPU2's output, the loaded BIOS's identity and the
// game list as the manager reaches them: they rank above it, so the machine installs their functions
// (VMBoot). The calls stay recorded below; with no hook installed (the manager's own tests) the stand-ins
// alone answer.
struct ZamrixConfig;
struct VMUnitHooks {
    void (*iop_reset)() = nullptr;
    std::string (*bios_serial)() = nullptr;
    std::string (*bios_region_name)() = nullptr;
    std::string (*game_list_title)(const std::string& path) = nullptr;
    void (*game_list_add_play_time)(const std::string& serial, s64 last_played, u64 seconds) = nullptr;
    void (*vu1_wait)() = nullptr;
    void (*vu1_set_affinity)(u64 mask) = nullptr;
    void (*vu1_reset_ring)() = nullptr;
    void (*vu_reset)(u32 unit) = nullptr;
    void (*vif_reset)(u32 vif) = nullptr;
    void (*spu2_set_output_paused)(bool paused) = nullptr;
    void (*spu2_target_speed_changed)() = nullptr;
    void (*spu2_apply_config)(const ZamrixConfig& old) = nullptr;
    u32 (*spu2_get_volume)() = nullptr;
    void (*spu2_set_volume)(u32 volume) = nullptr;
    bool (*spu2_set_muted)(bool muted) = nullptr;
    bool (*spu2_is_muted)() = nullptr;
};
void VMSetUnitHooks(const VMUnitHooks& hooks);
const VMUnitHooks& VMUnits();


namespace Spu2Core {
void SetOutputPaused(bool paused);
void OnTargetSpeedChanged();
} // namespace Spu2Core

// The core SPU2's output stream as its mute and volume calls see it. No stream exists until the core SPU2
// does (the volume reads 0 and mute requests are refused); tests put one in place.
namespace VMNeighbours {
void SetSoundOutput(bool present, u32 volume, bool muted_in_settings);
}
u32 SPU2GetOutputVolume();
void SPU2SetOutputVolume(u32 volume);
bool SPU2SetOutputMuted(bool muted);
bool SPU2IsOutputMuted();

// The achievements client ranks above the manager, so the machine installs its calls
// (Achievements::InstallVMLinks). Without them (the manager's own tests) the stand-ins answer: never active,
// nothing to save, and each call is recorded. A test may switch hardcore mode on, with or without the client.
class SaveStateBase;
struct VMAchievementsHooks {
    bool (*is_active)() = nullptr;
    bool (*is_hardcore_mode_active)() = nullptr;
    void (*notify_paused)(bool paused) = nullptr;
    void (*switch_to_external_integration)() = nullptr;
    void (*game_changed)(u32 disc_crc, u32 crc) = nullptr;
    void (*apply_config_changes)(const struct ZamrixConfig& old) = nullptr;
    bool (*get_rich_presence)(std::string* icon, std::string* text) = nullptr;
    void (*disable_hardcore_mode)() = nullptr;
    bool (*reevaluate_hardcore_mode)(bool booting) = nullptr;
    void (*reset_client)() = nullptr;
    void (*save_state_data)(SaveStateBase& state) = nullptr;
    void (*load_state_data)(const u8* data, u32 size) = nullptr;
};
void VMSetAchievementsHooks(const VMAchievementsHooks& hooks);
namespace VMNeighbours {
void SetHardcoreMode(bool active);
}
namespace VMAchievements {
bool IsActive();
bool IsHardcoreModeActive();
void NotifyPaused(bool paused);
void SwitchToExternalIntegration();
void DisableHardcoreMode();
// True when re-evaluating changed the mode.
bool ReevaluateHardcoreMode(bool booting);
// A system reset.
void ResetClient();
// The client's progress appended to a state being saved; restored from an entry (no bytes: none saved).
void SaveStateData(SaveStateBase& state);
void LoadStateData(const u8* data, u32 size);
} // namespace VMAchievements

// The full-screen interface ranks above the manager, so the program that assembles the core installs its
// entry points (FullscreenUI::InstallHooks). Without them (the manager's own tests, a core without the
// interface) the calls are only recorded, under the interface's names.
struct VMFullscreenUIHooks {
    void (*on_vm_started)() = nullptr;
    void (*on_vm_destroyed)() = nullptr;
    void (*on_vm_resumed)() = nullptr;
    void (*game_changed)(std::string path, std::string serial, std::string title, u32 disc_crc, u32 crc) = nullptr;
    void (*check_for_config_changes)(const ZamrixConfig& old) = nullptr;
    void (*open_pause_menu)() = nullptr;
    void (*open_achievements_window)() = nullptr;
    void (*open_leaderboards_window)() = nullptr;
    void (*report_state_save_error)(const std::string& message, s32 slot) = nullptr;
    void (*report_state_load_error)(const std::string& message, s32 slot, bool backup) = nullptr;
};
void VMSetFullscreenUIHooks(const VMFullscreenUIHooks& hooks);
namespace VMFullscreenUI {
void OnVMStarted();
void OnVMDestroyed();
void OnVMResumed();
void GameChanged(std::string path, std::string serial, std::string title, u32 disc_crc, u32 crc);
void CheckForConfigChanges(const ZamrixConfig& old);
void OpenPauseMenu();
void OpenAchievementsWindow();
void OpenLeaderboardsWindow();
void ReportStateSaveError(const std::string& message, s32 slot);
void ReportStateLoadError(const std::string& message, s32 slot, bool backup);
} // namespace VMFullscreenUI

namespace HostPlatform {
// The 1 ms system timer period; only Windows has one to ask for.
bool SetTimerResolutionIncreased(bool enabled);
bool SetScreensaverInhibit(bool inhibit);
} // namespace HostPlatform

// What the ELF tracking and the CPU reset reach that is not built yet: the debugger's symbol importer, the
// full-screen UI's and achievements' game change, the core settings' application, the host's message pump,
// and the IOP, VU and VIF executors.
class ElfObject;
class Error;
namespace R5900SymbolImporter {
void OnElfChanged(const std::vector<u8>& image, const std::string& path);
void OnElfLoadedInMemory();
} // namespace R5900SymbolImporter
// The debugger's symbol importer ranks above the manager, so the machine installs it; until then (and in the
// manager's own tests) the calls are only recorded.
struct VMSymbolImporterHooks {
    void (*elf_changed)(const std::vector<u8>& image, const std::string& path) = nullptr;
    void (*elf_loaded_in_memory)() = nullptr;
};
void VMSetSymbolImporterHooks(const VMSymbolImporterHooks& hooks);
namespace VMAchievements {
void GameChanged(u32 disc_crc, u32 crc);
}
namespace HostHooks {
void PumpMessagesOnCPUThread();
}
namespace IopCpu {
void Reset();
}
namespace VuCpu {
void Reset(u32 unit);
}
namespace recVU0 {
void Reset();
}
namespace VifBlocks {
void Reset(u32 vif);
}
namespace VU1Thread {
void ResetRing();
}

// What the disc details reach that ranks above the manager: the CDVD layer's sources and disc identity, the
// BIOS's serial and region, the game list's titles and play time.
namespace VMNeighbours {
struct StandInDisc {
    std::string serial, elf, version;
    u32 crc = 0;
    bool opens = true;
};
// The disc the CDVD stand-in reads for an image path; a path without one does not open.
void SetDisc(const std::string& path, const StandInDisc& disc);
void ClearDiscs();
void SetGameListTitle(const std::string& path, const std::string& title);
} // namespace VMNeighbours
// The CDVD layer as the manager reaches it; it ranks above the manager, so the machine installs its functions.
// Until then (and in the manager's own tests) the stand-ins above answer: host-file ELFs only, no disc drive.
// Source types: 0 image, 1 physical disc, 2 no disc.
struct VMCdvdHooks {
    u32 (*current_source_type)();
    std::string (*source_path)(u32 type);
    void (*set_source_file)(u32 type, const std::string& path);
    void (*select_source)(u32 type);
    bool (*open_current_source)(Error* error);
    bool (*disc_info)(std::string* serial, std::string* elf, std::string* version, u32* crc, Error* error);
    u32 (*elf_crc)(const std::string& path);
    void (*start_disc_swap)();
    void (*forget_source_files)();
    bool (*load_elf)(ElfObject* elf, const std::string& path, bool is_psx, Error* error);
};
void VMSetCdvdHooks(const VMCdvdHooks& hooks);
const VMCdvdHooks& VMCdvd();
namespace BiosImage {
std::string Serial();
std::string RegionName();
} // namespace BiosImage
namespace GameList {
std::string FindTitleForPath(const std::string& path);
void AddPlayTime(const std::string& serial, s64 last_played, u64 seconds);
} // namespace GameList
// What applying settings reaches that is not built yet: the core SPU2, DEV9 and USB sections, achievements'
// section, the full-screen UI's settings and achievements' rich-presence text.
struct ZamrixConfig;
class SettingsInterface;
namespace Spu2Core {
void ApplyConfigChanges(const ZamrixConfig& old);
}
namespace Dev9 {
void ApplyConfigChanges(const ZamrixConfig& old);
// DEV9 ranks above the manager, so the machine installs its reaction; until then (and in the manager's own
// tests) the call is only recorded.
void SetApplyHook(void (*hook)(const ZamrixConfig& old));
} // namespace Dev9
namespace UsbPorts {
void ApplyConfigChanges(const ZamrixConfig& old);
// USB ranks above the manager as well; the machine installs its reaction while USB is open.
void SetApplyHook(void (*hook)(const ZamrixConfig& old));
} // namespace UsbPorts
namespace VMAchievements {
void ApplyConfigChanges(const ZamrixConfig& old);
// The game's icon address and the rich-presence text while a game is loaded; false otherwise.
bool GetRichPresence(std::string* icon, std::string* text);
} // namespace VMAchievements

