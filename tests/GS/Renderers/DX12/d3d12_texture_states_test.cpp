// The state table of Direct3D 12 textures, the barriers that move them in both barrier models (the depth
// and stencil planes of depth reads), and the DXGI formats of each GS format.
#include "GS/Renderers/DX12/D3D12TextureStates.h"
#include "tests/GS/Renderers/DX12/d3d12_recording_device.h"

#include <gtest/gtest.h>

namespace {

using namespace d3d12_test;
using S = D3D12ResourceState;
namespace St = D3D12::State;
namespace L = D3D12::Layout;
namespace A = D3D12::Access;
namespace Y = D3D12::Sync;

// Each row pairs a state with its legacy bits and two enhanced triples. The last argument of
// D3D12EnhancedStateOf picks the triple: false for a texture that changes layout, true for one
// with simultaneous access.
TEST(D3D12TextureStates, LegacyStatesAndEnhancedLayoutsOfEveryState) {
    struct Case {
        S state;
        u32 legacy;
        D3D12EnhancedState own, simultaneous;
    };
    // With simultaneous access the layout stays Common in every row but the two depth ones, whose
    // columns are equal, so there only access and sync tell the states apart. A render target of
    // that kind also carries shader reads: its access and sync join both uses. The two
    // unordered-access states share one legacy value and differ only in sync, where the pixel one
    // also covers clears of the view.
    const Case cases[] = {
        {S::Undefined, St::Common, {L::Common, A::NoAccess, Y::None}, {L::Common, A::NoAccess, Y::None}},
        {S::Present, St::Common, {L::Common, A::NoAccess, Y::None}, {L::Common, A::NoAccess, Y::None}},
        {S::RenderTarget, St::RenderTarget, {L::RenderTarget, A::RenderTarget, Y::RenderTarget},
         {L::Common, A::RenderTarget | A::ShaderResource, Y::RenderTarget | Y::PixelShading}},
        {S::DepthWrite, St::DepthWrite, {L::DepthStencilWrite, A::DepthStencilWrite, Y::DepthStencil},
         {L::DepthStencilWrite, A::DepthStencilWrite, Y::DepthStencil}},
        {S::DepthRead, St::DepthRead | St::PixelShaderResource,
         {L::DirectQueueGenericRead, A::DepthStencilRead | A::ShaderResource, Y::DepthStencil | Y::PixelShading},
         {L::DirectQueueGenericRead, A::DepthStencilRead | A::ShaderResource, Y::DepthStencil | Y::PixelShading}},
        {S::PixelShaderResource, St::PixelShaderResource,
         {L::DirectQueueShaderResource, A::ShaderResource, Y::PixelShading},
         {L::Common, A::ShaderResource, Y::PixelShading}},
        {S::ComputeShaderResource, St::NonPixelShaderResource,
         {L::DirectQueueShaderResource, A::ShaderResource, Y::ComputeShading},
         {L::Common, A::ShaderResource, Y::ComputeShading}},
        {S::CopySource, St::CopySource, {L::DirectQueueCopySource, A::CopySource, Y::Copy},
         {L::Common, A::CopySource, Y::Copy}},
        {S::CopyDest, St::CopyDest, {L::DirectQueueCopyDest, A::CopyDest, Y::Copy},
         {L::Common, A::CopyDest, Y::Copy}},
        {S::ComputeUnorderedAccess, St::UnorderedAccess,
         {L::DirectQueueUnorderedAccess, A::UnorderedAccess, Y::ComputeShading},
         {L::Common, A::UnorderedAccess, Y::ComputeShading}},
        {S::PixelUnorderedAccess, St::UnorderedAccess,
         {L::DirectQueueUnorderedAccess, A::UnorderedAccess, Y::PixelShading | Y::ClearUnorderedAccessView},
         {L::Common, A::UnorderedAccess, Y::PixelShading | Y::ClearUnorderedAccessView}},
    };
    for (const Case& c : cases) {
        // The trace carries the state's number, because the checks below are the same lines for
        // every row.
        SCOPED_TRACE(static_cast<int>(c.state));
        EXPECT_EQ(D3D12LegacyState(c.state), c.legacy);
        const D3D12EnhancedState own = D3D12EnhancedStateOf(c.state, false),
                                 sim = D3D12EnhancedStateOf(c.state, true);
        EXPECT_EQ(own.layout, c.own.layout);
        EXPECT_EQ(own.access, c.own.access);
        EXPECT_EQ(own.sync, c.own.sync);
        EXPECT_EQ(sim.layout, c.simultaneous.layout);
        EXPECT_EQ(sim.access, c.simultaneous.access);
        EXPECT_EQ(sim.sync, c.simultaneous.sync);
    }
    // During a depth read the planes part: the table above puts DepthRead in the generic read
    // layout, but the stencil plane stays in the write layout with read access only. The barrier
    // tests below rely on this as the stencil plane's before state.
    const D3D12EnhancedState stencil = D3D12StencilPlaneStateOf(S::DepthRead, false);
    EXPECT_EQ(stencil.layout, L::DepthStencilWrite);
    EXPECT_EQ(stencil.access, A::DepthStencilRead);
}

// The seventh argument is false here, so barriers must arrive as legacy ones in list.barriers and
// none as texture barriers. The wanted lists are compared whole, so an extra barrier or another
// order fails as well.
TEST(D3D12TextureStates, LegacyBarriersSplitDepthReadsIntoPlanesAndJoinUnorderedAccess) {
    // The same resource serves every row, so whether the planes are split follows from the two
    // states and not from the texture.
    FakeResource res(D3D12::ResourceDesc{}, {}, 0);
    struct Case {
        S from, to;
        // A level of -1 moves the whole texture; any other value names one mip level.
        int level;
        std::vector<D3D12::ResourceBarrier> want;
    };
    using K = D3D12::ResourceBarrier::Kind;
    // With one level and one slice, subresource 0 is the depth plane and 1 the stencil plane.
    // DepthRead leaves stencil in DepthWrite, so going on to DepthWrite moves plane 0 alone, while
    // going to PixelShaderResource needs both planes, each from its own before state. From
    // CopyDest both planes start equal and end apart. The two unordered-access states are one
    // legacy state, and Direct3D 12 refuses a transition between equal states, so a UAV barrier
    // orders the work instead.
    const Case cases[] = {
        {S::DepthRead, S::DepthWrite, -1,
         {{K::Transition, &res, 0, St::DepthRead | St::PixelShaderResource, St::DepthWrite}}},
        {S::DepthRead, S::PixelShaderResource, -1,
         {{K::Transition, &res, 0, St::DepthRead | St::PixelShaderResource, St::PixelShaderResource},
          {K::Transition, &res, 1, St::DepthWrite, St::PixelShaderResource}}},
        {S::CopyDest, S::DepthRead, -1,
         {{K::Transition, &res, 0, St::CopyDest, St::DepthRead | St::PixelShaderResource},
          {K::Transition, &res, 1, St::CopyDest, St::DepthWrite}}},
        {S::PixelUnorderedAccess, S::ComputeUnorderedAccess, -1, {{K::Uav, &res, D3D12::kAllSubresources, 0, 0}}},
        {S::RenderTarget, S::PixelShaderResource, 3,
         {{K::Transition, &res, 3, St::RenderTarget, St::PixelShaderResource}}},
        {S::Undefined, S::CopyDest, -1,
         {{K::Transition, &res, D3D12::kAllSubresources, St::Common, St::CopyDest}}},
    };
    for (const Case& c : cases) {
        // The source state is multiplied by 100 and the target added, so a failure shows both: 3
        // to 7 would read 307.
        SCOPED_TRACE(static_cast<int>(c.from) * 100 + static_cast<int>(c.to));
        // A new list for each row keeps the barriers of earlier rows out of the comparison.
        RecordingCommandList list;
        D3D12RecordTransition(list, &res, 1, c.level, c.from, c.to, false, false);
        EXPECT_EQ(list.barriers, c.want);
        EXPECT_TRUE(list.texture_barriers.empty());
    }
}

// With the seventh argument true the moves are recorded as texture barriers, grouped by call: the
// outer index is the call and the inner one the barrier within it.
TEST(D3D12TextureStates, EnhancedBarriersMoveTheDepthPlaneAndTheStencilPlaneApart) {
    FakeResource res(D3D12::ResourceDesc{}, {}, 0);
    {
        RecordingCommandList list;
        // Stencil already has the write layout during a depth read, so one barrier over plane 0 is
        // enough. A second one for plane 1 would have nothing to change.
        D3D12RecordTransition(list, &res, 1, -1, S::DepthRead, S::DepthWrite, true, false);
        ASSERT_EQ(list.texture_barriers.size(), 1u);
        ASSERT_EQ(list.texture_barriers[0].size(), 1u);
        const D3D12::TextureBarrier& b = list.texture_barriers[0][0];
        EXPECT_EQ(b.layout_before, L::DirectQueueGenericRead);
        EXPECT_EQ(b.layout_after, L::DepthStencilWrite);
        EXPECT_EQ(b.first_plane, 0u);
        EXPECT_EQ(b.num_planes, 1u);
        EXPECT_EQ(b.num_mip_levels, 1u);
    }
    {
        RecordingCommandList list;
        // Sampling needs both planes in the shader resource layout. They leave different layouts,
        // so one barrier cannot cover them: the depth plane comes first and the stencil plane
        // second.
        D3D12RecordTransition(list, &res, 1, -1, S::DepthRead, S::PixelShaderResource, true, false);
        ASSERT_EQ(list.texture_barriers.size(), 1u);
        ASSERT_EQ(list.texture_barriers[0].size(), 2u);
        const D3D12::TextureBarrier& stencil = list.texture_barriers[0][1];
        EXPECT_EQ(stencil.first_plane, 1u);
        EXPECT_EQ(stencil.layout_before, L::DepthStencilWrite);
        EXPECT_EQ(stencil.access_before, A::DepthStencilRead);
        EXPECT_EQ(stencil.layout_after, L::DirectQueueShaderResource);
    }
    {
        RecordingCommandList list;
        // Level 2 of four on a simultaneous-access texture: the layout is Common on both sides,
        // and the barrier only makes pixel shading wait for the copy.
        D3D12RecordTransition(list, &res, 4, 2, S::CopyDest, S::PixelShaderResource, true, true);
        ASSERT_EQ(list.texture_barriers.size(), 1u);
        const D3D12::TextureBarrier& b = list.texture_barriers[0][0];
        EXPECT_EQ(b.index_or_first_mip, 2u);
        // In an enhanced barrier a mip count of 0 makes the index a plain subresource number, so 2
        // means level 2 alone. The whole-texture case above uses a count of 1, which makes it a
        // range and gives the plane fields their meaning.
        EXPECT_EQ(b.num_mip_levels, 0u);
        EXPECT_EQ(b.layout_before, L::Common);
        EXPECT_EQ(b.layout_after, L::Common);
        EXPECT_EQ(b.sync_before, Y::Copy);
        EXPECT_EQ(b.sync_after, Y::PixelShading);
    }
}

// Each row is compared as a whole, and a 0 means there is no format for that use. The
// block-compressed rows have only their first two entries, and DepthStencil is the one row whose
// nonzero numbers differ among themselves.
TEST(D3D12TextureStates, FormatTable) {
    using F = GSTexture::Format;
    struct Case {
        F format;
        D3D12TextureFormats want;
    };
    const Case cases[] = {
        {F::Invalid, {0, 0, 0, 0, 0}},         {F::Color, {28, 28, 28, 0, 28}},
        {F::ColorHQ, {24, 24, 24, 0, 24}},     {F::ColorHDR, {10, 10, 10, 0, 10}},
        {F::ColorClip, {11, 11, 11, 0, 11}},   {F::DepthStencil, {20, 21, 0, 20, 41}},
        {F::DepthColor, {41, 41, 41, 0, 41}},  {F::UNorm8, {65, 65, 65, 0, 65}},
        {F::UInt16, {57, 57, 57, 0, 57}},      {F::UInt32, {42, 42, 42, 0, 42}},
        {F::PrimID, {41, 41, 41, 0, 41}},      {F::BC1, {71, 71, 0, 0, 0}},
        {F::BC2, {74, 74, 0, 0, 0}},           {F::BC3, {77, 77, 0, 0, 0}},
        {F::BC7, {98, 98, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        EXPECT_EQ(D3D12FormatsOf(c.format, true), c.want);
    }
    // The second argument matters for depth: with false the resource gets 19, a number that
    // appears nowhere in the DepthStencil row above.
    EXPECT_EQ(D3D12FormatsOf(F::DepthStencil, false).resource, 19u);
}

} // namespace
