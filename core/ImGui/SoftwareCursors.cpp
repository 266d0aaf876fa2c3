/*
 * Keeps a small table of cursor pictures behind one mutex and paints those that have a texture.
 * SetSoftwareCursor and SetSoftwareCursorPosition only record wishes; UpdateSoftwareCursorTexture
 * turns the recorded path into a texture and works out its size, and DrawSoftwareCursors uses the
 * result in each frame. A slot therefore needs a path first and an update second before it shows,
 * and an update again after its path or scale changes.
 */
#include "core/ImGui/SoftwareCursors.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/Common/GSDevice.h"
#include "common/Console.h"
#include "common/image/Image.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/Input/InputPolling.h"

#include <imgui.h>

#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>

namespace ImGuiManager {
namespace {

struct SoftwareCursor {
    std::string image_path;
    std::unique_ptr<ImGuiFullscreen::FullscreenTexture> texture;
    u32 colour = 0xFFFFFFFFu;
    float scale = 1.0f;
    // Half the drawn width and height in pixels. Meaningful only while texture is set, since
    // dropping the texture does not clear it.
    float half_extent[2] = {};
    float position[2] = {};
};

struct Cursors {
    // Paths and positions are set from any thread; textures are only touched on the GS thread.
    std::mutex lock;
    std::array<SoftwareCursor, kSoftwareCursorCount> slots;
};

Cursors& cursors() {
    static Cursors c;
    return c;
}

} // namespace

bool SoftwareCursorHasImage(u32 slot) {
    if (slot >= kSoftwareCursorCount) return false;
    Cursors& c = cursors();
    std::lock_guard lock(c.lock);
    return !c.slots[slot].image_path.empty();
}

void SetSoftwareCursor(u32 slot, std::string image_path, u32 colour, float scale) {
    if (slot >= kSoftwareCursorCount) return;
    Cursors& c = cursors();
    std::lock_guard lock(c.lock);
    SoftwareCursor& s = c.slots[slot];
    s.image_path = std::move(image_path);
    // The colour is read at draw time and so shows in the next frame, even on the old picture;
    // path and scale wait for UpdateSoftwareCursorTexture.
    s.colour = colour;
    s.scale = scale;
}

void SetSoftwareCursorPosition(u32 slot, float x, float y) {
    if (slot >= kSoftwareCursorCount) return;
    Cursors& c = cursors();
    std::lock_guard lock(c.lock);
    // Slot 0 stores a position too, but drawing takes that slot's place from pointer 0 instead.
    c.slots[slot].position[0] = x;
    c.slots[slot].position[1] = y;
}

void UpdateSoftwareCursorTexture(u32 slot) {
    if (slot >= kSoftwareCursorCount) return;
    Cursors& c = cursors();
    std::string path;
    float scale;
    {
        std::lock_guard lock(c.lock);
        if (c.slots[slot].image_path.empty()) {
            c.slots[slot].texture.reset();
            return;
        }
        // Path and scale are copied so that the file can be read and decoded without the lock,
        // which keeps threads that only move a cursor from waiting on the disk.
        path = c.slots[slot].image_path;
        scale = c.slots[slot].scale;
    }
    RGBA8Image image;
    if (!ImageLoadFromFile(&image, path.c_str())) {
        LogError("Failed to load software cursor %u image '%s'", slot, path.c_str());
        // A file that fails to load leaves the slot's earlier texture in place, whereas a failed
        // texture creation further down removes it.
        return;
    }
    const int w = static_cast<int>(image.GetWidth()), h = static_cast<int>(image.GetHeight());
    GSTexture* tex = g_gs_device ? g_gs_device->CreateTexture(w, h, 1, GSTexture::Format::Color) : nullptr;
    std::unique_ptr<ImGuiFullscreen::FullscreenTexture> owned;
    if (tex) owned = std::make_unique<ImGuiFullscreen::FullscreenTexture>(tex);
    std::lock_guard lock(c.lock);
    SoftwareCursor& s = c.slots[slot];
    s.texture = std::move(owned);
    if (!s.texture) {
        LogError("Failed to upload %ux%u software cursor %u image '%s'", image.GetWidth(), image.GetHeight(), slot,
                 path.c_str());
        return;
    }
    // The raw pointer is still good here: the slot took over its owner and the lock is held.
    tex->Update(GSVector4i(0, 0, w, h), image.GetPixels().data(), w * 4, 0);
    const float global = GetGlobalScale() * scale;
    // Rounding the full size up before halving gives a whole number of pixels: 33 wide at a
    // combined scale of 1.5 is 49.5, so 50, and half of that is 25. The global scale is fixed in
    // at this point, so a later change needs another update.
    s.half_extent[0] = std::ceil(global * static_cast<float>(w)) * 0.5f;
    s.half_extent[1] = std::ceil(global * static_cast<float>(h)) * 0.5f;
}

void DrawSoftwareCursors() {
    Cursors& c = cursors();
    std::lock_guard lock(c.lock);
    ImDrawList* dl = nullptr;
    for (u32 i = 0; i < kSoftwareCursorCount; i++) {
        SoftwareCursor& s = c.slots[i];
        if (!s.texture) continue;
        // Fetched at the first slot that draws, so a frame without cursors does not ask ImGui for
        // the list.
        if (!dl) dl = ImGui::GetForegroundDrawList();
        const std::pair<float, float> centre =
            i == 0 ? InputManager::GetPointerPosition(0) : std::pair{s.position[0], s.position[1]};
        dl->AddImage(s.texture->GetID(), ImVec2(centre.first - s.half_extent[0], centre.second - s.half_extent[1]),
                     ImVec2(centre.first + s.half_extent[0], centre.second + s.half_extent[1]), ImVec2(0, 0),
                     ImVec2(1, 1), s.colour);
    }
}

void ReleaseSoftwareCursors() {
    Cursors& c = cursors();
    std::lock_guard lock(c.lock);
    // Assigning a fresh slot destroys the texture and also resets path, colour, scale and
    // position.
    for (SoftwareCursor& s : c.slots) s = SoftwareCursor{};
}

std::pair<float, float> GetSoftwareCursorHalfExtent(u32 slot) {
    if (slot >= kSoftwareCursorCount) return {0.0f, 0.0f};
    Cursors& c = cursors();
    std::lock_guard lock(c.lock);
    const SoftwareCursor& s = c.slots[slot];
    return s.texture ? std::pair{s.half_extent[0], s.half_extent[1]} : std::pair{0.0f, 0.0f};
}

} // namespace ImGuiManager
