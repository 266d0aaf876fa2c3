#include "core/VMManager/VMManager.h"

#include "core/MTGS/MTGS.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/VMManager/VMSpeed.h"
#include "core/VMManager/VMStateNeighbours.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Host.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/Timer.h"

#include <atomic>

namespace {

struct VMInformation {
    std::mutex mutex;
    std::string serial;
    std::string elf;
    std::string version;
    std::string title;
    std::string english_search;
    std::string english_replacement;
    u32 disc_crc = 0;
};

VMInformation& info() {
    static VMInformation i;
    return i;
}

// Written only on the VM thread; read anywhere.
std::atomic<VMState> s_state{VMState::None};

struct VMThreadState {
    u32 elf_crc = 0;
    std::string elf_path;
    bool elf_executed = false;
    bool fast_boot_requested = false;
    void (*reset_handler)() = nullptr;
    bool timer_period_set = false;
    bool screensaver_inhibited = false;
    u64 play_ticks = 0;
    u64 last_resume = 0;
};

VMThreadState& vm() {
    static VMThreadState v;
    return v;
}

bool vu1_thread_in_use() {
    return EmuConfig.Cpu.Recompiler.EnableVU1 && EmuConfig.Speedhacks.vuThread;
}

void update_screensaver(bool wanted) {
    if (wanted == vm().screensaver_inhibited) return;
    if (HostPlatform::SetScreensaverInhibit(wanted))
        vm().screensaver_inhibited = wanted;
    else if (wanted)
        LogWarning("Failed to inhibit screen saver.");
}

} // namespace

VMState VMManager::GetState() {
    return s_state.load(std::memory_order_acquire);
}

bool VMManager::IsVMValid() {
    return static_cast<u32>(GetState()) - 2u < 3u;
}

void VMManager::SetState(VMState state) {
    VMThreadState& v = vm();
    const VMState old = GetState();
    const bool running = state == VMState::Running;
    if (running != v.timer_period_set) {
        if (running)
            v.timer_period_set = HostPlatform::SetTimerResolutionIncreased(true);
        else {
            HostPlatform::SetTimerResolutionIncreased(false);
            v.timer_period_set = false;
        }
    }
    s_state.store(state, std::memory_order_release);
    if (state == VMState::Stopping) return; // the executor's exit request comes with the executors
    const bool paused = state == VMState::Paused;
    if (paused == (old == VMState::Paused)) return;
    if (paused) {
        if (vu1_thread_in_use()) VU1Thread::WaitVU1();
        if (MTGS::IsOpen()) MTGS::WaitGS(false, false, false);
        InputManager::StopAllVibration();
    }
    Spu2Core::SetOutputPaused(paused);
    if (Achievements::IsActive()) Achievements::NotifyPaused(paused);
    update_screensaver(!paused && EmuConfig.InhibitScreensaver);
    const u64 now = Timer::GetCurrentValue();
    if (paused) {
        v.play_ticks += now - v.last_resume;
    } else {
        FullscreenUI::OnVMResumed();
        v.last_resume = now;
        Internal::ResetFrameReference();
    }
}

void VMManager::SetPaused(bool paused) {
    if (!IsVMValid()) return;
    LogInfo(paused ? "(VMManager) Pausing..." : "(VMManager) Resuming...");
    SetState(paused ? VMState::Paused : VMState::Running);
}

std::string VMManager::GetDiscSerial() {
    std::lock_guard<std::mutex> lock(info().mutex);
    return info().serial;
}

std::string VMManager::GetDiscElf() {
    std::lock_guard<std::mutex> lock(info().mutex);
    return info().elf;
}

std::string VMManager::GetDiscVersion() {
    std::lock_guard<std::mutex> lock(info().mutex);
    return info().version;
}

u32 VMManager::GetDiscCRC() {
    std::lock_guard<std::mutex> lock(info().mutex);
    return info().disc_crc;
}

std::string VMManager::GetGameTitle(bool prefer_english) {
    std::lock_guard<std::mutex> lock(info().mutex);
    std::string title = info().title;
    const std::string& search = info().english_search;
    if (prefer_english && !search.empty() && title.size() >= search.size()) {
        const size_t at = title.find(search);
        if (at != std::string::npos) title.replace(at, search.size(), info().english_replacement);
    }
    return title;
}

u32 VMManager::GetElfCRC() {
    return vm().elf_crc;
}

const std::string& VMManager::GetElfPath() {
    return vm().elf_path;
}

void VMManager::Reset() {
    VMNeighbours::Record("VMManager::Reset");
    if (vm().reset_handler) vm().reset_handler();
}

bool VMManager::RequestReset() {
    if (FileMcd::IsBusy()) {
        ImGuiManager::QueueOSDMessage(
            "RequestReset", "\uF071",
            Host::TranslateView("VMManager",
                                "The memory card is busy, so the reset operation has been cancelled to prevent data loss."),
            10.0f);
        return false;
    }
    Reset();
    return true;
}

void VMManager::Internal::SetResetHandler(void (*handler)()) {
    vm().reset_handler = handler;
}

bool VMManager::HasElfStarted() {
    return vm().elf_crc != 0 && vm().elf_executed;
}

bool VMManager::IsFastBootRequested() {
    return vm().fast_boot_requested;
}

bool VMManager::IsFastBootPending() {
    return vm().fast_boot_requested && !HasElfStarted();
}

bool VMManager::Internal::IsElfExecuted() {
    return vm().elf_executed;
}

void VMManager::Internal::SetFastBootRequested(bool requested) {
    vm().fast_boot_requested = requested;
}

void VMManager::Internal::ElfRestoredFromState(u32 crc, std::string path, bool executed) {
    VMThreadState& v = vm();
    if (v.elf_crc != crc || v.elf_path != path)
        LogInfo("(VMManager) ELF changed by save state: '%s' (%08X)", path.c_str(), crc);
    v.elf_crc = crc;
    v.elf_path = std::move(path);
    v.elf_executed = executed;
}

void VMManager::Internal::SetDiscDetails(std::string serial, std::string elf, std::string version,
                                         std::string title, u32 crc) {
    std::lock_guard<std::mutex> lock(info().mutex);
    info().serial = std::move(serial);
    info().elf = std::move(elf);
    info().version = std::move(version);
    info().title = std::move(title);
    info().disc_crc = crc;
}

void VMManager::Internal::SetEnglishTitle(std::string search, std::string replacement) {
    std::lock_guard<std::mutex> lock(info().mutex);
    info().english_search = std::move(search);
    info().english_replacement = std::move(replacement);
}
