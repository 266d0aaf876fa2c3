#pragma once
// How fast the machine runs against real time: the limiter mode and its speed scalars, the lock to the host
// display's refresh rate, the sleep that holds each guest frame to its period, and frame advance. The
// clock, the guest's vertical frequency and the host's refresh rate come from sources the machine's owner
// (and a test) can replace.

#include "common/Types.h"

#include <optional>

enum class LimiterModeType : u8 {
    Nominal = 0,
    Turbo = 1,
    Slomo = 2,
    Unlimited = 3,
};

struct PacingSources {
    u64 (*now)() = nullptr;       // performance-counter ticks
    u64 (*frequency)() = nullptr; // ticks per second
    void (*sleep_ms)(u32 ms) = nullptr;
    double (*guest_frame_rate)() = nullptr;                // the EE counters' vertical frequency
    std::optional<float> (*host_refresh_rate)() = nullptr; // the GS device's, when it knows one
};

namespace VMManager {

LimiterModeType GetLimiterMode();
void SetLimiterMode(LimiterModeType mode);
float GetTargetSpeed();
bool IsSpeedSyncedToHost();
float GetFrameRate();
void UpdateTargetSpeed();
// The per-frame sleep of the EE's vsync handler.
void ThrottleFrame();
// The EE loop must hand control back: the VM is not running, or the executors changed.
bool ShouldExitExecution();
void FrameAdvance(u32 frames);
// The VM manager's part of every guest frame.
void OnVSyncFrame();
// 0 off, 1 on, 2 mailbox presentation.
u8 GetEffectiveVSyncMode();
bool IsPresentThrottleAllowed();

namespace Internal {
// Null members keep the default source (the system's clock, NTSC's rate, the GS device).
void SetPacingSources(const PacingSources& sources);
void SetCpuExecutorChanged(bool changed);
bool HasCpuExecutorChanged();
// The next frame's period starts now (resume, reset).
void ResetFrameReference();
u64 GetTicksPerFrame();
// The pacing clock, which the hotkeys' pause cooldown reads too.
u64 Now();
u64 TickFrequency();
u64 GetNextFrameReference();
} // namespace Internal

} // namespace VMManager
