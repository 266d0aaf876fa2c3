// The post-processing passes drawn by the Vulkan device, against the headless device's CPU passes or,
// for the filters without a CPU form, against what they must keep.
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Format = GSTexture::Format;
constexpr int kW = 16, kH = 8;

// At 16x8 no channel wraps: red ends at 246, green at 232, alpha at 232, and blue falls from 200
// to 16. The picture is a smooth slope, so small rounding differences stay small. A much larger
// size would bring in jumps.
u32 picture_pixel(int x, int y) {
    const u32 r = static_cast<u32>(x * 15 + y * 3) & 0xFF, g = static_cast<u32>(y * 31 + x) & 0xFF;
    const u32 b = static_cast<u32>(200 - x * 9 - y * 7) & 0xFF, a = static_cast<u32>(x * 8 + y * 16) & 0xFF;
    return r | (g << 8) | (b << 16) | (a << 24);
}

// Calls f row by row from the top, which is the order the uploads read with a pitch of w * 4.
std::vector<u32> picture(const std::function<u32(int, int)>& f, int w = kW, int h = kH) {
    std::vector<u32> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(f(x, y));
    return out;
}

class DevicePost : public VulkanDeviceTest {
protected:
    void TearDown() override {
        // Undoes the settings a test changed as well as the debug flag the base SetUp sets, so the
        // next test starts from the old configuration.
        GSConfig = saved_;
        VulkanDeviceTest::TearDown();
    }

    // The caller owns the returned texture and wraps it in a unique_ptr. One left over would show
    // up in the allocation counts of the base TearDown.
    GSTexture* Upload(const std::vector<u32>& pixels, int w = kW, int h = kH) {
        GSTexture* t = dev()->CreateSurface(GSTexture::RenderTarget, w, h, 1, Format::Color);
        EXPECT_TRUE(t && t->Update({0, 0, w, h}, pixels.data(), w * 4));
        return t;
    }

    // The same picture as a texture of the headless device.
    std::unique_ptr<GSTextureCPU> OnCPU(const std::vector<u32>& pixels, int w = kW, int h = kH) {
        auto t = std::make_unique<GSTextureCPU>(GSTexture::RenderTarget, w, h, 1, Format::Color);
        t->Update({0, 0, w, h}, pixels.data(), w * 4);
        return t;
    }

    std::vector<u32> ReadBack(GSTexture* t) {
        const std::vector<u64> wide = vk_read_back_wide_texels(t, t->GetWidth(), t->GetHeight(), 4);
        return std::vector<u32>(wide.begin(), wide.end());
    }

    static std::vector<u32> Pixels(const GSTextureCPU& t) {
        std::vector<u32> out;
        for (int y = 0; y < t.GetHeight(); ++y) out.insert(out.end(), t.Row32(y), t.Row32(y) + t.GetWidth());
        return out;
    }

    // Channel by channel within tolerance; mask picks the channels compared.
    static void ExpectNear(const std::vector<u32>& got, const std::vector<u32>& want, int tolerance, u32 mask = ~0u) {
        // A failed assertion leaves only this helper, so the first wrong channel ends the
        // comparison but the test goes on. A mask of 0x00FFFFFF leaves alpha out.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            for (int c = 0; c < 4; ++c) {
                if (!((mask >> (8 * c)) & 0xFF)) continue;
                const int g = static_cast<int>((got[i] >> (8 * c)) & 0xFF), w = static_cast<int>((want[i] >> (8 * c)) & 0xFF);
                ASSERT_LE(std::abs(g - w), tolerance) << "pixel " << i << " channel " << c << std::hex << ": 0x"
                                                      << got[i] << " for 0x" << want[i];
            }
    }

    // Copied when the fixture is constructed, which is before SetUp touches GSConfig.
    ZamrixConfig::GSOptions saved_ = GSConfig;
    // The reference for the passes: a plain GSDevice that works on GSTextureCPU textures.
    GSDevice cpu_;
};

TEST_F(DevicePost, ShadeBoostEqualsTheCPUFormula) {
    const std::vector<u32> in = picture(picture_pixel);
    std::unique_ptr<GSTexture> src(Upload(in));
    std::unique_ptr<GSTexture> dst(dev()->CreateRenderTarget(kW, kH, Format::Color));
    const float params[4] = {1.2f, 0.9f, 1.3f, 1.1f};
    dev()->DoShadeBoost(src.get(), dst.get(), params);
    std::vector<u32> want;
    for (u32 c : in) want.push_back(GSDevice::ShadeBoostPixel(c, params));
    // One step per channel is allowed for rounding between the shader and the CPU formula.
    ExpectNear(ReadBack(dst.get()), want, 1);
}

TEST_F(DevicePost, DeinterlacePassesEqualTheCPUPasses) {
    struct Case {
        const char* name;
        u32 shader;
        int field;
    } cases[] = {{"weave, field 0", 0, 0}, {"weave, field 1", 0, 1}, {"bob", 1, 0}, {"blend", 2, 0}};
    const std::vector<u32> in = picture(picture_pixel);
    // Both destinations begin with the same grey, so lines a pass leaves unwritten are compared as
    // well.
    const std::vector<u32> prior = picture([](int, int) { return 0x40404040u; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GSTexture> src(Upload(in)), dst(Upload(prior));
        std::unique_ptr<GSTextureCPU> csrc(OnCPU(in)), cdst(OnCPU(prior));
        const GSVector4 all(0.0f, 0.0f, 1.0f, 1.0f), rect(0, 0, kW, kH);
        // Holds the field, the height of one line as a fraction (1 / 8 = 0.125) and the height in
        // lines. Both devices get the same values.
        const GSVector4 k(static_cast<float>(c.field), 1.0f / kH, static_cast<float>(kH), 0.08f);
        dev()->DoInterlace(src.get(), all, dst.get(), rect, c.shader, c.shader != 0, k);
        cpu_.DoInterlace(csrc.get(), all, cdst.get(), rect, c.shader, c.shader != 0, k);
        // Weave and bob must match exactly, while blend may be off by one.
        ExpectNear(ReadBack(dst.get()), Pixels(*cdst), c.shader == 2 ? 1 : 0);
    }
}

TEST_F(DevicePost, MergeOfOneCircuitOverTheBackground) {
    struct Case {
        const char* name;
        u64 pmode;
        int tolerance;
    } cases[] = {
        {"circuit 1 with its own alpha", 0x1, 2},
        {"circuit 1 with one alpha", 0x1 | 0x20 | (0x80u << 8), 1},
        {"circuit 2 alone", 0x2, 0},
        {"circuit 2 under the background colour", 0x2 | 0x80, 0},
    };
    const u32 background = 0x80204060u;
    const std::vector<u32> in = picture(picture_pixel, 8, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bit 1 of pmode selects circuit 2. The picture goes into that circuit's slot and the
        // other stays null, so each case merges one circuit alone.
        const bool second = c.pmode & 2;
        std::unique_ptr<GSTexture> circuit(Upload(in, 8, 4));
        std::unique_ptr<GSTextureCPU> ccircuit(OnCPU(in, 8, 4));
        std::unique_ptr<GSTexture> dst(dev()->CreateRenderTarget(kW, kH, Format::Color));
        GSTextureCPU cdst(GSTexture::RenderTarget, kW, kH, 1, Format::Color);
        GSTexture* vk_src[3] = {second ? nullptr : circuit.get(), second ? circuit.get() : nullptr, nullptr};
        GSTexture* cpu_src[3] = {second ? nullptr : ccircuit.get(), second ? ccircuit.get() : nullptr, nullptr};
        GSVector4 s[3] = {{0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {}};
        // The 8x4 picture lands unscaled in the middle of the 16x8 output, leaving 4 columns and 2
        // rows of background on each side.
        GSVector4 d[3] = {{4, 2, 12, 6}, {4, 2, 12, 6}, {}};
        // The top byte comes from bits 8 to 15 of pmode, not from the background. The one-alpha
        // case gives 0x80204060 and the others 0x00204060.
        const u32 colour = (background & 0xFFFFFF) | static_cast<u32>(((c.pmode >> 8) & 0xFF) << 24);
        dev()->DoMerge(vk_src, s, dst.get(), d, c.pmode, 0, colour, false);
        cpu_.DoMerge(cpu_src, s, &cdst, d, c.pmode, 0, colour, false);
        ExpectNear(ReadBack(dst.get()), Pixels(cdst), c.tolerance, 0x00FFFFFF);
        if (c.pmode & 0x80) {
            // Pixel (4, 2) is the first one inside the circuit's rectangle. Comparing it with the
            // background directly guards against both devices making the same mistake.
            const std::vector<u32> got = ReadBack(dst.get());
            EXPECT_EQ(got[2 * kW + 4] & 0xFFFFFF, background & 0xFFFFFF) << "SLBG keeps circuit 2 out";
        }
    }
}

// FXAA and sharpening have no CPU form: a flat picture must come out flat, at the destination's size.
TEST_F(DevicePost, FiltersKeepAFlatPicture) {
    const u32 flat = 0xFF3C8CC8u;
    const std::vector<u32> in = picture([flat](int, int) { return flat; });
    std::unique_ptr<GSTexture> src(Upload(in));
    std::unique_ptr<GSTexture> fxaa(dev()->CreateRenderTarget(kW, kH, Format::Color));
    dev()->DoFXAA(src.get(), fxaa.get());
    ExpectNear(ReadBack(fxaa.get()), in, 1);

    ASSERT_TRUE(dev()->SupportsCAS());
    for (const bool sharpen_only : {true, false}) {
        SCOPED_TRACE(sharpen_only ? "sharpen" : "upscale");
        GSConfig.CASSharpness = 80;
        GSTexture* out = src.get();
        GSVector4i rect{0, 0, kW, kH};
        GSVector4 uv(0.0f, 0.0f, 1.0f, 1.0f);
        // The call changes its first three arguments: out then points to another texture and rect
        // covers the result. Sharpening keeps 16x8, and upscaling gives 32x16.
        dev()->ApplyCAS(out, rect, uv, GSVector4(0, 0, 2 * kW, 2 * kH), sharpen_only);
        ASSERT_NE(out, src.get());
        const int w = sharpen_only ? kW : 2 * kW, h = sharpen_only ? kH : 2 * kH;
        EXPECT_EQ(out->GetWidth(), w);
        EXPECT_EQ(rect, (GSVector4i{0, 0, w, h}));
        ExpectNear(ReadBack(out), picture([flat](int, int) { return flat; }, w, h), 1);
    }
}

// The whole chain on the Vulkan device: merge, weave, shade boost, FXAA and an integer upscale.
TEST_F(DevicePost, TheChainLeavesItsOutputAtTheWindowScale) {
    // At 50 each setting has to leave the colour alone, since the end of the test expects the
    // input's grey within one step.
    GSConfig.ShadeBoost_Brightness = GSConfig.ShadeBoost_Contrast = GSConfig.ShadeBoost_Saturation =
        GSConfig.ShadeBoost_Gamma = 50;
    const std::vector<u32> in = picture([](int, int) { return 0xFF808080u; });
    std::unique_ptr<GSTexture> circuit(Upload(in));
    GSTexture* src[3] = {circuit.get(), nullptr, nullptr};
    GSVector4 s[3] = {{0.0f, 0.0f, 1.0f, 1.0f}}, d[3] = {{0, 0, kW, kH}};
    const u32 before = dev()->GetUtilityDrawCount();
    dev()->Merge(src, s, d, GSVector2i{kW, kH}, 0x21 | (0xFFu << 8), 0, 0xFF000000u);
    // Two fields weave one whole frame.
    dev()->Interlace(GSVector2i{kW, kH}, 0, 0, 0.0f);
    dev()->Interlace(GSVector2i{kW, kH}, 1, 0, 0.0f);
    dev()->ShadeBoost();
    dev()->FXAA();
    // A window of 48x17 over a 16x8 picture needs 3 times the width and 2.125 times the height.
    // The larger need is rounded up to a whole factor, so the output is 48x24.
    dev()->Resize(3 * kW, 2 * kH + 1);
    GSTexture* out = dev()->GetCurrent();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetWidth(), 3 * kW);
    EXPECT_EQ(out->GetHeight(), 3 * kH);
    // One draw for the merge, two for the weave, and one each for shade boost, FXAA and the
    // resize.
    EXPECT_EQ(dev()->GetUtilityDrawCount() - before, 6u);
    const std::vector<u32> got = ReadBack(out);
    ExpectNear(got, std::vector<u32>(got.size(), 0x808080u), 1, 0x00FFFFFF);
}

} // namespace
