// GSDevice12's utility drawing over a recording platform: render-pass load operations, the rectangle
// passes and their pipelines, copies with pending clears, sharpening and mipmaps.
#include "GS/Renderers/DX12/GSDownloadTexture12.h"

#include <cstring>
#include "tests/GS/Renderers/DX12/d3d12_device_fixture.h"

namespace {

using namespace d3d12_test;
using BA = D3D12::BeginAccess;

using DrawTest = DeviceTest;

// Discard is expected where the draw writes every channel of every pixel, since nothing old can
// then survive. Half the width (0..32 of 64) or a partial mask such as 0x5 leaves old contents
// visible, so those passes must preserve. A pending clear takes priority over preserving: the last
// case has the same mask and rectangle as the third and differs in the clear alone.
TEST_F(DrawTest, AFullMaskConversionOverTheWholeTargetDiscardsAndOthersKeepOrClear) {
    ASSERT_TRUE(create());
    auto src = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 64, 64);
    auto dst = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 64, 64);
    struct Case {
        u8 mask;
        GSVector4 rect;
        bool pending_clear;
        BA begin;
    };
    const Case cases[] = {
        {0xF, GSVector4(0, 0, 64, 64), false, BA::Discard},
        {0xF, GSVector4(0, 0, 32, 64), false, BA::Preserve},
        {0x5, GSVector4(0, 0, 64, 64), false, BA::Preserve},
        {0x5, GSVector4(0, 0, 64, 64), true, BA::Clear},
    };
    for (const Case& c : cases) {
        // The pass left open by the previous case is closed here. StretchRect would otherwise
        // carry on in it for the same target, and no new pass would be recorded to check.
        device->EndRenderPass();
        // SetClearColor only marks the texture. The clear itself is carried out by the load
        // operation of the next pass that binds it.
        if (c.pending_clear) dst->SetClearColor(0xFF00FF00u);
        main_list().Forget();
        device->StretchRect(src.get(), GSVector4(0.0f, 0.0f, 1.0f, 1.0f), dst.get(), c.rect,
                            ShaderConvertRequest::Make(ShaderConvert::COPY, c.mask), false);
        ASSERT_EQ(main_list().render_passes.size(), 1u);
        EXPECT_EQ(main_list().render_passes[0].colour_begin, c.begin);
        // A colour conversion binds no depth target, so the depth side of the pass must stay
        // unused.
        EXPECT_EQ(main_list().render_passes[0].depth_begin, BA::NoAccess);
        if (c.pending_clear) {
            // Red sits in the lowest byte: 0xFF00FF00 unpacks to red 00, green FF, blue 00 and
            // alpha FF, which gives {0, 1, 0, 1}.
            EXPECT_EQ(main_list().render_passes[0].clear_colour, (std::array<float, 4>{0, 1, 0, 1}));
        }
        ASSERT_EQ(main_list().draws.size(), 1u);
        EXPECT_EQ(main_list().draws[0].count, 4u);
        // Masked copies have one pipeline per write mask, laid out from index 40: mask 0x5 uses 45
        // and mask 0xF uses 55.
        EXPECT_EQ(device->GetCurrentPipeline(), device->GetConvertPipelineAt(40 + c.mask));
        // Dirty after the draw also means that the pending clear has been used up, so a later pass
        // will not clear again and wipe the result.
        EXPECT_EQ(dst->GetState(), GSTexture::State::Dirty);
    }
}

// Load operations are fixed when a pass begins, so a clear requested while the target is already
// bound cannot be slipped into the open pass. The device has to end that pass and begin another on
// the same target.
TEST_F(DrawTest, BindingAPendingClearTargetInAnOpenPassEndsItAndTheNextPassClears) {
    ASSERT_TRUE(create());
    auto src = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 16, 16);
    auto dst = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 16, 16);
    // Mask 0x3 and an 8x8 rectangle in a 16x16 target rule out a discard, so the Clear seen below
    // can come only from the pending colour.
    const auto copy = ShaderConvertRequest::Make(ShaderConvert::COPY, 0x3);
    device->StretchRect(src.get(), GSVector4(0.0f, 0.0f, 1.0f, 1.0f), dst.get(), GSVector4(0, 0, 8, 8), copy, false);
    ASSERT_TRUE(device->InRenderPass());
    // The first stretch's own pass is dropped from the record here, so the counts below belong to
    // the second stretch alone.
    main_list().Forget();
    dst->SetClearColor(0xFFFFFFFFu);
    device->StretchRect(src.get(), GSVector4(0.0f, 0.0f, 1.0f, 1.0f), dst.get(), GSVector4(0, 0, 8, 8), copy, false);
    EXPECT_EQ(main_list().count("EndRenderPass"), 1u);
    ASSERT_EQ(main_list().render_passes.size(), 1u);
    EXPECT_EQ(main_list().render_passes[0].colour_begin, BA::Clear);
    EXPECT_EQ(main_list().render_passes[0].clear_colour, (std::array<float, 4>{1, 1, 1, 1}));

    // The same target with nothing pending keeps the pass.
    main_list().Forget();
    device->StretchRect(src.get(), GSVector4(0.0f, 0.0f, 1.0f, 1.0f), dst.get(), GSVector4(0, 0, 8, 8), copy, false);
    EXPECT_EQ(main_list().count("EndRenderPass"), 0u);
    EXPECT_TRUE(main_list().render_passes.empty());
}

// Sixteen entries select CLUT_4 and 256 entries select CLUT_8. The palette is written as a row one
// pixel high, so the target's width equals the entry count.
TEST_F(DrawTest, PalettePassesPickTheirShaderBySize) {
    ASSERT_TRUE(create());
    auto src = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 64, 64);
    for (u32 size : {16u, 256u}) {
        auto clut = texture(GSTexture::RenderTarget, GSTexture::Format::Color, static_cast<int>(size), 1);
        main_list().Forget();
        device->UpdateCLUTTexture(src.get(), 1.0f, 0, 0, clut.get(), 0, size);
        const ShaderConvert want = size == 16 ? ShaderConvert::CLUT_4 : ShaderConvert::CLUT_8;
        EXPECT_EQ(device->GetCurrentPipeline(), device->GetConvertPipeline(ShaderConvertRequest::Make(want)));
        ASSERT_FALSE(main_list().root_constants.empty());
        // Root constants are recorded as 32-bit values, so the palette pass passes 32 bytes. A
        // change to the shader's constant block has to change this count too.
        EXPECT_EQ(main_list().root_constants[0].second.size(), 8u);
    }
}

// Three outcomes of CopyRect are covered: a cleared source hands its clear on, an unsupported
// depth copy records nothing, and an ordinary copy goes through the command list.
TEST_F(DrawTest, CopiesOfPendingClearsCarryTheClearInsteadOfCopying) {
    ASSERT_TRUE(create());
    auto src = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 32, 32);
    auto dst = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 32, 32);
    src->SetClearColor(0x80402010u);
    main_list().Forget();
    device->CopyRect(src.get(), dst.get(), {0, 0, 32, 32}, 0, 0);
    // Both copy commands are counted because a whole-texture copy could use either one. The sum
    // must be zero, since the source's memory does not hold the clear colour yet and copying it
    // would move stale pixels.
    EXPECT_EQ(main_list().count("CopyResource") + main_list().count("CopyTextureRegion"), 0u);
    EXPECT_EQ(dst->GetState(), GSTexture::State::Cleared);
    EXPECT_EQ(dst->GetClearColor(), 0x80402010u);

    // A depth copy between sizes cannot be made without programmable sample positions.
    auto ds = texture(GSTexture::DepthStencilTarget, GSTexture::Format::DepthStencil, 32, 32);
    auto ds2 = texture(GSTexture::DepthStencilTarget, GSTexture::Format::DepthStencil, 64, 64);
    main_list().Forget();
    device->CopyRect(ds.get(), ds2.get(), {0, 0, 32, 32}, 0, 0);
    // The list must be entirely empty, barriers included: the refusal has to come before either
    // texture changes state.
    EXPECT_TRUE(main_list().calls.empty());

    // A plain copy moves both textures and copies the region.
    auto a = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 32, 32);
    auto b = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 32, 32);
    main_list().Forget();
    device->CopyRect(a.get(), b.get(), {4, 4, 12, 12}, 8, 8);
    ASSERT_EQ(main_list().texture_copies.size(), 1u);
    // The rectangle's right and bottom edges are exclusive, and the box adds a depth range of 0 to
    // 1. Here {4, 4, 12, 12} is an 8x8 block, which lands at 8..16 in the destination.
    EXPECT_EQ(main_list().texture_copies[0].box, (D3D12::Box{4, 4, 0, 12, 12, 1}));
    // Unlike the sharpening and readback paths below, CopyRect leaves both textures in their copy
    // states, so the next use has to transition them.
    EXPECT_EQ(a->GetResourceState(), RS::CopySource);
    EXPECT_EQ(b->GetResourceState(), RS::CopyDest);
}

// Group counts round up so that a partial group still covers the edge: 1920 / 16 is exactly 120,
// while 1080 / 16 is 67.5 and becomes 68. Rounding down would leave the bottom 8 rows unwritten.
TEST_F(DrawTest, SharpeningDispatchesSixteenPixelGroups) {
    ASSERT_TRUE(create());
    auto src = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 1920, 1080);
    // Compute shaders write through an unordered access view, which is why the destination is an
    // RWTexture and not a render target.
    auto dst = texture(GSTexture::RWTexture, GSTexture::Format::Color, 1920, 1080);
    main_list().Forget();
    ASSERT_TRUE(device->DoCAS(src.get(), dst.get(), true, {}));
    ASSERT_EQ(main_list().dispatches.size(), 1u);
    EXPECT_EQ(main_list().dispatches[0], (std::array<u32, 3>{120, 68, 1}));
    EXPECT_EQ(src->GetResourceState(), RS::RenderTarget) << "the source goes back";
    // The destination is left in its compute write state, so whoever samples it next must
    // transition it.
    EXPECT_EQ(dst->GetResourceState(), RS::ComputeUnorderedAccess);
}

// Each level is drawn from the one above it. With three levels the sizes are 64, 32 and 16, and
// since level 0 is the source there are two draws.
TEST_F(DrawTest, MipmapsAreDrawnLevelByLevel) {
    ASSERT_TRUE(create());
    auto t = texture(GSTexture::Texture, GSTexture::Format::Color, 64, 64, 3);
    // The starting state is set explicitly so that the check after GenerateMipmap shows the
    // texture coming back to where it was.
    t->TransitionToState(RS::PixelShaderResource);
    main_list().Forget();
    const u32 rtvs = device->GetRTVHeapManager().GetAllocatedCount();
    t->GenerateMipmap();
    ASSERT_EQ(main_list().draws.size(), 2u);
    // Each generated level is overwritten completely, so its old contents are discarded before the
    // draw, once per level.
    EXPECT_EQ(main_list().count("DiscardResource"), 2u);
    ASSERT_GE(main_list().viewports.size(), 2u);
    EXPECT_EQ(main_list().viewports[0], (std::pair<float, float>{32, 32}));
    EXPECT_EQ(main_list().viewports[1], (std::pair<float, float>{16, 16}));
    EXPECT_EQ(t->GetResourceState(), RS::PixelShaderResource);
    // One temporary render target view is made per generated level. The recorded commands still
    // refer to them, so they cannot be freed as soon as GenerateMipmap returns.
    EXPECT_EQ(device->GetRTVHeapManager().GetAllocatedCount(), rtvs + 2) << "views go once the frame has passed";
    // Submitting and waiting completes the frame's fence, which lets the deferred views go and
    // brings the count back to its starting value.
    device->ExecuteCommandListAndWait();
    EXPECT_EQ(device->GetRTVHeapManager().GetAllocatedCount(), rtvs);
}

// A command list cannot be submitted with a render pass open, so the pass is ended, the list goes
// out and the pass is reopened on the new list. Draws already made are in the target by then, so
// the reopened pass must preserve them.
TEST_F(DrawTest, ASubmissionInsideAPassOpensAPreservingPassOnTheNextList) {
    ASSERT_TRUE(create());
    auto src = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 16, 16);
    auto dst = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 16, 16);
    device->StretchRect(src.get(), GSVector4(0.0f, 0.0f, 1.0f, 1.0f), dst.get(), GSVector4(0, 0, 8, 8),
                        ShaderConvertRequest::Make(ShaderConvert::COPY, 1), false);
    ASSERT_TRUE(device->InRenderPass());
    // The capture has to exist before the submission, because the reason text is logged while the
    // list is being executed.
    LogCapture log;
    device->ExecuteCommandListAndRestartRenderPass(false, "Uploading to vertex buffer");
    EXPECT_TRUE(log.contains("D3D12: Executing command buffer due to 'Uploading to vertex buffer'"));
    ASSERT_TRUE(device->InRenderPass());
    ASSERT_EQ(main_list().render_passes.size(), 1u);
    EXPECT_EQ(main_list().render_passes[0].colour_begin, BA::Preserve);
    // A new command list inherits no pipeline from the last one, so the current pipeline has to be
    // bound again before drawing can continue.
    EXPECT_EQ(main_list().count("SetPipelineState"), 1u);
}

// Neighbouring rectangles with equal state share one indexed draw. The first quad of a run takes 5
// indices and each further one adds 6, so n quads give 6n - 1: 5, 11 and 17 for one, two and
// three.
TEST_F(DrawTest, BatchedStretchesDrawOncePerRunOfOneSourceFilterAndMask) {
    ASSERT_TRUE(create());
    auto src = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 32, 32);
    auto dst = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 64, 64);
    auto rect = [&](float x, u8 mask) {
        GSDevice::MultiStretchRect r;
        r.src_rect = GSVector4(0.0f, 0.0f, 1.0f, 1.0f);
        // Each rectangle starts 8 pixels after the previous one and is 8 wide, so they sit side by
        // side without overlapping.
        r.dst_rect = GSVector4(x, 0.0f, x + 8.0f, 8.0f);
        r.src = src.get();
        r.wmask = mask;
        return r;
    };
    struct Case {
        std::vector<u8> masks;
        std::vector<u32> index_counts;
    };
    // In the second case the outer masks match but are not merged across the 0x1 between them:
    // runs are formed from neighbours only, which keeps the drawing order.
    const Case cases[] = {{{0xF, 0xF, 0xF}, {17}}, {{0xF, 0x1, 0xF}, {5, 5, 5}}, {{0x3, 0x3, 0xF}, {11, 5}}};
    for (const Case& c : cases) {
        std::vector<GSDevice::MultiStretchRect> rects;
        for (size_t i = 0; i < c.masks.size(); i++) rects.push_back(rect(8.0f * i, c.masks[i]));
        main_list().Forget();
        device->DrawMultiStretchRects(rects.data(), static_cast<u32>(rects.size()), dst.get(),
                                      ShaderConvertRequest::Make(ShaderConvert::COPY));
        std::vector<u32> counts;
        for (const auto& d : main_list().draws) {
            EXPECT_TRUE(d.indexed);
            counts.push_back(d.count);
        }
        EXPECT_EQ(counts, c.index_counts);
    }
    // The last run of the last case has mask 0xF, and 40 + 15 is 55.
    EXPECT_EQ(device->GetCurrentPipeline(), device->GetConvertPipelineAt(55));
}

// The three passes share one ending: the pass is closed and the target moved to shader reads,
// ready to be sampled. The pass has to end first, as a target cannot change state while it is
// bound.
TEST_F(DrawTest, PostProcessingPassesDiscardTheirTargetAndEndInShaderReads) {
    ASSERT_TRUE(create());
    auto src = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 64, 64);
    auto dst = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 64, 64);
    main_list().Forget();
    device->DoFXAA(src.get(), dst.get());
    ASSERT_EQ(main_list().render_passes.size(), 1u);
    EXPECT_EQ(main_list().render_passes[0].colour_begin, BA::Discard);
    EXPECT_EQ(dst->GetResourceState(), RS::PixelShaderResource);
    EXPECT_FALSE(device->InRenderPass());

    main_list().Forget();
    const float params[4] = {0.5f, 0.25f, 1.0f, 2.0f};
    device->DoShadeBoost(src.get(), dst.get(), params);
    ASSERT_EQ(main_list().root_constants.size(), 1u);
    // The four floats are passed as four 32-bit root constants, with no padding added.
    EXPECT_EQ(main_list().root_constants[0].second.size(), 4u);

    main_list().Forget();
    // The interlace draw covers only half the target's height, so the pending clear is what
    // defines the other half, and it has to show up as the pass's load operation.
    dst->SetClearColor(0);
    device->DoInterlace(src.get(), GSVector4(0.0f, 0.0f, 1.0f, 1.0f), dst.get(), GSVector4(0, 0, 64, 32), 2, true,
                        GSVector4(1.0f, 0.5f, 32.0f, 0.08f));
    ASSERT_EQ(main_list().render_passes.size(), 1u);
    EXPECT_EQ(main_list().render_passes[0].colour_begin, BA::Clear);
    // The scissor follows the destination rectangle, {0, 0, 64, 32}, and not the full 64x64
    // target.
    EXPECT_EQ(main_list().scissors.back(), (std::array<s32, 4>{0, 0, 64, 32}));
    EXPECT_EQ(device->GetCurrentPipeline(), device->GetInterlacePipeline(2));
}

// Map is refused until a copy has been recorded. Flush has a special case: the copy may still be
// in the list being recorded, and waiting for its fence without submitting that list would never
// finish.
TEST_F(DrawTest, ReadBacksMapOnlyAfterACopyAndFlushSubmitsACopyOfTheFrameBeingRecorded) {
    ASSERT_TRUE(create());
    auto src = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 64, 64);
    std::unique_ptr<GSDownloadTexture> dl(device->CreateDownloadTexture(64, 64, GSTexture::Format::Color));
    ASSERT_TRUE(dl);
    EXPECT_FALSE(dl->Map({0, 0, 64, 64})) << "nothing copied yet";
    src->SetClearColor(0xFF0000FFu);
    main_list().Forget();
    dl->CopyFromTexture({0, 0, 16, 16}, src.get(), {8, 8, 24, 24}, 0, true);
    // A copy reads the texture's memory, so a clear that is still pending has to be written there
    // first.
    EXPECT_EQ(main_list().colour_clears.size(), 1u) << "the pending clear is carried out first";
    ASSERT_EQ(main_list().texture_copies.size(), 1u);
    const auto& copy = main_list().texture_copies[0];
    // Rows in a readback buffer must be aligned to 256 bytes in D3D12. A 16-pixel row needs only
    // 64 bytes but still occupies 256.
    EXPECT_EQ(copy.dst.row_pitch, 256u);
    EXPECT_EQ(copy.box, (D3D12::Box{8, 8, 0, 24, 24, 1}));
    EXPECT_EQ(src->GetResourceState(), RS::RenderTarget) << "the level goes back";
    EXPECT_EQ(perf.counters[GSPerfCounters::Readbacks], 1.0);

    // This is the value that the frame now being recorded will signal, and so the one the copy
    // depends on.
    const u64 fence = device->Frames().GetCurrentFenceValue();
    dl->Flush();
    EXPECT_EQ(device->Frames().GetCurrentFenceValue(), fence + 1) << "submitted";
    EXPECT_GE(device->Frames().GetCompletedFenceValue(), fence) << "and waited for";
    EXPECT_TRUE(dl->Map({0, 0, 16, 16}));
    EXPECT_TRUE(dl->IsMapped());
    dl->Unmap();
    EXPECT_FALSE(dl->IsMapped());
}

// The background comes from the clear of the pass, so it needs no draw. An invalidated second
// circuit is skipped, which leaves one draw, and in both cases the last draw uses the merge
// pipeline.
TEST_F(DrawTest, MergeDrawsTheCircuitsThatArePresentOverTheBackground) {
    ASSERT_TRUE(create());
    auto c0 = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 64, 64);
    auto c1 = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 64, 64);
    auto dst = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 64, 64);
    GSVector4 s[3] = {GSVector4(0.0f, 0.0f, 1.0f, 1.0f), GSVector4(0.0f, 0.0f, 1.0f, 1.0f), GSVector4()};
    GSVector4 d[3] = {GSVector4(0, 0, 64, 64), GSVector4(0, 0, 64, 64), GSVector4()};
    struct Case {
        bool circuit1_invalid_black;
        size_t draws;
    };
    for (const Case& c : {Case{false, 2}, Case{true, 1}}) {
        c1->SetState(c.circuit1_invalid_black ? GSTexture::State::Invalidated : GSTexture::State::Dirty);
        // The third source is absent, so its source and destination rectangles stay empty.
        GSTexture* sources[3] = {c0.get(), c1.get(), nullptr};
        main_list().Forget();
        device->DoMerge(sources, s, dst.get(), d, 0x3 | (1 << 5), 0, 0xFF102030u, true);
        EXPECT_EQ(main_list().draws.size(), c.draws);
        ASSERT_FALSE(main_list().render_passes.empty());
        EXPECT_EQ(main_list().render_passes[0].colour_begin, BA::Clear);
        // Red is the lowest byte of 0xFF102030, so the first component is 0x30 / 255, about 0.188.
        EXPECT_FLOAT_EQ(main_list().render_passes[0].clear_colour[0], 0x30 / 255.0f);
        EXPECT_EQ(device->GetCurrentPipeline(), device->GetMergePipeline(1));
        EXPECT_EQ(dst->GetResourceState(), RS::PixelShaderResource);
        EXPECT_FALSE(device->InRenderPass());
    }
}

// A clip rectangle of no width covers no pixels, so its command is dropped before it reaches the
// list or the draw counter.
TEST_F(DrawTest, OverlayCommandsWithAnEmptyClipAreNotDrawn) {
    ASSERT_TRUE(create());
    ASSERT_EQ(device->BeginPresent(false), GSDevice::PresentResult::OK);
    // Eight vertices of 20 bytes each: two floats of position, two of texture coordinates and a
    // packed colour.
    std::vector<u8> vertices(8 * 20);
    std::vector<u16> indices = {0, 1, 2, 2, 1, 3, 4, 5, 6};
    GSDevice12::ImGuiDrawList list;
    list.vertices = vertices.data();
    list.vertex_count = 8;
    list.indices = indices.data();
    list.index_count = static_cast<u32>(indices.size());
    list.commands = {{{0, 0, 100, 100}, nullptr, 6, 0, 0},
                     {{10, 10, 10, 50}, nullptr, 3, 6, 4}, // empty clip
                     {{0, 0, 320, 240}, nullptr, 3, 6, 4}};
    main_list().Forget();
    device->DrawImGuiLists({list}, 640, 480);
    ASSERT_EQ(main_list().draws.size(), 2u);
    EXPECT_EQ(main_list().draws[1].count, 3u);
    // Offsets are compared with the first draw and not with fixed numbers, so the test does not
    // depend on where the list's data lands in the device's buffers.
    EXPECT_EQ(main_list().draws[1].start, main_list().draws[0].start + 6);
    EXPECT_EQ(main_list().draws[1].base_vertex, main_list().draws[0].base_vertex + 4);
    ASSERT_FALSE(main_list().root_constants.empty());
    const std::vector<u32>& p = main_list().root_constants[0].second;
    ASSERT_EQ(p.size(), 16u);
    float m0;
    std::memcpy(&m0, &p[0], 4);
    // The 16 constants form a 4x4 projection. Its first entry scales x from 0..640 to a clip-space
    // width of 2, so it is 2 / 640 = 0.003125.
    EXPECT_FLOAT_EQ(m0, 2.0f / 640.0f);
    EXPECT_EQ(device->GetCurrentPipeline(), device->GetImGuiPipeline());
    EXPECT_EQ(perf.counters[GSPerfCounters::DrawCalls], 2.0);
}

} // namespace
