// Draws that read the depth target: what an alpha-test failure keeps, the shader's own depth test, and the
// depth target sampled as the colour bytes the GS would read from its memory.

#include "tests/GS/Renderers/Vulkan/vk_draw_fixture.h"

#include <algorithm>

namespace {

using namespace vk_draw;

constexpr u32 kNear = 0x40000000u, kMiddle = 0x60000000u, kFar = 0x80000000u;

class DeviceDrawDepthRead : public DeviceDraw {
protected:
    // Which pixels of a depth target lie at or below kMiddle: a second draw at that depth colours them.
    std::vector<bool> AtOrBelowMiddle(GSTextureVK* ds) {
        std::unique_ptr<GSTextureVK> probe = Target(Format::Color, 0);
        const std::vector<Vertex> v = quad(0, 0, kW, kH, 0xFF00FF00, kMiddle);
        Config c = base_config(probe.get(), v, kQuadIndices);
        c.ds = ds;
        c.depth.ztst = 2;
        dev()->RenderHW(c);
        std::vector<bool> below;
        for (u32 p : ReadBack(probe.get())) below.push_back(p == 0xFF00FF00u);
        return below;
    }

    void AlphaFailuresKeepWhatTheirModeKeeps();
};

// The same with reads of the targets behind barriers instead of in rasterization order.
class DeviceDrawDepthReadWithoutFetch : public DeviceDrawDepthRead {
protected:
    void SetUp() override {
        GSConfig.DisableFramebufferFetch = true;
        DeviceDrawDepthRead::SetUp();
    }
    void TearDown() override {
        DeviceDrawDepthRead::TearDown();
        GSConfig.DisableFramebufferFetch = false;
    }
};

// Left half passes the alpha test (alpha 128 >= 64), right half fails it (32); both lie behind the stored
// depth's far side, so only the alpha test decides.
void DeviceDrawDepthRead::AlphaFailuresKeepWhatTheirModeKeeps() {
    if (!dev()->Features().texture_barrier) GTEST_SKIP() << "the GPU has no texture barriers to read its targets";
    const u32 dst = 0x60123456, pass = 0x80C08040, fail = 0x20C08040;
    const u32 rgb_only = (fail & 0x00FFFFFFu) | (dst & 0xFF000000u);
    struct Case {
        const char* name;
        u8 afail;
        bool zwe;
        u32 fail_colour;
        bool fail_keeps_depth;
    } cases[] = {
        {"frame only", 1, true, fail, true},
        {"depth only", 2, true, dst, false},
        {"colour only", 3, false, rgb_only, true},
        {"colour only by dual-source blending", 4, false, rgb_only, true},
        {"colour only, the depth kept by the shader", 5, true, rgb_only, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<GSTextureVK> rt(GSTextureVK::Create(GSTexture::RenderTarget | GSTexture::Feedback,
                                                            Format::Color, kW, kH, 1));
        ASSERT_TRUE(rt);
        rt->SetClearColor(dst);
        std::unique_ptr<GSTextureVK> ds = DepthTarget(kNear);
        ASSERT_TRUE(ds);
        std::vector<Vertex> v = quad(0, 0, kW / 2, kH, pass, kFar);
        const std::vector<Vertex> right = quad(kW / 2, 0, kW, kH, fail, kFar);
        v.insert(v.end(), right.begin(), right.end());
        Config c = base_config(rt.get(), v, kTwoQuadIndices);
        c.ds = ds.get();
        c.depth.ztst = 2;
        c.depth.zwe = k.zwe;
        c.ps.atst = 2;
        c.ps.afail = k.afail;
        c.cb_ps.FogColor_AREF[3] = 64.0f;
        c.require_one_barrier = true;
        if (k.afail == 4) {
            // Colour as drawn, alpha mixed by the shader's pass mask in the second source.
            c.blend.enable = 1;
            c.blend.src_factor = 14;
            c.blend.dst_factor = 15;
            c.blend.src_factor_alpha = 10;
            c.blend.dst_factor_alpha = 11;
        }
        dev()->RenderHW(c);
        ExpectPixels(ReadBack(rt.get()), [&](int x, int) { return x < kW / 2 ? pass : k.fail_colour; });
        const std::vector<bool> near = AtOrBelowMiddle(ds.get());
        for (int i = 0; i < kW * kH; ++i) {
            const bool passed = i % kW < kW / 2;
            const bool written = k.zwe && (passed || !k.fail_keeps_depth);
            EXPECT_EQ(near[i], !written) << "depth of pixel " << i % kW << "," << i / kW;
        }
    }
}

TEST_F(DeviceDrawDepthRead, AnAlphaTestFailureKeepsWhatItsModeKeeps) { AlphaFailuresKeepWhatTheirModeKeeps(); }

TEST_F(DeviceDrawDepthReadWithoutFetch, AnAlphaTestFailureKeepsWhatItsModeKeeps) {
    ASSERT_FALSE(dev()->Features().framebuffer_fetch);
    AlphaFailuresKeepWhatTheirModeKeeps();
}

// Three bands below, at and above the stored depth; the pipeline passes every depth and the shader tests.
TEST_F(DeviceDrawDepthRead, TheShadersDepthTestComparesWithTheStoredDepth) {
    if (!dev()->Features().texture_barrier) GTEST_SKIP() << "the GPU has no texture barriers to read its targets";
    const u32 colour = 0xFF3366CC;
    const u32 band_z[3] = {0x20000000u, kFar, 0xC0000000u};
    struct Case {
        const char* name;
        u8 ztst;
        bool drawn[3];
    } cases[] = {{"greater or equal", 2, {false, true, true}}, {"greater", 3, {false, false, true}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<GSTextureVK> rt = Target(Format::Color, 0);
        std::unique_ptr<GSTextureVK> ds = DepthTarget(kFar);
        ASSERT_TRUE(rt && ds);
        std::vector<Vertex> v;
        std::vector<u16> idx;
        for (int b = 0; b < 3; ++b) {
            const std::vector<Vertex> band = quad(b * 3, 0, std::min(kW, b * 3 + 3), kH, colour, band_z[b]);
            for (u16 i : kQuadIndices) idx.push_back(static_cast<u16>(v.size() + i));
            v.insert(v.end(), band.begin(), band.end());
        }
        Config c = base_config(rt.get(), v, idx);
        c.ds = ds.get();
        c.ps.ztst = k.ztst;
        c.require_one_barrier = true;
        dev()->RenderHW(c);
        ExpectPixels(ReadBack(rt.get()), [&](int x, int) { return k.drawn[x / 3] ? colour : 0u; });
    }
}

// The GS colour of a 16-bit depth value: 5:5:5:1 channels widened to bytes.
u32 depth16_colour(u32 z) {
    const u32 r = (z & 0x1F) << 3, g = ((z >> 5) & 0x1F) << 3, b = ((z >> 10) & 0x1F) << 3;
    return r | (g << 8) | (b << 16) | ((z & 0x8000) ? 0xFF000000u : 0u);
}

// The draw's texture is its own depth target: the shader reads the depth and gives its bytes.
TEST_F(DeviceDrawDepthRead, ADepthTargetSampledByItsOwnDrawGivesItsBytes) {
    const u32 z = 0x1234D6A0u; // 24 significant bits: exact in the float depth
    struct Case {
        const char* name;
        u8 depth_fmt;
        bool shuffle;
        u32 expect;
    } cases[] = {
        {"32-bit depth", 1, false, z},
        {"16-bit depth", 2, false, depth16_colour(z & 0xFFFF)},
        // A depth shuffle takes the whole Z across: the halves the selector names do not move.
        {"a depth shuffle", 1, true, z},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<GSTextureVK> rt = Target(Format::Color, 0);
        std::unique_ptr<GSTextureVK> ds = DepthTarget(z);
        ASSERT_TRUE(rt && ds);
        const std::vector<Vertex> v = textured_quad(0, 0, kW, kH, kW, kH);
        Config c = base_config(rt.get(), v, kQuadIndices);
        c.ds = ds.get();
        sample_decal(c, ds.get(), kW, kH);
        c.ps.depth_fmt = k.depth_fmt;
        if (k.shuffle) {
            c.ps.shuffle = 1;
            c.ps.shuffle_across = 1;
            c.ps.process_rg = 2;
            c.ps.process_ba = 1;
            c.ps.depth_shuffle_hle = 1;
        }
        dev()->RenderHW(c);
        ExpectPixels(ReadBack(rt.get()), [&](int, int) { return k.expect; });
    }
}

} // namespace
