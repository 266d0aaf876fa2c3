// The hardware draw of GSDevice12 over the recording platform: colour clipping across draws, the
// destination-alpha stencil and primitive-ID image, draws reading their own target through barriers or
// copies, vertex expansion, render-pass load operations, ordered-access targets and the pipeline caches.
#include "GS/Renderers/Common/GSHWDrawConfig.h"
#include "tests/GS/Renderers/Common/hw_draw_records.h"
#include "tests/GS/Renderers/DX12/d3d12_device_fixture.h"

#include <algorithm>

namespace {

using namespace d3d12_test;
using Config = GSHWDrawConfig;
using Format = GSTexture::Format;
using BA = D3D12::BeginAccess;
using EA = D3D12::EndAccess;
using hw_draw_test::Vertex;
// Every target the fixture makes has this size, so rectangles in the tests are whole or partial
// against 64 by 64.
constexpr int kW = 64, kH = 64;

// Shared set-up for the draw tests. The configs handed to RenderHW hold raw pointers to these
// textures, vertices and indices, so all three live in the fixture and the vectors are not resized
// while a config is in use.
struct D3D12HWDrawTest : DeviceTest {
    std::vector<std::unique_ptr<GSTexture12>> owned;
    std::vector<Vertex> verts = std::vector<Vertex>(12);
    // Three groups of two triangles, each group on four vertices of its own: 18 indices over 12
    // vertices. A test takes a prefix, such as 6 indices for the first group or 18 for all three.
    std::vector<u16> indices = {0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7, 8, 9, 10, 9, 10, 11};

    // The textures go before the device does.
    void TearDown() override {
        owned.clear();
        DeviceTest::TearDown();
    }
    // Only tears down: textures first, then the device, leaving the pointer null. The caller's
    // next create() builds the new device.
    void recreate() {
        owned.clear();
        device->Destroy();
        device.reset();
    }
    // The fixture keeps ownership and the raw pointer is good until owned is cleared, at
    // recreate() or TearDown().
    GSTexture12* target(u8 type = GSTexture::RenderTarget, Format f = Format::Color) {
        owned.push_back(texture(type, f, kW, kH));
        return owned.back().get();
    }
    GSTexture12* depth() { return target(GSTexture::DepthStencilTarget, Format::DepthStencil); }
    // A colour draw of the first two triangles, no texture, every channel written.
    Config config(GSTexture* rt, u32 nindices = 6) {
        Config c;
        c.rt = rt;
        c.verts = verts.data();
        c.nverts = static_cast<u32>(verts.size());
        c.indices = indices.data();
        c.nindices = nindices;
        c.indices_per_primitive = 3;
        c.topology = Config::Topology::Triangle;
        // All three rectangles start as the whole target. A test that narrows drawarea alone
        // therefore still has a full scissor and sample area.
        c.scissor = c.drawarea = c.samplearea = GSVector4i(0, 0, kW, kH);
        c.colormask = 0xF;
        c.ps.tfx = 4;
        c.depth.ztst = 1;
        return c;
    }
    // Counts how often the main list recorded this pipeline since its last Forget(). A null
    // pipeline counts as 0, so a test expecting one use fails if the pipeline was never made.
    size_t uses(const D3D12::PipelineState* p) {
        const auto& v = main_list().pipelines;
        return p ? std::count(v.begin(), v.end(), p) : 0;
    }
    // Counts only indexed draws. Set-up and resolve passes draw without indices, so this gives the
    // number of draws made from the config's own geometry.
    size_t indexed_draws() {
        const auto& d = main_list().draws;
        return std::count_if(d.begin(), d.end(), [](const RecordingCommandList::Draw& x) { return x.indexed; });
    }
};

// Follows one clip target through three draws: the first creates it, the second goes on in it, the
// third resolves it into the frame. A second, shorter sequence then checks the resolve that comes
// before a draw instead of after it.
TEST_F(D3D12HWDrawTest, ColourClippingResolvesOnceOverTheUnionOfItsDraws) {
    ASSERT_TRUE(create());
    GSTexture12* rt = target();
    D3D12::PipelineState* setup = device->GetColorClipSetupPipeline(false);
    D3D12::PipelineState* finish = device->GetColorClipFinishPipeline(false);
    // Drops what creation recorded, so the pipeline counts below belong to the draws alone.
    main_list().Forget();

    Config a = config(rt);
    a.ps.colclip_hw = 1;
    a.colclip_mode = 1;
    a.drawarea = GSVector4i(0, 0, 8, 8);
    device->RenderHW(a);
    ASSERT_NE(device->ColorClipTarget(), nullptr);
    EXPECT_EQ(device->ColorClipTarget()->GetFormat(), Format::ColorClip);
    EXPECT_EQ(uses(setup), 1u) << "mode 1 starts the clip target from the whole frame";
    EXPECT_EQ(main_list().render_passes.back().rtv,
              static_cast<GSTexture12*>(device->ColorClipTarget())->GetWriteDescriptor().cpu_handle);

    // A later draw goes on in the kept target, its selector forced to the clip form.
    Config b = config(rt);
    // The area touched so far travels in the config: RenderHW widens it in place, and the caller
    // must hand it on to the next draw. This config leaves ps.colclip_hw unset, so the value 1
    // expected below can only come from the device.
    b.colclip_update_area = a.colclip_update_area;
    b.drawarea = GSVector4i(16, 16, 24, 24);
    device->RenderHW(b);
    EXPECT_EQ(device->GetPipelineSelector().ps.colclip_hw, 1u);
    EXPECT_EQ(uses(finish), 0u);

    Config c = config(rt);
    // Mode 3 draws into the clip target and then resolves it, so the last render pass is on the
    // frame and the clip target is gone afterwards.
    c.colclip_mode = 3;
    c.colclip_update_area = b.colclip_update_area;
    c.drawarea = GSVector4i(40, 0, 48, 8);
    device->RenderHW(c);
    EXPECT_EQ(uses(finish), 1u);
    EXPECT_EQ(uses(setup), 1u);
    EXPECT_EQ(device->ColorClipTarget(), nullptr);
    // The union of (0,0,8,8), (16,16,24,24) and (40,0,48,8). The left edge 0 comes only from the
    // first draw and the bottom edge 24 only from the second, so a lost hand-over of the area
    // would show here.
    EXPECT_TRUE(c.colclip_update_area == GSVector4i(0, 0, 48, 24));
    EXPECT_EQ(main_list().scissors.back(), (std::array<s32, 4>{0, 0, 48, 24})) << "the resolve covers the union";
    EXPECT_EQ(main_list().render_passes.back().rtv, rt->GetWriteDescriptor().cpu_handle);

    // Mode 4 resolves a kept target before a draw that goes to the frame itself.
    Config e = config(rt);
    // With the selector bit set and the mode left at its default, the draw gets a clip target and
    // leaves it unresolved, which is the state the next draw has to deal with.
    e.ps.colclip_hw = 1;
    device->RenderHW(e);
    ASSERT_NE(device->ColorClipTarget(), nullptr);
    Config f = config(rt);
    f.colclip_mode = 4;
    f.colclip_update_area = e.colclip_update_area;
    device->RenderHW(f);
    EXPECT_EQ(uses(finish), 2u);
    EXPECT_EQ(device->ColorClipTarget(), nullptr);
    // The resolve has to come first: the draw itself then runs with the clip form off and goes
    // straight to the frame, which already holds the resolved colours.
    EXPECT_EQ(device->GetPipelineSelector().ps.colclip_hw, 0u);
    EXPECT_EQ(main_list().render_passes.back().rtv, rt->GetWriteDescriptor().cpu_handle);
}

// Draws the same geometry three times: with a separate pass that marks the stencil, with one
// barrier and no such pass, and with StencilOne asked for but no barrier to support it.
TEST_F(D3D12HWDrawTest, StencilDestinationAlphaMarksPassingPixelsFirstOrClearsWithABarrier) {
    ASSERT_TRUE(create());
    GSTexture12* rt = target();
    GSTexture12* ds = depth();
    D3D12::PipelineState* datm1 = device->GetConvertPipeline(ShaderConvertRequest::Make(ShaderConvert::DATM_1));
    // Collects only explicit clear commands that touch the stencil. A clear done as a render
    // pass's load operation is recorded in render_passes instead, which is why the first case
    // expects this list to be empty although its stencil is cleared to 0.
    auto stencil_clears = [&] {
        std::vector<RecordingCommandList::DepthClear> v;
        for (const auto& c : main_list().depth_clears)
            if (c.flags & D3D12::ClearFlag::Stencil) v.push_back(c);
        return v;
    };

    main_list().Forget();
    Config c = config(rt);
    c.ds = ds;
    c.destination_alpha = Config::DestinationAlphaMode::Stencil;
    c.datm = 1;
    c.depth.date = 1;
    device->RenderHW(c);
    EXPECT_EQ(uses(datm1), 1u);
    const auto& passes = main_list().render_passes;
    ASSERT_EQ(passes.size(), 2u);
    // The set-up pass writes only the stencil, cleared to 0 first; the draw's pass keeps it.
    EXPECT_EQ(passes[0].rtv, 0u);
    EXPECT_EQ(passes[0].stencil_begin, BA::Clear);
    EXPECT_EQ(passes[0].clear_stencil, 0);
    EXPECT_EQ(passes[0].stencil_end, EA::Preserve);
    // The set-up pass's result must survive between the two passes: its end preserves the stencil
    // and this begin preserves it again. After the draw nothing needs it, so it is discarded.
    EXPECT_EQ(passes[1].stencil_begin, BA::Preserve);
    EXPECT_EQ(passes[1].stencil_end, EA::Discard);
    EXPECT_TRUE(stencil_clears().empty());

    // With one barrier the draw keeps the stencil itself: no set-up, the stencil starts at 1 in the area.
    main_list().Forget();
    Config one = config(rt);
    one.ds = ds;
    one.destination_alpha = Config::DestinationAlphaMode::StencilOne;
    one.datm = 1;
    one.depth.date = one.depth.date_one = 1;
    one.drawarea = GSVector4i(8, 8, 32, 32);
    one.require_one_barrier = true;
    device->RenderHW(one);
    EXPECT_EQ(uses(datm1), 0u);
    ASSERT_EQ(stencil_clears().size(), 1u);
    EXPECT_EQ(stencil_clears()[0].stencil, 1);
    EXPECT_EQ(stencil_clears()[0].cpu, ds->GetWriteDescriptor().cpu_handle);
    // Only the draw area is set to 1; stencil values outside (8,8)-(32,32) are left as they were.
    EXPECT_EQ(stencil_clears()[0].rect, (D3D12::Rect{8, 8, 32, 32}));
    EXPECT_EQ(main_list().render_passes.back().stencil_begin, BA::Preserve);
    EXPECT_EQ(main_list().render_passes.back().stencil_end, EA::Preserve);
    // RenderHW may rewrite the mode in the caller's config. Here it must stay, while the last case
    // below expects it to be changed to Stencil.
    EXPECT_EQ(one.destination_alpha, Config::DestinationAlphaMode::StencilOne);
    // The stencil test clears what it passes.
    const D3D12::DepthStencilDesc& dss = ledger.device->graphics_pipelines.back().depth_stencil_state;
    EXPECT_TRUE(dss.stencil_enable);
    // A pixel starts at 1 and the first fragment that passes sets it to 0, so later fragments on
    // that pixel no longer find the 1. That is how a single draw lets one fragment through per
    // pixel.
    EXPECT_EQ(dss.front_face.pass_op, D3D12::StencilOp::Zero);

    // Without a barrier StencilOne is the plain stencil test.
    main_list().Forget();
    // A copy taken after the draw still asks for StencilOne, as checked above, so dropping the
    // barrier is the only change between the two draws.
    Config two = one;
    two.require_one_barrier = false;
    device->RenderHW(two);
    EXPECT_EQ(uses(datm1), 1u);
    EXPECT_TRUE(stencil_clears().empty());
    EXPECT_EQ(two.destination_alpha, Config::DestinationAlphaMode::Stencil);
}

// Splits one draw of six triangles into three groups with a barrier before each, and runs once per
// barrier model, each time on a new device.
TEST_F(D3D12HWDrawTest, AFullBarrierDrawsEachGroupAfterABarrierInBothModels) {
    for (const bool enhanced : {false, true}) {
        SCOPED_TRACE(enhanced ? "enhanced" : "legacy");
        // Both switches are set before create(), so the new device is built with them.
        GSConfig.OverrideTextureBarriers = 1;
        ledger.features.enhanced_barriers = enhanced;
        ASSERT_TRUE(create());
        ASSERT_TRUE(device->Features().texture_barrier);
        GSTexture12* rt = target(GSTexture::RenderTarget | GSTexture::Feedback);
        // Groups are counted in primitives, not indices: 2 triangles of 3 indices give the 6
        // indices expected per draw, at base, base + 6 and base + 12.
        const u64 groups[3] = {2, 2, 2};
        Config c = config(rt, 18);
        c.ps.fbmask = 1;
        c.tex = rt;
        c.tex_hazard = Config::TextureHazard::RT;
        c.require_full_barrier = true;
        c.barrier_draw_list = groups;
        main_list().Forget();
        // The counter is compared as a difference, so barriers counted before this draw, in
        // creation or the other round, do not matter.
        const double barriers = perf.counters[GSPerfCounters::Barriers];
        device->RenderHW(c);

        // The draw's indices are placed somewhere in the index stream, so the starts are measured
        // from the base the device reports after the draw.
        const u32 base = device->GetBaseIndex();
        const auto& draws = main_list().draws;
        ASSERT_EQ(draws.size(), 3u);
        for (u32 i = 0; i < 3; i++) {
            EXPECT_EQ(draws[i].count, 6u);
            EXPECT_EQ(draws[i].start, base + 6 * i);
        }
        EXPECT_EQ(perf.counters[GSPerfCounters::Barriers] - barriers, 3.0);
        EXPECT_TRUE(main_list().texture_copies.empty()) << "the target is read in place";
        // The view used for reading the bound target depends on the model: the ordinary shader
        // view with enhanced barriers, the separate feedback view with legacy ones.
        const D3D12DescriptorHandle& feedback = enhanced ? rt->GetSRVDescriptor() : rt->GetFBLDescriptor();
        EXPECT_EQ(device->GetTFXTexture(2), feedback);
        EXPECT_EQ(device->GetTFXTexture(0), feedback) << "the texture hazard samples it too";
        if (enhanced) {
            ASSERT_EQ(main_list().texture_barriers.size(), 3u);
            const D3D12::TextureBarrier& b = main_list().texture_barriers[0][0];
            EXPECT_EQ(b.resource, rt->GetResource());
            // The layout is the same on both sides, so the barrier only orders and flushes:
            // earlier target writes become visible to the pixel shader's reads while the texture
            // stays usable as both.
            EXPECT_EQ(b.layout_before, D3D12::Layout::Common);
            EXPECT_EQ(b.layout_after, D3D12::Layout::Common);
            EXPECT_EQ(b.access_after, D3D12::Access::RenderTarget | D3D12::Access::ShaderResource);
            EXPECT_EQ(b.sync_before, D3D12::Sync::RenderTarget | D3D12::Sync::PixelShading);
        } else {
            const auto& all = main_list().barriers;
            // Legacy barriers have no such form, so an aliasing barrier naming the target does the
            // work, one per group. Filtering by kind and resource leaves out other transitions in
            // the same list.
            EXPECT_EQ(std::count_if(all.begin(), all.end(),
                                    [&](const D3D12::ResourceBarrier& b) {
                                        return b.kind == D3D12::ResourceBarrier::Kind::Aliasing &&
                                               b.resource == rt->GetResource();
                                    }),
                      3);
        }
        // The barrier model belongs to the device, so the next round needs a new one.
        recreate();
    }
}

// When the target cannot be read in place, the draw samples a temporary copy. Each case fixes
// which boxes are copied, so that no more than the draw and its sampling need is moved.
TEST_F(D3D12HWDrawTest, WithoutTextureBarriersADrawReadingItsTargetCopiesWhatItDrawsAndSamples) {
    // The expected boxes are written left, top, front, right, bottom, back, in the order the
    // copies are recorded: the draw area before the sample area.
    struct Case {
        const char* what;
        Config::TextureHazard hazard;
        GSVector4i drawarea, samplearea;
        std::vector<D3D12::Box> copies;
    };
    // In the last case (1,1,6,6) grows to (0,0,8,8) and (50,50,60,62) to (48,48,60,64): left and
    // top go down to a multiple of four, right and bottom up. The two boxes hold 64 + 192 = 256
    // pixels, where their union would hold 3840.
    const Case cases[] = {
        {"no hazard: the draw area only", Config::TextureHazard::None, {8, 8, 24, 24}, {0, 0, 64, 64},
         {{8, 8, 0, 24, 24, 1}}},
        {"overlapping areas: their union", Config::TextureHazard::RT, {8, 8, 24, 24}, {8, 8, 24, 28},
         {{8, 8, 0, 24, 28, 1}}},
        {"far apart: each widened to fours", Config::TextureHazard::RT, {1, 1, 6, 6}, {50, 50, 60, 62},
         {{0, 0, 0, 8, 8, 1}, {48, 48, 0, 60, 64, 1}}},
    };
    GSConfig.OverrideTextureBarriers = 0;
    ASSERT_TRUE(create());
    ASSERT_FALSE(device->Features().texture_barrier);
    GSTexture12* rt = target();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Config c = config(rt);
        c.ps.fbmask = 1;
        c.require_one_barrier = true;
        c.tex_hazard = k.hazard;
        if (k.hazard == Config::TextureHazard::RT) c.tex = rt;
        c.drawarea = k.drawarea;
        c.samplearea = k.samplearea;
        main_list().Forget();
        // Read anew for each case, since every round leaves one more texture in the pool.
        const size_t pooled = device->GetTexturePoolSize();
        device->RenderHW(c);
        const auto& copies = main_list().texture_copies;
        ASSERT_EQ(copies.size(), k.copies.size());
        for (size_t i = 0; i < copies.size(); i++) {
            EXPECT_EQ(copies[i].box, k.copies[i]);
            EXPECT_EQ(copies[i].src.resource, rt->GetResource());
            // The copy lands at the same coordinates it came from, so the shader can address the
            // copy with the target's own pixel positions.
            EXPECT_EQ(copies[i].x, k.copies[i].left);
            EXPECT_EQ(copies[i].y, k.copies[i].top);
        }
        // The draw samples the copy, which goes back to the pool afterwards.
        EXPECT_NE(device->GetTFXTexture(2), device->GetDummyTexture()->GetSRVDescriptor());
        // Neither the dummy nor the target itself, so the slot must hold the copy.
        EXPECT_NE(device->GetTFXTexture(2), rt->GetSRVDescriptor());
        if (k.hazard == Config::TextureHazard::RT) {
            EXPECT_EQ(device->GetTFXTexture(0), device->GetTFXTexture(2));
        }
        EXPECT_EQ(device->GetTexturePoolSize(), pooled + 1) << "a texture used this frame is not handed out again";
        EXPECT_EQ(indexed_draws(), 1u);
    }
}

// One triangle goes in as 3 indices and comes out as 13 triangles, so 39 vertices, in a draw
// without indices. The vertex shader does the expansion and fetches its input itself.
TEST_F(D3D12HWDrawTest, AnAntialiasedTriangleExpandsToThirteenTriangles) {
    GSConfig.HWAA1 = true;
    GSConfig.OverrideTextureBarriers = 1;
    ASSERT_TRUE(create());
    ASSERT_TRUE(device->Features().aa1_vertex_expand);
    Config c = config(target(), 3);
    c.vs.expand = static_cast<u8>(Config::VSExpand::TriangleAA1);
    main_list().Forget();
    // Noted before the draw to show that nothing is added to the index stream.
    const u32 index_offset = device->GetIndexStreamBuffer().GetCurrentOffset();
    device->RenderHW(c);
    ASSERT_EQ(main_list().draws.size(), 1u);
    EXPECT_EQ(main_list().draws[0], (RecordingCommandList::Draw{39, 0, 0, false}));
    EXPECT_EQ(device->GetIndexStreamBuffer().GetCurrentOffset(), index_offset) << "the indices go to the shader";
    const auto vs = std::find_if(ledger.compiles.begin(), ledger.compiles.end(),
                                 [](const PlatformLedger::Compile& k) { return k.entry == "vs_main_expand"; });
    ASSERT_NE(vs, ledger.compiles.end());
    ASSERT_FALSE(vs->macros.empty());
    EXPECT_EQ(vs->macros[0], (std::pair<std::string, std::string>{"DX12", "1"}));
    // The expansion kind is compiled into the vertex shader, so each kind has a variant of its
    // own.
    EXPECT_NE(std::find(vs->macros.begin(), vs->macros.end(), std::pair<std::string, std::string>{"VS_EXPAND", "5"}),
              vs->macros.end());
    // With no input elements the pipeline has no vertex layout; the shader reads vertices and
    // indices as buffers.
    EXPECT_EQ(ledger.device->graphics_pipelines.back().num_input_elements, 0u);
}

// Checks that a pending clear or invalidation becomes the load operation of the next render pass
// rather than a separate command, first on plain targets and then on a new clip target.
TEST_F(D3D12HWDrawTest, RenderPassesLoadTargetsByTheirPendingStateAndTheClipTargetScalesItsClear) {
    ASSERT_TRUE(create());
    GSTexture12* rt = target();
    GSTexture12* ds = depth();
    // The packed colour has red in its lowest byte: 0x99, 0x66, 0x33 and 0xFF become 0.6, 0.4, 0.2
    // and 1.0.
    device->ClearRenderTarget(rt, 0xFF336699u);
    device->ClearDepth(ds, 0.5f);
    Config c = config(rt);
    c.ds = ds;
    main_list().Forget();
    device->RenderHW(c);
    ASSERT_EQ(main_list().render_passes.size(), 1u);
    const D3D12::RenderPassDesc& p = main_list().render_passes[0];
    EXPECT_EQ(p.colour_begin, BA::Clear);
    EXPECT_EQ(p.colour_end, EA::Preserve);
    EXPECT_FLOAT_EQ(p.clear_colour[0], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(p.clear_colour[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(p.clear_colour[2], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(p.clear_colour[3], 1.0f);
    EXPECT_EQ(p.depth_begin, BA::Clear);
    EXPECT_EQ(p.clear_depth, 0.5f);
    // This draw does not use the stencil, so its contents are neither loaded nor stored.
    EXPECT_EQ(p.stencil_begin, BA::Discard);
    EXPECT_EQ(p.stencil_end, EA::Discard);
    // The clear has been carried out by the pass. Were the state still Cleared, a later pass would
    // wipe the drawing.
    EXPECT_EQ(rt->GetState(), GSTexture::State::Dirty);

    // The same targets again: the pass stays open.
    device->RenderHW(c);
    EXPECT_EQ(main_list().render_passes.size(), 1u);
    EXPECT_EQ(indexed_draws(), 2u);

    // A new clip target takes the frame's pending clear, at 1/257 of its range.
    GSTexture12* frame = target();
    device->ClearRenderTarget(frame, 0xFF336699u);
    // An invalidated target has no contents worth loading, which is why the pass below begins its
    // depth with Discard.
    device->InvalidateRenderTarget(ds);
    Config clip = config(frame);
    clip.ds = ds;
    clip.ps.colclip_hw = 1;
    main_list().Forget();
    device->RenderHW(clip);
    // A single pass: the pending clear supplies the starting contents, so no set-up pass has to
    // copy the frame.
    ASSERT_EQ(main_list().render_passes.size(), 1u);
    const D3D12::RenderPassDesc& q = main_list().render_passes[0];
    EXPECT_EQ(q.rtv, static_cast<GSTexture12*>(device->ColorClipTarget())->GetWriteDescriptor().cpu_handle);
    EXPECT_EQ(q.colour_begin, BA::Clear);
    // Red is 0.6 / 257, about 0.0023. Only the colour channels are scaled; alpha keeps its full
    // 1.0.
    EXPECT_FLOAT_EQ(q.clear_colour[0], 0x99 / 255.0f / 257.0f);
    EXPECT_FLOAT_EQ(q.clear_colour[2], 0x33 / 255.0f / 257.0f);
    EXPECT_FLOAT_EQ(q.clear_colour[3], 1.0f);
    EXPECT_EQ(q.depth_begin, BA::Discard);
    EXPECT_EQ(frame->GetState(), GSTexture::State::Cleared) << "the frame itself keeps its clear";
}

// A draw without a colour target could open a pass of its own. Staying in the open one saves that,
// but the pipeline must then match the colour target still bound, so the selector's rt is 1
// although the config has none.
TEST_F(D3D12HWDrawTest, ADepthOnlyDrawKeepsTheOpenPassesColourTarget) {
    ASSERT_TRUE(create());
    GSTexture12* rt = target();
    GSTexture12* ds = depth();
    Config c = config(rt);
    c.ds = ds;
    main_list().Forget();
    device->RenderHW(c);
    Config d = config(nullptr);
    d.ds = ds;
    device->RenderHW(d);
    EXPECT_EQ(main_list().render_passes.size(), 1u);
    EXPECT_EQ(device->GetPipelineSelector().rt, 1u);
    EXPECT_EQ(indexed_draws(), 2u);
}

// Destination alpha through an image of primitive IDs: a set-up pass fills the image, the geometry
// is drawn into it once, then the real draw tests against it. The second half makes the image's
// allocation fail.
TEST_F(D3D12HWDrawTest, PrimitiveIDDestinationAlphaDrawsTheImageFirst) {
    ASSERT_TRUE(create());
    GSTexture12* rt = target();
    GSTexture12* ds = depth();
    Config c = config(rt);
    c.ds = ds;
    c.destination_alpha = Config::DestinationAlphaMode::PrimIDTracking;
    c.ps.date = 1;
    c.datm = 1;
    // The second pass is not enabled here, yet its selector must be switched to the image test
    // along with the main one, as checked below.
    c.alpha_second_pass.ps.date = 1;
    main_list().Forget();
    const size_t pooled = device->GetTargetPoolSize();
    device->RenderHW(c);
    EXPECT_EQ(uses(device->GetDATEImageSetupPipeline(true, 1)), 1u);
    EXPECT_EQ(indexed_draws(), 2u) << "the image's draw, then the draw tested against it";
    const auto& made = ledger.device->graphics_pipelines;
    // The image's pipeline is recognised by its single R32Float target and its minimum blend,
    // which keeps the lowest ID written to each pixel whatever order the fragments arrive in.
    const auto image_pipeline = std::find_if(made.begin(), made.end(), [](const D3D12::GraphicsPipelineDesc& d) {
        return d.num_render_targets == 1 && d.rtv_formats[0] == DXGI::R32Float &&
               d.blend_state.render_target[0].blend_op == D3D12::Blend::OpMin;
    });
    ASSERT_NE(image_pipeline, made.end());
    EXPECT_EQ(image_pipeline->blend_state.render_target[0].write_mask, 1);
    // The image's draw must leave depth alone, or the real draw would be tested against depth that
    // its own geometry had just written.
    EXPECT_FALSE(image_pipeline->depth_stencil_state.depth_write_mask);
    EXPECT_EQ(device->GetPipelineSelector().ps.date, 3u);
    EXPECT_EQ(c.alpha_second_pass.ps.date, 3u);
    EXPECT_EQ(device->GetTargetPoolSize(), pooled + 1) << "the image goes back to the pool";

    // No image: nothing is drawn and nothing is kept.
    ledger.device->fail_resources_from = ledger.device->resource_calls;
    // The image from the first half is still in the pool and could be reused without any
    // allocation, so the pool is emptied to force the failure.
    device->PurgePool();
    Config d = config(rt);
    d.ds = ds;
    d.destination_alpha = Config::DestinationAlphaMode::PrimIDTracking;
    d.ps.date = 2;
    LogCapture log;
    main_list().Forget();
    device->RenderHW(d);
    EXPECT_TRUE(log.contains("D3D12: Failed to allocate DATE image, aborting draw."));
    EXPECT_EQ(indexed_draws(), 0u);
    // Both pools were just emptied and must still be empty: the aborted draw has put nothing into
    // them.
    EXPECT_EQ(device->GetTargetPoolSize(), 0u);
    EXPECT_EQ(device->GetTexturePoolSize(), 0u);
}

// The pixel shader writes colour through an unordered view, so fixed-function blending, the write
// mask and the render target all have to drop out of the pipeline selector.
TEST_F(D3D12HWDrawTest, AnOrderedAccessColourDrawWritesThroughTheUnorderedView) {
    ASSERT_TRUE(create());
    GSTexture12* rt = target(GSTexture::RenderTarget | GSTexture::RWTexture);
    device->ClearRenderTarget(rt, 0x80402010u);
    Config c = config(rt);
    c.ps.rov_color = 1;
    c.blend.enable = 1;
    c.blend.src_factor = 6;
    c.blend.dst_factor = 7;
    // Blend and mask are set so that their absence from the selector means something: the key must
    // come out as 0 and the mask as 0xF, not 0x7.
    c.colormask = 0x7;
    main_list().Forget();
    device->RenderHW(c);
    EXPECT_EQ(rt->GetResourceState(), RS::PixelUnorderedAccess);
    EXPECT_EQ(device->GetTFXTexture(5), rt->GetUAVDescriptor());
    EXPECT_EQ(device->GetPipelineSelector().bs.key, 0u);
    EXPECT_EQ(device->GetPipelineSelector().cms, 0xF);
    EXPECT_EQ(device->GetPipelineSelector().rt, 0u);
    ASSERT_FALSE(main_list().render_passes.empty());
    EXPECT_EQ(main_list().render_passes.back().rtv, 0u) << "no render target is bound";
    // The shader blends with the target's contents: its pending clear is carried out first.
    ASSERT_EQ(main_list().colour_clears.size(), 1u);
    EXPECT_EQ(main_list().colour_clears[0].cpu, rt->GetWriteDescriptor().cpu_handle);
    EXPECT_EQ(perf.counters[GSPerfCounters::OrderedAccessDraws], 1.0);
}

// One config with both extra passes enabled gives three draws and three pipelines, made in the
// order main, second blend, second alpha; the indices from made onwards rely on that order.
TEST_F(D3D12HWDrawTest, SecondPassesDrawAgainWithTheirOwnSelectors) {
    ASSERT_TRUE(create());
    GSTexture12* rt = target();
    Config c = config(rt);
    c.blend.enable = 1;
    c.blend.src_factor = 6;
    c.blend.dst_factor = 7;
    c.blend_multi_pass.enable = 1;
    c.blend_multi_pass.blend.enable = 1;
    c.blend_multi_pass.blend.op = 3;
    c.blend_multi_pass.blend.src_factor = 14;
    c.blend_multi_pass.blend.dst_factor = 14;
    c.blend_multi_pass.blend_hw = 2;
    c.alpha_second_pass.enable = 1;
    // Copied once the main selector is final, so the alpha pass differs from it only by the test
    // set next.
    c.alpha_second_pass.ps = c.ps;
    c.alpha_second_pass.ps.atst = 2;
    c.alpha_second_pass.colormask = 0x8;
    c.alpha_second_pass.ps_aref = 0.75f;
    main_list().Forget();
    const size_t made = ledger.device->graphics_pipelines.size();
    device->RenderHW(c);
    EXPECT_EQ(indexed_draws(), 3u);
    EXPECT_EQ(ledger.device->graphics_pipelines.size(), made + 3);
    const auto& multi = ledger.device->graphics_pipelines[made + 1].blend_state.render_target[0];
    EXPECT_EQ(multi.blend_op, D3D12::Blend::OpMax) << "operation 3 is the larger term, as on Vulkan";
    EXPECT_EQ(ledger.device->graphics_pipelines[made + 2].blend_state.render_target[0].write_mask, 0x8);
    // The second reference is written into the caller's own constants, as the last component of
    // FogColor_AREF, and only that block is bound again.
    EXPECT_EQ(c.cb_ps.FogColor_AREF[3], 0.75f);
    EXPECT_EQ(main_list().count("SetGraphicsRootConstantBufferView"), 3u) << "both blocks, then the new reference";
}

// Covers the caches from three sides: an equal selector reuses its pipeline, a failed shader is
// remembered as failed, and the key takes in every byte of the selector.
TEST_F(D3D12HWDrawTest, PipelinesAreMadeOncePerSelectorAndAFailedShaderIsNotTriedAgain) {
    ASSERT_TRUE(create());
    GSTexture12* rt = target();
    Config c = config(rt);
    // Creation compiles shaders too; the search below starts after them to find the one made for
    // this draw.
    const size_t at_creation = ledger.compiles.size();
    device->RenderHW(c);
    const size_t compiles = ledger.compiles.size(), pipelines = ledger.device->graphics_pipelines.size();
    device->RenderHW(c);
    EXPECT_EQ(ledger.compiles.size(), compiles);
    EXPECT_EQ(ledger.device->graphics_pipelines.size(), pipelines);
    const auto ps = std::find_if(ledger.compiles.begin() + long(at_creation), ledger.compiles.end(),
                                 [](const PlatformLedger::Compile& k) { return k.entry == "ps_main"; });
    ASSERT_NE(ps, ledger.compiles.end());
    // The count is exact and the entries below are checked by position, so adding, removing or
    // reordering a shader macro means updating these lines.
    ASSERT_EQ(ps->macros.size(), 67u);
    EXPECT_EQ(ps->macros[0], (std::pair<std::string, std::string>{"DX12", "1"}));
    EXPECT_EQ(ps->macros[2], (std::pair<std::string, std::string>{"PS_HAS_CONSERVATIVE_DEPTH", "1"}));
    EXPECT_EQ(ps->macros[3], (std::pair<std::string, std::string>{"PS_DEPTH_FEEDBACK_SUPPORT", "2"}));

    // A blend that changes nothing is dropped with the second colour output.
    Config one = config(rt);
    one.blend.enable = 1;
    one.blend.src_factor = 14;
    one.blend.dst_factor = 15;
    one.colormask = 0x7;
    device->RenderHW(one);
    // Without blending nothing consumes a second colour output, so the shader is also compiled
    // without it.
    EXPECT_FALSE(ledger.device->graphics_pipelines.back().blend_state.render_target[0].blend_enable);
    EXPECT_EQ(ledger.compiles.back().entry, "ps_main");
    EXPECT_NE(std::find(ledger.compiles.back().macros.begin(), ledger.compiles.back().macros.end(),
                        std::pair<std::string, std::string>{"PS_NO_COLOR1", "1"}),
              ledger.compiles.back().macros.end());

    // A pixel shader that does not compile skips its draws, and is not compiled again.
    ledger.fail_macro = "PS_FOG";
    Config bad = config(rt);
    bad.ps.fog = 1;
    main_list().Forget();
    device->RenderHW(bad);
    // Taken after the first failure, so the count includes that one attempt and the second draw
    // must add nothing to it.
    const size_t after = ledger.compiles.size();
    device->RenderHW(bad);
    EXPECT_EQ(ledger.compiles.size(), after);
    EXPECT_EQ(indexed_draws(), 0u);
    D3D12TFXPipelineSelector sel = device->GetPipelineSelector();
    // The bind reports failure for a selector whose shader failed, which is how the draws come to
    // be skipped.
    EXPECT_FALSE(device->BindTFXPipeline(sel));

    // Two selectors apart only in a byte nothing reads are two pipelines.
    const size_t count = device->GetTFXPipelineCount();
    D3D12TFXPipelineSelector a = device->GetPipelineSelector(), b = a;
    // Turning fog off makes this the first draw's selector again, whose pipeline already exists.
    a.ps.fog = 0;
    b = a;
    // The key is the raw bytes, padding included. Selectors must therefore start zeroed, or equal
    // settings would produce separate pipelines.
    b.pad[4] = 1;
    EXPECT_TRUE(device->BindTFXPipeline(a));
    EXPECT_TRUE(device->BindTFXPipeline(b));
    EXPECT_EQ(device->GetTFXPipelineCount(), count + 1) << "a is the first draw's pipeline";
}

} // namespace
