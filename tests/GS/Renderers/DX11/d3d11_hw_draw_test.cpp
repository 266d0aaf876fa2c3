// The hardware draw of GSDevice11 over the recording platform: colour clipping across draws, the
// destination-alpha stencil, copies before the groups of a full barrier, vertex expansion, failed uploads,
// kept targets, the read-only depth view and the selector caches.
#include "GS/Renderers/DX11/GSTexture11.h"
#include "tests/GS/Renderers/Common/hw_draw_records.h"
#include "tests/GS/Renderers/DX11/d3d11_device_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace d3d11_test;
using Config = GSHWDrawConfig;
using Format = GSTexture::Format;
constexpr int kW = 64, kH = 64;

using hw_draw_test::Vertex;

struct HWDrawTest : DeviceTest {
    std::vector<std::unique_ptr<GSTexture>> owned;
    std::vector<Vertex> verts = std::vector<Vertex>(12);
    std::vector<u16> indices = {0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7, 8, 9, 10, 9, 10, 11};

    // The textures go before the device does.
    void TearDown() override {
        owned.clear();
        DeviceTest::TearDown();
    }
    GSTexture* target(u8 type = GSTexture::RenderTarget, Format f = Format::Color) {
        owned.emplace_back(device->CreateSurface(type, kW, kH, 1, f));
        return owned.back().get();
    }
    GSTexture* depth() { return target(GSTexture::DepthStencilTarget, Format::DepthStencil); }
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
        c.scissor = c.drawarea = c.samplearea = GSVector4i(0, 0, kW, kH);
        c.colormask = 0xF;
        c.ps.tfx = 4;
        c.depth.ztst = 1;
        return c;
    }
    std::string name_of(const void* p) const { return ledger.names.of(p); }
    std::string convert_ps(ShaderConvert s) const {
        return name_of(device->ConvertShader(*D3D11::ConvertShaderIndex({static_cast<u8>(s), 0xF, 0})));
    }
    std::string tex_name(GSTexture* t) const { return name_of(static_cast<GSTexture11*>(t)->GetResource()); }
    size_t count_from(size_t first, const std::string& prefix) const {
        size_t n = 0;
        for (size_t i = first; i < ledger.calls.size(); ++i) n += ledger.calls[i].rfind(prefix, 0) == 0;
        return n;
    }
    bool any_from(size_t first, const std::string& part) const {
        return std::any_of(ledger.calls.begin() + long(first), ledger.calls.end(),
                           [&](const std::string& s) { return s.find(part) != std::string::npos; });
    }
};

TEST_F(HWDrawTest, ColourClippingResolvesOnceOverTheUnionOfItsDraws) {
    ASSERT_TRUE(create());
    GSTexture* rt = target();
    const std::string init = "PSSetShader " + convert_ps(ShaderConvert::COLCLIP_INIT);
    const std::string resolve = "PSSetShader " + convert_ps(ShaderConvert::COLCLIP_RESOLVE);
    const size_t first = ledger.calls.size();

    Config a = config(rt);
    a.ps.colclip_hw = 1;
    a.drawarea = GSVector4i(0, 0, 8, 8);
    device->RenderHW(a);
    ASSERT_NE(device->ColorClipTarget(), nullptr);
    EXPECT_EQ(device->ColorClipTarget()->GetFormat(), Format::ColorClip) << "RGBA16 UNORM blends here";
    EXPECT_EQ(count_from(first, init), 1u);

    // A later draw goes on in the kept target, forced to the 16-bit form.
    Config b = config(rt);
    b.colclip_update_area = a.colclip_update_area;
    b.drawarea = GSVector4i(16, 16, 24, 24);
    device->RenderHW(b);
    EXPECT_EQ(b.ps.colclip_hw, 1u);
    EXPECT_EQ(count_from(first, resolve), 0u);

    Config c = config(rt);
    c.colclip_mode = 3;
    c.colclip_update_area = b.colclip_update_area;
    c.drawarea = GSVector4i(40, 0, 48, 8);
    device->RenderHW(c);
    EXPECT_EQ(count_from(first, resolve), 1u);
    EXPECT_EQ(count_from(first, init), 1u);
    EXPECT_EQ(device->ColorClipTarget(), nullptr);
    EXPECT_TRUE(c.colclip_update_area == GSVector4i(0, 0, 48, 24))
        << c.colclip_update_area.left << "," << c.colclip_update_area.top << "," << c.colclip_update_area.right
        << "," << c.colclip_update_area.bottom;

    // Mode 2 starts and resolves in one draw; mode 4 resolves a kept target before drawing without it.
    Config d = config(rt);
    d.ps.colclip_hw = 1;
    d.colclip_mode = 2;
    device->RenderHW(d);
    EXPECT_EQ(count_from(first, resolve), 2u);
    EXPECT_EQ(device->ColorClipTarget(), nullptr);
    Config e = config(rt);
    e.ps.colclip_hw = 1;
    device->RenderHW(e);
    Config f = config(rt);
    f.colclip_mode = 4;
    f.colclip_update_area = e.colclip_update_area;
    device->RenderHW(f);
    EXPECT_EQ(count_from(first, resolve), 3u);
    EXPECT_EQ(device->ColorClipTarget(), nullptr);
    EXPECT_EQ(f.ps.colclip_hw, 0u);
}

TEST_F(HWDrawTest, StencilDestinationAlphaMarksPassingPixelsFirstOrClearsWithABarrier) {
    ASSERT_TRUE(create());
    GSTexture* rt = target();
    GSTexture* ds = depth();
    const std::string dsv = tex_name(ds) + ".dsv";
    const std::string datm1 = "PSSetShader " + convert_ps(ShaderConvert::DATM_1);

    size_t first = ledger.calls.size();
    Config c = config(rt);
    c.ds = ds;
    c.destination_alpha = Config::DestinationAlphaMode::Stencil;
    c.datm = 1;
    c.depth.date = 1;
    device->RenderHW(c);
    EXPECT_EQ(count_from(first, "ClearDepthStencilView " + dsv + " stencil 0"), 1u);
    EXPECT_EQ(count_from(first, datm1), 1u);

    // With one barrier the draw itself keeps the stencil: no set-up, the stencil starts at 1.
    first = ledger.calls.size();
    Config one = config(rt);
    one.ds = ds;
    one.destination_alpha = Config::DestinationAlphaMode::StencilOne;
    one.datm = 1;
    one.depth.date = one.depth.date_one = 1;
    one.ps.date = 5;
    one.require_one_barrier = true;
    device->RenderHW(one);
    EXPECT_EQ(count_from(first, datm1), 0u);
    EXPECT_EQ(count_from(first, "ClearDepthStencilView " + dsv + " stencil 0"), 0u);
    EXPECT_EQ(count_from(first, "ClearDepthStencilView " + dsv + " stencil 1"), 1u);
    // The stencil test clears what it passes, with reference 1.
    EXPECT_TRUE(any_from(first, "CreateDepthStencilState depth false write false stencil true"));
}

TEST_F(HWDrawTest, AFullBarrierCopiesTheTargetBeforeEachGroup) {
    GSConfig.OverrideTextureBarriers = 1;
    ASSERT_TRUE(create());
    GSTexture* rt = target();
    const u64 groups[3] = {2, 2, 2};
    Config c = config(rt, 18);
    c.ps.fbmask = 1;
    c.tex = rt;
    c.tex_hazard = Config::TextureHazard::RT;
    c.require_full_barrier = true;
    c.barrier_draw_list = groups;
    const size_t first = ledger.calls.size();
    device->RenderHW(c);
    // The sample area first, then one copy per group.
    EXPECT_EQ(count_from(first, "CopySubresourceRegion") + count_from(first, "CopyResource"), 4u);
    EXPECT_EQ(count_from(first, "DrawIndexed 6 "), 3u);
    EXPECT_EQ(count_from(first, "DrawIndexed"), 3u);
}

TEST_F(HWDrawTest, AnAntialiasedTriangleExpandsToThirteenTriangles) {
    GSConfig.HWAA1 = true;
    GSConfig.OverrideTextureBarriers = 1;
    ASSERT_TRUE(create());
    ASSERT_TRUE(device->Features().aa1_vertex_expand);
    Config c = config(target(), 3);
    c.vs.expand = static_cast<u8>(Config::VSExpand::TriangleAA1);
    const size_t first = ledger.calls.size();
    device->RenderHW(c);
    EXPECT_EQ(count_from(first, "Draw 39 0"), 1u);
    EXPECT_EQ(count_from(first, "DrawIndexed"), 0u);
    EXPECT_TRUE(any_from(first, "CreateVertexShader vs_5_0:vs_main_expand+VERTEX_SHADER+VS_EXPAND"));
    EXPECT_EQ(count_from(first, "CreateInputLayout"), 0u) << "expanded vertices come from the structured buffer";
}

TEST_F(HWDrawTest, IndicesPastTheStreamAreNotDrawn) {
    ASSERT_TRUE(create());
    indices.assign(0x800001, 0);
    Config c = config(target(), 0x800001);
    LogCapture log;
    const size_t first = ledger.calls.size();
    device->RenderHW(c);
    EXPECT_TRUE(log.contains("D3D11: Failed to upload indices (8388609)"));
    EXPECT_EQ(count_from(first, "DrawIndexed"), 0u);
}

TEST_F(HWDrawTest, SelectorsSeenBeforeMakeNothingAndBindOnlyWhatChanged) {
    ASSERT_TRUE(create());
    GSTexture* rt = target();
    GSTexture* tex = target(GSTexture::Texture);
    Config c = config(rt);
    c.tex = tex;
    c.ps.tfx = 1;
    c.vs.tme = 1;
    c.sampler.biln = 1;
    c.cb_vs.vertex_scale[0] = 0.5f;
    c.blend.enable = 1;
    c.blend.src_factor = 6;
    c.blend.dst_factor = 7;
    c.blend.src_factor_alpha = 14;
    c.blend.dst_factor_alpha = 15;
    c.blend.constant = 0x80;
    const auto total = [](const GSDevice11::TFXCacheSizes& s) {
        return s.vs + s.ps + s.samplers + s.depth_stencil + s.blend;
    };
    // Creation made the first vertex shader; the draw makes one of each.
    EXPECT_EQ(device->GetTFXCacheSizes().vs, 1u);
    device->RenderHW(c);
    const GSDevice11::TFXCacheSizes made = device->GetTFXCacheSizes();
    EXPECT_EQ(total(made), 6u);

    const auto blend_line = std::find_if(ledger.calls.rbegin(), ledger.calls.rend(), [](const std::string& s) {
        return s.rfind("OMSetBlendState", 0) == 0;
    });
    ASSERT_NE(blend_line, ledger.calls.rend());
    const std::string bound_name = blend_line->substr(16, blend_line->rfind(' ') - 16);
    size_t first = ledger.calls.size();
    device->RenderHW(c);
    EXPECT_EQ(count_from(first, "Create"), 0u);
    EXPECT_EQ(count_from(first, "UpdateSubresource"), 0u) << "unchanged constants are not uploaded";
    EXPECT_EQ(count_from(first, "OMSetBlendState"), 0u);

    // Only the fixed alpha changes: the same state is bound with the new factor.
    first = ledger.calls.size();
    c.blend.constant = 0x40;
    device->RenderHW(c);
    EXPECT_EQ(count_from(first, "CreateBlendState"), 0u);
    ASSERT_EQ(count_from(first, "OMSetBlendState"), 1u);
    const std::string& rebound = *std::find_if(ledger.calls.begin() + long(first), ledger.calls.end(),
                                               [](const std::string& s) { return s.rfind("OMSetBlendState", 0) == 0; });
    EXPECT_EQ(rebound, "OMSetBlendState " + bound_name + " 64");

    // A cleared sampler cache makes one sampler again and nothing else.
    device->ClearSamplerCache();
    first = ledger.calls.size();
    device->RenderHW(c);
    EXPECT_EQ(count_from(first, "CreateSamplerState filter 0x14"), 1u);
    EXPECT_EQ(count_from(first, "Create"), 1u);
    EXPECT_EQ(device->GetTFXCacheSizes().ps, made.ps);

    // Without a texture the pixel sampler is none.
    Config flat = config(rt);
    flat.cb_vs = c.cb_vs;
    first = ledger.calls.size();
    device->RenderHW(flat);
    EXPECT_EQ(count_from(first, "PSSetSamplers -"), 1u);
}

TEST_F(HWDrawTest, ADrawSamplingItsOwnDepthKeepsItThroughTheReadOnlyView) {
    ASSERT_TRUE(create());
    GSTexture* rt = target();
    GSTexture* ds = depth();
    const std::string read_only = tex_name(ds) + ".rodsv";
    Config c = config(rt);
    c.ds = c.tex = ds;
    c.ps.tfx = 1;
    c.vs.tme = 1;
    size_t first = ledger.calls.size();
    device->RenderHW(c);
    EXPECT_TRUE(any_from(first, "OMSetRenderTargets 1 " + tex_name(rt) + ".rtv " + read_only));

    // A depth test in the shader reads depth: the normal view, and with a barrier a copy to read.
    c.ps.ztst = 2;
    c.require_one_barrier = true;
    first = ledger.calls.size();
    device->RenderHW(c);
    EXPECT_TRUE(any_from(first, "OMSetRenderTargets 1 " + tex_name(rt) + ".rtv " + tex_name(ds) + ".dsv"));
    EXPECT_FALSE(any_from(first, read_only));
    EXPECT_EQ(count_from(first, "CopyResource"), 1u);
}

TEST_F(HWDrawTest, ADepthOnlyDrawKeepsTheBoundColourTarget) {
    ASSERT_TRUE(create());
    GSTexture* rt = target();
    GSTexture* ds = depth();
    Config colour = config(rt);
    colour.ds = ds;
    device->RenderHW(colour);
    Config depth_only = config(nullptr);
    depth_only.ds = ds;
    depth_only.depth.ztst = 2;
    depth_only.depth.zwe = 1;
    const size_t first = ledger.calls.size();
    device->RenderHW(depth_only);
    EXPECT_EQ(count_from(first, "OMSetRenderTargets"), 0u) << "the targets stay as they were";
    EXPECT_EQ(count_from(first, "DrawIndexed"), 1u);
}

TEST_F(HWDrawTest, PrimitiveIDDestinationAlphaDrawsTheImageFirst) {
    ASSERT_TRUE(create());
    GSTexture* rt = target();
    Config c = config(rt);
    c.destination_alpha = Config::DestinationAlphaMode::PrimIDTracking;
    c.datm = 1;
    c.ps.date = 1;
    c.alpha_second_pass.ps.date = 1;
    const size_t first = ledger.calls.size();
    device->RenderHW(c);
    // The image of the target's size, in R32_FLOAT, filled from the target by the DATM 1 shader.
    EXPECT_TRUE(any_from(first, "CreateTexture2D 64x64 levels 1 format 41 bind 0x28"));
    EXPECT_TRUE(any_from(first, "PSSetShader ps:ps_5_0:ps_primid_image_init_1+PIXEL_SHADER"));
    // Its pass draws once into the image, then the draw tests against it.
    EXPECT_EQ(count_from(first, "DrawIndexed"), 2u);
    EXPECT_EQ(c.ps.date, 3u);
    EXPECT_EQ(c.alpha_second_pass.ps.date, 3u);
    // Back in the pool when the draw ends.
    EXPECT_EQ(device->GetTargetPoolSize(), 1u);
}

TEST_F(HWDrawTest, SecondPassesDrawAgainWithTheirOwnSelectors) {
    ASSERT_TRUE(create());
    Config c = config(target());
    c.blend_multi_pass.enable = 1;
    c.blend_multi_pass.blend_hw = 2;
    c.blend_multi_pass.dither = 1;
    c.blend_multi_pass.blend.enable = 1;
    c.blend_multi_pass.blend.src_factor = 14;
    c.blend_multi_pass.blend.dst_factor = 14;
    c.alpha_second_pass.enable = 1;
    c.alpha_second_pass.ps.tfx = 4;
    c.alpha_second_pass.ps.atst = 2;
    c.alpha_second_pass.colormask = 0x7;
    c.alpha_second_pass.ps_aref = 64.0f;
    const size_t first = ledger.calls.size();
    device->RenderHW(c);
    EXPECT_EQ(count_from(first, "DrawIndexed"), 3u);
    // The record carries what the passes changed.
    EXPECT_EQ(c.ps.blend_hw, 2u);
    EXPECT_EQ(c.ps.dither, 1u);
    EXPECT_EQ(c.cb_ps.FogColor_AREF[3], 64.0f);
    // Three pixel shaders: the main one, the blend pass's, the alpha pass's.
    EXPECT_EQ(count_from(first, "CreatePixelShader"), 3u);
}

TEST_F(HWDrawTest, ADrawReadingItsTargetCopiesWhatItDrawsAndSamples) {
    ASSERT_TRUE(create());
    GSTexture* rt = target();
    struct Case {
        GSVector4i draw, sample;
        std::vector<std::string> boxes; // the copied rectangles, in order
    } cases[] = {
        // Apart, the two rectangles are smaller than their union: each is copied, the draw area first.
        {{0, 0, 8, 8}, {32, 33, 40, 39}, {"0,0,8,8", "32,32,40,40"}},
        // Overlapping enough, the union is copied once.
        {{0, 0, 8, 8}, {2, 2, 8, 8}, {"0,0,8,8"}},
        // Aligned out to multiples of 4.
        {{1, 5, 9, 11}, {3, 6, 9, 10}, {"0,4,12,12"}},
    };
    for (const Case& k : cases) {
        Config c = config(rt);
        c.tex = rt;
        c.tex_hazard = Config::TextureHazard::RT;
        c.ps.tfx = 1;
        c.vs.tme = 1;
        c.require_one_barrier = true;
        c.drawarea = k.draw;
        c.samplearea = k.sample;
        const size_t first = ledger.calls.size();
        device->RenderHW(c);
        std::vector<std::string> boxes;
        for (size_t i = first; i < ledger.calls.size(); ++i)
            if (ledger.calls[i].rfind("CopySubresourceRegion", 0) == 0)
                boxes.push_back(ledger.calls[i].substr(ledger.calls[i].rfind(' ') + 1));
        EXPECT_EQ(boxes, k.boxes) << k.draw.left << "," << k.draw.top << " " << k.sample.left << "," << k.sample.top;
    }
}

} // namespace
