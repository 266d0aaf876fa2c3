// Reading every setting into the live configuration and telling each part of the machine what changed.
#include "core/VMManager/VMManager.h"

#include "core/GameDatabase/GameDatabase.h"
#include "core/Input/Bindings/InputBindingSetup.h"
#include "core/SIO/Memcard/FileMcd.h"
#include "core/SIO/Memcard/McdState.h"
#include "core/Input/InputPolling.h"
#include "core/Input/SDLInputSource.h"
#include "core/MTGS/MTGS.h"
#include "core/Patch/Patch.h"
#include "core/SIO/Pad/PadSlots.h"
#include "core/VMManager/VMElf.h"
#include "core/VMManager/VMEnforcement.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/VMManager/VMRichPresence.h"
#include "core/VMManager/VMSpeed.h"
#include "core/VMManager/VMThreads.h"

#include "GS/GSCapture/GSCapture.h"
#include "GS/GSDumpReplayer/GSDumpReplayer.h"
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"
#include "common/Assertions.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "common/ScopedMXCSR.h"
#include "common/SettingsWrapper.h"

#include <xmmintrin.h>

namespace {

// One table for the whole program, built on first use. Callers test a member before calling it, so
// settings can be applied before the machine has filled the table in.
VMConfigHooks& hooks() {
    static VMConfigHooks h;
    return h;
}

bool vu1_thread_in_use() {
    return EmuConfig.Cpu.Recompiler.EnableVU1 && EmuConfig.Speedhacks.vuThread;
}

void load_core_settings(SettingsInterface& si) {
    VMManager::LoadCoreSettings(si);
}

void warn_and_fix() {
    const VMState state = VMManager::GetState();
    // One unsigned comparison accepts states 1 to 4: state 0 wraps to 0xFFFFFFFF and fails, as
    // does 5 or above.
    if (static_cast<u32>(state) - 1u >= 4u) return;
    VMManager::WarnAboutUnsafeSettings();
    VMManager::ApplyGameFixes();
}

// The memory-card filter of the running game: its database entry's list, or the serial.
std::string card_filter() {
    const std::string serial = VMManager::GetDiscSerial();
    const GameDatabase::GameRecord* game = GameDatabase::LookupSerial(serial);
    const std::string filters = game ? game->MemcardFilterString() : std::string();
    if (!filters.empty()) return filters;
    return serial;
}

// The order matters: the new options go in before the providers are reset, so what they build
// afterwards follows the new configuration. Nothing here runs when the four compared groups are
// equal, which spares a reset for unrelated settings.
void apply_cpu_changes(const ZamrixConfig& old) {
    const ZamrixConfig& now = EmuConfig;
    if (old.Cpu == now.Cpu && old.Gamefixes == now.Gamefixes && old.Speedhacks == now.Speedhacks &&
        old.Profiler == now.Profiler)
        return;
    LogInfo("Updating CPU configuration...");
    // MXCSR belongs to a thread, so this changes rounding and denormal handling for the calling
    // thread alone.
    _mm_setcsr(now.Cpu.FPUFPCR.bitmask);
    if (hooks().apply_cpu_options) hooks().apply_cpu_options();
    VMManager::ResetCpuProviders();
    if (hooks().rebind_hw_handlers) hooks().rebind_hw_handlers();
    if (old.Cpu.Recompiler.EnableFastmem != now.Cpu.Recompiler.EnableFastmem && hooks().reset_fastmem)
        hooks().reset_fastmem();
    // This only raises a flag; the executors themselves are not swapped in this function.
    if (ZamrixConfig::CpuOptions::RecompilerSelectionChanged(old.Cpu, now.Cpu))
        VMManager::Internal::SetCpuExecutorChanged(true);
}

void apply_memory_card_changes(const ZamrixConfig& old) {
    bool changed = false;
    for (u32 i = 0; i < 8; i++)
        changed |= old.Mcd[i].Type != EmuConfig.Mcd[i].Type || old.Mcd[i].Filename != EmuConfig.Mcd[i].Filename;
    if (!changed) return;
    LogInfo("Updating memory card configuration");
    for (u32 port = 0; port < 2; port++) {
        // Slot 0 of the two ports gives indices 0 and 1, slots 1 to 3 of port 0 give 2 to 4, and
        // those of port 1 give 5 to 7. The eight pairs thus cover the eight configured cards once
        // each.
        for (u32 slot = 0; slot < 4; slot++) {
            // Cards of port 1 first, then port 2; the index is the unified slot.
            const u32 index = slot == 0 ? port : (port == 0 ? 1 + slot : 4 + slot);
            const auto& a = old.Mcd[index];
            const auto& b = EmuConfig.Mcd[index];
            if (a.Type == b.Type && a.Filename == b.Filename) continue;
            LogInfo("Ejecting memory card %u (port %u slot %u) due to source change", index, port, slot);
            AutoEject::Set(port, slot);
        }
    }
    const std::string filter = card_filter();
    // Only changed cards are ejected above, but the reopening covers them all; during a dump
    // replay it is left out.
    if (!GSDumpReplayer::IsReplayingDump()) FileMcd::ReopenAll(filter);
}

void apply_gs_changes(const ZamrixConfig& old) {
    // An open GS thread is enough here, so GS settings can change without a valid VM.
    if (!(VMManager::IsVMValid() || MTGS::IsOpen()) || old.GS == EmuConfig.GS) return;
    LogInfo("Updating GS configuration...");
    if (old.GS.FramerateNTSC != EmuConfig.GS.FramerateNTSC || old.GS.FrameratePAL != EmuConfig.GS.FrameratePAL) {
        // The vsync rate is recalculated before the target speed, so the speed update comes after
        // the new frame rate is in force.
        if (hooks().update_vsync_rate) hooks().update_vsync_rate(true);
        VMManager::UpdateTargetSpeed();
    } else if (old.GS.VsyncEnable != EmuConfig.GS.VsyncEnable ||
               old.GS.DisableMailboxPresentation != EmuConfig.GS.DisableMailboxPresentation) {
        VMManager::UpdateTargetSpeed();
        if (MTGS::IsOpen()) MTGS::SetVSyncMode(VMManager::GetEffectiveVSyncMode());
    }
    if (MTGS::IsOpen()) MTGS::ApplySettings();
}

} // namespace

// Loads into the live configuration but notifies no machine unit of differences; ApplySettings
// does that afterwards with the old copy. The settings lock is held throughout and passed to the
// input calls. Without a settings interface the configuration stays as it was on entry.
void VMManager::ReadSettings() {
    ScopedMXCSR mxcsr;
    auto lock = Host::LockSettings();
    SettingsInterface* si = Host::GetSettingsInterface();
    if (!si) return;
    load_core_settings(*si);
    Pad::ApplyConfiguration(*si);
    // The reread is forced, so it also works when no VM exists.
    SDLInputSource::SetRereadBindingsHook([] { VMManager::RereadInputBindings(true); });
    InputManager::UpdateInputSources(*si, lock);
    ReadInputBindings(*si, lock);
    ApplyLogSettings(*si);
    // Comes last because the warnings and game fixes work on the values just loaded.
    warn_and_fix();
}

// The caller must hold the settings lock for the whole call. Without a profile all bindings come
// from the ordinary layers; with one, the pads use the profile, and its own switch decides whether
// the hotkeys do too.
void VMManager::ReadInputBindings(SettingsInterface& si, Host::SettingsLock& lock) {
    SettingsInterface* profile = Host::GetInputSettingsLayer();
    if (!profile) {
        InputManager::RebuildBindings(si, si, si, false, false);
        return;
    }
    // Starts false, so a profile without the key leaves the hotkeys to the other layers.
    bool profile_hotkeys = false;
    profile->GetBoolValue("Pad", "UseProfileHotkeyBindings", &profile_hotkeys);
    if (profile_hotkeys) {
        InputManager::RebuildBindings(si, *profile, *profile, true, true);
        return;
    }
    // The hotkeys come from the other layers alone: the profile steps out while they are read.
    Host::SetInputSettingsLayer(nullptr, lock);
    InputManager::RebuildBindings(si, *profile, si, true, false);
    Host::SetInputSettingsLayer(profile, lock);
}

void VMManager::RereadInputBindings(bool force) {
    if (!force && !IsVMValid()) return;
    ScopedMXCSR mxcsr;
    auto lock = Host::LockSettings();
    if (SettingsInterface* si = Host::GetSettingsInterface()) ReadInputBindings(*si, lock);
}

namespace {
// The live configuration starts again from defaults with the run-time parts of the old one kept.
ZamrixConfig take_old_config() {
    // The returned copy is what ApplyConfigChanges compares against. Until the settings are read
    // again, the live configuration holds defaults plus the run-time state.
    ZamrixConfig old = std::move(EmuConfig);
    EmuConfig = ZamrixConfig();
    EmuConfig.CopyRuntimeState(old);
    return old;
}
// Must run before take_old_config, because the VU1 thread test reads the live configuration and
// would see defaults afterwards. VU1 is waited for before the GS, since its programs can still
// send the GS work.
void drain_when_running() {
    if (VMManager::GetState() != VMState::Running) return;
    if (vu1_thread_in_use()) VU1Thread::WaitVU1();
    if (MTGS::IsOpen()) MTGS::WaitGS(false);
}
} // namespace

void VMManager::ApplySettings() {
    LogInfo("Applying settings...");
    drain_when_running();
    ZamrixConfig old = take_old_config();
    ReadSettings();
    ApplyConfigChanges(old);
}

void VMManager::ApplyCoreSettings() {
    // The same range test as in warn_and_fix: states 1 to 4 count as a valid VM.
    if (static_cast<u32>(GetState()) - 1u >= 4u)
        ReportAssertionFailure(__FILE__, __LINE__, __func__, "Reloading core settings requires a valid VM.");
    LogInfo("Applying core settings...");
    drain_when_running();
    ZamrixConfig old = take_old_config();
    {
        // The inner block releases the lock before the units are told of the changes. Pads, input
        // sources, bindings and log settings are not reread on this path.
        ScopedMXCSR mxcsr;
        auto lock = Host::LockSettings();
        if (SettingsInterface* si = Host::GetSettingsInterface()) load_core_settings(*si);
        warn_and_fix();
    }
    ApplyConfigChanges(old);
}

// Compares the old configuration with the live one, so the new values must already be loaded. CPU,
// patch, sound, DEV9, card and USB changes need a valid VM; the steps after that block make their
// own checks.
void VMManager::ApplyConfigChanges(const ZamrixConfig& old) {
    const ZamrixConfig& now = EmuConfig;
    if (IsVMValid()) {
        apply_cpu_changes(old);
        if (!(old.Framerate == now.Framerate)) {
            LogInfo("Updating emulation speed configuration");
            UpdateTargetSpeed();
        }
        if (old.EnablePatches != now.EnablePatches || old.EnableCheats != now.EnableCheats ||
            old.EnableWideScreenPatches != now.EnableWideScreenPatches ||
            old.EnableNoInterlacingPatches != now.EnableNoInterlacingPatches) {
            // The patch files are not read again; only the enabled list is, with messages limited
            // to actual changes.
            Patch::ReloadForGame(GetDiscSerial(), GetActiveCRC(), false, true, false, true);
            if (Patch::RereadPatchAffectingSettings() && MTGS::IsOpen()) MTGS::ApplySettings();
        }
        Spu2Core::ApplyConfigChanges(old);
        if (!(old.DEV9 == now.DEV9)) Dev9::ApplyConfigChanges(old);
        apply_memory_card_changes(old);
        UsbPorts::ApplyConfigChanges(old);
    }
    apply_gs_changes(old);
    if (old.Achievements != now.Achievements) VMAchievements::ApplyConfigChanges(old);
    VMFullscreenUI::CheckForConfigChanges(old);
    // Matters only when the setting goes from off to on while a requested fast boot has not yet
    // reached the game's ELF.
    if (!old.EnableFastBootFastForward && now.EnableFastBootFastForward && IsFastBootRequested() &&
        !HasElfStarted())
        UpdateTargetSpeed();
    if (old.InhibitScreensaver != now.InhibitScreensaver)
        Internal::UpdateScreensaverInhibit(now.InhibitScreensaver && GetState() == VMState::Running);
    if (old.EnableRichPresence != now.EnableRichPresence) SetRichPresenceEnabled(now.EnableRichPresence);
    // With pinning on, switching the VU1 thread on or off also changes which threads need a place,
    // so the affinities are assigned again.
    if (IsVMValid() && (old.EnableThreadPinning != now.EnableThreadPinning ||
                        (now.EnableThreadPinning && old.Speedhacks.vuThread != now.Speedhacks.vuThread)))
        ApplyThreadAffinities();
}

void VMManager::ReloadPatches(bool reload_files, bool reload_enabled_list, bool verbose, bool verbose_if_changed) {
    if (!IsVMValid()) return;
    Patch::ReloadForGame(GetDiscSerial(), GetActiveCRC(), reload_files, reload_enabled_list, verbose,
                         verbose_if_changed);
    // ApplyCoreSettings leads to Patch::ReloadForGame directly and not back to this method, so the
    // two do not recurse.
    if (Patch::RereadPatchAffectingSettings()) ApplyCoreSettings();
}

void VMManager::Internal::SetConfigHooks(const VMConfigHooks& h) {
    hooks() = h;
}

void VMManager::Internal::UpdateEmuFolders() {
    // Copies are taken first because LoadConfig overwrites the folder paths, and the comparisons
    // below need the earlier ones.
    const std::string cheats = EmuFolders::Cheats, patches = EmuFolders::Patches, cards = EmuFolders::MemoryCards,
                      textures = EmuFolders::Textures, videos = EmuFolders::Videos;
    {
        auto lock = Host::LockSettings();
        if (SettingsInterface* base = Host::GetBaseSettingsLayer()) EmuFolders::LoadConfig(*base);
        EmuFolders::EnsureFoldersExist();
    }
    // Without a VM the new paths are simply in place, with nothing loaded from the old folders to
    // replace.
    if (!IsVMValid()) return;
    if (cheats != EmuFolders::Cheats || patches != EmuFolders::Patches)
        Patch::ReloadForGame(GetDiscSerial(), GetElfCRC(), true, false, false, true);
    if (cards != EmuFolders::MemoryCards) {
        // A new folder affects every card at once, so all are ejected, not just those whose own
        // settings differ.
        AutoEject::SetAll();
        if (!GSDumpReplayer::IsReplayingDump()) FileMcd::ReopenAll(card_filter());
    }
    if (textures != EmuFolders::Textures && MTGS::IsOpen())
        MTGS::RunOnGSThread([] {
            // Checked again on the GS thread, since the VM or the texture cache may be gone by the
            // time the queued call runs.
            if (VMManager::IsVMValid() && g_texture_cache) g_texture_cache->Replacements().ReloadReplacementMap();
        });
    if (videos != EmuFolders::Videos && MTGS::IsOpen()) MTGS::RunOnGSThread([] { GSCapture::EndCapture(); });
}
