/*
 * Builds a running machine from boot parameters, drives its execution loop and takes it apart
 * again. Boot picks the disc source, opens the disc, settles fast boot and hardcore mode, resets
 * the machine and then opens the devices, noting its progress in a Teardown so that a failure
 * undoes just the finished steps. Once the machine is assembled, Shutdown does the dismantling
 * instead, including when a save state fails to load. Both consult the shared BootState to decide
 * whether the GS is theirs to close. Execute must run on the thread that booted.
 */
#include "core/VMBoot/VMBoot.h"

#include "core/FW/FW.h"
#include "core/GameList/GameList.h"
#include "core/Hotkeys/HotkeyList.h"
#include "core/ImGui/SaveStateSelector.h"
#include "core/Input/Bindings/InputBindingSetup.h"
#include "core/MTGS/MTGS.h"
#include "core/Patch/Patch.h"
#include "core/PerformanceMetrics/PerformanceMetrics.h"
#include "core/Recording/InputRecording.h"
#include "core/SIO/Memcard/FileMcd.h"
#include "core/SIO/Memcard/McdState.h"
#include "core/SIO/Pad/PadConfig.h"
#include "core/SIO/Pad/PadSlots.h"
#include "core/SIO/Ports/Sio0.h"
#include "core/SIO/Ports/Sio2.h"
#include "core/SaveStateSlots/SaveStateSlots.h"
#include "core/Achievements/Achievements.h"
#include "core/VMBoot/VMBootNeighbours.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/VMBoot/VMCdvd.h"
#include "core/VMBoot/VMUnits.h"
#include "core/VMBoot/VMDev9.h"
#include "core/VMBoot/VMUsb.h"
#include "core/VMBoot/VMDumpMachine.h"
#include "core/VMBoot/VMMachine.h"
#include "core/vu1_thread/VU1Thread.h"
#include "core/VMManager/VMDisc.h"
#include "core/VMManager/VMElf.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/VMManager/VMRichPresence.h"
#include "core/VMManager/VMSpeed.h"
#include "core/VMManager/VMStateNeighbours.h"
#include "core/VMManager/VMThreads.h"
#include "core/cdvd/CdvdCommon.h"
#include "core/cdvd/CdvdNvram.h"
#include "core/ee/state/R5900.h"
#include "core/iop/bios/IopHostFiles.h"

#include "GS/GSDumpReplayer/GSDumpReplayer.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/Path.h"
#include "common/ProgressCallback.h"
#include "common/StringUtil.h"
#include "common/Timer.h"

#include <fmt/format.h>
#include <xmmintrin.h>

#include <cmath>
#include <ctime>

namespace {

// Outlives a single call: Boot records whether the GS was already open, and tear_down or Shutdown
// reads it later to leave such a GS running.
struct BootState {
    bool gs_open_before_boot = false;
    ProgressCallback* precache_progress = nullptr;
};
BootState& boot() {
    static BootState b;
    return b;
}

// Returns an owned string, so the text can be moved into an error or used as a run-time format.
std::string translate(const char* text) {
    return std::string(Host::TranslateView("VMManager", text));
}

// The size test comes first because the subtraction would wrap for a name shorter than the suffix.
// For "GAME.GS.XZ" and ".gs.xz" it compares from position 10 - 6 = 4, which is ".GS.XZ", and
// matches.
bool ends_with_ci(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           StringUtil::EqualNoCase(name.substr(name.size() - suffix.size()), suffix);
}

// The compressed forms need their own tests, since "a.gs.xz" does not end in ".gs".
bool is_gs_dump_name(std::string_view name) {
    return ends_with_ci(name, ".gs") || ends_with_ci(name, ".gs.xz") || ends_with_ci(name, ".gs.zst");
}

// How far a failed boot got, so that its teardown closes what it opened and nothing else.
enum class Reached { Start, CdvdLocked, SourceChosen, DiscOpen, DevicesOpen, UsbOpen };

// The steps up to the open disc are tracked by reached. The devices opened after it are closed as
// a group, which either of the two flags asks for.
struct Teardown {
    Reached reached = Reached::Start;
    bool usb_failed = false;
    bool fw_failed = false;
};

// The disc details are cleared before the full-screen interface is told, because the path, serial
// and title passed to it are read back from the manager.
void forget_game() {
    VMManager::Internal::SetElfOverride({});
    VMManager::Internal::ClearElfInfo();
    VMManager::ClearDiscDetails();
    VMAchievements::GameChanged(0, 0);
    VMFullscreenUI::GameChanged(VMManager::GetDiscPath(), VMManager::GetDiscSerial(), VMManager::GetGameTitle(false), 0, 0);
    VMManager::UpdateRichPresence(true);
}

// Undoes a boot that did not finish and passes the result through, so callers can return it
// directly. It also serves the hardcore question, which is not an error but still needs the state
// back at None before Boot can be called again.
VMBootResult tear_down(const Teardown& t, VMBootResult result) {
    // USB is open only if the boot got past it and failed at FW.
    if (t.fw_failed) UsbPorts::Close();
    if (t.usb_failed || t.fw_failed) {
        VMMachineDev9Close();
        VMMachineDev9Shutdown();
        Pad::DestroyAllPads();
        Spu2Core::Close();
        // A GS that was open before the boot belongs to whoever opened it and stays open.
        if (!boot().gs_open_before_boot) VMMachineCloseGS();
    }
    // These tests rely on the declaration order of Reached: a later stage includes the earlier
    // ones, so DiscOpen closes the disc, forgets the source files and releases the lock.
    if (t.reached >= Reached::DiscOpen) {
        FileMcd::CloseAll();
        CdvdCloseDisc();
    }
    if (t.reached >= Reached::SourceChosen) VMCdvd().forget_source_files();
    if (t.reached >= Reached::CdvdLocked) CdvdUnlock();
    VMDumpMachineClose();
    forget_game();
    VMManager::SwapGameSettingsLayers();
    // Only after this does Boot accept another request; it refuses any state but None.
    VMManager::Internal::SetStateDirectly(VMState::None);
    VMManager::ApplySettings();
    return result;
}

// The message arrives as a finished string, so it may quote the ELF override or source path that
// the teardown is about to clear.
VMBootResult fail(Error* error, std::string message, const Teardown& t) {
    Error::SetString(error, std::move(message));
    return tear_down(t, VMBootResult::Failed);
}

// The EE's floating-point control word, for the code that runs the machine on this thread.
void load_ee_fpcr() {
    // The control register belongs to the calling thread, so this has to run on the VM thread.
    _mm_setcsr(EmuConfig.Cpu.FPUFPCR.bitmask);
}

} // namespace

// Must be entered with no machine present; success leaves it Paused, not Running. Until the
// devices are open each failure goes through tear_down, and a save state that fails to load goes
// through Shutdown.
VMBootResult VMManager::Boot(const VMBootParameters& params, Error* error) {
    Timer timer;
    // Returns without a teardown, which would otherwise dismantle the machine that is already
    // running.
    if (GetState() != VMState::None) {
        Error::SetString(error, translate("The virtual machine is already running."));
        return VMBootResult::Failed;
    }
    Internal::SetStateDirectly(VMState::Starting);
    Internal::SetVMThread();
    Hotkeys::ResetHoldTurbo();
    // The input manager ranks below the common hotkeys: it binds them once a VM is assembled.
    InputManager::SetCommonHotkeys(Hotkeys::g_common_hotkeys);
    // The achievements client lives from the first VM with achievements on; it then follows the settings.
    Achievements::InstallVMLinks();
    // The full-screen interface hears of the VM from here on, and boots through this unit.
    FullscreenUI::InstallHooks(VMManager::InitializeAsync);
    // The client may still be active from an earlier boot, so it is not initialized twice.
    if (EmuConfig.Achievements.Enabled && !Achievements::IsActive()) Achievements::Initialize();
    VMMachineInstallUnits();
    Teardown t;

    Internal::SetElfOverride(params.elf_override);
    std::string state_to_load = params.save_state;
    // An index takes precedence over params.save_state. If the game list does not know the file,
    // the path is cleared, so that an explicit save_state cannot stand in for the slot and the
    // boot fails below.
    if (params.state_index.has_value()) {
        if (params.filename.empty())
            return fail(error, translate("Cannot load an indexed save state without a boot filename."), t);
        // The slot file of the game that filename names, as the game list knows it.
        std::string serial;
        u32 crc = 0;
        if (GameList::GetSerialAndCRCForPath(params.filename.c_str(), &serial, &crc))
            state_to_load = GetSaveStateFileName(serial, crc, *params.state_index, false);
        else
            state_to_load.clear();
        if (state_to_load.empty())
            return fail(error, translate("Could not resolve path for indexed save state load."), t);
    }

    // CdvdTryLock fills in the error itself, so this skips fail, which would overwrite it.
    if (!CdvdTryLock(error)) return tear_down(t, VMBootResult::Failed);
    t.reached = Reached::CdvdLocked;
    VMMachineInstallCdvd();

    const std::string& file = params.filename;
    // Captures t by reference, so the teardown sees the stage reached when the lambda is called,
    // not when it is defined.
    const auto missing = [&] {
        return fail(error, fmt::format(fmt::runtime(translate("Requested filename '{}' does not exist.")), file), t);
    };
    // An explicit source type bypasses the guessing by file name below. Only type 0 has its path
    // checked here; a bad path for another type shows up when the source is opened.
    if (params.source_type.has_value()) {
        const u32 type = *params.source_type;
        if (type == 0 && !FileSystem::FileExists(file.c_str())) return missing();
        VMCdvd().set_source_file(type, file);
        VMCdvd().select_source(type);
    } else if (file.empty()) {
        // Source 2 stands for no disc here: it is also chosen for GS dumps and for an ELF without
        // a disc of its own.
        VMCdvd().select_source(2);
    } else if (!FileSystem::FileExists(file.c_str())) {
        return missing();
    } else if (is_gs_dump_name(file)) {
        VMCdvd().select_source(2);
        if (!VMDumpMachineOpen(file, error)) return tear_down(t, VMBootResult::Failed);
    } else if (IsElfFileName(file)) {
        // An ELF can be paired with a disc image, which is then mounted as source 0 while the ELF
        // is what boots. The override set below replaces params.elf_override.
        const std::string disc = GetDiscOverrideForElf(file);
        if (!disc.empty()) {
            VMCdvd().set_source_file(0, disc);
            VMCdvd().select_source(0);
        } else {
            VMCdvd().select_source(2);
        }
        Internal::SetElfOverride(file);
    } else {
        VMCdvd().set_source_file(0, file);
        VMCdvd().select_source(0);
    }
    t.reached = Reached::SourceChosen;

    // Replaying a dump needs no BIOS, so neither the image nor the NVRAM is loaded.
    const bool dump = GSDumpReplayer::IsReplayingDump();
    if (!dump) {
        LogInfo("Loading BIOS...");
        if (!VMMachineLoadBios())
            return fail(error,
                        translate("A PlayStation 2 BIOS image is needed. Dump it from a console you own and place "
                                  "it in the \"bios\" folder of the data folder."),
                        t);
        NvramLoad();
    }

    LogInfo("Opening CDVD...");
    {
        // A separate error keeps the reason apart, so the message can combine it with the file
        // name: "/games/a.iso" is shown as "a.iso".
        Error cdvd_error;
        if (!VMCdvd().open_current_source(&cdvd_error)) {
            const std::string path = VMCdvd().source_path(VMCdvd().current_source_type());
            return fail(error,
                        fmt::format(fmt::runtime(translate("Failed to open CDVD '{}': {}.")),
                                    Path::GetPathFileName(path), cdvd_error.GetDescription()),
                        t);
        }
    }
    t.reached = Reached::DiscOpen;
    RefreshDiscDetails(true);

    const bool wanted = params.fast_boot.value_or(EmuConfig.EnableFastBoot != 0);
    const std::string& override_path = GetElfOverride();
    const u32 source = VMCdvd().current_source_type();
    // An ELF override forces a fast boot even if fast boot is off and there is no disc. Without an
    // override, fast boot must be wanted and a disc present: wanted with source 2 goes to the else
    // branch and starts the BIOS normally.
    if ((wanted || !override_path.empty()) && (source != 2 || !override_path.empty())) {
        Internal::SetFastBootRequested(!dump);
        if (!override_path.empty()) {
            if (!FileSystem::FileExists(override_path.c_str()))
                return fail(error,
                            fmt::format(fmt::runtime(translate("Requested boot ELF '{}' does not exist.")),
                                        override_path),
                            t);
            IopHostRootSet(override_path);
        }
    } else {
        Internal::SetFastBootRequested(false);
        if (source == 0)
            IopHostRootSet(VMCdvd().source_path(0));
        else
            IopHostRootClear();
    }

    // Hardcore mode is settled before the test below. If it remains active, a save state or break
    // on entry needs the user's consent, and the boot backs out before any device is opened.
    if (params.disable_hardcore_mode || dump)
        VMAchievements::DisableHardcoreMode();
    else
        VMAchievements::ReevaluateHardcoreMode(true);
    if (VMAchievements::IsHardcoreModeActive() && (!state_to_load.empty() || Debugger::BreakOnEntry()))
        return tear_down(t, VMBootResult::NeedsHardcoreConfirmation);

    // Unlimited wins if both speed options are set.
    LimiterModeType mode = LimiterModeType::Nominal;
    if (params.unlimited_speed.value_or(false))
        mode = LimiterModeType::Unlimited;
    else if (params.fast_forward.value_or(false))
        mode = LimiterModeType::Turbo;
    // The executors are chosen just below, so an old request must not make Execute choose them
    // again.
    Internal::SetCpuExecutorChanged(false);
    SetLimiterMode(mode);
    UpdateTargetSpeed();

    VMMachineSelectExecutors(dump);
    ResetCpuProviders();
    load_ee_fpcr();
    if (!VMMachineReset()) return fail(error, translate("Failed to allocate memory for the machine."), t);

    LogInfo("Opening GS...");
    // Has to be read before VMMachineOpenGS, after which the GS would always look open.
    boot().gs_open_before_boot = MTGS::IsOpen();
    if (!boot().gs_open_before_boot && !VMMachineOpenGS())
        return fail(error, translate("Failed to initialize GS."), t);
    LogInfo("Opening SPU2...");
    Spu2Core::Open();
    LogInfo("Initializing Pad...");
    WarnIfController1Unbound();
    LogInfo("Initializing SIO2...");
    Sio2::FullReset();
    LogInfo("Initializing SIO0...");
    Sio0::FullReset();
    LogInfo("Opening DEV9...");
    VMMachineDev9Open();
    LogInfo("Opening USB...");
    // From here on a failure also has to close DEV9, the pads, SPU2 and possibly the GS, which the
    // flag tells tear_down.
    if (!UsbPorts::Open()) {
        t.usb_failed = true;
        return fail(error, translate("Failed to initialize USB."), t);
    }
    LogInfo("Opening FW...");
    if (FW::Open() != 0) {
        t.fw_failed = true;
        return fail(error, translate("Failed to initialize FW."), t);
    }

    if (EmuConfig.CdvdPrecache) PrecacheDisc();

    LogInfo("VM subsystems initialized in %.2f ms", timer.GetTimeMilliseconds());
    Internal::SetStateDirectly(VMState::Paused);
    VMFullscreenUI::OnVMStarted();
    Internal::ReleaseScreensaverInhibit(); // a paused VM keeps the display free to sleep
    ApplyThreadAffinities();

    if (state_to_load.empty() || dump) {
        PerformanceMetrics::Clear();
        return VMBootResult::Booted;
    }
    // By now everything is open, more than tear_down covers, so the full Shutdown is used. False
    // keeps this failed session from being written as the resume state.
    if (!LoadStateFile(state_to_load, error)) {
        Shutdown(false);
        return VMBootResult::Failed;
    }
    PerformanceMetrics::Clear();
    return VMBootResult::Booted;
}

// Boot runs on the calling thread before this returns. Only the hardcore question defers
// completion: done is then called from the confirmation callback, after a second boot from scratch
// with hardcore mode disabled.
void VMManager::InitializeAsync(const VMBootParameters& params, BootConfirmation confirm, BootCompletion done) {
    Error error;
    const VMBootResult result = Boot(params, &error);
    if (result != VMBootResult::NeedsHardcoreConfirmation) {
        done(result, error);
        return;
    }
    const char* title = Debugger::BreakOnEntry() ? "Boot and Debug" : "Resuming state";
    // Captured by copy, because the answer may come after the caller's params are gone.
    confirm(translate(title), [params, done] {
        VMBootParameters again = params;
        again.disable_hardcore_mode = true;
        Error retry_error;
        const VMBootResult retry = Boot(again, &retry_error);
        done(retry, retry_error);
    });
}

// Stops the worker threads first, saves what needs a live machine, then closes the devices and
// finally returns the state to None.
void VMManager::Shutdown(bool save_resume_state) {
    Internal::SetStateDirectly(VMState::Stopping);
    Internal::ReleaseTimerPeriod();
    // VU1 can still be producing work for the GS, so its thread is drained before the GS is waited
    // for. It runs separately only when both settings are on.
    if (EmuConfig.Cpu.Recompiler.EnableVU1 && EmuConfig.Speedhacks.vuThread) VU1Thread::WaitVU1();
    if (MTGS::IsOpen()) MTGS::WaitGS(true);

    // Read now because the dump is closed before the NVRAM decision near the end needs the answer.
    const bool dump = GSDumpReplayer::IsReplayingDump();
    const std::string serial = GetDiscSerial();
    if (save_resume_state && !dump) {
        // Index -1 names the resume state rather than a numbered slot. An empty path skips the
        // save, and a failed write only shows a message.
        const std::string path = GetSaveStateFileName(serial, GetDiscCRC(), -1, false);
        if (!path.empty())
            WriteStateFile(path, -1, true, false, [](const std::string& message) {
                ImGuiManager::QueueOSDMessage(
                    "SaveResumeState", "\uF071",
                    fmt::format(fmt::runtime(translate("Failed to save resume state: {}")), message), 2.5f);
            });
    }
    if (InputRecording::IsActive()) InputRecording::stop();
    // Play time is booked per serial, rounded to the nearest second: 89.6 counts as 90.
    if (!dump && !serial.empty()) {
        const u64 seconds = static_cast<u64>(std::llround(Timer::TicksToSeconds(Internal::TakePlayTicks())));
        GameList::AddPlayTime(serial, static_cast<s64>(std::time(nullptr)), seconds);
    }

    VMCdvd().forget_source_files();
    forget_game();
    Internal::SetFastBootRequested(false);
    SwapGameSettingsLayers();

    Patch::Unload();
    IopHostHandlesReset();
    UsbPorts::Close();
    Spu2Core::Close();
    Pad::DestroyAllPads();
    Sio0::FullReset();
    Sio2::FullReset();
    FileMcd::ClearBusy();
    VMMachineDev9Close();
    CdvdCloseDisc();
    FW::Close();
    FileMcd::CloseAll();
    // Closed only if the boot opened it and it is still open. The second wait lets the queued
    // texture destruction finish before the device disappears.
    if (!boot().gs_open_before_boot && MTGS::IsOpen()) {
        MTGS::WaitGS(false);
        MTGS::ResetGS(true);
        MTGS::GameChanged(GetDiscSerial());
        // The selector's previews are the GS device's textures: they go before it does.
        MTGS::RunOnGSThread(SaveStateSelectorUI::DestroyTextures);
        MTGS::WaitGS(false);
        VMMachineCloseGS();
    }
    VMMachineDev9Shutdown();
    VMDumpMachineClose();
    if (!dump) NvramSave(); // a dump booted without a BIOS, so there is no NVRAM beside one
    CdvdUnlock();

    Internal::SetStateDirectly(VMState::None);
    VMFullscreenUI::OnVMDestroyed();
    SaveStateSelector::Clear();
    Internal::ReleaseScreensaverInhibit();
    ApplyThreadAffinities();
    ReadSettings();
}

// Reads the state anew on each pass, so a reset or executor change is handled between two runs of
// the EE. Any state other than Running or ResetPending ends the loop, as does a missing executor.
void VMManager::Execute() {
    // The caller's floating-point mode is put back on the way out, so host code does not inherit
    // the EE's rounding.
    const u32 host_csr = _mm_getcsr();
    load_ee_fpcr();
    for (;;) {
        const VMState state = GetState();
        if (state == VMState::ResetPending) {
            Reset();
            continue;
        }
        if (state != VMState::Running || !Cpu) break;
        // A recompiler switch changed while the VM ran: the executors are chosen again, as at boot, and
        // the flag that ended the EE's loop (and held back the frame limiter) is spent.
        if (Internal::HasCpuExecutorChanged()) {
            // Cleared before the selection, so a change arriving meanwhile is caught on the next
            // pass.
            Internal::SetCpuExecutorChanged(false);
            VMMachineSelectExecutors(GSDumpReplayer::IsReplayingDump());
            qor::vu::VU1ThreadFollowSettings();
            ResetCpuProviders();
            load_ee_fpcr();
            continue;
        }
        Cpu->Execute();
    }
    _mm_setcsr(host_csr);
}

void VMManager::SetPrecacheProgress(ProgressCallback* progress) {
    boot().precache_progress = progress;
}

void VMManager::PrecacheDisc() {
    // The null object stands in when no dialog is set, so the cancel test below needs no null
    // check.
    ProgressCallback* progress = boot().precache_progress ? boot().precache_progress : NullProgressCallbacks::Instance();
    Error error;
    if (CdvdPrecache(progress, &error)) return;
    // A cancelled read also returns false, so the progress object tells it apart from a real
    // failure.
    if (progress->IsCancelRequested())
        ImGuiManager::QueueOSDMessage("PrecacheCDVDFile", "", translate("CDVD precaching was cancelled."), 10.0f);
    else
        ImGuiManager::QueueOSDMessage(
            "PrecacheCDVDFile", "\uF071",
            fmt::format(fmt::runtime(translate("CDVD precaching failed: {}")), error.GetDescription()), 15.0f);
}

// A single non-empty binding is enough to stay quiet, as is a port set to NotConnected. The
// settings lock is held while the bindings are read.
void VMManager::WarnIfController1Unbound() {
    auto lock = Host::LockSettings();
    SettingsInterface* si = Host::GetSettingsInterface();
    if (!si) return;
    const std::string section = Pad::GetConfigSectionName(0);
    const PadControllerTypeInfo* type = Pad::GetConfiguredControllerType(*si, section.c_str(), 0);
    if (!type || type->type == Pad::ControllerType::NotConnected) return;
    for (const InputBindingInfo& bi : type->bindings) {
        std::string value;
        if (si->GetStringValue(section.c_str(), bi.name, &value) && !value.empty()) return;
    }
    ImGuiManager::QueueOSDMessage("ControllerNotConfigured", "\uF11B",
                                  Host::TranslateView("VMManager", "Controller 1 has no input bindings configured."),
                                  10.0f);
}
