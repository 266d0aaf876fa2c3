// The window side of GSDevice12 over the recording platform: vsync changes that rebuild the swap chain
// only when its buffer count changes, a window that changes under the device, and the filtered downsample.
#include "tests/GS/Renderers/DX12/d3d12_device_fixture.h"

namespace {

using namespace d3d12_test;
using SurfaceTest = DeviceTest;

TEST_F(SurfaceTest, OnlyAVsyncChangeIntoOrOutOfMailboxRebuildsTheSwapChain) {
    ASSERT_TRUE(create(1));
    FakeSwapChain& chain = *ledger.swap_chain;
    ASSERT_EQ(chain.creations.size(), 1u);
    struct Step {
        u8 mode;
        size_t creations;
        u32 buffers;
    };
    // FIFO to off keeps it; into mailbox takes three buffers; the same mode again is nothing; back to FIFO two.
    for (const Step& s : {Step{0, 1, 2}, Step{2, 2, 3}, Step{2, 2, 3}, Step{1, 3, 2}}) {
        SCOPED_TRACE(static_cast<int>(s.mode));
        device->SetVSyncMode(s.mode, true);
        EXPECT_EQ(device->GetVSyncMode(), s.mode);
        ASSERT_EQ(chain.creations.size(), s.creations);
        EXPECT_EQ(chain.creations.back().first, s.buffers);
        EXPECT_TRUE(device->HasSurface());
    }
    EXPECT_TRUE(device->IsPresentThrottleAllowed());
    // The rebuilt chain presents: the first frame goes to its first buffer.
    EXPECT_EQ(device->BeginPresent(false), GSDevice::PresentResult::OK);
    device->EndPresent();
    EXPECT_EQ(chain.presents.size(), chain.creations.size() + 1) << "each creation presents black once";
}

TEST_F(SurfaceTest, AnUpdatedWindowGetsANewSwapChainOrNoneWithoutAWindow) {
    ASSERT_TRUE(create(1));
    FakeSwapChain& chain = *ledger.swap_chain;
    EXPECT_TRUE(device->UpdateWindow());
    EXPECT_EQ(chain.creations.size(), 2u);
    EXPECT_TRUE(device->HasSurface());

    // A window that cannot be made into a swap chain: false, said once.
    chain.fail_create = true;
    LogCapture log;
    EXPECT_FALSE(device->UpdateWindow());
    EXPECT_TRUE(log.contains("D3D12: Failed to create swap chain on updated window"));
    EXPECT_FALSE(device->HasSurface());

    // No window at all is a device without a surface.
    chain.fail_create = false;
    RenderWindowInfo none;
    Host::StoreRenderWindow(none);
    EXPECT_TRUE(device->UpdateWindow());
    EXPECT_FALSE(device->HasSurface());
    EXPECT_EQ(device->BeginPresent(false), GSDevice::PresentResult::FrameSkipped);
}

TEST_F(SurfaceTest, TheFilteredDownsampleDrawsTheDestinationRectangleWithItsConstants) {
    GSConfig.UserHacks_native_scaling = 3;
    ASSERT_TRUE(create());
    auto src = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 64, 64);
    auto dst = texture(GSTexture::RenderTarget, GSTexture::Format::Color, 32, 32);
    main_list().Forget();
    device->FilteredDownsampleTexture(src.get(), dst.get(), 2, {3, 4}, GSVector4(0, 0, 32, 32));
    ASSERT_EQ(main_list().root_constants.size(), 1u);
    const auto& [parameter, values] = main_list().root_constants[0];
    EXPECT_EQ(parameter, 0u);
    ASSERT_EQ(values.size(), 8u);
    auto as_float = [](u32 v) {
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    };
    EXPECT_EQ(as_float(values[0]), 4.0f);
    EXPECT_EQ(as_float(values[1]), 2.0f) << "native scaling 3 or more steps by two";
    EXPECT_EQ(values[4], 3u);
    EXPECT_EQ(values[5], 4u);
    EXPECT_EQ(values[6], 2u);
    ASSERT_EQ(main_list().pipelines.size(), 1u);
    EXPECT_EQ(main_list().pipelines[0],
              device->GetConvertPipeline(ShaderConvertRequest::Make(ShaderConvert::DOWNSAMPLE_COPY)));
    ASSERT_EQ(main_list().draws.size(), 1u);
    EXPECT_EQ(main_list().draws[0].count, 4u);
    ASSERT_EQ(main_list().render_passes.size(), 1u);
    EXPECT_EQ(main_list().render_passes[0].rtv, dst->GetWriteDescriptor().cpu_handle);
    EXPECT_EQ(main_list().render_passes[0].colour_begin, D3D12::BeginAccess::Discard) << "the whole target is drawn";
    EXPECT_EQ(src->GetResourceState(), RS::PixelShaderResource);
}

} // namespace
