#include "core/VMBoot/VMMachine.h"

#include "core/debug/cpus/SymbolImporter.h"
#include "core/debug/interfaces/DebugInterface.h"

#include "core/GSPrivRegs/GSPrivRegs.h"
#include "core/Gif/GifUnit.h"
#include "core/ImGui/ImGuiCoreHooks.h"
#include "core/MTGS/MTGS.h"
#include "core/Patch/Patch.h"
#include "core/Recording/InputRecording.h"
#include "core/RemoteAccess/RemoteAccessServer.h"
#include "core/SIO/Memcard/FileMcd.h"
#include "core/SIO/Memcard/McdState.h"
#include "core/SIO/Ports/SioInstall.h"
#include "core/SPU2/Spu2.h"
#include "core/SaveStateSlots/SaveStateSlots.h"
#include "core/SaveStateZip/SaveStateZip.h"
#include "core/USB/USB.h"
#include "core/VMBoot/VMDumpMachine.h"
#include "core/Achievements/Achievements.h"
#include "core/VMManager/VMElf.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/VMManager/VMSpeed.h"
#include "core/ee/counters/Counters.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/gif/EeGif.h"
#include "core/ee/interpreter/BootHooks.h"
#include "core/ee/interpreter/Interpreter.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/iop/bios/BiosTools.h"
#include "core/iop/bios/IopHostFiles.h"
#include "core/iop/interpreter/IopInterpreter.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/machine/IopMachine.h"
#include "core/iop/recompiler/IopRecompiler.h"
#include "core/vu_glue/VuExec.h"
#include "core/x86/recompiler/Recompiler.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/Error.h"
#include "common/Host.h"

namespace {

const IopCpuProvider* g_iop_executor = &IopInterpreterCpu;

s32 iop_execute(s32 balance) {
    return iopCpu->ExecuteBlock(balance);
}

// After the limiter and the input poll: a paused or stopping VM, or changed executors, end the EE's loop.
void after_frame() {
    VMManager::PollInputOnVSync();
    if (VMManager::ShouldExitExecution() && Cpu) Cpu->ExitExecution();
}

void install_frame_hooks() {
    countersNeighbours.vsync_frame = [] {
        VMManager::OnVSyncFrame();
        Achievements::FrameUpdate();
    };
    countersNeighbours.limit_frame = VMManager::ThrottleFrame;
    countersNeighbours.gs_vsync = [] {
        if (MTGS::IsOpen()) GSPrivRegs::VSync();
    };
    countersNeighbours.per_frame_host_hook = after_frame;
    countersNeighbours.update_target_speed = VMManager::UpdateTargetSpeed;
    countersNeighbours.fast_boot_in_progress = VMManager::IsFastBootPending;
    countersNeighbours.memory_card_ticks = [] {
        AutoEject::CountDownTicks();
        FileMcd::DecrementBusyTicks();
        FileMcd::NextFrameAll();
    };
    FileMcd::SetFrameCounter(&frameCount);
    InputRecording::SetMachine({&frameCount, VMManager::SetPaused});
}

// The patch engine writes through the debugger's views of EE and IOP memory, which refuse pages without
// RAM behind them, and puts its dynamic patches in place while the recompiler compiles.
void install_patch_hooks() {
    Patch::Hooks h;
    h.ee = &r5900Debug;
    h.iop = &iopMemoryInterface;
    h.is_hardcore = VMAchievements::IsHardcoreModeActive;
    h.reset_ee_provider = [] {
        if (Cpu) Cpu->Reset();
    };
    h.host_pointer = VtlbGetHostPtr;
    h.write32 = VtlbWrite32;
    Patch::SetHooks(h);
    eeRecBeforeCompile = [](u32 pc) {
        if (EmuConfig.EnablePatches) Patch::ApplyDynamicPatches(pc);
    };
}

// The remote-access server's state requests run on the CPU thread; their failures go on screen.
void install_remote_state_hooks() {
    RemoteAccessServer::Hooks& h = RemoteAccessServer::GetHooks();
    h.save_state = [](u8 slot) {
        Host::RunOnCPUThread(
            [slot] {
                VMManager::SaveStateToSlot(slot, true, [slot](const std::string& message) {
                    ReportSaveStateError(message, slot);
                });
            },
            false);
    };
    h.load_state = [](u8 slot) {
        Host::RunOnCPUThread(
            [slot] {
                Error error;
                if (!VMManager::LoadStateFromSlot(slot, false, &error))
                    ReportLoadStateError(error.GetDescription(), slot, false);
            },
            false);
    };
}

void install_boot_hooks() {
    eeBootVm = EeBootVm{};
    eeBootVm.elf_started = VMManager::HasElfStarted;
    eeBootVm.elf_entry = VMManager::GetElfEntryPoint;
    eeBootVm.entry_reached = VMManager::OnElfStarted;
    eeBootVm.fast_boot_pending = VMManager::IsFastBootPending;
    eeBootVm.clear_fast_boot_pending = VMManager::EndFastBoot;
    eeBootVm.launch_arguments = [] { return std::string(); };
    eeBootVm.host_elf_path = [] { return VMManager::GetElfOverride(); };
    eeBootVm.elf_loading = [](const std::string& name) { VMManager::OnElfLoading(name); };
}

// The GS registers' unit over the EE memory's privileged block: one page that the guest, the counters and
// the GS thread all see, with the CSR and IMR rules on the guest's accesses.
void join_gs_privileged_registers() {
    constexpr u32 kIntcGs = 0;
    GSPrivRegs::UsePage(MemoryGsPrivileged());
    VtlbHandlerOps ops;
    ops.r8 = GSPrivRegs::Read8;
    ops.r16 = GSPrivRegs::Read16;
    ops.r32 = GSPrivRegs::Read32;
    ops.r64 = GSPrivRegs::Read64;
    ops.r128 = [](u32 a) { return u128{GSPrivRegs::Read64(a & ~15u), GSPrivRegs::Read64((a & ~15u) + 8)}; };
    ops.w8 = GSPrivRegs::Write8;
    ops.w16 = GSPrivRegs::Write16;
    ops.w32 = GSPrivRegs::Write32;
    ops.w64 = GSPrivRegs::Write64;
    ops.w128 = [](u32 a, u128 v) {
        const u64 halves[2] = {v.lo, v.hi};
        GSPrivRegs::Write128(a & ~15u, halves);
    };
    MemorySetGsPrivilegedOps(ops);
    GSPrivRegs::Machine m;
    m.raise_gs_interrupt = [] { IntcRaiseIrq(kIntcGs); };
    m.update_vsync_rate = UpdateVSyncRate;
    m.gif_execute = [] { EeGifUnit().Execute(false); };
    m.signal = &EeGifUnit().Signal();
    GSPrivRegs::SetMachine(m);
}

} // namespace

bool VMMachineLoadBios() {
    biosLocation.folder = EmuFolders::Bios;
    biosLocation.fileName = EmuConfig.BiosFilename;
    return LoadBIOS();
}

void VMMachineApplyCpuOptions() {
    constexpr u32 kSkipMpegHack = 3, kFullVu0SyncHack = 17; // bits of the configuration's game fixes
    const ZamrixConfig& c = EmuConfig;
    eeRecOptions.cycle_rate = c.Speedhacks.EECycleRate;
    eeRecOptions.wait_loop = c.Speedhacks.WaitLoop;
    eeRecOptions.vu_flag_hack = c.Speedhacks.vuFlagHack;
    eeRecOptions.skip_mpeg = c.Gamefixes.Get(kSkipMpegHack);
    eeRecOptions.full_vu0_sync = c.Gamefixes.Get(kFullVu0SyncHack);
}

void VMMachineSelectExecutors(bool gs_dump) {
    intSelect();
    VMMachineApplyCpuOptions();
    if (gs_dump) {
        Cpu = VMDumpMachineCpu();
        g_iop_executor = &IopInterpreterCpu;
        iopCpu = g_iop_executor;
        qor::vu::VuSelectBackEnds(false, false);
        return;
    }
    if (EmuConfig.Cpu.Recompiler.EnableEE && !recSelect()) {
        LogError("The EE recompiler could not start; using the interpreter.");
        intSelect();
    }
    g_iop_executor = EmuConfig.Cpu.Recompiler.EnableIOP ? &IopRecompilerCpu : &IopInterpreterCpu;
    // The CPU reset block that follows resets the executor chosen here.
    iopCpu = g_iop_executor;
    // The glue keeps its choice across the machine's resets.
    qor::vu::VuSelectBackEnds(EmuConfig.Cpu.Recompiler.EnableVU0, EmuConfig.Cpu.Recompiler.EnableVU1);
}

bool VMMachineReset() {
    const bool extended = EmuConfig.Cpu.ExtraMemory;
    const R5900Cpu* ee = Cpu;
    join_gs_privileged_registers();
    if (!EeMachineReset(extended)) return false;
    // The machine's reset chooses the interpreter; the configured executor comes back.
    if (ee) Cpu = ee;
    if (Cpu) Cpu->Reset();
    EeGifReset();
    if (!IopCoreReset(extended ? kIopRamSizeExtended : kIopRamSize)) return false;
    SioInstall();
    iopCpu = g_iop_executor;
    iopCpu->Reset();
    // The sound processor behind the IOP's register page, counters and DMA channels; a VM reset starts
    // its memory and cores again.
    Spu2CoreInstall();
    if (SPU2IsOpen()) SPU2Reset(false);
    // USB, once open, is one of the devices the machine's reset starts again (its devices stay plugged in).
    if (usbGlobals.controller) {
        USBInstallIop();
        USBReset();
    }
    eeEventNeighbours.iop_execute = iop_execute;
    CopyBIOSToMemory();
    install_frame_hooks();
    install_boot_hooks();
    install_patch_hooks();
    install_remote_state_hooks();
    Achievements::InstallVMLinks();
    // A debugger stop pauses the VM.
    debugVmHooks.is_paused = [] { return VMManager::GetState() == VMState::Paused; };
    debugVmHooks.set_paused = VMManager::SetPaused;
    // A new game ELF fills the EE's symbol database; a scan of guest memory waits until it runs.
    VMSymbolImporterHooks symbols;
    symbols.elf_changed = [](const std::vector<u8>& image, const std::string& path) {
        EeSymbolImporter().OnElfChanged(image, path);
    };
    symbols.elf_loaded_in_memory = [] { EeSymbolImporter().SignalWorker(); };
    VMSetSymbolImporterHooks(symbols);
    VMConfigHooks config;
    config.update_vsync_rate = UpdateVSyncRate;
    config.apply_cpu_options = VMMachineApplyCpuOptions;
    VMManager::Internal::SetConfigHooks(config);
    return true;
}

bool VMMachineOpenGS() {
    if (MTGS::IsOpen()) return true;
    Gif::SetGsThreadMachine(EeGifUnit(), GSPrivRegs::Page(), VMManager::GetEffectiveVSyncMode(),
                            VMManager::IsPresentThrottleAllowed());
    ImGuiManager::InstallCoreHooks();
    if (!MTGS::StartThread()) return false;
    // The disc details came before the GS thread: it learns the game now.
    MTGS::GameChanged(VMManager::GetDiscSerial());
    return true;
}

void VMMachineCloseGS() {
    MTGS::CloseGS();
    ImGuiManager::RemoveCoreHooks();
}
