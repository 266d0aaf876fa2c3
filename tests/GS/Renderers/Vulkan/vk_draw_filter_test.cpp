// Anisotropic filtering done by the shader: taps along the longer axis of a pixel's footprint, averaged.

#include "tests/GS/Renderers/Vulkan/vk_draw_fixture.h"

namespace {

using namespace vk_draw;

// A sprite over a texture four times as wide as the target: each pixel covers four texels across, one down.
TEST_F(DeviceDraw, AnisotropicFilteringAveragesTapsAlongTheLongerAxis) {
    constexpr int kTW = kW * 4;
    std::vector<u32> texels(kTW * kH);
    // Channels are multiples of four, so every average of four or two taps is a whole byte.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kTW; ++x) {
            const u32 r = (x * 8) & 0xFC, g = ((x * x + y * 12) * 4) & 0xFC, b = ((y * 36 + x * 20) * 4) & 0xFC;
            texels[y * kTW + x] = r | (g << 8) | (b << 16) | (static_cast<u32>(0x80 + x * 4) << 24);
        }
    std::unique_ptr<GSTextureVK> tex(GSTextureVK::Create(GSTexture::Texture, Format::Color, kTW, kH, 1));
    ASSERT_TRUE(tex);
    ASSERT_TRUE(tex->Update({0, 0, kTW, kH}, texels.data(), kTW * 4));
    auto average = [&](int x, int y, std::initializer_list<int> columns) {
        u32 out = 0;
        for (int ch = 0; ch < 4; ++ch) {
            u32 sum = 0;
            for (int c : columns) sum += (texels[y * kTW + c] >> (8 * ch)) & 0xFF;
            out |= (sum / static_cast<u32>(columns.size())) << (8 * ch);
        }
        (void)x;
        return out;
    };
    struct Case {
        const char* name;
        u8 level;
        std::function<u32(int, int)> expect;
    } cases[] = {
        {"off: the texel under the centre", 0, [&](int x, int y) { return texels[y * kTW + 4 * x + 2]; }},
        {"two taps", 2, [&](int x, int y) { return average(x, y, {4 * x + 1, 4 * x + 3}); }},
        {"four taps", 4, [&](int x, int y) { return average(x, y, {4 * x, 4 * x + 1, 4 * x + 2, 4 * x + 3}); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<GSTextureVK> rt = Target(Format::Color, 0);
        ASSERT_TRUE(rt);
        const std::vector<Vertex> v = textured_quad(0, 0, kW, kH, kTW, kH);
        Config c = base_config(rt.get(), v, kQuadIndices);
        sample_decal(c, tex.get(), kTW, kH);
        c.ps.sw_aniso = k.level;
        dev()->RenderHW(c);
        ExpectPixels(ReadBack(rt.get()), k.expect);
    }
}

} // namespace
