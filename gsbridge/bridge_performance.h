#pragma once
// The bridge's performance hook: after each publication of the core's performance metrics, the figures the
// host asks for are added to running sums while its statistics are on.

#include "gsbridge/qor_gs_exports.h"

namespace GSBridge {
// Feeds the metrics from the renderer's vsyncs and starts them afresh; called when the GS opens.
void StartPerformanceMetrics();
void StopPerformanceMetrics();
void AccumulatePerformanceStats();
// On clears the sums; the sums so far (zeros while off).
void SetPerformanceStatsEnabled(bool enabled);
GSBridgePerformance GetPerformanceStats();
} // namespace GSBridge
