#pragma once
// The resource states a Direct3D 12 texture moves through, what each means in the legacy and the enhanced
// barrier model, the barriers that move a texture (or one level) from one to another, and the DXGI formats
// of each GS texture format.

#include "GS/Renderers/Common/GSTexture.h"
#include "GS/Renderers/DX12/D3D12Api.h"

enum class D3D12ResourceState : s32 {
    Undefined = 0, Present = 1, RenderTarget = 2, DepthWrite = 3, DepthRead = 4, PixelShaderResource = 5,
    ComputeShaderResource = 6, CopySource = 7, CopyDest = 8, ComputeUnorderedAccess = 9,
    PixelUnorderedAccess = 10,
};

// One state in the enhanced model. Depth reads keep the stencil plane apart: the plane-1 values.
struct D3D12EnhancedState {
    u32 layout, access, sync;
};
u32 D3D12LegacyState(D3D12ResourceState s);
// simultaneous: the texture was made for simultaneous access, whose layout stays COMMON.
D3D12EnhancedState D3D12EnhancedStateOf(D3D12ResourceState s, bool simultaneous);
D3D12EnhancedState D3D12StencilPlaneStateOf(D3D12ResourceState s, bool simultaneous);

// Records the barriers that move level (or every level, -1) of a texture of `levels` levels between two
// states; the number of barrier groups recorded is what a caller counts.
void D3D12RecordTransition(D3D12::CommandList& list, D3D12::Resource* resource, int levels, int level,
                           D3D12ResourceState from, D3D12ResourceState to, bool enhanced, bool simultaneous);

// DXGI formats of a GS texture format: resource, shader resource, render target, depth stencil, unordered
// access (0 for none).
struct D3D12TextureFormats {
    u32 resource, srv, rtv, dsv, uav;
    bool operator==(const D3D12TextureFormats&) const = default;
};
// Format 5 takes the typeless resource format when the device cannot cast fully typed formats.
D3D12TextureFormats D3D12FormatsOf(GSTexture::Format format, bool casting_fully_typed_formats);

namespace DXGI {
inline constexpr u32 R32G8X24Typeless = 19, D32FloatS8X24Uint = 20, R32FloatX8X24Typeless = 21,
                     R10G10B10A2Unorm = 24, R8G8B8A8Unorm = 28, R8G8B8A8Uint = 30, R16G16B16A16Float = 10,
                     R16G16B16A16Unorm = 11, R32G32B32A32Float = 2, R32G32Float = 16, R32Float = 41, R32Uint = 42,
                     R16G16Uint = 36, R16Uint = 57, A8Unorm = 65, BC1Unorm = 71, BC2Unorm = 74, BC3Unorm = 77,
                     BC7Unorm = 98;
}
