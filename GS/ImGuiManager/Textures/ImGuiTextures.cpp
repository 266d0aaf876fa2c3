/*
 * Keeps the overlay's textures as CPU-side records whose status field carries requests to the
 * device. Creating, updating or destroying one changes just its record; the device later acts on
 * the status and sets the next one. Records are held by pointer, so references handed out stay
 * valid while the list grows.
 */
#include "GS/ImGuiManager/Textures/ImGuiTextures.h"

#include <algorithm>

namespace ImGuiManager {

namespace {

// Like ImGui's own context: one per overlay, on the GS thread.
std::unique_ptr<TextureContext>& current() {
    static std::unique_ptr<TextureContext> context;
    return context;
}

} // namespace

TextureData& TextureContext::Create(int width, int height, int bytes_per_pixel) {
    auto t = std::make_unique<TextureData>();
    t->status = TextureStatus::WantCreate;
    t->width = width;
    t->height = height;
    t->bytes_per_pixel = bytes_per_pixel;
    // The cast on the first factor makes the whole product size_t; 64 x 32 at 4 bytes gives 8192
    // bytes.
    t->pixels.assign(static_cast<size_t>(width) * height * bytes_per_pixel, 0);
    m_textures.push_back(std::move(t));
    return *m_textures.back();
}

void TextureContext::RequestUpdate(TextureData& t, const TextureRect& r) {
    // A record not made yet uploads all of itself when it is.
    if (t.status == TextureStatus::WantCreate) return;
    if (t.status == TextureStatus::WantUpdates) {
        // Two requests before the device answers: one rectangle holding both.
        const TextureRect& o = t.update_rect;
        // Work on right and bottom edges, not sizes: x 10 width 20 joined with x 40 width 5 spans
        // 10 to 45, so width 35, including the gap between them.
        const int x0 = std::min(o.x, r.x), y0 = std::min(o.y, r.y);
        const int x1 = std::max(o.x + o.w, r.x + r.w), y1 = std::max(o.y + o.h, r.y + r.h);
        t.update_rect = {static_cast<u16>(x0), static_cast<u16>(y0), static_cast<u16>(x1 - x0),
                         static_cast<u16>(y1 - y0)};
        return;
    }
    // Records destroyed or waiting for destruction ignore the request, so an update can't cancel a
    // destroy.
    if (t.status != TextureStatus::OK) return;
    t.update_rect = r;
    t.status = TextureStatus::WantUpdates;
}

void TextureContext::RequestDestroy(TextureData& t) {
    if (t.status != TextureStatus::Destroyed) t.status = TextureStatus::WantDestroy;
}

void TextureContext::RemoveDestroyed() {
    std::erase_if(m_textures, [](const std::unique_ptr<TextureData>& t) {
        // A record that still has backend data stays listed, so the pointer to the device's
        // texture isn't lost.
        return t->status == TextureStatus::Destroyed && !t->backend_data;
    });
}

TextureContext* GetTextureContext() { return current().get(); }

void CreateTextureContext() { current() = std::make_unique<TextureContext>(); }

void DestroyTextureContext() { current().reset(); }

} // namespace ImGuiManager
