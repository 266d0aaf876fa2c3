#pragma once
// The overlay's style, applied to the current Dear ImGui context.

namespace ImGuiManager {

void ApplyStyle(float scale);

} // namespace ImGuiManager
