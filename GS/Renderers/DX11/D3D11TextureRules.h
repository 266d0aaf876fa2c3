#pragma once
// How GSTexture11 and GSDownloadTexture11 describe their Direct3D 11 resources and views, where an
// upload lands and what a recorded clear becomes.

#include "GS/Renderers/DX11/D3D11Context.h"
#include "GS/Renderers/DX11/D3D11Defs.h"

#include <array>

namespace D3D11 {

// GS texture types are bit sets: 1 depth-stencil, 2 render target, 4 simultaneous access (no binding of
// its own here), 8 unordered access.
inline constexpr u8 kTypeDepthStencil = 1, kTypeRenderTarget = 2, kTypeUnorderedAccess = 8;

// The DXGI format of a GS texture format (1-14); any other is unknown.
u32 DXGIFormat(u8 gs_format);
bool IsBlockCompressed(u8 gs_format);

struct Texture2DDesc {
    u32 width = 0, height = 0, mip_levels = 1, array_size = 1, format = 0;
    u32 sample_count = 1, sample_quality = 0;
    u32 usage = 0, bind_flags = 0, cpu_access = 0, misc_flags = 0;
    bool operator==(const Texture2DDesc&) const = default;
};

Texture2DDesc SurfaceDesc(u8 type, u32 width, u32 height, u32 levels, u8 gs_format);
Texture2DDesc DownloadDesc(u32 width, u32 height, u8 gs_format);

// A view made with a description of its own, or over the whole resource (no description).
struct ViewDesc {
    bool whole_resource = true;
    u32 format = 0;
    bool read_only_depth = false;
    bool operator==(const ViewDesc&) const = default;
};
ViewDesc ShaderResourceViewDesc(u32 resource_format);
ViewDesc DepthStencilViewDesc(u32 resource_format);
// False for a resource that has no read-only depth view.
bool ReadOnlyDepthStencilViewDesc(u32 resource_format, ViewDesc& out);

struct Box {
    u32 left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 1;
    bool operator==(const Box&) const = default;
};
// The destination box of an upload: the rectangle widened to whole blocks of a compressed format.
Box UploadBox(const Rect& r, u8 gs_format);

// The colour a pending clear of a render target gives: the value as a float in red for format 6, else
// its four bytes over 255 with red in the low byte.
std::array<float, 4> ClearColour(u8 gs_format, u32 value);

} // namespace D3D11
