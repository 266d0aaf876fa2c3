#pragma once
// The small overlays around the performance block: the paused / fast-forward / slow-motion indicator, the
// video-capture line, the input-recording block and the texture counters at the top right (each moving the
// running y down), the settings codes at the bottom right and the shader-compile notice with its spinner
// above them. GS thread, inside the open Dear ImGui frame.

#include "common/Types.h"

#include <imgui.h>

namespace ImGuiOverlays {

// The overlays' shadow and plain text colours.
inline constexpr u32 kOverlayShadow = IM_COL32(0, 0, 0, 100);
inline constexpr u32 kOverlayWhite = IM_COL32(255, 255, 255, 255);

// The per-frame layout values of every overlay: scale, margin, spacing, shadow offset, window size, font.
struct OverlayLayout {
    float s = 1.0f, m = 0.0f, p = 0.0f, d = 0.0f, w = 0.0f, h = 0.0f, f = 0.0f;
    ImFont* font = nullptr;
};
OverlayLayout ComputeOverlayLayout();

// Each answers the running y below what it drew.
float DrawStatusIndicator(const OverlayLayout& l, float y);
float DrawVideoCaptureLine(const OverlayLayout& l, float y);
float DrawInputRecordingBlock(const OverlayLayout& l, float y);
float DrawTextureCounters(const OverlayLayout& l, float y);
void DrawSettingsCodes(const OverlayLayout& l);
void DrawShaderCompileNotice(const OverlayLayout& l);

} // namespace ImGuiOverlays
