// GSDevice12 over a recording platform: creation and its report, the driver information, each presented
// frame and a device lost at present, textures (views, uploads on the init or main list, pending clears,
// deferred release) and the failures that are reported to the caller.
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/DX12/GSDevice12.h"
#include "GS/Renderers/DX12/GSTexture12.h"
#include "common/EmuFolders.h"
#include "common/RenderWindow.h"
#include "tests/GS/Renderers/DX12/d3d12_device_fixture.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace d3d12_test;

TEST_F(DeviceTest, CreationBuildsTheHeapsRingsAndRootSignaturesAndReportsFeatures) {
    ledger.features.enhanced_barriers = true;
    ledger.features.casting_fully_typed_formats = true;
    LogCapture log;
    ASSERT_TRUE(create());
    const RecordingDevice& d = *ledger.device;
    // The four fixed heaps, then three frames' descriptor and sampler allocators.
    ASSERT_GE(d.heaps.size(), 10u);
    // The four fixed heaps and the first frame's pair. Three frames with two allocators each make
    // 4 + 3 x 2 = 10 heaps in all.
    const u32 want[] = {32768, 16384, 16384, 1024, 32768, 2048};
    for (size_t i = 0; i < 6; i++) EXPECT_EQ(d.heaps[i].count, want[i]) << i;
    EXPECT_EQ(d.root_signatures.size(), 3u) << "utility, hardware draw and sharpening";
    EXPECT_TRUE(device->Frames().UsesEnhancedBarriers());
    EXPECT_TRUE(device->HasSurface());
    ASSERT_EQ(ledger.swap_chain->creations.size(), 1u);
    EXPECT_EQ(ledger.swap_chain->creations[0].first, 2u) << "two buffers unless mailbox";
    EXPECT_EQ(device->GetVertexUniformStreamBuffer().GetGPUPointer(),
              device->GetVertexUniformStreamBuffer().GetGPUBuffer()->GpuAddress())
        << "a device-local copy of the uniforms without unified memory";
    // 64 MiB, half of which is the largest upload that goes through this ring.
    EXPECT_EQ(device->GetTextureStreamBuffer().GetSize(), 0x4000000u);
    EXPECT_TRUE(log.contains("D3D12: Enhanced Barriers: Supported"));
    EXPECT_TRUE(log.contains("D3D12: Non-Unified Memory Architecture"));
    EXPECT_EQ(device->GetMaxTextureSize(), 16384u);
    EXPECT_EQ(device->GetAdapterName(), "Recording Adapter");
}

// The argument 2 asks for mailbox presentation, which gets a third buffer. With unified memory the
// uniform buffer is read where it was written, so no GPU copy exists.
TEST_F(DeviceTest, MailboxTakesThreeBuffersAndUnifiedMemoryNoUniformCopies) {
    ledger.features.uma = true;
    ASSERT_TRUE(create(2));
    EXPECT_EQ(ledger.swap_chain->creations[0].first, 3u);
    EXPECT_EQ(device->GetPixelUniformStreamBuffer().GetGPUBuffer(), nullptr);
}

TEST_F(DeviceTest, CreationFailuresAreReportedWithTheirTexts) {
    {
        // With no file readable, the message names the first one the device asks for.
        ledger.sources.clear();
        EXPECT_FALSE(create());
        ASSERT_FALSE(g_reported_errors.empty());
        EXPECT_EQ(g_reported_errors.back().second, "Failed to read shaders/dx11/tfx.fx.");
    }
    // Destroy is called on a device whose creation failed, so it has to cope with one that is only
    // partly built.
    device->Destroy();
    ledger.fail_open = true;
    EXPECT_FALSE(create());
}

// The adapter facts are switched off first, so that each text is the level line alone, and
// switched on at the end to check the full report with its hexadecimal identifiers and four-part
// version.
TEST_F(DeviceTest, DriverInfoNamesTheLevelTheDeviceWasCreatedAt) {
    struct Case {
        u32 level;
        const char* line;
    };
    // Three known levels and one outside the table, which must give the fallback text and not fail
    // creation.
    for (const Case& c : {Case{0xB000, "D3D_FEATURE_LEVEL_11_0\n"}, Case{0xC000, "D3D_FEATURE_LEVEL_12_0\n"},
                          Case{0xC100, "D3D_FEATURE_LEVEL_12_1\n"}, Case{0x9300, "Unknown Feature Level\n"}}) {
        ledger.feature_level = c.level;
        ledger.has_adapter = false;
        ASSERT_TRUE(create());
        EXPECT_EQ(device->GetDriverInfo(), c.line) << "without adapter facts the level line alone";
        device->Destroy();
    }
    ledger.has_adapter = true;
    ledger.feature_level = 0xC100;
    ASSERT_TRUE(create());
    EXPECT_EQ(device->GetDriverInfo(), "D3D_FEATURE_LEVEL_12_1\nVID: 0x10DE PID: 0x2204\nRecording Adapter 3090\n"
                                       "Driver Version: 31.0.15.3623\n");
}

TEST_F(DeviceTest, APresentedFrameClearsAndBindsTheBufferThenPresentsAndAdvances) {
    ASSERT_TRUE(create(1));
    // Counted beforehand, so that the check below is about this frame alone.
    const size_t presents = ledger.swap_chain->presents.size();
    ASSERT_EQ(device->BeginPresent(false), GSDevice::PresentResult::OK);
    // Fetched before EndPresent, because that submits the list and moves on to another one.
    RecordingCommandList& list = main_list();
    ASSERT_FALSE(list.render_passes.empty());
    EXPECT_EQ(list.render_passes.back().colour_begin, D3D12::BeginAccess::Clear);
    EXPECT_EQ(list.render_passes.back().clear_colour, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(device->InRenderPass());
    device->EndPresent();
    ASSERT_EQ(ledger.swap_chain->presents.size(), presents + 1);
    // The first value is the vsync setting given to create, passed on as the present interval.
    EXPECT_EQ(ledger.swap_chain->presents.back(), (std::pair<u32, bool>{1, false}));
    // An argument of true asks for the frame to be skipped, even though there is a surface to
    // present to.
    EXPECT_EQ(device->BeginPresent(true), GSDevice::PresentResult::FrameSkipped);
}

TEST_F(DeviceTest, AFailedSubmissionAtPresentMakesTheDeviceLostWithoutWaitingOrPresenting) {
    ASSERT_TRUE(create(1));
    ASSERT_EQ(device->BeginPresent(false), GSDevice::PresentResult::OK);
    // Has to follow BeginPresent, so that the failure is set on the very list that EndPresent will
    // close and submit.
    main_list().fail_close = true;
    const size_t presents = ledger.swap_chain->presents.size();
    device->EndPresent();
    EXPECT_TRUE(device->IsDeviceLost());
    // The failed submission stops EndPresent before the swap chain, so the count has not moved.
    EXPECT_EQ(ledger.swap_chain->presents.size(), presents);
    EXPECT_EQ(device->BeginPresent(false), GSDevice::PresentResult::DeviceLost);
    // Asked twice because the loss is lasting: a later call must not carry on as if the device had
    // recovered.
    EXPECT_EQ(device->BeginPresent(false), GSDevice::PresentResult::DeviceLost);
    // Destroying waits for nothing that will never come.
    device->Destroy();
}

// Replaces the window stored by SetUp, and must do so before create, which reads it to decide on a
// swap chain.
TEST_F(DeviceTest, WithoutASurfaceBeginPresentSubmitsAndSkips) {
    RenderWindowInfo none;
    Host::StoreRenderWindow(none);
    ASSERT_TRUE(create());
    EXPECT_FALSE(device->HasSurface());
    const u64 before = device->Frames().GetCurrentFenceValue();
    EXPECT_EQ(device->BeginPresent(false), GSDevice::PresentResult::FrameSkipped);
    // The skipped frame still submits its commands, which shows as one step of the fence value.
    // Without that, recorded work would pile up while nothing is presented.
    EXPECT_EQ(device->Frames().GetCurrentFenceValue(), before + 1);
}

TEST_F(DeviceTest, TexturesGetTheirViewsAndInitialStates) {
    ASSERT_TRUE(create());
    auto rt = texture(GSTexture::RenderTarget, GSTexture::Format::Color);
    ASSERT_TRUE(rt);
    // The initial state must be the one the texture is really created in, since later barriers
    // start from it.
    EXPECT_EQ(rt->GetResourceState(), RS::RenderTarget);
    EXPECT_EQ(rt->GetWriteDescriptorType(), GSTexture12::WriteDescriptorType::RTV);
    EXPECT_FALSE(rt->GetSRVDescriptor().IsEmpty());
    // An unordered-access view is made on request only, and this texture did not ask for storage
    // use.
    EXPECT_TRUE(rt->GetUAVDescriptor().IsEmpty());

    auto ds = texture(GSTexture::DepthStencilTarget, GSTexture::Format::DepthStencil);
    ASSERT_TRUE(ds);
    EXPECT_EQ(ds->GetResourceState(), RS::DepthWrite);
    EXPECT_EQ(ds->GetWriteDescriptorType(), GSTexture12::WriteDescriptorType::DSV);
    EXPECT_FALSE(ds->GetReadDepthViewDescriptor().IsEmpty());
    // The newest resource is the depth target just made, so this has to be read before another
    // texture is created.
    const FakeResource& dsr = *ledger.device->resources.back();
    EXPECT_TRUE(dsr.how.has_clear_value);
    // The same format as the one the depth pipelines are built with, so clears match the view.
    EXPECT_EQ(dsr.how.clear_format, 20u);
    EXPECT_TRUE(dsr.how.committed);

    auto plain = texture(GSTexture::Texture, GSTexture::Format::Color, 64, 64, 4);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetResourceState(), RS::CopyDest);
    // Only a plain texture shares memory with others; the depth target above has an allocation of
    // its own.
    EXPECT_FALSE(ledger.device->resources.back()->how.committed);
    EXPECT_TRUE(ledger.device->resources.back()->Desc().flags & D3D12::ResourceFlag::AllowRenderTarget)
        << "a mip chain is rendered";

    // Simultaneous access without enhanced barriers: an alias on the same memory with its own view.
    auto fb = texture(GSTexture::RenderTarget | GSTexture::Feedback, GSTexture::Format::Color);
    ASSERT_TRUE(fb);
    EXPECT_TRUE(fb->IsSimultaneousAccess());
    // The alias is a second resource over the same memory. It lets the texture be read through one
    // resource while it is written through the other, each in its own state.
    EXPECT_NE(fb->GetAliasResource(), nullptr);
    EXPECT_FALSE(fb->GetFBLDescriptor().IsEmpty());
}

// What the overlay's descriptor-heap line shows: used and total descriptors of the three fixed heaps.
TEST_F(DeviceTest, DescriptorHeapUsageCountsTheViewsOfLiveTextures) {
    ASSERT_TRUE(create());
    const auto before = device->GetDescriptorHeapUsage();
    ASSERT_TRUE(before);
    // Index 0 is the heap for shader views, 1 the one for render targets and 2 the one for depth
    // targets.
    EXPECT_EQ(before->capacity, (std::array<u32, 3>{32768, 16384, 16384}));
    auto rt = texture(GSTexture::RenderTarget, GSTexture::Format::Color);
    auto ds = texture(GSTexture::DepthStencilTarget, GSTexture::Format::DepthStencil);
    ASSERT_TRUE(rt && ds);
    const auto after = device->GetDescriptorHeapUsage();
    // Both textures are also sampled, so both take from the first heap, while the render target
    // heap grows by exactly one.
    EXPECT_GT(after->used[0], before->used[0]);
    EXPECT_EQ(after->used[1], before->used[1] + 1);
    EXPECT_GT(after->used[2], before->used[2]) << "a depth target has its writable and read-only views";
}

TEST_F(DeviceTest, OutOfDescriptorsFailsTheTextureWithAMessageAndGivesBackWhatItTook) {
    ASSERT_TRUE(create());
    D3D12DescriptorHeapManager& rtv = device->GetRTVHeapManager();
    D3D12DescriptorHandle h;
    // Takes every remaining render target slot. The handles are dropped on purpose, so nothing can
    // free one during the test.
    while (rtv.Allocate(&h)) {
    }
    // Taken just before the attempt, to show at the end that descriptors obtained before the
    // render target view failed were returned.
    const u32 srvs = device->GetDescriptorHeapManager().GetAllocatedCount();
    LogCapture log;
    auto rt = texture(GSTexture::RenderTarget, GSTexture::Format::Color);
    EXPECT_FALSE(rt);
    EXPECT_TRUE(log.contains("Out of fixed descriptors"));
    EXPECT_TRUE(log.contains("Failed to allocate RTV descriptor"));
    // The device submits its pending commands when a texture cannot be made, since resources
    // released earlier are only freed once their frame has passed.
    EXPECT_TRUE(log.contains("D3D12: Executing command buffer due to 'Couldn't allocate texture.'"));
    EXPECT_EQ(device->GetDescriptorHeapManager().GetAllocatedCount(), srvs);
}

// A texture no command has used yet can be filled on the init list. Once the main list may have
// used it, the upload has to stay in order with the commands recorded there.
TEST_F(DeviceTest, UploadsIntoAnUnusedPlainTextureGoOnTheInitListAndAfterUseOnTheMainList) {
    ASSERT_TRUE(create());
    auto t = texture(GSTexture::Texture, GSTexture::Format::Color, 16, 16);
    std::vector<u8> pixels(16 * 16 * 4, 0x5A);
    const u32 frame = device->Frames().GetCurrentFrameIndex();
    // The source rows are 16 x 4 = 64 bytes, and the copy spreads them to the 256-byte pitch that
    // Direct3D 12 requires. The offset into the upload buffer must be a multiple of 512 for the
    // same reason.
    ASSERT_TRUE(t->Update({0, 0, 16, 16}, pixels.data(), 64));
    ASSERT_EQ(init_list(frame).texture_copies.size(), 1u);
    const auto& copy = init_list(frame).texture_copies[0];
    EXPECT_EQ(copy.src.row_pitch, 256u) << "pitches are aligned to 256";
    EXPECT_EQ(copy.src.offset % 512, 0u);
    EXPECT_EQ(perf.counters[GSPerfCounters::TextureUploads], 1.0);

    // Marks the texture as used by the list now being recorded, as a draw would.
    t->SetUseFenceCounter(device->Frames().GetCurrentFenceValue());
    // Drops what was recorded so far, so that the single copy expected below is the second
    // upload's.
    main_list().Forget();
    ASSERT_TRUE(t->Update({0, 0, 16, 16}, pixels.data(), 64));
    EXPECT_EQ(main_list().texture_copies.size(), 1u);
    EXPECT_EQ(init_list(frame).texture_copies.size(), 1u);

    // The texture has level 0 only. The refusal must come before anything is counted, so the
    // counter stays at 2.
    EXPECT_FALSE(t->Update({0, 0, 16, 16}, pixels.data(), 64, 1)) << "no level 1";
    EXPECT_EQ(perf.counters[GSPerfCounters::TextureUploads], 2.0);
}

// A pending clear is a clear not yet recorded. A partial upload must record it first, or the
// pixels outside the rectangle would keep old contents; a full upload overwrites all of them, so
// the clear can be dropped.
TEST_F(DeviceTest, APartialUploadClearsOnlyAPendingClearAndAWholeOneDropsIt) {
    ASSERT_TRUE(create());
    auto rt = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 32, 32);
    std::vector<u8> pixels(32 * 32 * 4, 1);
    struct Case {
        bool pending_clear;
        GSVector4i rect;
        size_t clears;
        GSTexture::State after;
    };
    const Case cases[] = {
        {true, {0, 0, 8, 8}, 1, GSTexture::State::Dirty},
        {false, {0, 0, 8, 8}, 0, GSTexture::State::Dirty}, // valid contents stay as they are
        {true, {0, 0, 32, 32}, 0, GSTexture::State::Dirty},
    };
    for (const Case& c : cases) {
        // Starts each case with valid contents; SetClearColor then turns them into a pending clear
        // where the case wants one.
        rt->SetState(GSTexture::State::Dirty);
        if (c.pending_clear) rt->SetClearColor(0xFF0000FFu);
        // Earlier cases used the same list, and their clears would be counted otherwise.
        main_list().Forget();
        ASSERT_TRUE(rt->Update(c.rect, pixels.data(), 128));
        EXPECT_EQ(main_list().colour_clears.size(), c.clears);
        EXPECT_EQ(rt->GetState(), c.after);
        // Without a clear the list is empty and has no first element to look at. The packed
        // 0xFF0000FF comes out as opaque red.
        if (c.clears) {
            EXPECT_EQ(main_list().colour_clears[0].colour, (std::array<float, 4>{1, 0, 0, 1}));
        }
        // The upload moves the texture to a copy state and has to move it back, so that the
        // recorded state stays true for the next use.
        EXPECT_EQ(rt->GetResourceState(), RS::RenderTarget) << "the level goes back to the recorded state";
    }
}

TEST_F(DeviceTest, BigUploadsTakeAStagingBufferAndBlocksAreRoundedUp) {
    ASSERT_TRUE(create());
    auto big = texture(GSTexture::Texture, GSTexture::Format::Color, 4096, 4096);
    // If the large upload leaves this offset alone, it did not go through the ring.
    const u32 ring_offset = device->GetTextureStreamBuffer().GetCurrentOffset();
    // 4096 x 2112 x 4 = 33 MiB: more than half the ring.
    std::vector<u8> pixels(4096u * 2112u * 4u);
    const size_t resources = ledger.device->resources.size();
    ASSERT_TRUE(big->Update({0, 0, 4096, 2112}, pixels.data(), 4096 * 4));
    // One more resource, the staging buffer made for this upload alone.
    EXPECT_EQ(ledger.device->resources.size(), resources + 1);
    EXPECT_EQ(device->GetTextureStreamBuffer().GetCurrentOffset(), ring_offset);
    // 32 MiB goes through the ring.
    ASSERT_TRUE(big->Update({0, 0, 4096, 2048}, pixels.data(), 4096 * 4));
    // 4096 x 2048 x 4 is exactly half of the 64 MiB ring, so the limit itself still fits and no
    // further buffer is made.
    EXPECT_EQ(ledger.device->resources.size(), resources + 1);

    auto bc = texture(GSTexture::Texture, GSTexture::Format::BC1, 16, 16);
    // Two rows of blocks, each 32 bytes long: 16 pixels are four blocks of 8 bytes.
    std::vector<u8> blocks(4 * 8 * 2);
    const u32 frame = device->Frames().GetCurrentFrameIndex();
    init_list(frame).Forget();
    // Compressed data is copied in whole 4 x 4 blocks. The edges 5 and 10 move out to 4 and 12,
    // which gives a copy at (4, 4) of size 8 x 8.
    ASSERT_TRUE(bc->Update({5, 5, 10, 10}, blocks.data(), 32));
    ASSERT_EQ(init_list(frame).texture_copies.size(), 1u);
    const auto& copy = init_list(frame).texture_copies[0];
    EXPECT_EQ(copy.x, 4u);
    EXPECT_EQ(copy.y, 4u);
    EXPECT_EQ(copy.box, (D3D12::Box{0, 0, 0, 8, 8, 1}));
    u8* bits = nullptr;
    int pitch = 0;
    EXPECT_FALSE(bc->Map(bits, pitch)) << "compressed textures are not mapped";
}

TEST_F(DeviceTest, ADestroyedTextureGivesItsViewsBackWhenItsFrameHasPassed) {
    ASSERT_TRUE(create());
    const u32 before = device->GetRTVHeapManager().GetAllocatedCount();
    auto rt = texture(GSTexture::RenderTarget, GSTexture::Format::Color);
    EXPECT_EQ(device->GetRTVHeapManager().GetAllocatedCount(), before + 1);
    rt.reset();
    EXPECT_EQ(device->GetRTVHeapManager().GetAllocatedCount(), before + 1) << "the GPU may still use it";
    // The views come back only after the frame that might use them has completed, which this call
    // submits and waits for.
    device->ExecuteCommandListAndWait();
    EXPECT_EQ(device->GetRTVHeapManager().GetAllocatedCount(), before);
}

// Levels 1 and 2 each need descriptors. With none left, the device submits once in the hope of
// getting some back, tries again and then gives up without looping.
TEST_F(DeviceTest, MipmapsGiveUpAfterOneRetryWhenDescriptorsStayExhausted) {
    ASSERT_TRUE(create());
    // Made before the heap is emptied, because the texture needs a view of its own.
    auto t = texture(GSTexture::Texture, GSTexture::Format::Color, 64, 64, 3);
    D3D12DescriptorHandle h;
    while (device->GetDescriptorHeapManager().Allocate(&h)) {
    }
    LogCapture log;
    const u64 fence = device->Frames().GetCurrentFenceValue();
    t->GenerateMipmap();
    EXPECT_EQ(device->Frames().GetCurrentFenceValue(), fence + 1) << "one submission, then it stops";
    EXPECT_TRUE(log.contains("D3D12: Failed to allocate descriptors for mipmap level 1, mipmaps not generated"));
    // Level 2 is made from level 1, so there is no point in trying it after level 1 failed.
    EXPECT_FALSE(log.contains("level 2"));
}

// Asks for the same state twice. The second request changes nothing, so only one barrier is
// counted, both in the total and among the storage barriers.
TEST_F(DeviceTest, StorageTransitionsOfTargetsAreCountedAsBarriers) {
    ASSERT_TRUE(create());
    auto rt = texture(GSTexture::RenderTarget | GSTexture::RWTexture, GSTexture::Format::Color);
    ASSERT_TRUE(rt);
    // A target with storage use starts in the state for shader reads, not in the render target
    // state of an ordinary target.
    EXPECT_EQ(rt->GetResourceState(), RS::PixelShaderResource);
    rt->TransitionToState(RS::PixelUnorderedAccess);
    EXPECT_TRUE(rt->CheckLayoutFlag());
    rt->TransitionToState(RS::PixelUnorderedAccess);
    EXPECT_EQ(perf.counters[GSPerfCounters::Barriers], 1.0);
    EXPECT_EQ(perf.counters[GSPerfCounters::StorageBarriers], 1.0);
}

// The selector packs its choices in bits: 1 and 2 wrap the two axes, 4 is bilinear, the next bits
// hold the mipmap mode as a value shifted by 3, and 64 clamps the level. Trilinear is thus 4 | (5
// << 3) = 44, and 108 with the clamp.
TEST(GSDevice12Samplers, SelectorBytesGiveFilterAddressingAndLevelClamp) {
    struct Case {
        u8 selector;
        u32 filter, u, v;
        float max_lod;
    };
    constexpr float kMax = D3D::kFloat32Max;
    // Where levels are not to be used, a maximum of 0.25 with a point mip filter rounds down to
    // level 0.
    const Case cases[] = {
        {0, 0x00, 3, 3, 0.25f},          // point, clamped
        {4, 0x14, 3, 3, 0.25f},          // bilinear: linear min and mag
        {3, 0x00, 1, 1, 0.25f},          // wrap on both axes
        {4 | (5 << 3), 0x15, 3, 3, kMax}, // trilinear: linear mip, every level
        {3 << 3, 0x01, 3, 3, kMax},      // mip-linear between point levels
        {4 << 3, 0x10, 3, 3, kMax},      // linear min of nearest levels
        {4 | (5 << 3) | 64, 0x15, 3, 3, 0.25f}, // the level clamp
    };
    for (const Case& c : cases) {
        // Names the failing selector as a number; a u8 would be printed as a character.
        SCOPED_TRACE(static_cast<int>(c.selector));
        const D3D::SamplerDesc d = GSDevice12::SamplerDescOf(c.selector);
        EXPECT_EQ(d.filter, c.filter);
        EXPECT_EQ(d.address_u, c.u);
        EXPECT_EQ(d.address_v, c.v);
        EXPECT_EQ(d.address_w, 3u);
        EXPECT_EQ(d.max_lod, c.max_lod);
        EXPECT_EQ(d.max_anisotropy, 1u);
        EXPECT_EQ(d.min_lod, 0.0f);
    }
}

TEST_F(DeviceTest, SamplersAreMadeOnceAndClearingTheCacheMakesTheFixedOnesAgain) {
    ASSERT_TRUE(create());
    // Creation already makes samplers, so the later counts are relative to this one.
    const size_t made = ledger.device->samplers.size();
    EXPECT_EQ(made, 2u) << "point and linear; the draw sampler of selector 0 is the point one";
    D3D12DescriptorHandle a, b;
    // 0x2C is 44, the trilinear selector. The second request must return the handle of the first
    // without making another sampler.
    ASSERT_TRUE(device->GetSampler(&a, 0x2C));
    ASSERT_TRUE(device->GetSampler(&b, 0x2C));
    EXPECT_EQ(a, b);
    EXPECT_EQ(ledger.device->samplers.size(), made + 1);
    EXPECT_EQ(device->GetSamplerHeapManager().GetAllocatedCount(), 3u);
    // Clearing frees every slot and then makes the two fixed samplers again. The handles a and b
    // are stale from here on.
    device->ClearSamplerCache();
    EXPECT_EQ(device->GetSamplerCacheSize(), 2u);
    EXPECT_EQ(device->GetSamplerHeapManager().GetAllocatedCount(), 2u);
    EXPECT_FALSE(device->GetPointSampler().IsEmpty());
}

// The description a recorded pipeline was made from: the recording device's pipelines carry their number.
const D3D12::GraphicsPipelineDesc& desc_of(const RecordingDevice& d, D3D12::PipelineState* p) {
    // The first four bytes of the blob hold the pipeline's number, counted from 1, so number 1 is
    // entry 0. The pointer must not be null, and at() throws on a number that was never recorded.
    std::vector<u8> id;
    s32 r;
    p->GetCachedBlob(id, r);
    u32 n = 0;
    std::memcpy(&n, id.data(), 4);
    return d.graphics_pipelines.at(n - 1);
}

TEST_F(DeviceTest, UtilityPipelinesAreBuiltOnceEachAtCreation) {
    ASSERT_TRUE(create());
    const RecordingDevice& d = *ledger.device;
    // 72 conversions, 2 + 2 colour-clip, 8 destination-alpha images, 8 present, 5 interlace, 2 merge, FXAA,
    // ShadeBoost and the overlay; the two sharpening passes are compute pipelines.
    EXPECT_EQ(d.graphics_pipelines.size(), 72u + 4 + 8 + 8 + 5 + 2 + 3);
    EXPECT_EQ(d.compute_pipelines.size(), 2u);
    // A pipeline can be looked up by request or by position, and both ways must reach the same
    // object. These cases pin the order of the table, up to position 71, the last of the 72.
    EXPECT_EQ(device->GetConvertPipeline(ShaderConvertRequest::Make(ShaderConvert::COPY, 5)),
              device->GetConvertPipelineAt(45));
    EXPECT_EQ(device->GetConvertPipeline(ShaderConvertRequest::Make(ShaderConvert::RGBA8_TO_DEPTH32, 0xF, false, true)),
              device->GetConvertPipelineAt(18));
    EXPECT_EQ(device->GetConvertPipeline(ShaderConvertRequest::Make(ShaderConvert::RTA_CORRECTION, 0xF)),
              device->GetConvertPipelineAt(71));

    // This conversion writes its result to the stencil buffer only: it has no colour target, and a
    // pixel that passes replaces the stencil value.
    const auto& stencil = desc_of(d, device->GetConvertPipeline(ShaderConvertRequest::Make(ShaderConvert::DATM_1)));
    EXPECT_EQ(stencil.num_render_targets, 0u);
    EXPECT_EQ(stencil.dsv_format, 20u);
    EXPECT_TRUE(stencil.depth_stencil_state.stencil_enable);
    EXPECT_EQ(stencil.depth_stencil_state.front_face.pass_op, D3D12::StencilOp::Replace);
    // Direct3D 12 writes depth only while the depth test is enabled. A copy therefore turns the
    // test on with Always, so every pixel passes and is written.
    const auto& depth_copy =
        desc_of(d, device->GetConvertPipeline(ShaderConvertRequest::Make(ShaderConvert::DEPTH_COPY, 0xF, true)));
    EXPECT_TRUE(depth_copy.depth_stencil_state.depth_enable);
    EXPECT_EQ(depth_copy.depth_stencil_state.depth_func, D3D12::Compare::Always);
    const auto& to16 = desc_of(d, device->GetConvertPipeline(ShaderConvertRequest::Make(ShaderConvert::DEPTH32_TO_16_BITS)));
    EXPECT_EQ(to16.rtv_formats[0], 57u);
}

TEST_F(DeviceTest, ColourClipPipelinesExistWithAndWithoutADepthTarget) {
    ASSERT_TRUE(create());
    const RecordingDevice& d = *ledger.device;
    // A dsv of 0 stands for a pipeline without a depth target.
    struct Case {
        D3D12::PipelineState* pipeline;
        u32 rtv, dsv;
    };
    // A pipeline's formats have to match the targets bound with it, so each of these steps needs
    // one pipeline for use with depth and one without.
    const Case cases[] = {
        {device->GetColorClipSetupPipeline(false), 11, 0},
        {device->GetColorClipSetupPipeline(true), 11, 20},
        {device->GetColorClipFinishPipeline(false), 28, 0},
        {device->GetColorClipFinishPipeline(true), 28, 20},
        {device->GetDATEImageSetupPipeline(false, 2), 41, 0},
        {device->GetDATEImageSetupPipeline(true, 3), 41, 20},
    };
    for (const Case& c : cases) {
        // Stops here on a null pipeline, because desc_of would dereference it.
        ASSERT_NE(c.pipeline, nullptr);
        const auto& desc = desc_of(d, c.pipeline);
        EXPECT_EQ(desc.num_render_targets, 1u);
        EXPECT_EQ(desc.rtv_formats[0], c.rtv);
        EXPECT_EQ(desc.dsv_format, c.dsv);
    }
    // The image keeps its value in one channel, so a mask of 1 enables writes to red alone.
    EXPECT_EQ(desc_of(d, device->GetDATEImageSetupPipeline(true, 0)).blend_state.render_target[0].write_mask, 1u);
    EXPECT_TRUE(desc_of(d, device->GetMergePipeline(1)).blend_state.render_target[0].blend_enable);
    EXPECT_FALSE(desc_of(d, device->GetInterlacePipeline(4)).blend_state.render_target[0].blend_enable);
    // Position, texture coordinate and colour, the three inputs of the overlay's vertex shader.
    EXPECT_EQ(desc_of(d, device->GetImGuiPipeline()).num_input_elements, 3u);
}

TEST_F(DeviceTest, AMissingUtilityShaderFileFailsCreationWithItsName) {
    // Taken out before create, which reads the file while it builds the utility pipelines.
    ledger.sources.erase("shaders/dx11/interlace.fx");
    EXPECT_FALSE(create());
    // Two errors are reported, the file's own message first and the general one last. The size
    // check keeps the index size() - 2 in range.
    ASSERT_GE(g_reported_errors.size(), 2u);
    EXPECT_EQ(g_reported_errors[g_reported_errors.size() - 2].second, "Failed to read shaders/dx11/interlace.fx.");
    EXPECT_EQ(g_reported_errors.back().second, "Failed to compile utility pipelines");
}

} // namespace
