/*
 * Keeps one record of the current ELF and moves it through its stages. OnElfLoading fills it and
 * marks it as not started, OnElfStarted marks it as executing once per load, and FreezeElfState or
 * ClearElfInfo can replace or empty it. Each real change ends in OnElfChanged, which passes the
 * active CRC to the user interface, achievements and patches and applies the core settings. The
 * executed flag must therefore be right before that call, as GetActiveCRC derives its answer from
 * it.
 */
#include "core/VMManager/VMElf.h"

#include "core/Input/InputPolling.h"
#include "core/Patch/Patch.h"
#include "core/SIO/Memcard/FileMcd.h"
#include "core/SIO/Memcard/McdState.h"
#include "core/PerformanceMetrics/PerformanceMetrics.h"
#include "core/Recording/InputRecording.h"
#include "core/Recording/InputRecordingControls.h"
#include "core/SaveState/SaveState.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/VMManager/VMSpeed.h"
#include "core/ee/elf/ElfObject.h"
#include "core/ee/memory/PageProtect.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/Error.h"
#include "common/HostSettings.h"

namespace {

// Written only on the VM thread.
struct ElfInfo {
    std::string path;
    u32 crc = 0;
    u32 entry = VMManager::kNoEntryPoint;
    bool executed = false;
    std::string override_path;
    bool fast_boot_requested = false;
};

ElfInfo& elf() {
    static ElfInfo e;
    return e;
}

// Leaves executed, the override and the fast-boot request alone; callers that need executed
// cleared do it themselves.
void clear_elf() {
    ElfInfo& e = elf();
    e.path.clear();
    e.entry = VMManager::kNoEntryPoint;
    e.crc = 0;
}

} // namespace

u32 VMManager::GetElfCRC() {
    return elf().crc;
}
const std::string& VMManager::GetElfPath() {
    return elf().path;
}
u32 VMManager::GetElfEntryPoint() {
    return elf().entry;
}
const std::string& VMManager::GetElfOverride() {
    return elf().override_path;
}
// The flag alone is not enough: an ELF that could not be read has CRC 0 and does not count as
// started.
bool VMManager::HasElfStarted() {
    return elf().crc != 0 && elf().executed;
}
bool VMManager::IsFastBootRequested() {
    return elf().fast_boot_requested;
}
bool VMManager::IsFastBootPending() {
    return elf().fast_boot_requested && !HasElfStarted();
}
u32 VMManager::GetActiveCRC() {
    return elf().executed ? elf().crc : 0;
}

void VMManager::Internal::SetFastBootRequested(bool requested) {
    elf().fast_boot_requested = requested;
}
void VMManager::Internal::SetElfOverride(std::string path) {
    elf().override_path = std::move(path);
}

// An empty path and a failed read both end with an empty record, so no values of the previous ELF
// linger. The executed flag is left to the caller.
void VMManager::ReadElfInfo(std::string path) {
    if (path.empty()) {
        clear_elf();
        return;
    }
    ElfObject image;
    Error error;
    if (!VMCdvd().load_elf(&image, path, false, &error)) {
        LogFmt(LogLevel::Error, kLogErrorColour, "Failed to read ELF being loaded: {}: {}", path,
               error.GetDescription());
        clear_elf();
        return;
    }
    ElfInfo& e = elf();
    e.crc = image.ComputeCrc();
    e.entry = image.GetEntryPoint();
    // Moved last, because the load and its error message still need the path; from here on it is
    // read through the record.
    e.path = std::move(path);
    R5900SymbolImporter::OnElfChanged(image.GetData(), e.path);
}

void VMManager::OnElfLoading(std::string path) {
    // Must be read before ReadElfInfo overwrites it. It is 0 for the first ELF, which has no
    // predecessor to unload.
    const u32 previous_crc = elf().crc;
    ReadElfInfo(std::move(path));
    const ElfInfo& e = elf();
    LogFmt(LogLevel::Info, LogColour::Default, "ELF Loading: {}, Game CRC = {:08X}, EntryPoint = 0x{:08X}",
           e.path, e.crc, e.entry);
    // Cleared before the reload below, so that GetActiveCRC and HasElfStarted already describe the
    // new ELF as not running.
    elf().executed = false;
    // One ELF replaces another: the patches and settings of the old one go.
    if (previous_crc != 0) {
        Patch::ReloadForGame(GetDiscSerial(), 0, false, false, false, true);
        ApplyCoreSettings();
    }
}

void VMManager::OnElfStarted() {
    ElfInfo& e = elf();
    // Later arrivals at the entry point do nothing until OnElfLoading or ClearElfInfo clears the
    // flag.
    if (e.executed) return;
    LogFmt(LogLevel::Info, LogColour::Default, "ELF {} with entry point at 0x{:08X} is executing.", e.path,
           e.entry);
    // Set first, because IsFastBootPending and GetActiveCRC read it: set later, OnElfChanged would
    // still report CRC 0.
    e.executed = true;
    if (EmuConfig.EnableFastBootFastForward && e.fast_boot_requested) {
        UpdateTargetSpeed();
        PerformanceMetrics::Reset();
    }
    // Reloads the patches for the now active CRC, so it has to come before the boot patches are
    // applied.
    OnElfChanged(true);
    Patch::ApplyBootPatches();
    AutoEject::ClearAll();
    PageProtectResetAll();
    ResetCpuProviders();
    R5900SymbolImporter::OnElfLoadedInMemory();
}

void VMManager::OnElfChanged(bool verbose_if_changed) {
    const u32 crc = GetActiveCRC();
    VMFullscreenUI::GameChanged(GetDiscPath(), GetDiscSerial(),
                                GetGameTitle(Host::GetBoolSettingValue("UI", "PreferEnglishGameList", false)),
                                GetDiscCRC(), crc);
    VMAchievements::GameChanged(GetDiscCRC(), crc);
    LogFmt(LogLevel::Info, LogColour::Default, "ELF changed, active CRC {:08X} ({})", crc, elf().path);
    Patch::ReloadForGame(GetDiscSerial(), crc, false, false, false, verbose_if_changed);
    ApplyCoreSettings();
}

void VMManager::EndFastBoot() {
    ElfInfo& e = elf();
    if (!e.fast_boot_requested) return;
    e.fast_boot_requested = false;
    // Once the ELF has executed, OnElfStarted has already updated the speed.
    if (EmuConfig.EnableFastBootFastForward && !e.executed) UpdateTargetSpeed();
}

bool VMManager::FreezeElfState(SaveStateBase& s) {
    ElfInfo& e = elf();
    const u32 old_crc = e.crc;
    const std::string old_path = e.path;
    const bool old_executed = e.executed;
    // Frozen through copies, so a read error returns with the record untouched. The order CRC,
    // path, flag is the layout of the state and must match for saving and loading.
    u32 crc = e.crc;
    std::string path = e.path;
    u8 executed = e.executed ? 1 : 0;
    s.Freeze(crc);
    s.FreezeString(path);
    s.Freeze(executed);
    if (s.HasError()) return false;
    if (s.IsSaving()) return true;
    // Set before the path is handled, since ReadElfInfo does not touch it.
    e.executed = executed != 0;
    if (path != old_path) {
        if (!path.empty()) {
            // The CRC and entry point come from the file, not from the state.
            ReadElfInfo(std::move(path));
        } else {
            if (e.executed) LogError("Somehow executed a non-existant ELF");
            e.executed = false;
            clear_elf();
        }
    } else {
        // With the same path the file is not read again: the state's CRC is taken and the entry
        // point stays.
        e.crc = crc;
    }
    // Compared with the values from before the load, so a state of the same running ELF triggers
    // no reload.
    if (e.crc != old_crc || e.path != old_path || e.executed != old_executed) OnElfChanged(true);
    return true;
}

void VMManager::PollInputOnVSync() {
    HostHooks::PumpMessagesOnCPUThread();
    InputManager::PollInputSources();
    if (!EmuConfig.EnableRecordingTools) return;
    if (InputRecording::IsActive()) {
        InputRecording::runQueuedActions();
        InputRecordingControls::runQueuedActions();
        InputRecording::advanceFrame();
        InputRecording::checkReplayEnd();
    }
    // Runs with the recording tools on even when no recording is active, and after the frame has
    // been advanced when one is.
    InputRecording::exchangePadData();
}

void VMManager::Internal::ClearElfInfo() {
    ElfInfo& e = elf();
    // Noted before clearing, because afterwards the CRC is 0 either way.
    const bool had = e.crc != 0;
    clear_elf();
    e.executed = false;
    if (had) OnElfChanged(true);
}
