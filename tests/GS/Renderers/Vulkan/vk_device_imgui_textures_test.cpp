// The overlay's textures on the device: the whole picture at creation, then only the update rectangles,
// and destroyed textures back in the pool.

#include "GS/ImGuiManager/Textures/ImGuiTextures.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"

#include <cstring>
#include <vector>

namespace {

using namespace ImGuiManager;

class DeviceOverlayTextures : public VulkanDeviceTest {
protected:
    void SetUp() override {
        // A skip inside the base SetUp returns from that function only. The context is therefore
        // created even without a device, and TearDown must cope with both cases.
        VulkanDeviceTest::SetUp();
        CreateTextureContext();
    }
    void TearDown() override {
        // The overlay's textures go while both the context that lists them and the device still
        // exist. The base TearDown comes last, since it destroys the device and counts what is
        // left.
        if (dev()) dev()->ReleaseImGuiTextures();
        DestroyTextureContext();
        VulkanDeviceTest::TearDown();
    }
};

void fill(TextureData& t, u32 seed) {
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) {
            // Multiplying by an odd number never maps two 32-bit values to one, so two seeds give
            // different values at every texel. A texel left from an earlier fill can't pass for a
            // new one.
            const u32 v = ((static_cast<u32>(x) * 0x010307u + static_cast<u32>(y) * 0x0B0D0000u) ^ seed) * 2654435761u;
            std::memcpy(t.pixels.data() + (static_cast<size_t>(y) * t.width + x) * 4, &v, 4);
        }
}

u32 pixel_of(const std::vector<u8>& pixels, int width, int x, int y) {
    u32 v;
    std::memcpy(&v, pixels.data() + (static_cast<size_t>(y) * width + x) * 4, 4);
    return v;
}

// Inside r the texture must hold t's present pixels, elsewhere those of outside. The rectangle is
// half open: {100, 10, 37, 21} covers x 100 to 136 and y 10 to 30.
void expect_texels(GSTexture* tex, const TextureData& t, const std::vector<u8>& outside, const TextureRect& r) {
    const std::vector<u64> got = vk_read_back_wide_texels(tex, t.width, t.height, 4);
    ASSERT_EQ(got.size(), static_cast<size_t>(t.width * t.height));
    // Both loops stop after 8 wrong texels, to keep a failed upload's report short.
    int wrong = 0;
    for (int y = 0; y < t.height && wrong < 8; ++y)
        for (int x = 0; x < t.width && wrong < 8; ++x) {
            const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
            const u32 want = pixel_of(inside ? t.pixels : outside, t.width, x, y);
            if (static_cast<u32>(got[static_cast<size_t>(y * t.width + x)]) != want) {
                ADD_FAILURE() << "at " << x << "," << y;
                ++wrong;
            }
        }
}

TEST_F(DeviceOverlayTextures, UploadsTheWholePictureThenItsUpdateRectangles) {
    TextureContext& context = *GetTextureContext();
    TextureData& font = context.Create(512, 64, 4);
    TextureData& icon = context.Create(24, 24, 4);
    fill(font, 1);
    fill(icon, 2);
    dev()->UpdateImGuiTextures();
    ASSERT_EQ(font.status, TextureStatus::OK);
    ASSERT_EQ(icon.status, TextureStatus::OK);
    auto* font_tex = static_cast<GSTextureVK*>(font.backend_data);
    ASSERT_NE(font_tex, nullptr);
    EXPECT_EQ(font.tex_id, font_tex->GetNativeHandle());
    expect_texels(font_tex, font, font.pixels, {0, 0, 512, 64});
    expect_texels(static_cast<GSTexture*>(icon.backend_data), icon, icon.pixels, {0, 0, 24, 24});

    // The whole picture is refilled but only r is requested, so texels outside r must still show
    // this older copy. An upload of the full picture would fail here.
    const std::vector<u8> before = font.pixels;
    fill(font, 3);
    const TextureRect r{100, 10, 37, 21};
    TextureContext::RequestUpdate(font, r);
    dev()->UpdateImGuiTextures();
    EXPECT_EQ(font.status, TextureStatus::OK);
    expect_texels(font_tex, font, before, r);

    // Counted while both textures are in use: the icon's destruction adds one to the pool, and the
    // release of the font a second.
    const size_t pooled = dev()->GetTexturePoolSize();
    TextureContext::RequestDestroy(icon);
    dev()->UpdateImGuiTextures();
    EXPECT_EQ(icon.status, TextureStatus::Destroyed);
    EXPECT_EQ(icon.backend_data, nullptr);
    EXPECT_EQ(dev()->GetTexturePoolSize(), pooled + 1);
    dev()->ReleaseImGuiTextures();
    EXPECT_EQ(dev()->GetTexturePoolSize(), pooled + 2);
    EXPECT_EQ(font.status, TextureStatus::Destroyed);
}

} // namespace
