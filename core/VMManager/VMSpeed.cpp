/*
 * Holds guest frames to real time and keeps the related state: limiter mode, target speed, host
 * sync and frame advance. UpdateTargetSpeed turns the configuration and the limiter mode into a
 * speed and a length of frame in clock ticks; ThrottleFrame then waits against a running reference
 * time. All state sits in one static, and the clock and both rates are read through replaceable
 * function pointers. A target speed of 0 means no limit, and it is also the starting value, so
 * nothing is throttled until UpdateTargetSpeed has set a speed.
 */
#include "core/VMManager/VMSpeed.h"

#include "core/MTGS/MTGS.h"
#include "core/Patch/Patch.h"
#include "core/SIO/Pad/PadMacro.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/VMManager/VMRichPresence.h"

#include "GS/GS/GS.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/Host.h"
#include "common/Timer.h"

#include <algorithm>
#include <atomic>

namespace {

u64 system_now() {
    return GetCurrentTicks();
}
u64 system_frequency() {
    return GetTickFrequency();
}
void system_sleep(u32 ms) {
    SleepMilliseconds(ms);
}
// NTSC's until the EE counters give the machine's own.
double ntsc_frame_rate() {
    return 59.94;
}
std::optional<float> device_refresh_rate() {
    return GSGetHostRefreshRate();
}

struct Pacing {
    PacingSources sources{system_now, system_frequency, system_sleep, ntsc_frame_rate, device_refresh_rate};
    LimiterModeType limiter = LimiterModeType::Nominal;
    // Read by the SPU2 output and the OSD on their threads.
    std::atomic<float> target_speed{0.0f};
    // Target speed and this flag are stored and loaded separately with relaxed order, so a reader
    // on another thread may see one new and the other still old.
    std::atomic<bool> synced_to_host{false};
    // The host's rate is within 5% of the guest's. This can hold while synced_to_host is false,
    // for example in Turbo mode.
    bool can_sync = false;
    bool vsync_pacing = false;
    s64 ticks_per_frame = 0;
    // Despite the name, this is the time the current period began; the frame is due one period
    // later.
    u64 next_frame = 0;
    // Guest frames left to run before pausing; 0 means no frame advance is under way.
    u32 frame_advance = 0;
    bool executor_changed = false;
};

Pacing& p() {
    static Pacing v;
    return v;
}

float mode_speed(LimiterModeType mode) {
    switch (mode) {
    case LimiterModeType::Nominal:
        return EmuConfig.Framerate.NominalScalar;
    case LimiterModeType::Turbo:
        return EmuConfig.Framerate.TurboScalar;
    case LimiterModeType::Slomo:
        return EmuConfig.Framerate.SlomoScalar;
    case LimiterModeType::Unlimited:
        break;
    }
    // Zero stands for no limit: ThrottleFrame returns at once on it.
    return 0.0f;
}

} // namespace

LimiterModeType VMManager::GetLimiterMode() {
    return p().limiter;
}

void VMManager::SetLimiterMode(LimiterModeType mode) {
    if (p().limiter == mode) return;
    p().limiter = mode;
    UpdateTargetSpeed();
}

float VMManager::GetTargetSpeed() {
    return p().target_speed.load(std::memory_order_relaxed);
}
bool VMManager::IsSpeedSyncedToHost() {
    return p().synced_to_host.load(std::memory_order_relaxed);
}
float VMManager::GetFrameRate() {
    return static_cast<float>(p().sources.guest_frame_rate());
}

// Call this after a change to a setting or rate it reads. The frame's length is computed on each
// call, but the notifications and the reference reset at the end run only if the speed itself
// changed.
void VMManager::UpdateTargetSpeed() {
    Pacing& s = p();
    const float frame_rate = GetFrameRate();
    // A pending fast boot with fast forward enabled runs without a limit, whatever the limiter
    // mode.
    float speed = EmuConfig.EnableFastBootFastForward && IsFastBootPending() ? 0.0f : mode_speed(s.limiter);
    s.can_sync = false;
    bool synced = false;
    s.vsync_pacing = false;
    if (EmuConfig.Framerate.SyncToHostRefreshRate) {
        const std::optional<float> host = s.sources.host_refresh_rate();
        if (!host) {
            LogError("Failed to query host refresh rate.");
        } else {
            const float ratio = *host / frame_rate;
            // A 60 Hz host with a 59.94 Hz guest gives about 1.001 and can sync; a 144 Hz host
            // gives about 2.4 and cannot.
            s.can_sync = ratio >= 0.95f && ratio <= 1.05f;
            synced = s.can_sync && speed == 1.0f;
            // The guest runs at the display's rate rather than its own. This applies only to a
            // speed of exactly 1.0, so a scalar the user set to something else is kept.
            if (synced) speed = ratio;
            s.vsync_pacing = synced && !EmuConfig.GS.SkipDuplicateFrames && EmuConfig.GS.VsyncEnable &&
                             EmuConfig.Framerate.UseVSyncForTiming;
            LogInfo("Refresh rate: Host=%fhz Guest=%fhz Ratio=%f - %s %s", *host, frame_rate, ratio,
                    s.can_sync ? "can sync" : "can't sync",
                    s.vsync_pacing ? "and using vsync for pacing" : "and using sleep for pacing");
        }
    }
    s.synced_to_host.store(synced, std::memory_order_relaxed);
    const float target_rate = speed * frame_rate;
    // With a clock of 10,000,000 ticks per second, 59.94 frames per second give 166,833 ticks. The
    // lower bound of 1.0 avoids a division by zero when the speed is 0.
    s.ticks_per_frame = static_cast<s64>(static_cast<double>(s.sources.frequency()) /
                                         std::max(1.0, static_cast<double>(target_rate)));
    LogDev("Frame rate: %f, target speed: %f, target frame rate: %f, ticks per frame: %lld", frame_rate,
           speed, target_rate, static_cast<long long>(s.ticks_per_frame));
    if (speed == GetTargetSpeed()) return;
    s.target_speed.store(speed, std::memory_order_relaxed);
    if (MTGS::IsOpen()) MTGS::SetVSyncMode(GetEffectiveVSyncMode());
    Spu2Core::OnTargetSpeedChanged();
    // The old reference was built up with the old period, so pacing starts afresh from now.
    s.next_frame = s.sources.now();
}

void VMManager::ThrottleFrame() {
    Pacing& s = p();
    // With vsync pacing there is no wait here, as presentation does the timing.
    if (GetTargetSpeed() == 0.0f || s.vsync_pacing || s.ticks_per_frame <= 0) return;
    const u64 period = static_cast<u64>(s.ticks_per_frame);
    const u64 target = s.next_frame + period;
    const u64 now = s.sources.now();
    if (now < target + period) {
        if (now < target) {
            const u64 ms = (target - now) * 1000 / s.sources.frequency();
            // The sleep stops about a millisecond short, because a sleep may overrun, and the loop
            // below spins through the rest. At 5.4 ms left, it sleeps 4 ms and spins for the
            // remainder.
            if (ms >= 2) s.sources.sleep_ms(static_cast<u32>(ms - 1));
            while (s.sources.now() < target) {
            }
        }
        // Advances to the due time, not to now, so small delays do not add up: a frame that is
        // slightly late leaves less wait for the next.
        s.next_frame = target;
        return;
    }
    // A frame or more late: the lost time is dropped, not caught up.
    const u64 late = now - target;
    // Moves by whole periods, which keeps the rhythm. With period 100, reference 1000 and now
    // 1350, the frame is 250 late and the reference becomes 1200.
    s.next_frame += late - late % period;
}

bool VMManager::ShouldExitExecution() {
    return GetState() != VMState::Running || p().executor_changed;
}

void VMManager::FrameAdvance(u32 frames) {
    if (!IsVMValid()) return;
    if (VMAchievements::IsHardcoreModeActive()) {
        ImGuiManager::QueueOSDMessage(
            "FrameAdvanceHardcoreBlocked", "\uF071",
            Host::TranslateView("VMManager",
                                "Cannot frame advance while achievements hardcore mode is active."),
            10.0f);
        return;
    }
    // The count is set before the VM runs, so that OnVSyncFrame finds it. A count of 1 pauses at
    // the next guest vsync; 0 just resumes.
    p().frame_advance = frames;
    SetState(VMState::Running);
}

void VMManager::OnVSyncFrame() {
    Pad::TickMacroButtons();
    Patch::ApplyContinuousPatches();
    Pacing& s = p();
    // The first test keeps the unsigned count from wrapping below zero when no advance is under
    // way.
    if (s.frame_advance > 0 && --s.frame_advance == 0) SetState(VMState::Paused);
    Internal::RunRichPresenceCallbacks();
}

u8 VMManager::GetEffectiveVSyncMode() {
    if (!EmuConfig.GS.VsyncEnable) return 0;
    // Plain vsync wins over mailbox when the rates match, even if the present speed is not synced.
    if (p().can_sync) return 1;
    const VMState state = GetState();
    if ((state == VMState::None || state == VMState::Stopping) && EmuConfig.Framerate.SyncToHostRefreshRate)
        return 1;
    return EmuConfig.GS.DisableMailboxPresentation ? 1 : 2;
}

bool VMManager::IsPresentThrottleAllowed() {
    const VMState state = GetState();
    if (state == VMState::None || state == VMState::Stopping) return true;
    // A running machine at normal speed, or one locked to the display, must not have its presents
    // throttled. Without a running machine it is allowed.
    return !IsSpeedSyncedToHost() && GetTargetSpeed() != 1.0f;
}

void VMManager::Internal::SetPacingSources(const PacingSources& sources) {
    // Each null member selects the default again, so passing an empty PacingSources undoes earlier
    // replacements.
    PacingSources& s = p().sources;
    s.now = sources.now ? sources.now : system_now;
    s.frequency = sources.frequency ? sources.frequency : system_frequency;
    s.sleep_ms = sources.sleep_ms ? sources.sleep_ms : system_sleep;
    s.guest_frame_rate = sources.guest_frame_rate ? sources.guest_frame_rate : ntsc_frame_rate;
    s.host_refresh_rate = sources.host_refresh_rate ? sources.host_refresh_rate : device_refresh_rate;
}

void VMManager::Internal::SetCpuExecutorChanged(bool changed) {
    p().executor_changed = changed;
}
bool VMManager::Internal::HasCpuExecutorChanged() {
    return p().executor_changed;
}
void VMManager::Internal::ResetFrameReference() {
    p().next_frame = p().sources.now();
}
u64 VMManager::Internal::GetTicksPerFrame() {
    return static_cast<u64>(p().ticks_per_frame);
}
u64 VMManager::Internal::GetNextFrameReference() {
    return p().next_frame;
}
u64 VMManager::Internal::Now() {
    return p().sources.now();
}
u64 VMManager::Internal::TickFrequency() {
    return p().sources.frequency();
}
