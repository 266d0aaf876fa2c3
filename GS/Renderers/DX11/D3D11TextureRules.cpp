/*
 * Translates GS formats, type bits and rectangles into Direct3D 11 description values without
 * touching a device. SurfaceDesc and DownloadDesc both take their format from DXGIFormat. The view
 * functions then key on that resource format, because a typeless depth resource needs a typed
 * format for each view.
 */
#include "GS/Renderers/DX11/D3D11TextureRules.h"

#include <cstring>

namespace D3D11 {

namespace {
// Indexed by GS format minus one, so format 5 is the typeless depth entry. Formats 11 to 14 must
// stay the BC entries, since IsBlockCompressed tests that range and not this table.
constexpr u32 kFormats[14] = {
    Format::R8G8B8A8_Unorm,    Format::R10G10B10A2_Unorm,  Format::R16G16B16A16_Float, Format::R16G16B16A16_Unorm,
    Format::R32G8X24_Typeless, Format::R32_Float,          Format::A8_Unorm,           Format::R16_Uint,
    Format::R32_Uint,          Format::R32_Float,          Format::BC1_Unorm,          Format::BC2_Unorm,
    Format::BC3_Unorm,         Format::BC7_Unorm,
};
} // namespace

u32 DXGIFormat(u8 gs_format) {
    return gs_format >= 1 && gs_format <= 14 ? kFormats[gs_format - 1] : Format::Unknown;
}

bool IsBlockCompressed(u8 gs_format) { return gs_format >= 11 && gs_format <= 14; }

Texture2DDesc SurfaceDesc(u8 type, u32 width, u32 height, u32 levels, u8 gs_format) {
    Texture2DDesc d;
    d.width = width;
    d.height = height;
    d.mip_levels = levels;
    d.format = DXGIFormat(gs_format);
    d.usage = Usage::Default;
    d.bind_flags = Bind::ShaderResource;
    if (type & kTypeDepthStencil) d.bind_flags |= Bind::DepthStencil;
    if (type & kTypeRenderTarget) d.bind_flags |= Bind::RenderTarget;
    if (type & kTypeUnorderedAccess) d.bind_flags |= Bind::UnorderedAccess;
    // Direct3D 11 accepts GenerateMips only on a resource bound as both render target and shader
    // resource, hence the extra flag. Block-compressed formats cannot be render targets.
    if (type == 0 && levels >= 2 && !IsBlockCompressed(gs_format)) {
        d.misc_flags = Misc::GenerateMips;
        d.bind_flags |= Bind::RenderTarget;
    }
    return d;
}

Texture2DDesc DownloadDesc(u32 width, u32 height, u8 gs_format) {
    Texture2DDesc d;
    d.width = width;
    d.height = height;
    d.format = DXGIFormat(gs_format);
    d.usage = Usage::Staging;
    // bind_flags stays zero, as a staging resource cannot be bound to the pipeline.
    d.cpu_access = CpuAccess::Read;
    return d;
}

ViewDesc ShaderResourceViewDesc(u32 resource_format) {
    if (resource_format == Format::R32G8X24_Typeless) return {false, Format::R32_Float_X8X24_Typeless, false};
    return {};
}

ViewDesc DepthStencilViewDesc(u32 resource_format) {
    if (resource_format == Format::R32G8X24_Typeless) return {false, Format::D32_Float_S8X24_Uint, false};
    return {};
}

bool ReadOnlyDepthStencilViewDesc(u32 resource_format, ViewDesc& out) {
    // On false, out is left as the caller had it.
    if (resource_format != Format::R32G8X24_Typeless && resource_format != Format::D32_Float_S8X24_Uint)
        return false;
    out = {false, Format::D32_Float_S8X24_Uint, true};
    return true;
}

Box UploadBox(const Rect& r, u8 gs_format) {
    // Left and top round down and right and bottom round up: 5 to 10 becomes 4 to 12 for a
    // compressed format.
    const u32 b = IsBlockCompressed(gs_format) ? 4 : 1;
    const auto down = [b](s32 v) { return u32(v) / b * b; };
    const auto up = [b](s32 v) { return (u32(v) + b - 1) / b * b; };
    return {down(r.left), down(r.top), 0, up(r.right), up(r.bottom), 1};
}

std::array<float, 4> ClearColour(u8 gs_format, u32 value) {
    // The bits are reinterpreted, not converted: 0x3F800000 clears red to 1.0.
    if (gs_format == 6) {
        float f;
        std::memcpy(&f, &value, sizeof(f));
        return {f, 0.0f, 0.0f, 0.0f};
    }
    return {float(value & 0xFF) / 255.0f, float((value >> 8) & 0xFF) / 255.0f, float((value >> 16) & 0xFF) / 255.0f,
            float(value >> 24) / 255.0f};
}

} // namespace D3D11
