#include "GS/ImGuiManager/ImGuiManager.h"

#include "GS/ImGuiManager/Textures/ImGuiTextures.h"
#include "GS/Renderers/Common/GSDevice.h"

#include <map>
#include <mutex>

namespace {

struct Messages {
    std::mutex lock;
    std::map<std::string, ImGuiManager::OSDMessage> by_key;
};

Messages& messages() {
    static Messages m;
    return m;
}

} // namespace

namespace ImGuiManager {

bool Initialize() {
    if (!GetTextureContext()) CreateTextureContext();
    return true;
}

void Shutdown(bool clear_state) {
    // The overlay's textures go back to the device's pool before the device goes.
    if (g_gs_device) g_gs_device->ReleaseImGuiTextures();
    DestroyTextureContext();
    if (clear_state) ClearOSDMessages();
}

void WindowResized() {}
void ReloadFonts() {}
void RequestScaleUpdate() {}

void QueueOSDMessage(const std::string& key, const std::string& text, float duration) {
    Messages& m = messages();
    std::lock_guard lock(m.lock);
    m.by_key[key] = OSDMessage{text, duration};
}

std::optional<OSDMessage> GetOSDMessage(const std::string& key) {
    Messages& m = messages();
    std::lock_guard lock(m.lock);
    const auto it = m.by_key.find(key);
    if (it == m.by_key.end()) return std::nullopt;
    return it->second;
}

void ClearOSDMessages() {
    Messages& m = messages();
    std::lock_guard lock(m.lock);
    m.by_key.clear();
}

} // namespace ImGuiManager
