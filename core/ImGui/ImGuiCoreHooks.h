#pragma once
// The core's side of the overlay: installed when the GS thread opens, so that host input reaches the
// overlay's context and the frame runs the layer's per-frame work.

namespace ImGuiManager {

void InstallCoreHooks();
void RemoveCoreHooks();

} // namespace ImGuiManager
