#pragma once
// The visible message list as the drawing changes it (GS thread only).

#include "GS/ImGuiManager/ImGuiManager.h"

namespace ImGuiManager {

std::deque<OSDMessage>& ActiveOSDMessages();
bool HasPendingOSDMessages();

} // namespace ImGuiManager
