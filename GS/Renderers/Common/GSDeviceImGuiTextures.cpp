// The overlay's textures in pooled device textures, brought up to date from the records' statuses.
#include "GS/Renderers/Common/GSDevice.h"

#include "GS/ImGuiManager/Textures/ImGuiTextures.h"
#include "common/Assertions.h"

#include <algorithm>
#include <cstring>

namespace {

using ImGuiManager::TextureData;
using ImGuiManager::TextureStatus;

// Clips the rectangle to the record, then writes through a mapping if the texture grants one,
// otherwise by Update calls.
void upload(GSTexture* tex, const TextureData& t, int x, int y, int w, int h) {
    // Rows past the record's pixels are not read.
    w = std::min(w, t.width - x);
    h = std::min(h, t.height - y);
    if (w <= 0 || h <= 0) return;
    const size_t row_bytes = static_cast<size_t>(w) * t.bytes_per_pixel;
    // Right and bottom are exclusive, as in the one-row rectangles of the fallback.
    const GSVector4i r{x, y, x + w, y + h};
    u8* bits = nullptr;
    int pitch = 0;
    // The mapping is written from the rectangle's corner, not the texture's, so row 0 of bits is
    // row y. Rows are copied singly because pitch may differ from row_bytes.
    if (tex->Map(bits, pitch, &r, 0)) {
        for (int row = 0; row < h; ++row)
            std::memcpy(bits + static_cast<size_t>(row) * pitch, t.PixelsAt(x, y + row), row_bytes);
        tex->Unmap();
        return;
    }
    for (int row = 0; row < h; ++row)
        tex->Update({x, y + row, x + w, y + row + 1}, t.PixelsAt(x, y + row), static_cast<int>(row_bytes), 0);
}

// Hands the surface back to the device's pool, then clears both handles so that the record no
// longer refers to a texture the pool may give to someone else or delete.
void forget_texture(GSDevice& device, TextureData& t) {
    device.Recycle(static_cast<GSTexture*>(t.backend_data));
    t.backend_data = nullptr;
    t.tex_id = nullptr;
    t.status = TextureStatus::Destroyed;
}

} // namespace

void GSDevice::UpdateImGuiTextures() {
    ImGuiManager::TextureContext* context = ImGuiManager::GetTextureContext();
    if (!context) return;
    // Surfaces are fetched from and recycled to the global device when there is one, otherwise
    // this one.
    GSDevice& live = g_gs_device ? *g_gs_device : *this;
    for (const std::unique_ptr<TextureData>& record : context->Textures()) {
        TextureData& t = *record;
        switch (t.status) {
        case TextureStatus::WantDestroy:
            if (t.backend_data) forget_texture(live, t);
            // A record that never had a texture is gone too, so the overlay can forget it.
            t.status = TextureStatus::Destroyed;
            break;
        case TextureStatus::WantCreate: {
            // A texture recycled in this very frame is accepted unless the device asks to avoid
            // that, the same rule as in CreateTexture.
            GSTexture* tex = live.FetchSurface(GSTexture::Texture, t.width, t.height, 1, GSTexture::Format::Color,
                                               false, !live.Features().avoid_same_frame_reuse);
            if (!tex) {
                // The record keeps asking: the next frame tries again.
                ReportAssertionFailure("GS/Renderers/Common/GSDeviceImGuiTextures.cpp", __LINE__,
                                       "UpdateImGuiTextures", "Failed to create ImGui texture");
                break;
            }
            t.backend_data = tex;
            t.tex_id = tex->GetNativeHandle();
            // A pooled surface still holds its former picture, so the whole record is uploaded,
            // not just update_rect.
            upload(tex, t, 0, 0, t.width, t.height);
            t.status = TextureStatus::OK;
            break;
        }
        case TextureStatus::WantUpdates:
            // Without a texture there is nothing to update; the status stays WantUpdates.
            if (!t.backend_data) break;
            upload(static_cast<GSTexture*>(t.backend_data), t, t.update_rect.x, t.update_rect.y, t.update_rect.w,
                   t.update_rect.h);
            t.status = TextureStatus::OK;
            break;
        default:
            break;
        }
    }
}

// Gives up the textures but leaves the records in the context, marked Destroyed. Records without a
// texture keep their status.
void GSDevice::ReleaseImGuiTextures() {
    ImGuiManager::TextureContext* context = ImGuiManager::GetTextureContext();
    if (!context) return;
    GSDevice& live = g_gs_device ? *g_gs_device : *this;
    for (const std::unique_ptr<TextureData>& t : context->Textures())
        if (t->status != TextureStatus::Destroyed && t->backend_data) forget_texture(live, *t);
}
