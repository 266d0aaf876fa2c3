#pragma once
// The overlays of the emulator core drawn over the picture while a VM is valid: the status lines, the
// performance block with its statistics lines and the frame-time graph, the settings codes, the shader
// notice, the input overlay and the save-state selector. GS thread, inside the open Dear ImGui frame.

namespace ImGuiOverlays {

void RenderOverlays();
// The performance block alone, from y; answers the y below it.
float DrawPerformanceOverlay(float y);

} // namespace ImGuiOverlays
