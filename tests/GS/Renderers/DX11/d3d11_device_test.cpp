// GSDevice11 over a recording Direct3D 11 platform: the creation steps and their capability log, the
// textures, each presented frame, the driver information and the utility passes.
#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/DX11/GSDevice11.h"
#include "GS/Renderers/DX11/GSTexture11.h"
#include "common/EmuFolders.h"
#include "common/RenderWindow.h"
#include "tests/GS/Renderers/DX11/d3d11_device_fixture.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

extern std::vector<std::pair<std::string, std::string>> g_reported_errors;

namespace {

using namespace d3d11_test;

// Builds and destroys a device for each feature level and compares the features, the log and the
// created resources. Level 10.0 loses the compute, ordered-view and conservative-depth support;
// vertex-shader expansion is lost there too, and on 11.0 through the option.
TEST_F(DeviceTest, CreationAtEachLevelSetsFeaturesAndLogsCapabilities) {
    struct Case {
        u32 level;
        bool disable_expand;
        bool vs_expand, level11;
        u32 max_size;
        const char* placeholder;
        bool warning;
    };
    const Case cases[] = {
        {FeatureLevel::L11_1, false, true, true, 16384, "bind 0xa8", false},
        {FeatureLevel::L11_0, true, false, true, 16384, "bind 0xa8", false},
        {FeatureLevel::L10_0, false, false, false, 8192, "bind 0x28", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ledger = DeviceLedger{};
        // The fresh ledger has no shader sources, so SetUp runs again to fill them; it also clears
        // the on-screen messages, so a warning from an earlier round cannot be found. The level is
        // set afterwards, before create().
        SetUp();
        ledger.feature_level = c.level;
        // Stays changed until TearDown restores the saved options.
        GSConfig.DisableVertexShaderExpand = c.disable_expand;
        LogCapture log;
        ASSERT_TRUE(create());
        const GSDevice::FeatureSupport& f = device->Features();
        EXPECT_EQ(f.vs_expand, c.vs_expand);
        EXPECT_TRUE(f.primitive_id);
        EXPECT_FALSE(f.texture_barrier);
        EXPECT_TRUE(f.reserved0); // the adapter is AMD's
        EXPECT_EQ(f.cas_pipelines, c.level11);
        EXPECT_EQ(f.rov, c.level11);
        EXPECT_EQ(device->GetMaxTextureSize(), c.max_size);
        EXPECT_EQ(device->ConservativeDepth(), c.level11);
        EXPECT_TRUE(device->RGBA16UnormBlend());
        EXPECT_EQ(device->GetAdapterName(), "Recording GPU");
        EXPECT_TRUE(log.contains("D3D11: Adapter: Recording GPU"));
        const std::string conservative =
            std::string("D3D11: Conservative Depth: ") + (c.level11 ? "Supported" : "Not Supported");
        EXPECT_TRUE(log.contains(conservative));
        EXPECT_TRUE(log.contains("D3D11: DXTn Texture Compression: Supported"));
        EXPECT_TRUE(log.contains(std::string("D3D11: Rasterizer Ordered Views: ") +
                                 (c.level11 ? "Supported" : "Not Supported")));
        // The expand buffers exist only with vertex-shader expansion: 32 MiB of 32-byte elements and the
        // 196,596-byte index list.
        EXPECT_EQ(has(ledger.calls, "CreateBuffer 196596 usage 1 bind 0x2 misc 0x0 stride 0"), c.vs_expand);
        // 33554432 / 32 gives 1048576 elements.
        EXPECT_EQ(has(ledger.calls, "CreateBuffer 33554432 usage 2 bind 0x8 misc 0x40 stride 32"), c.vs_expand);
        // Searches from the end, because the 1x1 placeholder is the last texture made during
        // creation. Its bind flags are shader resource 0x8 and render target 0x20, with unordered
        // access 0x80 added from level 11.0.
        const std::string last_texture = *std::find_if(ledger.calls.rbegin(), ledger.calls.rend(), [](auto& s) {
            return s.rfind("CreateTexture2D", 0) == 0;
        });
        EXPECT_NE(last_texture.find("1x1 levels 1 format 28 " + std::string(c.placeholder)), std::string::npos)
            << last_texture;
        EXPECT_EQ(ImGuiManager::GetOSDMessage("d3d11_feature_level_warning").has_value(), c.warning);
        device->Destroy();
        device.reset();
        // Checked after the device is gone, when what it created must have been released.
        EXPECT_TRUE(ledger.balanced());
    }
}

TEST_F(DeviceTest, ConvertShadersCompileOnceForCopiesOfOneCode) {
    ASSERT_TRUE(create());
    // 72 convert, 8 present, 2 merge, 5 interlace, ShadeBoost, 4 primitive-id, the overlay's.
    EXPECT_EQ(ledger.count("CreatePixelShader"), 72u + 8 + 2 + 5 + 1 + 4 + 1);
    const u32 cold = ledger.compiles;
    // The 16 masks of ps_copy and of ps_rta_correction are one shader each, and so are the two 32-bit
    // depth conversions and the two depth-to-colour ones (one entry, the same macros): 32 fewer compiles
    // than shaders.
    EXPECT_EQ(ledger.count("CreatePixelShader") + 4 /* vertex */ + 2 /* compute */ - cold, 32u);
    // The hardware draw's first vertex shader is made with its input layout.
    EXPECT_TRUE(has(ledger.calls, "CreateVertexShader vs_5_0:vs_main+VERTEX_SHADER"));
    // The numbers after @ are byte offsets, the same as in the 32-byte vertex; the last element
    // starts at 28 and takes four bytes.
    EXPECT_TRUE(has(ledger.calls, "CreateInputLayout TEXCOORD0:16@0 COLOR0:30@8 TEXCOORD1:41@12 POSITION0:36@16 "
                                  "POSITION1:42@20 TEXCOORD2:36@24 COLOR1:28@28"));

    // A second device over the same cache folder compiles nothing.
    device->Destroy();
    // The ledger is kept for the second device and its counter runs on, so it is zeroed to see the
    // new compiles alone.
    ledger.compiles = 0;
    ASSERT_TRUE(create());
    EXPECT_EQ(ledger.compiles, 0u);
    // The cache holds one entry for each distinct compile of the first run, and the second run
    // added none.
    EXPECT_EQ(device->ShaderCache()->Files().EntryCount(), cold);
}

// Whole call lines are compared, so a macro too many fails the test just as a missing one does.
// The two CAS compute shaders come from one entry point and differ by the sharpen-only macro.
TEST_F(DeviceTest, ConvertShaderMacrosFollowTheShaderId) {
    ASSERT_TRUE(create());
    // Names carry the macros set to 1 (the recording compiler's rule).
    for (const char* expected :
         {"CreatePixelShader ps_5_0:ps_depth_copy+PIXEL_SHADER+HAS_FLOAT32_INPUT+HAS_FLOAT32_OUTPUT",
          "CreatePixelShader ps_5_0:ps_depth_copy+PIXEL_SHADER+HAS_DEPTH_OUTPUT+HAS_FLOAT32_INPUT+HAS_FLOAT32_OUTPUT",
          "CreatePixelShader ps_5_0:ps_datm1+PIXEL_SHADER+HAS_STENCIL_OUTPUT",
          "CreatePixelShader ps_5_0:ps_convert_depth32_32bits+PIXEL_SHADER+HAS_INTEGER_OUTPUT+HAS_FLOAT32_INPUT",
          "CreatePixelShader ps_5_0:ps_convert_rgba8_depth16+PIXEL_SHADER+HAS_BILN+HAS_DEPTH_OUTPUT+HAS_FLOAT32_OUTPUT",
          "CreatePixelShader ps_5_0:ps_primid_image_init_3+PIXEL_SHADER",
          "CreatePixelShader ps_5_0:ps_filter_crt_mask", "CreatePixelShader ps_5_0:ps_main1",
          "CreateComputeShader cs_5_0:main+CAS_SHARPEN_ONLY", "CreateComputeShader cs_5_0:main"})
        EXPECT_TRUE(has(ledger.calls, expected)) << expected;
    // The overlay's position takes bytes 0 to 15 and its texture coordinate 16 to 23. The colour
    // starts at 28, so the layout skips bytes 24 to 27.
    EXPECT_TRUE(has(ledger.calls, "CreateInputLayout POSITION0:2@0 TEXCOORD0:16@16 COLOR0:28@28"));
}

TEST_F(DeviceTest, CreationFailuresEndItAndLeaveNothing) {
    // Each case breaks one step of creation through the ledger. A max_compiles of 0 means that
    // creation must stop before the first shader is compiled, and ~0u sets no limit; a null log
    // skips the message check.
    struct Case {
        const char* name;
        std::function<void(DeviceLedger&)> arrange;
        const char* log;
        u32 max_compiles;
    };
    // 0x2000000 is 32 MiB, a size the expand buffer shares; the expected message shows that the
    // vertex buffer is reached first. The case without a device must stay last, as the error check
    // after the loop looks at what the final round reported.
    const Case cases[] = {
        {"no tfx.fx", [](DeviceLedger& l) { l.sources.erase("shaders/dx11/tfx.fx"); }, nullptr, 0},
        {"a convert shader fails", [](DeviceLedger& l) { l.failing_entries.insert("ps_yuv"); }, nullptr, ~0u},
        {"no vertex buffer", [](DeviceLedger& l) { l.failing_buffer_sizes.insert(0x2000000); },
         "D3D11: Failed to create vertex buffer.", ~0u},
        {"no CAS shader", [](DeviceLedger& l) { l.failing_entries.insert("main"); },
         "D3D11: Failed to create CAS compute shaders.", ~0u},
        {"no device", [](DeviceLedger& l) { l.open_fails = true; }, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ledger = DeviceLedger{};
        SetUp();
        // Applied after SetUp, which would otherwise put an erased source back.
        c.arrange(ledger);
        LogCapture log;
        EXPECT_FALSE(create());
        if (c.log) EXPECT_TRUE(log.contains(c.log));
        EXPECT_LE(ledger.compiles, c.max_compiles);
        // Destroy is called on a device whose creation stopped halfway, and must release whatever
        // had been made by then.
        device->Destroy();
        device.reset();
        EXPECT_TRUE(ledger.balanced());
    }
    // SetUp clears the reported errors in every round, so the single entry here comes from the
    // last case.
    ASSERT_EQ(g_reported_errors.size(), 1u);
    EXPECT_EQ(g_reported_errors[0].first, "GS");
    EXPECT_EQ(g_reported_errors[0].second, "Failed to create D3D11 device: 0x887A0004. A GPU which supports Direct3D "
                                           "Feature Level 10.0 is required.");
}

TEST_F(DeviceTest, NonWin32WindowFailsCreation) {
    RenderWindowInfo w;
    // The handle stays the same as in SetUp, so the window type alone makes creation fail.
    w.type = RenderWindowInfo::Type::X11;
    w.window_handle = &ledger;
    Host::StoreRenderWindow(w);
    EXPECT_FALSE(create());
}

TEST_F(DeviceTest, DriverInfoNamesLevelAdapterAndVersion) {
    ASSERT_TRUE(create());
    EXPECT_EQ(device->GetDriverInfo(),
              "D3D_FEATURE_LEVEL_11_1\nVID: 0x10DE PID: 0x1C82\nRecording GPU\nDriver Version: 31.0.15.3102");
    // Switched off after creation, which shows that the adapter facts are asked for at each call.
    // Without them the text ends after the level's line.
    ledger.adapter_facts = false;
    EXPECT_EQ(device->GetDriverInfo(), "D3D_FEATURE_LEVEL_11_1\n");
}

// Follows one device through a skipped frame, two presented ones, vsync and size changes and the
// loss of the device. The steps share one ledger, so their order matters: counts cover the whole
// test, while calls_from covers a single step.
TEST_F(DeviceTest, PresentBindsClearsAndPresentsTheBackBuffer) {
    ASSERT_TRUE(create());
    EXPECT_TRUE(device->HasSurface());
    EXPECT_EQ(device->GetWindowWidth(), 632);
    size_t first = ledger.calls.size();
    // A skipped frame must not touch the context at all.
    EXPECT_EQ(device->BeginPresent(true), GSDevice::PresentResult::FrameSkipped);
    EXPECT_EQ(ledger.calls.size(), first);

    ASSERT_EQ(device->BeginPresent(false), GSDevice::PresentResult::OK);
    std::vector<std::string> calls = calls_from(first);
    ASSERT_GE(calls.size(), 4u);
    // rfind with position 0 tests for a prefix, so the rest of the recorded line is left open.
    EXPECT_EQ(calls[0].rfind("ClearRenderTargetView backbuffer", 0), 0u) << calls[0];
    EXPECT_EQ(calls[1].rfind("OMSetRenderTargets 1 backbuffer", 0), 0u) << calls[1];
    // 632x453 is the size of the recording swap chain; SetUp stores a window without giving it a
    // size.
    EXPECT_EQ(calls[2], "RSSetViewports 632x453");
    EXPECT_EQ(calls[3], "RSSetScissorRects 0,0,632,453");
    first = ledger.calls.size();
    device->EndPresent();
    calls = calls_from(first);
    // The interval 1 follows from create(), which asks for vsync mode 1 by default.
    EXPECT_EQ(calls.back(), "Present 1 0x0");
    // The back buffer is unbound directly before the present.
    EXPECT_EQ(calls[calls.size() - 2], "OMSetRenderTargets 0 -");

    // A second frame sets neither viewport nor scissor again.
    first = ledger.calls.size();
    device->BeginPresent(false);
    // Counted from the creation of the device, so 1 means that the second frame added none.
    EXPECT_EQ(ledger.count("RSSetViewports"), 1u);
    device->EndPresent();

    // FIFO to off keeps the swap chain; off to Mailbox rebuilds it with three buffers.
    first = ledger.calls.size();
    device->SetVSyncMode(0, false);
    EXPECT_EQ(ledger.calls.size(), first);
    device->SetVSyncMode(2, false);
    EXPECT_TRUE(has(calls_from(first), "CreateSwapChain 632x453 buffers 3"));

    // The current size only changes the scale.
    first = ledger.calls.size();
    device->ResizeWindow(632, 453, 2.0f);
    EXPECT_EQ(ledger.calls.size(), first);
    EXPECT_EQ(device->GetWindowInfo().surface_scale, 2.0f);
    // Another size does reach the swap chain, and the window width then follows the new buffers.
    device->ResizeWindow(800, 600, 1.0f);
    EXPECT_TRUE(has(calls_from(first), "ResizeBuffers 800x600"));
    EXPECT_EQ(device->GetWindowWidth(), 800);

    // A present that finds the device removed makes the next frame report the loss.
    ledger.lose_device = true;
    device->BeginPresent(false);
    device->EndPresent();
    EXPECT_EQ(device->BeginPresent(false), GSDevice::PresentResult::DeviceLost);
}

TEST_F(DeviceTest, TexturesMakeViewsOnFirstUseAndCommitClears) {
    ASSERT_TRUE(create());
    // CreateSurface is called directly, past the texture pool, so the unique_ptr owns a fresh
    // surface.
    std::unique_ptr<GSTexture> rt(device->CreateSurface(GSTexture::RenderTarget, 64, 32, 1, GSTexture::Format::Color));
    ASSERT_TRUE(rt);
    size_t first = ledger.calls.size();
    auto* t11 = static_cast<GSTexture11*>(rt.get());
    EXPECT_EQ(t11->GetDesc().bind_flags, Bind::ShaderResource | Bind::RenderTarget);
    // The bind flag allows a target view, but the view is not made until something needs it.
    EXPECT_EQ(ledger.count("CreateRenderTargetView " + ledger.names.of(t11->GetResource())), 0u);
    // A pending colour with bytes 00 00 FF 80 from the low byte up.
    device->ClearRenderTarget(rt.get(), 0x80FF0000u);
    t11->CommitClear();
    const std::string name = ledger.names.of(t11->GetResource());
    EXPECT_TRUE(has(calls_from(first), "CreateRenderTargetView " + name));
    EXPECT_TRUE(has(calls_from(first), fmt::format("ClearRenderTargetView {}.rtv 0,0,1,{}", name, 128.0f / 255.0f)));
    EXPECT_EQ(rt->GetState(), GSTexture::State::Dirty);
    t11->GetRenderTargetView();
    // Asking for the view again returns the one already made.
    EXPECT_EQ(ledger.count("CreateRenderTargetView " + name), 1u);

    // Level 2 does not exist on a texture with a single level, so the upload is refused.
    EXPECT_FALSE(rt->Update({0, 0, 4, 4}, nullptr, 16, 2));
    std::unique_ptr<GSTexture> bc1(device->CreateSurface(GSTexture::Texture, 16, 16, 1, GSTexture::Format::BC1));
    // Block formats upload whole 4 x 4 blocks: 1 rounds down to 0 and 5 up to 8, giving the box
    // 0,0,8,8.
    EXPECT_TRUE(bc1->Update({1, 1, 5, 5}, nullptr, 16, 0));
    EXPECT_TRUE(has(ledger.calls, fmt::format("UpdateSubresource {} 0 0,0,8,8 16",
                                              ledger.names.of(static_cast<GSTexture11*>(bc1.get())->GetResource()))));
    u8* bits = nullptr;
    int pitch = 0;
    EXPECT_FALSE(bc1->Map(bits, pitch));

    std::unique_ptr<GSTexture> ds(device->CreateSurface(GSTexture::DepthStencilTarget, 64, 32, 1,
                                                        GSTexture::Format::DepthStencil));
    auto* d11 = static_cast<GSTexture11*>(ds.get());
    EXPECT_NE(d11->GetReadOnlyDepthStencilView(), nullptr);
    // A colour target has no read-only depth view and answers with null.
    EXPECT_EQ(t11->GetReadOnlyDepthStencilView(), nullptr);
    d11->GetShaderResourceView();
    // 21 is the DXGI format that reads the depth part of a depth-stencil texture as a float.
    EXPECT_TRUE(has(ledger.calls, "CreateShaderResourceView " + ledger.names.of(d11->GetResource()) + " 21"));

    // A depth read-back copies the whole texture; a second map without a copy asks nothing.
    std::unique_ptr<GSDownloadTexture> dl(device->CreateDownloadTexture(64, 32, GSTexture::Format::DepthStencil));
    ASSERT_TRUE(dl);
    // The request is for 8 x 8 pixels, yet CopyResource is expected: Direct3D 11 copies a
    // depth-stencil texture as a whole.
    dl->CopyFromTexture({0, 0, 8, 8}, ds.get(), {0, 0, 8, 8}, 0);
    EXPECT_EQ(ledger.calls.back().rfind("CopyResource", 0), 0u);
    EXPECT_TRUE(dl->Map({0, 0, 8, 8}));
    first = ledger.calls.size();
    // The first map has already fetched the copy, so this one is answered without a call to the
    // platform.
    EXPECT_TRUE(dl->Map({0, 0, 8, 8}));
    EXPECT_EQ(ledger.calls.size(), first);
    dl.reset();
    rt.reset();
    bc1.reset();
    ds.reset();
}

TEST_F(DeviceTest, UtilityPassesPickShadersSamplersAndBatches) {
    ASSERT_TRUE(create());
    std::unique_ptr<GSTexture> a(device->CreateSurface(GSTexture::RenderTarget, 64, 64, 1, GSTexture::Format::Color));
    std::unique_ptr<GSTexture> b(device->CreateSurface(GSTexture::RenderTarget, 64, 64, 1, GSTexture::Format::Color));
    std::unique_ptr<GSTexture> dst(device->CreateSurface(GSTexture::RenderTarget, 1920, 1080, 1, GSTexture::Format::Color));
    std::unique_ptr<GSTexture> uav(device->CreateSurface(14, 1920, 1080, 1, GSTexture::Format::Color));

    // Copy with colour mask 7: ps_copy's full-mask shader, the mask-7 blend state.
    size_t first = ledger.calls.size();
    // The colour mask is left to the blend state, so mask 7 still uses the shader that writes all
    // four channels.
    device->StretchRect(a.get(), GSVector4(0.0f, 0.0f, 1.0f, 1.0f), dst.get(), GSVector4(0, 0, 64, 64),
                        ShaderConvertRequest::Make(ShaderConvert::COPY, 7), true);
    std::vector<std::string> calls = calls_from(first);
    EXPECT_TRUE(has(calls, "PSSetShader " + ledger.names.of(device->ConvertShader(55))));
    // Checks that index 55 really is a ps_copy shader, not just that the same index was bound.
    EXPECT_NE(ledger.names.of(device->ConvertShader(55)).find(":ps_copy+"), std::string::npos);
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](auto& s) { return s.rfind("OMSetBlendState bs7", 0) == 0; }));
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](auto& s) { return s.rfind("PSSetSamplers linear", 0) == 0; }));
    // A target that is never sampled gets no shader-resource view.
    EXPECT_EQ(ledger.count("CreateShaderResourceView " + ledger.names.of(static_cast<GSTexture11*>(dst.get())->GetResource())),
              0u);

    // A colour-to-depth conversion samples with the point sampler whatever it is asked.
    first = ledger.calls.size();
    // The last argument asks for linear filtering. Blending neighbouring colours would give depths
    // that are in neither pixel, so the request is overridden.
    device->StretchRect(a.get(), GSVector4(0.0f, 0.0f, 1.0f, 1.0f), dst.get(), GSVector4(0, 0, 64, 64),
                        ShaderConvertRequest::Make(ShaderConvert::RGBA8_TO_DEPTH32), true);
    calls = calls_from(first);
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](auto& s) { return s.rfind("PSSetSamplers point", 0) == 0; }));

    // Sources A A B A: three batches, one strip of 2 quads (11 indices) then 5 and 5.
    GSDevice::MultiStretchRect rects[4];
    // Only neighbours with the same source share a batch. The last A is not pulled forward to join
    // the first two, which keeps the draw order.
    GSTexture* const srcs[4] = {a.get(), a.get(), b.get(), a.get()};
    for (int i = 0; i < 4; ++i) {
        rects[i].src = srcs[i];
        rects[i].src_rect = GSVector4(0.0f, 0.0f, 1.0f, 1.0f);
        rects[i].dst_rect = GSVector4(i * 8, 0, i * 8 + 8, 8);
    }
    first = ledger.calls.size();
    device->DrawMultiStretchRects(rects, 4, dst.get(), ShaderConvertRequest::Make(ShaderConvert::COPY));
    calls = calls_from(first);
    // Keeps the call name and the index count: the search starts at 12, just past "DrawIndexed ",
    // and cuts at the next space. One quad gives 5 indices and two give 11, so a joined quad adds
    // six.
    std::vector<std::string> draws;
    for (const auto& c : calls)
        if (c.rfind("DrawIndexed", 0) == 0) draws.push_back(c.substr(0, c.find(' ', 12)));
    EXPECT_EQ(draws, (std::vector<std::string>{"DrawIndexed 11", "DrawIndexed 5", "DrawIndexed 5"}));

    // The CLUT pass by destination size, the indexed pass by storage mode.
    first = ledger.calls.size();
    // The final argument, 16, is the destination size that leads to shader 37 here.
    device->UpdateCLUTTexture(a.get(), 1.0f, 0, 0, b.get(), 0, 16);
    EXPECT_TRUE(has(calls_from(first), "PSSetShader " + ledger.names.of(device->ConvertShader(37))));
    first = ledger.calls.size();
    device->ConvertToIndexedTexture(a.get(), 1.0f, 0, 0, 1, 2, b.get(), 1, 0);
    EXPECT_TRUE(has(calls_from(first), "PSSetShader " + ledger.names.of(device->ConvertShader(36))));

    // ShadeBoost twice with the same parameters uploads once.
    const float params[4] = {0.5f, 1.0f, 1.0f, 0.0f};
    first = ledger.calls.size();
    // The second call finds its parameters equal to the uploaded ones and leaves the constant
    // buffer alone, though it still draws.
    device->DoShadeBoost(a.get(), b.get(), params);
    device->DoShadeBoost(a.get(), b.get(), params);
    size_t uploads = 0;
    for (const auto& c : calls_from(first)) uploads += c.rfind("UpdateSubresource buf", 0) == 0;
    EXPECT_EQ(uploads, 1u);

    // CAS over 1920x1080 dispatches 120 x 68 groups.
    first = ledger.calls.size();
    // A group covers 16 x 16 pixels: 1920 / 16 is 120, and 1080 / 16 is 67.5, rounded up to 68 so
    // that the last rows are covered.
    EXPECT_TRUE(device->DoCAS(a.get(), uav.get(), true, {}));
    EXPECT_TRUE(has(calls_from(first), "Dispatch 120 68 1"));

    // Copies: an empty rectangle does nothing; a whole copy between equal sizes copies the resource; a
    // whole-destination copy from a pending clear only moves the clear.
    first = ledger.calls.size();
    // The clear stays pending and makes no call, which is why the count taken just before still
    // holds after the two copies.
    device->ClearRenderTarget(a.get(), 0x11223344);
    // Left and right are both 4, so the rectangle has no width.
    device->CopyRect(a.get(), b.get(), {4, 4, 4, 8}, 0, 0);
    EXPECT_EQ(ledger.calls.size(), first);
    // The whole of b would be overwritten by one colour, so b takes over the pending state and
    // colour instead of a copy.
    device->CopyRect(a.get(), b.get(), {0, 0, 64, 64}, 0, 0);
    EXPECT_EQ(ledger.calls.size(), first);
    EXPECT_EQ(b->GetState(), GSTexture::State::Cleared);
    EXPECT_EQ(b->GetClearColor(), 0x11223344u);
    // Both clears are carried out first; with a still pending, the next whole copy would again
    // just pass the clear on.
    static_cast<GSTexture11*>(a.get())->CommitClear();
    static_cast<GSTexture11*>(b.get())->CommitClear();
    first = ledger.calls.size();
    device->CopyRect(a.get(), b.get(), {0, 0, 64, 64}, 0, 0);
    EXPECT_EQ(calls_from(first).back().rfind("CopyResource", 0), 0u);
    // A part of the texture at an offset cannot be a resource copy, so it goes through as a
    // region.
    device->CopyRect(a.get(), b.get(), {0, 0, 8, 8}, 4, 4);
    EXPECT_EQ(ledger.calls.back().rfind("CopySubresourceRegion", 0), 0u);
    a.reset();
    b.reset();
    dst.reset();
    uav.reset();
}

// Merges circuit one with feedback switched on and checks the order of the passes. The feedback
// has to take the output before circuit one is blended into it, or it would contain circuit one as
// well.
TEST_F(DeviceTest, MergeWritesTheFeedbackBeforeBlendingCircuitOne) {
    ASSERT_TRUE(create());
    std::unique_ptr<GSTexture> c1(device->CreateSurface(GSTexture::RenderTarget, 64, 64, 1, GSTexture::Format::Color));
    std::unique_ptr<GSTexture> fb(device->CreateSurface(GSTexture::RenderTarget, 64, 64, 1, GSTexture::Format::Color));
    std::unique_ptr<GSTexture> out(device->CreateSurface(GSTexture::RenderTarget, 64, 64, 1, GSTexture::Format::Color));
    // The slots are circuit one, circuit two and the feedback target. Circuit two is enabled in
    // pmode but has no texture, and with SLBG set the background colour stands in for it.
    GSTexture* src[3] = {c1.get(), nullptr, fb.get()};
    GSVector4 sr[3] = {{0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
    GSVector4 dr[3] = {{0, 0, 64, 64}, {0, 0, 64, 64}, {0, 0, 64, 64}};
    // EN1 and EN2, SLBG; FBIN 1.
    const u64 pmode = 1 | 2 | 0x80;
    const u64 extbuf = u64(1) << 20;
    const size_t first = ledger.calls.size();
    device->DoMerge(src, sr, out.get(), dr, pmode, extbuf, 0xFF000000, true);
    // Collects the shader name after the colon of every pixel shader bound, in call order, so the
    // passes can be compared without their object names.
    std::vector<std::string> ps;
    for (const auto& c : calls_from(first))
        if (c.rfind("PSSetShader ", 0) == 0) ps.push_back(c.substr(c.find(':') + 1));
    // Exactly two binds: the YUV conversion into the feedback target, then the blend of circuit
    // one.
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].rfind("ps_5_0:ps_yuv", 0), 0u) << ps[0];
    EXPECT_EQ(ps[1].rfind("ps_5_0:ps_main0", 0), 0u) << ps[1];
    // The background clear was recorded again after the feedback write: two clears of the output.
    const std::string out_rtv = ledger.names.of(static_cast<GSTexture11*>(out.get())->GetRenderTargetView());
    // The first clear is committed for the feedback pass to read. The second lets the blend start
    // from the background again.
    EXPECT_EQ(ledger.count("ClearRenderTargetView " + out_rtv), 2u);
    c1.reset();
    fb.reset();
    out.reset();
}

} // namespace
