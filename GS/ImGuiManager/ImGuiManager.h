#pragma once
// The overlay manager as the GS sees it. Until overlays are drawn, it keeps the on-screen messages so that
// the newest text of each key can be read back.

#include <optional>
#include <string>

namespace ImGuiManager {

struct OSDMessage {
    std::string text;
    float duration = 0.0f;
};

bool Initialize();
void Shutdown(bool clear_state);
void WindowResized();
void ReloadFonts();
void RequestScaleUpdate();
// A message with the same key replaces the earlier one.
void QueueOSDMessage(const std::string& key, const std::string& text, float duration);
std::optional<OSDMessage> GetOSDMessage(const std::string& key);
void ClearOSDMessages();

} // namespace ImGuiManager
