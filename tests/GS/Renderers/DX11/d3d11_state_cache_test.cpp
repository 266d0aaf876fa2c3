// The Direct3D 11 state mirror and stream rings over a recording context: each bind issued once, inputs
// unbound before their texture becomes a target, ring placement at the ends of the streams, the draws'
// commits and the references the mirror holds.
#include "GS/Renderers/DX11/D3D11StateCache.h"
#include "GS/Renderers/DX11/D3D11MultiStretch.h"

#include "tests/GS/Renderers/DX11/d3d11_recording_context.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace d3d11_test;

// The mirror keeps a reference to the recording context, so ctx is declared before it and outlives
// it. GoogleTest builds a new fixture for each test, so no mirror state, stream position or
// recorded call passes from one test to the next.
struct StateCacheTest : ::testing::Test {
    RecordingContext ctx;
    StateCache cache{ctx};
    StreamBuffers streams;
    void SetUp() override {
        streams.vertex = ctx.buffer("vb", kVertexStreamSize);
        // Index streams are measured in 16-bit indices, so their size in bytes is twice
        // kIndexStreamSize, while the vertex streams are sized in bytes directly.
        streams.index = ctx.buffer("ib", size_t(kIndexStreamSize) * 2);
        streams.structured_vertex = ctx.buffer("sb", kVertexStreamSize);
        streams.vs_index = ctx.buffer("vsib", size_t(kIndexStreamSize) * 2);
        streams.push_constants = ctx.buffer("push", kPushConstantBufferSize);
        cache.SetStreams(streams);
    }
};

// The same state is set three times and only the pixel shader differs, on the last pass. State
// calls are therefore expected once, PSSetShader twice (ps1, then ps2), and the vertex upload and
// the draw three times.
TEST_F(StateCacheTest, RepeatedStateIsIssuedOnceAndEachChangeOnce) {
    FakeTexture a(ctx.names, "A", 640, 448), b(ctx.names, "B", 320, 224);
    auto* vs = ctx.names.make<VertexShader>("vs");
    auto* ps1 = ctx.names.make<PixelShader>("ps1");
    auto* ps2 = ctx.names.make<PixelShader>("ps2");
    auto* il = ctx.names.make<InputLayout>("il");
    auto* bs = ctx.names.make<BlendState>("bs");
    auto* dss = ctx.names.make<DepthStencilState>("dss");
    auto* smp = ctx.names.make<SamplerState>("point");
    // 32 floats are 128 bytes, which is the four vertices of 32 bytes uploaded below.
    const float quad[32] = {};
    for (int i = 0; i < 3; ++i) {
        cache.OMSetRenderTargets(&a, nullptr, nullptr, nullptr, nullptr);
        cache.IASetInputLayout(il);
        cache.IASetPrimitiveTopology(kTopologyTriangleStrip);
        cache.VSSetShader(vs, nullptr);
        cache.PSSetShader(i == 2 ? ps2 : ps1, nullptr);
        cache.OMSetBlendState(bs, 0);
        cache.OMSetDepthStencilState(dss, 0);
        cache.PSSetShaderResource(0, &b);
        cache.PSSetSampler(smp);
        // The data goes to a new place in the stream on each pass, so the map repeats. The buffer
        // and stride stay the same and the new place reaches the draw as a base vertex, so
        // IASetVertexBuffers is issued once.
        ASSERT_TRUE(cache.IASetVertexBuffer(quad, 32, 4));
        cache.DrawPrimitive();
    }
    // PSSetShader is listed with the start of its argument because the bare name also begins
    // PSSetShaderResources. The zero for VSSetConstantBuffers shows that a plain draw binds no
    // push constants.
    const std::vector<std::pair<std::string, size_t>> expected = {
        {"OMSetRenderTargets", 1}, {"RSSetViewports", 1},   {"RSSetScissorRects", 1}, {"IASetInputLayout", 1},
        {"IASetPrimitiveTopology", 1}, {"VSSetShader", 1},  {"PSSetShader ps", 2},       {"OMSetBlendState", 1},
        {"OMSetDepthStencilState", 1}, {"PSSetShaderResources", 1}, {"PSSetSamplers", 1},
        {"IASetVertexBuffers", 1},     {"Map vb", 3},       {"Draw 4", 3},            {"VSSetConstantBuffers", 0},
    };
    for (const auto& [call, n] : expected) EXPECT_EQ(ctx.count(call), n) << call;
    EXPECT_EQ(cache.RenderTargetChanges(), 1u);
    EXPECT_EQ(cache.DrawCalls(), 3u);
    EXPECT_EQ(a.clears, 3); // each bind carries out a pending clear first
    // The mirror holds references on what it has bound. Reset has to give them back before the
    // balance is checked.
    cache.Reset();
    EXPECT_TRUE(ctx.balanced());
}

// B stays in slot 0 while A leaves slot 2, because only the new target is a hazard. The unbind has
// to come before the target bind, as Direct3D 11 does not keep a resource bound for reading and
// for output at once. Both textures are 64x32, so no viewport call follows.
TEST_F(StateCacheTest, ATextureBecomingATargetLeavesThePixelInputsFirst) {
    FakeTexture a(ctx.names, "A", 64, 32), b(ctx.names, "B", 64, 32);
    cache.OMSetRenderTargets(&b, nullptr, nullptr, nullptr, nullptr);
    cache.PSSetShaderResource(0, &b);
    cache.PSSetShaderResource(2, &a);
    // Setting an input only records it. This commit binds A for real, so that the later removal
    // shows up as a call.
    cache.CommitPixelInputs();
    ctx.calls.clear();
    cache.OMSetRenderTargets(&a, nullptr, nullptr, nullptr, nullptr);
    const std::vector<std::string> expected = {
        "PSSetShaderResources B.srv - - - -",
        "OMSetRenderTargets 1 A.rtv -",
    };
    EXPECT_EQ(ctx.calls, expected);
}

// The three hazard passes run in order, each seeing what the one before bound, and only when a bound input
// may be one of the targets; inputs changed and changed back before a draw bind nothing. After each act the
// mirror holds one reference on each view it has bound, and on no other.
TEST_F(StateCacheTest, HazardPassesUnbindInTheirOrderAndOnlyWhenAnInputIsATarget) {
    // The textures share one size, so the viewport and scissor calls are the same whichever of
    // them becomes the target.
    FakeTexture a(ctx.names, "A", 64, 32), b(ctx.names, "B", 64, 32), c(ctx.names, "C", 64, 32),
        d(ctx.names, "D", 64, 32);
    auto* read_only = ctx.names.make<DepthStencilView>("B.ro");
    const std::vector<std::string> view = {"RSSetViewports 64x32", "RSSetScissorRects 0,0,64,32"};
    // Takes the list by value and appends the viewport and scissor calls, which follow the first
    // target bind after a Reset. Cases that bind no target, or had already bound one of this size
    // in their inputs, leave it out.
    auto with_view = [&](std::vector<std::string> calls) {
        calls.insert(calls.end(), view.begin(), view.end());
        return calls;
    };
    // The inputs step prepares the state unrecorded, and the calls made by act are compared
    // exactly, in order.
    struct Case {
        const char* what;
        std::function<void()> inputs, act;
        std::vector<std::string> calls;
        // An object held twice would appear twice, so the list checks the number of references as
        // well as which objects are held.
        std::vector<std::string> held; // the names of the objects held after the act, in name order
    };
    const Case cases[] = {
        {"no input is a target", [&] { cache.PSSetShaderResource(0, &c); },
         [&] { cache.OMSetRenderTargets(&a, nullptr, &b, nullptr, nullptr); },
         with_view({"OMSetRenderTargets 1 A.rtv B.dsv"}), {"A.rtv", "B.dsv", "C.srv"}},
        {"an input given as a view alone", [&] { cache.PSSetShaderResource(1, a.GetShaderResourceView()); },
         [&] { cache.OMSetRenderTargets(&a, nullptr, nullptr, nullptr, nullptr); },
         with_view({"PSSetShaderResources - - - - -", "OMSetRenderTargets 1 A.rtv -"}), {"A.rtv"}},
        {"what the first pass binds the second unbinds",
         [&] {
             cache.PSSetShaderResource(0, &a);
             cache.CommitPixelInputs();
             // The loop below commits once more, so B.srv is in slot 1 before the act. The pass
             // for the first target clears slot 0 in a call that still carries B.srv, and the pass
             // for the second clears slot 1 in its own call, hence two calls.
             cache.PSSetShaderResource(1, &b);
         },
         [&] { cache.OMSetRenderTargets(&a, &b, nullptr, nullptr, nullptr); },
         with_view({"PSSetShaderResources - B.srv - - -", "PSSetShaderResources - - - - -",
                    "OMSetRenderTargets 2 A.rtv B.rtv -"}),
         {"A.rtv", "B.rtv"}},
        {"an input that becomes the second target", [&] { cache.PSSetShaderResource(0, &b); },
         [&] { cache.OMSetRenderTargets(&a, &b, nullptr, nullptr, nullptr); },
         with_view({"PSSetShaderResources - - - - -", "OMSetRenderTargets 2 A.rtv B.rtv -"}), {"A.rtv", "B.rtv"}},
        {"a second commit binds nothing",
         [&] {
             cache.PSSetShaderResource(0, &c);
             // Slot 4 is the last of the five, so this also covers the far end of the range that a
             // commit binds.
             cache.PSSetShaderResource(4, &d);
         },
         [&] { cache.CommitPixelInputs(); }, {}, {"C.srv", "D.srv"}},
        {"a depth target read through its read-only view stays an input", [&] { cache.PSSetShaderResource(0, &b); },
         [&] { cache.OMSetRenderTargets(&a, nullptr, &b, nullptr, nullptr, nullptr, read_only); },
         with_view({"OMSetRenderTargets 1 A.rtv B.ro"}), {"A.rtv", "B.ro", "B.srv"}},
        {"ordered-access targets", [&] { cache.PSSetShaderResource(2, &d); },
         [&] { cache.OMSetRenderTargets(nullptr, nullptr, nullptr, &c, &d); },
         with_view({"PSSetShaderResources - - - - -", "OMSetRenderTargetsAndUnorderedAccessViews 0 - @0 C.uav D.uav"}),
         {"C.uav", "D.uav"}},
        {"an input changed back before the draw", [&] { cache.PSSetShaderResource(0, &c); },
         [&] {
             // A commit compares the final inputs with what is bound, not with the steps between.
             // Slot 0 goes C, D, C and slot 3 goes empty, D, empty, so no call is made, and D must
             // not be left holding a reference.
             cache.PSSetShaderResource(0, &d);
             cache.PSSetShaderResource(0, &c);
             cache.PSSetShaderResource(3, &d);
             // The setter takes either a texture or a view, so a bare nullptr would not say which
             // overload is meant.
             cache.PSSetShaderResource(3, static_cast<BindableTexture*>(nullptr));
             cache.CommitPixelInputs();
         },
         {}, {"C.srv"}},
        {"an input at the last slot", [&] { cache.PSSetShaderResource(4, &a); },
         [&] { cache.OMSetRenderTargets(&a, nullptr, nullptr, nullptr, nullptr); },
         with_view({"PSSetShaderResources - - - - -", "OMSetRenderTargets 1 A.rtv -"}), {"A.rtv"}},
        {"only the slot holding the target is cleared",
         [&] {
             cache.PSSetShaderResource(1, &c);
             cache.PSSetShaderResource(3, &a);
         },
         [&] { cache.OMSetRenderTargets(&a, nullptr, nullptr, nullptr, nullptr); },
         with_view({"PSSetShaderResources - C.srv - - -", "OMSetRenderTargets 1 A.rtv -"}), {"A.rtv", "C.srv"}},
        {"an input cleared before the target is bound is no hazard",
         [&] {
             cache.PSSetShaderResource(2, &a);
             cache.CommitPixelInputs();
             // The loop's commit carries out this removal before recording starts, so the act
             // shows the target bind with no unbind ahead of it.
             cache.PSSetShaderResource(2, static_cast<BindableTexture*>(nullptr));
         },
         [&] { cache.OMSetRenderTargets(&a, nullptr, nullptr, nullptr, nullptr); },
         with_view({"OMSetRenderTargets 1 A.rtv -"}), {"A.rtv"}},
        {"a cleared slot given the target again is cleared again",
         [&] {
             cache.PSSetShaderResource(2, &a);
             cache.CommitPixelInputs();
             cache.PSSetShaderResource(2, static_cast<BindableTexture*>(nullptr));
             cache.CommitPixelInputs();
             // The loop commits this last set, so A is bound again when it becomes the target. The
             // earlier removal must not leave the mirror believing that A is no longer an input.
             cache.PSSetShaderResource(2, &a);
         },
         [&] { cache.OMSetRenderTargets(&a, nullptr, nullptr, nullptr, nullptr); },
         with_view({"PSSetShaderResources - - - - -", "OMSetRenderTargets 1 A.rtv -"}), {"A.rtv"}},
        {"the slot of a target given another input takes it with the unbind",
         [&] { cache.PSSetShaderResource(0, &a); },
         [&] {
             // C is still pending when A becomes the target. The unbind commits the pending
             // inputs, so C replaces A in one call and the commit afterwards finds nothing to do.
             cache.PSSetShaderResource(0, &c);
             cache.OMSetRenderTargets(&a, nullptr, nullptr, nullptr, nullptr);
             cache.CommitPixelInputs();
         },
         with_view({"PSSetShaderResources C.srv - - - -", "OMSetRenderTargets 1 A.rtv -"}), {"A.rtv", "C.srv"}},
        // Each draw renders to what the one before sampled and samples what it rendered.
        {"draws that take turns between two targets",
         [&] {
             cache.OMSetRenderTargets(&a, nullptr, nullptr, nullptr, nullptr);
             cache.PSSetShaderResource(0, &b);
         },
         [&] {
             // On each turn the new target is still the input of the turn before, so it is unbound
             // first, and the old target can be bound as an input only after the target has
             // changed. The first target was bound in the inputs step with the same size, so no
             // viewport calls appear.
             for (int i = 0; i < 2; ++i) {
                 cache.OMSetRenderTargets(i == 0 ? &b : &a, nullptr, nullptr, nullptr, nullptr);
                 cache.PSSetShaderResource(0, i == 0 ? &a : &b);
                 cache.CommitPixelInputs();
             }
         },
         {"PSSetShaderResources - - - - -", "OMSetRenderTargets 1 B.rtv -", "PSSetShaderResources A.srv - - - -",
          "PSSetShaderResources - - - - -", "OMSetRenderTargets 1 A.rtv -", "PSSetShaderResources B.srv - - - -"},
         {"A.rtv", "B.srv"}},
    };
    // Lists each name once per reference held, then sorts, so the result does not depend on the
    // order of ctx.refs.
    const auto held = [&] {
        std::vector<std::string> names;
        for (const auto& [object, n] : ctx.refs)
            for (int i = 0; i < n; ++i) names.push_back(ctx.names.of(object));
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const Case& k : cases) {
        // Starting from an empty mirror keeps the cases independent. Without it, a target left by
        // one case would suppress calls that the next expects.
        cache.Reset();
        k.inputs();
        cache.CommitPixelInputs();
        ctx.calls.clear();
        k.act();
        EXPECT_EQ(ctx.calls, k.calls) << k.what;
        // Must come before the Reset below, which drops the references being listed.
        EXPECT_EQ(held(), k.held) << k.what;
        cache.Reset();
        EXPECT_TRUE(ctx.balanced()) << k.what;
    }
}

TEST_F(StateCacheTest, TargetsAndOrderedAccessViewsTakeTheirCallsAndViewport) {
    FakeTexture rt(ctx.names, "RT", 640, 480), ds(ctx.names, "DS", 640, 480), u(ctx.names, "U", 200, 100),
        ph(ctx.names, "PH", 1, 1);
    // The placeholder is 1x1, so a viewport taken from it by mistake would differ from the
    // expected 200x100.
    cache.SetPlaceholderTarget(&ph);
    struct Case {
        BindableTexture *rt0, *rt1, *ds, *uav0, *uav1;
        std::vector<std::string> calls;
    };
    // These cases form a sequence, each starting from the targets the one before left, so their
    // order matters. The second repeats the first and issues nothing. The third adds a 200x100
    // second target but keeps the 640x480 viewport of the first, and the last, with no targets,
    // leaves the viewport alone.
    const Case cases[] = {
        {&rt, nullptr, &ds, nullptr, nullptr,
         {"OMSetRenderTargets 1 RT.rtv DS.dsv", "RSSetViewports 640x480", "RSSetScissorRects 0,0,640,480"}},
        {&rt, nullptr, &ds, nullptr, nullptr, {}},
        {&rt, &u, nullptr, nullptr, nullptr, {"OMSetRenderTargets 2 RT.rtv U.rtv -"}},
        // Only a second ordered-access target: the placeholder stands first, the viewport is the real one.
        {nullptr, nullptr, nullptr, nullptr, &u,
         {"OMSetRenderTargetsAndUnorderedAccessViews 0 - @0 PH.uav U.uav", "RSSetViewports 200x100",
          "RSSetScissorRects 0,0,200,100"}},
        // Leaving ordered access unbinds it through the same call.
        {nullptr, nullptr, &ds, nullptr, nullptr,
         {"OMSetRenderTargetsAndUnorderedAccessViews 0 DS.dsv @0", "RSSetViewports 640x480",
          "RSSetScissorRects 0,0,640,480"}},
        {nullptr, nullptr, nullptr, nullptr, nullptr, {"OMSetRenderTargets 0 -"}},
    };
    for (const Case& c : cases) {
        ctx.calls.clear();
        cache.OMSetRenderTargets(c.rt0, c.rt1, c.ds, c.uav0, c.uav1);
        EXPECT_EQ(ctx.calls, c.calls);
    }
    cache.Reset();
    EXPECT_TRUE(ctx.balanced());
}

TEST_F(StateCacheTest, VertexUploadsArePlacedOnWholeVerticesAndWrapWithADiscard) {
    // Positions are byte offsets into the stream, while base_vertex counts whole vertices of the
    // given stride, as a draw call expects.
    struct Case {
        u32 position, stride, count;
        bool ok;
        u32 base_vertex;
        bool discard;
        u32 new_position;
    };
    // In the second case 96 rounds up to 100, which is vertex 5 of 20 bytes, and 60 bytes more
    // give 160. In the third, 3200 bytes do not fit in the 16 left. In the last, 0x10000 * 0x10001
    // is 0x100010000, which cut to 32 bits would be 0x10000 and seem to fit.
    const Case cases[] = {
        {0, 32, 4, true, 0, false, 128},
        {96, 20, 3, true, 5, false, 160},                    // the first multiple of 20 at or after 96
        {0x1FFFFF0, 32, 100, true, 0, true, 3200},           // would pass the end: placed at 0
        {0x2000000 - 64, 32, 2, true, 0xFFFFE, false, 0x2000000}, // ends exactly at the end
        {0, 32, 0x100001, false, 0, false, 0},               // larger than the stream
        {0, 0x10000, 0x10001, false, 0, false, 0},           // the size is checked beyond 32 bits
    };
    std::vector<u8> data(0x2000000 + 0x20000);
    for (const Case& c : cases) {
        // Setting the position directly reaches the end of the stream without filling it by
        // uploads first.
        cache.SetVertexStreamPosition(c.position);
        ctx.calls.clear();
        ASSERT_EQ(cache.IASetVertexBuffer(data.data(), c.stride, c.count), c.ok) << c.position;
        // A refused upload must fail before mapping, so the stream is not touched.
        if (!c.ok) {
            EXPECT_EQ(ctx.count("Map"), 0u);
            continue;
        }
        EXPECT_EQ(cache.Draw().base_vertex, c.base_vertex) << c.position;
        // No-overwrite promises the driver that bytes used by earlier draws are left alone. Once
        // an upload returns to 0 that no longer holds, so it must discard, which gives the buffer
        // new storage.
        EXPECT_EQ(ctx.count(c.discard ? "Map vb discard" : "Map vb no-overwrite"), 1u) << c.position;
        EXPECT_EQ(cache.VertexStreamPosition(), c.new_position) << c.position;
    }
}

TEST_F(StateCacheTest, IndexUploadsAcceptTheWholeStreamAndNoMore) {
    // One index more than the stream holds, for the upload that must be refused.
    std::vector<u16> idx(kIndexStreamSize + 1, 7);
    EXPECT_TRUE(cache.UploadIndices(idx.data(), kIndexStreamSize));
    EXPECT_EQ(cache.Draw().start_index, 0u);
    EXPECT_FALSE(cache.UploadIndices(idx.data(), kIndexStreamSize + 1));
    // Two indices are left and three are needed, so the upload starts again at 0 with a discard
    // and leaves the position at 3. The six that follow are then placed at 3.
    cache.SetIndexStreamPosition(kIndexStreamSize - 2);
    ctx.calls.clear();
    ASSERT_TRUE(cache.UploadIndices(idx.data(), 3));
    EXPECT_EQ(ctx.calls.front(), "Map ib discard");
    EXPECT_EQ(cache.Draw().start_index, 0u);
    EXPECT_EQ(cache.IndexStreamPosition(), 3u);
    EXPECT_EQ(ctx.count("IASetIndexBuffer"), 0u); // bound by the first upload already
    ASSERT_TRUE(cache.UploadIndices(idx.data(), 6));
    EXPECT_EQ(cache.Draw().start_index, 3u);
    EXPECT_EQ(cache.Draw().index_count, 6u);
    // A failed map must be reported by both kinds of upload, so that the caller can give up the
    // draw.
    ctx.fail_maps = true;
    EXPECT_FALSE(cache.UploadIndices(idx.data(), 6));
    EXPECT_FALSE(cache.IASetVertexBuffer(idx.data(), 32, 4));
}

// The uploads leave base vertex 8 and start index 3. In fetch mode both go to the shader as push
// constants and the draw is unindexed, 3 * 13 = 39 vertices. In indexed mode the start goes to the
// draw call instead, 3 + 1 = 4, and the count stays 3.
TEST_F(StateCacheTest, ExpandedDrawsFetchOrIndexThroughThePushConstants) {
    const float v[64] = {};
    const u16 idx[3] = {0, 1, 2};
    ASSERT_TRUE(cache.IAUploadStructuredVertices(v, 32, 8));
    ASSERT_TRUE(cache.IAUploadStructuredVertices(v, 32, 8)); // base vertex 8
    ASSERT_TRUE(cache.UploadVSIndices(idx, 3));
    ASSERT_TRUE(cache.UploadVSIndices(idx, 3)); // start index 3
    ctx.calls.clear();
    cache.DrawIndexedPrimitiveExpanded(0, 3, true, 13);
    const std::vector<std::string> fetch = {"UpdateSubresource push", "VSSetConstantBuffers 1 push", "Draw 39 0"};
    EXPECT_EQ(ctx.calls, fetch);
    // The constants begin with two 32-bit values, the base vertex at byte 0 and the start index at
    // byte 4. Both are below 256, so the low byte is enough to check them.
    const auto& pc = ctx.buffer_bytes[streams.push_constants];
    EXPECT_EQ(pc[0], 8);
    EXPECT_EQ(pc[4], 3);
    ctx.calls.clear();
    cache.DrawIndexedPrimitiveExpanded(0, 3, true, 13); // same constants: no upload, no rebind
    EXPECT_EQ(ctx.calls, std::vector<std::string>{"Draw 39 0"});
    ctx.calls.clear();
    cache.DrawIndexedPrimitiveExpanded(1, 3, false, 13);
    // The start index constant returns to 0 here, so the constants differ and are uploaded again,
    // but their buffer is still bound. The draw's own base vertex is 0, as the shader adds the 8
    // from the constants.
    const std::vector<std::string> indexed = {"UpdateSubresource push", "DrawIndexed 3 4 0"};
    EXPECT_EQ(ctx.calls, indexed);
    // Forcing uploads the same constants again.
    ctx.calls.clear();
    // These are the values the indexed draw has just left, so without the force flag nothing would
    // be uploaded.
    cache.SetVSPushConstants(8, 0, true);
    EXPECT_EQ(ctx.calls, std::vector<std::string>{"UpdateSubresource push"});
}

TEST_F(StateCacheTest, VertexShaderIndicesUnbindTheVertexStream) {
    const float v[32] = {};
    const u16 idx[3] = {0, 1, 2};
    ASSERT_TRUE(cache.IASetVertexBuffer(v, 32, 4));
    ctx.calls.clear();
    ASSERT_TRUE(cache.UploadVSIndices(idx, 3));
    ASSERT_TRUE(cache.UploadVSIndices(idx, 3));
    // Only the first upload unbinds the vertex stream. By the second the mirror already knows that
    // none is bound, so the map and unmap stand alone.
    const std::vector<std::string> expected = {"Map vsib no-overwrite", "Unmap vsib", "IASetVertexBuffers - 0",
                                               "Map vsib no-overwrite", "Unmap vsib"};
    EXPECT_EQ(ctx.calls, expected);
}

} // namespace

namespace {

// Each rectangle adds 4 vertices and 6 indices to the strip, except that the last needs only 5, so
// n rectangles draw 6n - 1 indices. A 16-bit index reaches 65536 vertices, or 16384 rectangles.
// The 16385th opens a second strip at index 16384 * 6 - 1 = 98303 and base vertex 65536.
TEST_F(StateCacheTest, StretchRunsDrawOneJoinedStripPerSixteenThousandRectangles) {
    struct Case {
        u32 rects;
        std::vector<std::string> draws;
    };
    const Case cases[] = {
        {1, {"DrawIndexed 5 0 0"}},
        {3, {"DrawIndexed 17 0 0"}},
        // Past 16-bit indices: a second strip with its own base vertex.
        {16385, {"DrawIndexed 98303 0 0", "DrawIndexed 5 98303 65536"}},
    };
    for (const Case& c : cases) {
        // Both streams start at 0 so that the start index and base vertex in the expected draws do
        // not depend on the case before.
        cache.SetVertexStreamPosition(0);
        cache.SetIndexStreamPosition(0);
        ctx.calls.clear();
        std::vector<StretchRectPair> rects(c.rects, StretchRectPair{{0, 0, 1, 1}, {0, 0, 8, 8}});
        ASSERT_TRUE(DrawMultiStretchRun(cache, rects.data(), c.rects, 64, 64));
        std::vector<std::string> draws;
        for (const std::string& call : ctx.calls)
            if (call.rfind("DrawIndexed", 0) == 0) draws.push_back(call);
        EXPECT_EQ(draws, c.draws) << c.rects;
    }
    // The last run began at position 0, so the buffer starts with its first rectangle. Vertex 3 is
    // the far corner: x = 8 on a target 64 wide becomes 2 * 8 / 64 - 1 = -0.75 in clip space, and
    // u is the right edge of the source, 1.
    const auto& vb = ctx.buffer_bytes[streams.vertex];
    QuadVertex v[4];
    std::memcpy(v, vb.data(), sizeof(v));
    EXPECT_EQ(v[3].x, 2.0f * 8 / 64 - 1);
    EXPECT_EQ(v[3].u, 1.0f);
}

TEST_F(StateCacheTest, AStretchRunThatCannotBePlacedIsLoggedAndNotDrawn) {
    std::vector<StretchRectPair> rects(4, StretchRectPair{{0, 0, 1, 1}, {0, 0, 8, 8}});
    ctx.fail_maps = true;
    // The capture has to exist before the run, or the message would be missed.
    LogCapture log;
    EXPECT_FALSE(DrawMultiStretchRun(cache, rects.data(), 4, 64, 64));
    EXPECT_TRUE(log.contains("D3D11: Failed to upload 4 stretch rectangles, draw abandoned"));
    EXPECT_EQ(ctx.count("DrawIndexed"), 0u);
}

} // namespace
