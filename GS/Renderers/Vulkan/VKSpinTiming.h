#pragma once
// The arithmetic of GPU spinning around read-backs: how many spin cycles to queue for a predicted idle gap,
// which calibration sample to trust, and the host-clock offset of the GPU's timestamps.

#include "common/Types.h"

#include <vulkan/vulkan_core.h>

#include <functional>

// Cycle thresholds for one estimate of spin cycles per GPU nanosecond.
struct VKSpinLimits {
    u32 base = 0;   // the part of a gap left idle: 400 us, 200 us with calibrated timestamps
    u32 margin = 0; // a gap must exceed base + margin (200 us) to be worth spinning
    u32 cap = 0;    // 16 ms, at least 1024 cycles
};
VKSpinLimits SpinLimits(double cycles_per_ns, bool calibrated);

// The cycles to spin for the predictor's suggestion: 0 when the gap is too short.
u32 ChooseSpinCycles(u32 suggested, double cycles_per_ns, bool calibrated);

// GPU ticks to nanoseconds on the host's clock (offset 0 without calibration), as the predictor's 32-bit time.
u32 SpinTimeNs(u64 ticks, double timestamp_period, double offset_ns);

// Host nanoseconds minus GPU nanoseconds of one calibration sample.
double SpinTimestampOffset(u64 host_ticks, double qpc_ns_per_tick, u64 device_ticks, double timestamp_period);

struct VKCalibrationSample {
    VkResult result = VK_SUCCESS;
    u64 device = 0;
    u64 host = 0;
    u64 deviation_ns = 0;
    u32 samples = 0; // how many were taken
};
// Samples until the deviation is at most 99999 ns, at most four times; a failed call ends the sampling.
using VKCalibrationSampler = std::function<VkResult(u64* device, u64* host, u64* deviation_ns)>;
VKCalibrationSample TakeCalibrationSample(const VKCalibrationSampler& sample);

// What a completed frame tells the predictor: its begin and end on the predictor's clock, when known.
struct VKFrameSpinTimes {
    bool known = false;
    u32 begin = 0;
    u32 end = 0;
};
VKFrameSpinTimes FrameSpinTimes(bool calibrated, u64 begin_ticks, u64 end_ticks, double timestamp_period,
                                double offset_ns, u32 submit_time_ns);
