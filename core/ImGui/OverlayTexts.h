#pragma once
// The texts and the arithmetic of the on-screen overlays, apart from their drawing: the number formatter,
// the main statistics line with its speed colour, usage values, the CPU and GPU suffixes, the placement of
// the performance block, the label emphasis and the frame-time graph's ranges.

#include "common/Types.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ImGuiOverlays {

// 1234567 -> "1.2346M", 1000 -> "1K", 999.5 -> "999.5".
std::string FormatCount(double value);

struct MainLineItems {
    bool fps = false, vps = false, speed = false, version = false;
};
// fps_method: 0 none, 1 privileged-register writes, 2 frame-buffer changes; target 0 means unlimited.
std::string BuildMainLine(const MainLineItems& items, u32 fps_method, float fps, float vps, float speed, float target,
                          std::string_view version);
// Red below 95 %, green above 105 %, else white (packed RGBA, red in the low byte).
u32 SpeedColor(float speed);
// "{:.1f}% ({:.2f}ms)", or "100% ({:.2f}ms)" from 99.95 %.
std::string FormatUsage(double usage, double time_ms);
std::string EELabel(s32 cycle_rate, u32 cycle_skip);
// performance, efficiency, logical.
std::string CPUSuffix(u32 p, u32 e, u32 t);
std::string GPUSuffix(bool software, bool rov, bool debug);

// "D3D12 Descriptor Heaps | SRV/UAV: {}/{} | RTV: {}/{} | DSV {}/{}" from the used and total counts.
std::string DescriptorHeapLine(const std::array<u32, 3>& used, const std::array<u32, 3>& capacity);

// Where the block of lines starts: bottom positions leave room for fifteen lines, middle ones centre eight.
float PerformanceStartY(u8 pos, float window_height, float margin, float line_height, float spacing, float running_y);
// x of a line of width w for a corner setting.
float OverlayLineX(u8 pos, float window_width, float width, float margin);

// The emphasised parts of a line (start, length), segment by segment between " | ".
std::vector<std::pair<size_t, size_t>> BoldParts(std::string_view line);

struct GraphRange {
    float low = 0.0f, high = 0.0f;
};
inline constexpr size_t kFrameTimeHistory = 150;
// Target ranges over the 60 newest entries of the ring.
GraphRange FrameTimeTargetRange(const float* history, u32 pos);
// The series 1000 / t, capped, with gaps filled first.
std::array<float, kFrameTimeHistory> FillFrameTimeGaps(const float* history, u32 pos);
std::array<float, kFrameTimeHistory> FPSSeries(const std::array<float, kFrameTimeHistory>& frame_times);
GraphRange FPSTargetRange(const std::array<float, kFrameTimeHistory>& fps, u32 pos);
// A quarter of the way towards the target.
GraphRange SmoothRange(GraphRange current, GraphRange target);

} // namespace ImGuiOverlays
