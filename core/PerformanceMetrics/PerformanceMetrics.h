#pragma once
// Once per emulated vsync: frame times, vsync and game-frame rates, thread loads and GPU time, published
// every half second. Everything runs on the thread that runs the GS.

#include "common/Types.h"

namespace PerformanceMetrics {

enum class InternalFPSMethod : u32 {
    None = 0,
    GSPrivilegedRegister = 1,
    DISPFBBlit = 2,
};

constexpr u32 NUM_FRAME_TIME_SAMPLES = 150;

void Clear();
void Reset();
void Update(bool gs_register_write, bool fb_blit, bool skip_sample);
void OnGPUFrame(float gpu_time_ms, u64 stat_a, u64 stat_b);
// Runs after every publication (the bridge sums its statistics there).
void SetPublishHook(void (*hook)());

InternalFPSMethod GetInternalFPSMethod();
float GetVPS();
float GetInternalFPS();
float GetSpeed();
float GetAverageFrameTime();
float GetMinimumFrameTime();
float GetMaximumFrameTime();
double GetCPUThreadUsage();
double GetCPUThreadAverageTime();
float GetGSThreadUsage();
float GetGSThreadAverageTime();
float GetVUThreadUsage();
float GetVUThreadAverageTime();
float GetCaptureThreadUsage();
float GetCaptureThreadAverageTime();
u32 GetGSSWThreadCount();
double GetGSSWThreadUsage(u32 index);
double GetGSSWThreadAverageTime(u32 index);
float GetGPUUsage();
float GetGPUAverageTime();
double GetAverageVSI();
double GetAveragePSI();
const float* GetFrameTimeHistory();
u32 GetFrameTimeHistoryPos();
u64 GetTotalFrameCount();

namespace Internal {
// The clock the windows are measured with, in nanoseconds; the high-resolution timer unless a test sets one.
void SetClock(u64 (*now_ns)());
// The current video mode's vertical frequency, until the EE counters give it.
void SetVerticalFrequency(double hz);
} // namespace Internal

} // namespace PerformanceMetrics
