#pragma once
// The overlay's textures as records that ask the device for changes: the packaged ImGui has no texture
// protocol, so the overlay keeps its own list, and the device answers each record's status before it
// draws the overlay.

#include "common/Types.h"

#include <memory>
#include <vector>

namespace ImGuiManager {

enum class TextureStatus : u8 { OK, Destroyed, WantCreate, WantUpdates, WantDestroy };

struct TextureRect {
    u16 x = 0, y = 0, w = 0, h = 0;
};

struct TextureData {
    TextureStatus status = TextureStatus::Destroyed;
    void* backend_data = nullptr; // the device's texture
    void* tex_id = nullptr;       // what the overlay's draw commands name the texture by
    int width = 0, height = 0, bytes_per_pixel = 4;
    std::vector<u8> pixels; // rows of width x bytes_per_pixel
    TextureRect update_rect;

    const u8* PixelsAt(int x, int y) const {
        return pixels.data() + (static_cast<size_t>(y) * width + x) * bytes_per_pixel;
    }
};

// The texture list of the open overlay.
class TextureContext {
public:
    // A new record waiting for its texture; its pixels start zeroed.
    TextureData& Create(int width, int height, int bytes_per_pixel);
    // Asks for a rectangle of the record's pixels to be uploaded again.
    static void RequestUpdate(TextureData& t, const TextureRect& r);
    static void RequestDestroy(TextureData& t);
    // Forgets the records whose textures are gone.
    void RemoveDestroyed();
    const std::vector<std::unique_ptr<TextureData>>& Textures() const { return m_textures; }

private:
    std::vector<std::unique_ptr<TextureData>> m_textures;
};

// The current context, null while no overlay is open.
TextureContext* GetTextureContext();
void CreateTextureContext();
void DestroyTextureContext();

} // namespace ImGuiManager
