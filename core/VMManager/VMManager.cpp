/*
 * Tracks the emulated machine's state and carries out the work that goes with changing it.
 * SetState is the hub: it publishes the new state and, on a change into or out of Paused, drains
 * threads, switches sound and screen saver and keeps the play-time count. Reset on a running
 * machine only marks it ResetPending; a further call does the work and returns to Running. The
 * game's identity sits behind a mutex, while the VM thread's own bookkeeping has no lock.
 */
#include "core/VMManager/VMManager.h"

#include "core/Input/InputPolling.h"
#include "core/Input/VMStateMirror.h"
#include "core/SIO/Memcard/FileMcd.h"
#include "core/SIO/Memcard/McdState.h"
#include "core/MTGS/MTGS.h"
#include "core/Recording/InputRecording.h"
#include "core/VMManager/VMDisc.h"
#include "core/VMManager/VMElf.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/VMManager/VMSpeed.h"
#include "core/VMManager/VMStateNeighbours.h"
#include "core/ee/memory/PageProtect.h"
#include "core/ee/state/R5900.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Host.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/Timer.h"

#include <atomic>
#include <thread>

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

// No lock guards these fields, so the calls that touch them must not overlap. play_ticks sums the
// finished stretches of play, and last_resume is the timer value at which the open stretch began.
struct VMThreadState {
    void (*reset_handler)() = nullptr;
    std::thread::id vm_thread;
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

// The flag changes only when the host accepts, so a refused request is tried again at the next
// call and a repeated one does nothing.
void update_screensaver(bool wanted) {
    if (wanted == vm().screensaver_inhibited) return;
    if (HostPlatform::SetScreensaverInhibit(wanted))
        vm().screensaver_inhibited = wanted;
    else if (wanted)
        LogWarning("Failed to inhibit screen saver.");
}

} // namespace

// The acquire load pairs with the release stores below: a thread that sees a new state also sees
// what was written before it.
VMState VMManager::GetState() {
    return s_state.load(std::memory_order_acquire);
}

bool VMManager::IsVMValid() {
    // Unsigned wrap turns the range Running to ResetPending into one test: 2, 3 and 4 give 0, 1
    // and 2, while Starting wraps to 0xFFFFFFFF and Stopping gives 3, both outside.
    return static_cast<u32>(GetState()) - 2u < 3u;
}

void VMManager::SetState(VMState state) {
    VMThreadState& v = vm();
    const VMState old = GetState();
    const bool running = state == VMState::Running;
    // Compared with the flag and not with the old state, so a refused request is repeated at the
    // next change to Running and a period that was never granted is not released.
    if (running != v.timer_period_set) {
        if (running)
            v.timer_period_set = HostPlatform::SetTimerResolutionIncreased(true);
        else {
            HostPlatform::SetTimerResolutionIncreased(false);
            v.timer_period_set = false;
        }
    }
    // Published before the waits below, so other threads can already read Paused while VU1 and the
    // GS thread are still being waited for.
    s_state.store(state, std::memory_order_release);
    VMStateMirror::Set(static_cast<u32>(state));
    if (state == VMState::Stopping) return; // the executor's exit request comes with the executors
    const bool paused = state == VMState::Paused;
    // Running to ResetPending and back returns here, which leaves last_resume alone and lets the
    // play stretch run on through a reset.
    if (paused == (old == VMState::Paused)) return;
    if (paused) {
        if (vu1_thread_in_use()) VU1Thread::WaitVU1();
        if (MTGS::IsOpen()) MTGS::WaitGS(false, false, false);
        InputManager::StopAllVibration();
    }
    Spu2Core::SetOutputPaused(paused);
    if (VMAchievements::IsActive()) VMAchievements::NotifyPaused(paused);
    update_screensaver(!paused && EmuConfig.InhibitScreensaver);
    const u64 now = Timer::GetCurrentValue();
    if (paused) {
        // Resumed at 1000 and paused at 1500 adds 500. The pause itself is not counted, because
        // last_resume is set afresh on resuming.
        v.play_ticks += now - v.last_resume;
    } else {
        VMFullscreenUI::OnVMResumed();
        v.last_resume = now;
        Internal::ResetFrameReference();
    }
}

void VMManager::SetPaused(bool paused) {
    // None, Starting and Stopping are left alone, so a pause request cannot overwrite the state of
    // a boot or a shutdown.
    if (!IsVMValid()) return;
    LogInfo(paused ? "(VMManager) Pausing..." : "(VMManager) Resuming...");
    SetState(paused ? VMState::Paused : VMState::Running);
}

std::string VMManager::GetDiscPath() {
    if (!IsVMValid()) return {};
    return VMCdvd().source_path(VMCdvd().current_source_type());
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
    // An empty search text would match at position 0 and put the replacement in front of the
    // title, so it is ruled out first. Only the first match in the local copy is replaced; the
    // stored title stays.
    if (prefer_english && !search.empty() && title.size() >= search.size()) {
        const size_t at = title.find(search);
        if (at != std::string::npos) title.replace(at, search.size(), info().english_replacement);
    }
    return title;
}

void VMManager::Reset() {
    // The emulation loop must not have its executors reset under it, so the work waits until this
    // is called again in ResetPending.
    if (GetState() == VMState::Running) {
        SetState(VMState::ResetPending);
        return;
    }
    VMNeighbours::Record("VMManager::Reset");
    if (vu1_thread_in_use()) {
        // The wait comes first so that the ring is not reset while the thread still works through
        // it.
        VU1Thread::WaitVU1();
        VU1Thread::ResetRing();
    }
    if (MTGS::IsOpen()) MTGS::WaitGS(true);
    Internal::ClearElfInfo();
    PageProtectResetAll();
    ResetCpuProviders();
    if (vm().reset_handler) vm().reset_handler();
    // The achievements kit starts its triggers again; a reset is where hardcore mode may come on.
    VMAchievements::ResetClient();
    VMAchievements::ReevaluateHardcoreMode(false);
    if (InputRecording::IsActive()) {
        InputRecording::onVMReset();
        if (MTGS::IsOpen()) MTGS::PresentCurrentFrame();
    }
    Internal::ResetFrameReference();
    // A reset made while Paused does not pass here and leaves the machine paused.
    if (GetState() == VMState::ResetPending) SetState(VMState::Running);
}

void VMManager::ResetCpuProviders() {
    if (Cpu) Cpu->Reset();
    IopCpu::Reset();
    // This separate reset is made only when the EE is recompiled and VU0 is not.
    if (EmuConfig.Cpu.Recompiler.EnableEE && !EmuConfig.Cpu.Recompiler.EnableVU0) recVU0::Reset();
    VuCpu::Reset(0);
    VuCpu::Reset(1);
    VifBlocks::Reset(0);
    VifBlocks::Reset(1);
}

bool VMManager::RequestReset() {
    if (FileMcd::IsBusy()) {
        ImGuiManager::QueueOSDMessage(
            "RequestReset", "\uF071",
            Host::TranslateView(
                "VMManager",
                "The memory card is busy, so the reset operation has been cancelled to prevent data loss."),
            10.0f);
        return false;
    }
    Reset();
    // True means that the request was accepted; on a running machine the reset itself is still
    // pending.
    return true;
}

void VMManager::Internal::SetResetHandler(void (*handler)()) {
    vm().reset_handler = handler;
}

void VMManager::Internal::SetDiscDetails(std::string serial, std::string elf, std::string version,
                                         std::string title, u32 crc) {
    // One lock covers all the fields, so no getter reads a half-written string. Two getter calls
    // can still fall on either side of a change.
    std::lock_guard<std::mutex> lock(info().mutex);
    info().serial = std::move(serial);
    info().elf = std::move(elf);
    info().version = std::move(version);
    info().title = std::move(title);
    info().disc_crc = crc;
}

// Returns the ticks since the last call and starts again from zero. With 500 stored, last_resume
// at 2000 and now at 2300, a running machine gives 800, and last_resume moves to 2300 so that the
// 300 are not counted twice.
u64 VMManager::Internal::TakePlayTicks() {
    VMThreadState& v = vm();
    const u64 now = Timer::GetCurrentValue();
    // The running stretch so far counts too.
    if (GetState() == VMState::Running) {
        v.play_ticks += now - v.last_resume;
        v.last_resume = now;
    }
    const u64 ticks = v.play_ticks;
    v.play_ticks = 0;
    return ticks;
}

void VMManager::Internal::SetEnglishTitle(std::string search, std::string replacement) {
    std::lock_guard<std::mutex> lock(info().mutex);
    info().english_search = std::move(search);
    info().english_replacement = std::move(replacement);
}

// The mirror is written along with the state here as in SetState; otherwise its readers would keep
// the old value.
void VMManager::Internal::SetStateDirectly(VMState state) {
    s_state.store(state, std::memory_order_release);
    VMStateMirror::Set(static_cast<u32>(state));
}

void VMManager::Internal::SetVMThread() {
    vm().vm_thread = std::this_thread::get_id();
}

// Shares the flag with SetState, so whichever of them releases the period first makes the other
// skip it.
void VMManager::Internal::ReleaseTimerPeriod() {
    if (!vm().timer_period_set) return;
    HostPlatform::SetTimerResolutionIncreased(false);
    vm().timer_period_set = false;
}

void VMManager::Internal::ReleaseScreensaverInhibit() {
    update_screensaver(false);
}

void VMManager::Internal::UpdateScreensaverInhibit(bool inhibit) {
    update_screensaver(inhibit);
}
