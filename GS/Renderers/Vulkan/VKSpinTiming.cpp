#include "GS/Renderers/Vulkan/VKSpinTiming.h"

#include <algorithm>
#include <limits>

namespace {

// Truncated like a plain conversion, but a value past the range saturates instead of being undefined.
u32 TruncateToU32(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<u32>::max())) return std::numeric_limits<u32>::max();
    return static_cast<u32>(v);
}

} // namespace

VKSpinLimits SpinLimits(double cycles_per_ns, bool calibrated) {
    VKSpinLimits l;
    l.base = TruncateToU32(cycles_per_ns * 400000.0);
    if (calibrated) l.base >>= 1;
    l.margin = TruncateToU32(cycles_per_ns * 200000.0);
    l.cap = TruncateToU32(cycles_per_ns * 16000000.0);
    if (l.cap <= 1024) l.cap = 1024;
    return l;
}

u32 ChooseSpinCycles(u32 suggested, double cycles_per_ns, bool calibrated) {
    const VKSpinLimits l = SpinLimits(cycles_per_ns, calibrated);
    // The sum in 64 bits: a large estimate must not wrap the threshold below the suggestion.
    if (u64{suggested} <= u64{l.base} + l.margin) return 0;
    return std::min(l.cap, suggested - l.base);
}

u32 SpinTimeNs(u64 ticks, double timestamp_period, double offset_ns) {
    const double ns = static_cast<double>(ticks) * timestamp_period + offset_ns;
    return static_cast<u32>(static_cast<u64>(static_cast<s64>(ns)));
}

double SpinTimestampOffset(u64 host_ticks, double qpc_ns_per_tick, u64 device_ticks, double timestamp_period) {
    return static_cast<double>(host_ticks) * qpc_ns_per_tick - static_cast<double>(device_ticks) * timestamp_period;
}

VKCalibrationSample TakeCalibrationSample(const VKCalibrationSampler& sample) {
    VKCalibrationSample s;
    do {
        ++s.samples;
        s.result = sample(&s.device, &s.host, &s.deviation_ns);
        if (s.result != VK_SUCCESS) break;
    } while (s.deviation_ns > 99999 && s.samples < 4);
    return s;
}

VKFrameSpinTimes FrameSpinTimes(bool calibrated, u64 begin_ticks, u64 end_ticks, double timestamp_period,
                                double offset_ns, u32 submit_time_ns) {
    if (calibrated) {
        // Host time of the submission to GPU time of completion, on one clock.
        if (end_ticks == 0) return {};
        return {true, submit_time_ns, SpinTimeNs(end_ticks, timestamp_period, offset_ns)};
    }
    if (begin_ticks == 0) return {};
    return {true, SpinTimeNs(begin_ticks, timestamp_period, 0.0), SpinTimeNs(end_ticks, timestamp_period, 0.0)};
}
