/*
 * Translates one set of texture states into both Direct3D 12 barrier models and records the moves
 * between them. D3D12RecordTransition looks up the before and after states in the table for the
 * model in use, then emits a single barrier, or a pair when the depth and stencil planes have to
 * move separately. The planes part because a texture in DepthRead has its depth sampled while its
 * stencil stays in a depth-write layout or state. D3D12FormatsOf is a separate lookup that gives
 * the DXGI formats for creating a texture and its views.
 */
#include "GS/Renderers/DX12/D3D12TextureStates.h"

namespace {

using S = D3D12ResourceState;
namespace L = D3D12::Layout;
namespace A = D3D12::Access;
namespace Y = D3D12::Sync;

} // namespace

u32 D3D12LegacyState(D3D12ResourceState s) {
    namespace St = D3D12::State;
    switch (s) {
    case S::RenderTarget: return St::RenderTarget;
    case S::DepthWrite: return St::DepthWrite;
    // Both bits are set so that depth can be tested against and sampled in the same draw.
    case S::DepthRead: return St::DepthRead | St::PixelShaderResource;
    case S::PixelShaderResource: return St::PixelShaderResource;
    case S::ComputeShaderResource: return St::NonPixelShaderResource;
    case S::CopySource: return St::CopySource;
    case S::CopyDest: return St::CopyDest;
    // The two unordered-access states become one here, which is why D3D12RecordTransition handles
    // moves between them on its own.
    case S::ComputeUnorderedAccess:
    case S::PixelUnorderedAccess: return St::UnorderedAccess;
    // Undefined and Present end here; in Direct3D 12 the present state is the common state.
    default: return St::Common;
    }
}

D3D12EnhancedState D3D12EnhancedStateOf(D3D12ResourceState s, bool simultaneous) {
    // A simultaneous-access texture stays in the Common layout, so only its access and sync
    // change. The depth cases bypass this, since Direct3D 12 does not allow simultaneous access on
    // depth-stencil textures.
    auto own = [&](u32 layout) { return simultaneous ? L::Common : layout; };
    switch (s) {
    case S::Undefined:
    case S::Present: return {L::Common, A::NoAccess, Y::None};
    case S::RenderTarget:
        // A simultaneous-access target may also be sampled while it is being drawn to, hence the
        // added shader access and pixel stage.
        return {own(L::RenderTarget), A::RenderTarget | (simultaneous ? A::ShaderResource : 0),
                Y::RenderTarget | (simultaneous ? Y::PixelShading : 0)};
    case S::DepthWrite: return {L::DepthStencilWrite, A::DepthStencilWrite, Y::DepthStencil};
    case S::DepthRead:
        return {L::DirectQueueGenericRead, A::DepthStencilRead | A::ShaderResource, Y::DepthStencil | Y::PixelShading};
    case S::PixelShaderResource: return {own(L::DirectQueueShaderResource), A::ShaderResource, Y::PixelShading};
    case S::ComputeShaderResource: return {own(L::DirectQueueShaderResource), A::ShaderResource, Y::ComputeShading};
    case S::CopySource: return {own(L::DirectQueueCopySource), A::CopySource, Y::Copy};
    case S::CopyDest: return {own(L::DirectQueueCopyDest), A::CopyDest, Y::Copy};
    case S::ComputeUnorderedAccess:
        return {own(L::DirectQueueUnorderedAccess), A::UnorderedAccess, Y::ComputeShading};
    case S::PixelUnorderedAccess:
        // Clearing an unordered-access view is a sync scope of its own in the enhanced model, so
        // pixel shading alone would not cover it.
        return {own(L::DirectQueueUnorderedAccess), A::UnorderedAccess, Y::PixelShading | Y::ClearUnorderedAccessView};
    }
    // Reached only by a value outside the enum; S::Undefined itself gets the Common layout above.
    return {L::Undefined, A::NoAccess, Y::None};
}

D3D12EnhancedState D3D12StencilPlaneStateOf(D3D12ResourceState s, bool simultaneous) {
    // The layout matches that of DepthWrite, so a move between DepthWrite and DepthRead leaves the
    // stencil layout unchanged.
    if (s == S::DepthRead) return {L::DepthStencilWrite, A::DepthStencilRead, Y::DepthStencil};
    return D3D12EnhancedStateOf(s, simultaneous);
}

void D3D12RecordTransition(D3D12::CommandList& list, D3D12::Resource* resource, int levels, int level,
                           D3D12ResourceState from, D3D12ResourceState to, bool enhanced, bool simultaneous) {
    const bool depth_read = from == S::DepthRead || to == S::DepthRead;
    // The far side of a move into or out of DepthRead. For DepthWrite to DepthRead it is
    // DepthWrite, for DepthRead to CopySource it is CopySource. It is used only when depth_read is
    // set.
    const S other = from == S::DepthRead ? to : from;
    const u32 subresource = level < 0 ? D3D12::kAllSubresources : static_cast<u32>(level);
    if (enhanced) {
        D3D12::TextureBarrier b[2];
        u32 count = 1;
        const D3D12EnhancedState f = D3D12EnhancedStateOf(from, simultaneous), t = D3D12EnhancedStateOf(to, simultaneous);
        // With a mip count of 0 the first range field is a plain subresource index, so level 2
        // gives 2 and -1 gives the all-subresources value.
        b[0] = {f.sync, t.sync, f.access, t.access, f.layout, t.layout, resource, subresource, 0, 0, 0, 0, 0};
        if (depth_read) {
            // The depth plane with all its levels; the stencil plane follows unless the other side writes both.
            b[0].index_or_first_mip = 0;
            // A mip count above 0 turns the range into mips, slices and planes. The level argument
            // no longer counts: all levels move together.
            b[0].num_mip_levels = static_cast<u32>(levels);
            b[0].num_array_slices = 1;
            b[0].first_plane = 0;
            b[0].num_planes = 1;
            if (other != S::DepthWrite) {
                const D3D12EnhancedState sf = D3D12StencilPlaneStateOf(from, simultaneous),
                                         st = D3D12StencilPlaneStateOf(to, simultaneous);
                b[1] = b[0];
                b[1].sync_before = sf.sync;
                b[1].sync_after = st.sync;
                b[1].access_before = sf.access;
                b[1].access_after = st.access;
                b[1].layout_before = sf.layout;
                b[1].layout_after = st.layout;
                b[1].first_plane = 1;
                count = 2;
            }
        }
        // Both planes go in one call, so a split move still records one group.
        list.Barrier(b, count);
        return;
    }
    if (from == S::ComputeUnorderedAccess || from == S::PixelUnorderedAccess) {
        if (to == S::ComputeUnorderedAccess || to == S::PixelUnorderedAccess) {
            // Both sides map to the same legacy state, and Direct3D rejects a transition whose
            // before and after states are equal. The Uav barrier makes earlier unordered accesses
            // finish before later ones start.
            D3D12::ResourceBarrier uav;
            uav.kind = D3D12::ResourceBarrier::Kind::Uav;
            uav.resource = resource;
            list.ResourceBarrier(uav);
            return;
        }
    }
    D3D12::ResourceBarrier b;
    b.resource = resource;
    // Subresources are numbered through the mips of one plane and then the next. Depth is 0 and
    // stencil 1 only for a texture with one level, which this path relies on.
    b.subresource = depth_read ? 0 : subresource;
    b.state_before = D3D12LegacyState(from);
    b.state_after = D3D12LegacyState(to);
    list.ResourceBarrier(b);
    if (depth_read && other != S::DepthWrite) {
        // The stencil plane stays writable while depth is read.
        D3D12::ResourceBarrier s = b;
        s.subresource = 1;
        // DepthWrite stands in for DepthRead on this plane. From DepthRead to CopySource, depth
        // leaves DepthRead | PixelShaderResource while stencil leaves DepthWrite. Against
        // DepthWrite both states would be equal, so that case is skipped above.
        s.state_before = from == S::DepthRead ? D3D12::State::DepthWrite : D3D12LegacyState(from);
        s.state_after = to == S::DepthRead ? D3D12::State::DepthWrite : D3D12LegacyState(to);
        list.ResourceBarrier(s);
    }
}

D3D12TextureFormats D3D12FormatsOf(GSTexture::Format format, bool casting_fully_typed_formats) {
    using F = GSTexture::Format;
    using namespace DXGI;
    switch (format) {
    case F::Color: return {R8G8B8A8Unorm, R8G8B8A8Unorm, R8G8B8A8Unorm, 0, R8G8B8A8Unorm};
    case F::ColorHQ: return {R10G10B10A2Unorm, R10G10B10A2Unorm, R10G10B10A2Unorm, 0, R10G10B10A2Unorm};
    case F::ColorHDR: return {R16G16B16A16Float, R16G16B16A16Float, R16G16B16A16Float, 0, R16G16B16A16Float};
    case F::ColorClip: return {R16G16B16A16Unorm, R16G16B16A16Unorm, R16G16B16A16Unorm, 0, R16G16B16A16Unorm};
    case F::DepthStencil:
        // The shader view reads the depth plane alone through the R32FloatX8X24 format. Only the
        // resource format depends on the cast flag.
        return {casting_fully_typed_formats ? D32FloatS8X24Uint : R32G8X24Typeless, R32FloatX8X24Typeless, 0,
                D32FloatS8X24Uint, R32Float};
    case F::DepthColor:
    case F::PrimID: return {R32Float, R32Float, R32Float, 0, R32Float};
    case F::UNorm8: return {A8Unorm, A8Unorm, A8Unorm, 0, A8Unorm};
    case F::UInt16: return {R16Uint, R16Uint, R16Uint, 0, R16Uint};
    case F::UInt32: return {R32Uint, R32Uint, R32Uint, 0, R32Uint};
    // Block-compressed formats can be sampled but not rendered to or written by shaders, so the
    // other views are 0.
    case F::BC1: return {BC1Unorm, BC1Unorm, 0, 0, 0};
    case F::BC2: return {BC2Unorm, BC2Unorm, 0, 0, 0};
    case F::BC3: return {BC3Unorm, BC3Unorm, 0, 0, 0};
    case F::BC7: return {BC7Unorm, BC7Unorm, 0, 0, 0};
    case F::Invalid: break;
    }
    return {0, 0, 0, 0, 0};
}
