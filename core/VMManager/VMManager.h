#pragma once
// The life of the emulated machine inside the core: its state and the changes with their side effects, the
// running game's identity, and the settings read into the live configuration. The library's exports never
// boot a machine; these serve the core's own front ends.

#include "common/Types.h"

#include "common/HostSettings.h"

#include <mutex>
#include <string>

class Error;
class SettingsInterface;
struct ZamrixConfig;

enum class VMState : u32 {
    None = 0,
    Starting = 1,
    Running = 2,
    Paused = 3,
    ResetPending = 4,
    Stopping = 5,
};

// What changed settings need of the machine that the VM manager cannot reach itself; null where the machine
// has nothing to do.
struct VMConfigHooks {
    void (*update_vsync_rate)(bool force) = nullptr;
    void (*rebind_hw_handlers)() = nullptr;
    void (*reset_fastmem)() = nullptr;
    // Before the processors restart, so blocks compiled afterwards see the new CPU settings and fixes.
    void (*apply_cpu_options)() = nullptr;
};

namespace VMManager {

VMState GetState();
bool IsVMValid();
void SetState(VMState state);
void SetPaused(bool paused);
// While running the reset is only marked pending for the emulation loop; otherwise the threads drain, the
// ELF is forgotten, the executors restart and the machine's memories and registers are reset through the
// handler its owner installed (the boot that assembles it).
void Reset();
// The EE, IOP, VU0 and VU1 executors and the VIF block caches start again.
void ResetCpuProviders();
// Refused on screen while a memory card is being written; otherwise Reset.
bool RequestReset();

// The disc image (or drive) the running game came from, empty without one.
std::string GetDiscPath();
std::string GetDiscSerial();
std::string GetDiscElf();
std::string GetDiscVersion();
u32 GetDiscCRC();
// The title, with the English replacement applied when asked and there is one.
std::string GetGameTitle(bool prefer_english);
u32 GetElfCRC();
const std::string& GetElfPath();
// The ELF has a CRC and its entry point was reached.
bool HasElfStarted();
bool IsFastBootRequested();
bool IsFastBootPending();

// The host processor can run the core: SSE4.1.
bool CheckHostCpu(std::string* error);
void WriteDefaultSettings(SettingsInterface& si, bool folders, bool core, bool controllers, bool hotkeys,
                          bool ui);
void ReadStartupSettings();
void ApplyLogSettings(SettingsInterface& si);
// Everything from the layered store: the core configuration, the pads, the input sources and bindings, the
// log settings.
void ReadSettings();
// The bindings from the main store, the input profile's bindings and, when it asks for it, its hotkeys.
// The settings lock is held.
void ReadInputBindings(SettingsInterface& si, Host::SettingsLock& settings_lock);
void RereadInputBindings(bool force);
// Reads the settings again and tells every part of the machine what changed.
void ApplySettings();
// The core configuration alone; for a VM that is starting or valid.
void ApplyCoreSettings();
void ApplyConfigChanges(const ZamrixConfig& old);
void ReloadPatches(bool reload_files, bool reload_enabled_list, bool verbose, bool verbose_if_changed);

// Per-game settings "{serial}_{CRC}.ini" (the serial made safe for a file name) or "{CRC}.ini", and input
// profiles "{name}.ini", kept inside their folders.
std::string GetGameSettingsPath(std::string_view serial, u32 crc);
std::string GetInputProfilePath(std::string_view name);
std::string GetSerialForGameSettings();
// Installs the per-game and input-profile layers of the running game; false when nothing changed.
bool SwapGameSettingsLayers();
// Reads the running game's settings file again and applies the settings when they changed.
void ReloadGameSettings();
const std::string& GetInputProfileName();
// The disc a per-game ini keyed by the ELF's CRC names for it, or empty.
std::string GetDiscOverrideForElf(const std::string& elf_path);

namespace Internal {
// The running disc's identity, written by the disc details of a boot and cleared at shutdown.
void SetDiscDetails(std::string serial, std::string elf, std::string version, std::string title, u32 crc);
void SetEnglishTitle(std::string search, std::string replacement);
void SetResetHandler(void (*handler)());
// The running ELF as a loaded save state recorded it.
void SetFastBootRequested(bool requested);
// The boot and the shutdown set their states without the side effects of SetState.
void SetStateDirectly(VMState state);
// The calling thread is the VM thread from now on.
void SetVMThread();
void ReleaseTimerPeriod();
void ReleaseScreensaverInhibit();
// Inhibits the display's sleep, or lets it sleep; a failure to inhibit is logged and tried again later.
void UpdateScreensaverInhibit(bool inhibit);
void SetConfigHooks(const VMConfigHooks& hooks);
// Reads the folder settings again; a running game follows its patch, card, texture and video folders.
void UpdateEmuFolders();
} // namespace Internal

} // namespace VMManager
