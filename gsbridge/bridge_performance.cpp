/*
 * Turns renderer vsyncs into running performance sums. Starting installs two hooks: the vsync
 * observer feeds GPU figures into the core's metrics and updates them, and the publish hook adds
 * the published figures to the sums while statistics are on. The sums and the switch live in one
 * unlocked static, so calls must stay on the owner thread.
 */
#include "gsbridge/bridge_performance.h"

#include "GS/GSRenderer/GSRenderer.h"
#include "GS/Renderers/Common/GSDevice.h"
#include "core/PerformanceMetrics/PerformanceMetrics.h"

namespace {

struct Stats {
    bool enabled = false;
    GSBridgePerformance sums{};
};

// The renderer's thread (the library's owner thread) is the only one that touches these.
Stats& stats() {
    static Stats s;
    return s;
}

void on_vsync(bool registers_written, bool fb_blit) {
    // The device's GPU time and shader counts of the frames since the last vsync, before the update
    // publishes them.
    if (g_gs_device) {
        const float gpu_ms = g_gs_device->GetAndResetAccumulatedGPUTime();
        const std::array<u64, 2> counts = g_gs_device->GetAndResetGPUStats();
        PerformanceMetrics::OnGPUFrame(gpu_ms, counts[0], counts[1]);
    }
    PerformanceMetrics::Update(registers_written, fb_blit, false);
}

} // namespace

void GSBridge::StartPerformanceMetrics() {
    // Old figures are cleared before either hook can deliver new ones.
    PerformanceMetrics::Clear();
    PerformanceMetrics::SetPublishHook(AccumulatePerformanceStats);
    GSSetVSyncObserver(on_vsync);
}

void GSBridge::StopPerformanceMetrics() {
    GSSetVSyncObserver(nullptr);
    PerformanceMetrics::SetPublishHook(nullptr);
}

void GSBridge::AccumulatePerformanceStats() {
    Stats& s = stats();
    if (!s.enabled) return;
    s.sums.vps += PerformanceMetrics::GetVPS();
    s.sums.internal_fps += PerformanceMetrics::GetInternalFPS();
    s.sums.cpu_usage += PerformanceMetrics::GetCPUThreadUsage();
    s.sums.cpu_time += PerformanceMetrics::GetCPUThreadAverageTime();
    s.sums.gs_usage += PerformanceMetrics::GetGSThreadUsage();
    s.sums.gs_time += PerformanceMetrics::GetGSThreadAverageTime();
    s.sums.gpu_time += PerformanceMetrics::GetGPUAverageTime();
    s.sums.gpu_usage += PerformanceMetrics::GetGPUUsage();
    // The sums are not averages: the reader divides by samples to get a mean.
    ++s.sums.samples;
}

void GSBridge::SetPerformanceStatsEnabled(bool enabled) {
    Stats& s = stats();
    // Only the step from off to on clears the sums. Enabling again keeps them, and switching off
    // leaves the last totals readable.
    if (enabled && !s.enabled) s.sums = {};
    s.enabled = enabled;
}

GSBridgePerformance GSBridge::GetPerformanceStats() { return stats().sums; }
