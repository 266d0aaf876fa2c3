// The overlay's texture records answered by the headless device: creation with the whole picture, update
// rectangles, destruction into the pool, a failed creation tried again, and the release at shutdown.
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/ImGuiManager/Textures/ImGuiTextures.h"
#include "GS/Renderers/Common/GSDevice.h"
#include "tests/GS/gs_overlay_fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using namespace ImGuiManager;
using F = GSTexture::Format;

// A texture that cannot be mapped, so uploads go row by row through Update.
class UnmappableTexture final : public GSTexture {
public:
    // The base class gets its own copy of type, size, levels and format, because callers ask the
    // wrapper for them and not the inner texture that holds the pixels.
    UnmappableTexture(u8 type, int w, int h, int levels, F format) : pixels(type, w, h, levels, format) {
        m_type = type;
        m_width = w;
        m_height = h;
        m_levels = levels;
        m_format = format;
    }
    // Forwarded to the inner texture, so the handle that ends up in tex_id is that of the real
    // pixel storage.
    void* GetNativeHandle() const override { return pixels.GetNativeHandle(); }
    bool Update(const GSVector4i& r, const void* data, int pitch, int level) override {
        return pixels.Update(r, data, pitch, level);
    }
    // Refusing the map is what makes the uploader fall back to Update.
    bool Map(u8*&, int&, const GSVector4i*, int) override { return false; }
    void Unmap() override {}
    void GenerateMipmap() override {}
    GSTextureCPU pixels;
};

class OverlayDevice : public GSDevice {
public:
    // The failure counter is checked first and counts attempts, not textures: one creation that is
    // tried twice uses up two.
    GSTexture* CreateSurface(u8 type, int w, int h, int levels, F format) override {
        if (fail_next > 0) {
            --fail_next;
            return nullptr;
        }
        if (unmappable) return new UnmappableTexture(type, w, h, levels, format);
        return GSDevice::CreateSurface(type, w, h, levels, format);
    }
    // Number of coming CreateSurface calls that return null; it counts down to zero by itself.
    int fail_next = 0;
    bool unmappable = false;
};

// The two texture kinds store pixels differently, so the wrapper is tried first. What is left must
// be a GSTextureCPU, because the static_cast does not check it.
u32 texel(const GSTexture* t, int x, int y) {
    if (auto* u = dynamic_cast<const UnmappableTexture*>(t)) return u->pixels.Row32(y)[x];
    return static_cast<const GSTextureCPU*>(t)->Row32(y)[x];
}

// The column goes into the low half of the value and the row into the high half, so at these sizes
// no two pixels are equal. Pixel (3, 2) is 0x020A0309 before the seed and 0x131B1218 with seed
// 0x11111111. Two different seeds differ at every pixel, which lets a test tell old content from
// new.
void fill(TextureData& t, u32 seed) {
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) {
            const u32 v = (static_cast<u32>(x) * 0x0103u + static_cast<u32>(y) * 0x01050000u) ^ seed;
            // The pixels are a byte vector, so memcpy is used instead of a u32 pointer. The factor
            // 4 matches the bytes per pixel passed to Create; rows are tightly packed.
            std::memcpy(t.pixels.data() + (static_cast<size_t>(y) * t.width + x) * 4, &v, 4);
        }
}

u32 pixel(const TextureData& t, int x, int y) {
    u32 v;
    std::memcpy(&v, t.PixelsAt(x, y), 4);
    return v;
}

class OverlayTextures : public ::testing::Test {
protected:
    void SetUp() override {
        // The device has to exist before the frame at the end of SetUp, and TearDown takes things
        // down in the opposite order: the overlay returns its textures while the device is still
        // there.
        g_gs_device = std::make_unique<OverlayDevice>();
        fonts_ = gs_test::use_overlay_fonts();
        ASSERT_TRUE(Initialize());
        ASSERT_NE(GetTextureContext(), nullptr);
        // The font atlas is the overlay's first record; it gets its texture before the cases begin.
        ASSERT_EQ(context().Textures().size(), 1u);
        // With the atlas already created, a later frame creates only the textures of the test, so
        // fail_next and the pool counts are not disturbed by it.
        g_gs_device->UpdateImGuiTextures();
    }
    void TearDown() override {
        Shutdown(true);
        g_gs_device.reset();
    }
    OverlayDevice& dev() { return static_cast<OverlayDevice&>(*g_gs_device); }
    std::vector<u8> fonts_;
    // Needs a live context: after Shutdown this would dereference null until Initialize has run
    // again.
    TextureContext& context() { return *GetTextureContext(); }
};

TEST_F(OverlayTextures, CreationAndUpdatesUploadTheirRectangles) {
    struct Case {
        const char* name;
        bool unmappable;
        std::vector<TextureRect> updates; // requested before one frame
        // Several requests merge into their bounding box. {1, 1, 2, 2} and {6, 5, 3, 2} span
        // columns 1 to 8 and rows 1 to 6, giving {1, 1, 8, 6}, including pixels that neither asked
        // for. The box is also cut at the picture: from (10, 7) a 9 by 9 request has 6 columns and
        // 3 rows left in 16 by 10.
        TextureRect uploaded;             // what that frame uploads
    } cases[] = {
        {"one rectangle, mapped", false, {{3, 2, 5, 4}}, {3, 2, 5, 4}},
        {"one rectangle, row by row", true, {{3, 2, 5, 4}}, {3, 2, 5, 4}},
        {"two requests make one rectangle", false, {{1, 1, 2, 2}, {6, 5, 3, 2}}, {1, 1, 8, 6}},
        {"a rectangle past the edge stops at it", true, {{10, 7, 9, 9}}, {10, 7, 6, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev().unmappable = c.unmappable;
        TextureData& t = context().Create(16, 10, 4);
        fill(t, 0x11111111);
        g_gs_device->UpdateImGuiTextures();
        ASSERT_EQ(t.status, TextureStatus::OK);
        const GSTexture* tex = static_cast<const GSTexture*>(t.backend_data);
        ASSERT_NE(tex, nullptr);
        // The record keeps two links: backend_data is the GSTexture itself, tex_id its native
        // handle.
        EXPECT_EQ(t.tex_id, tex->GetNativeHandle());
        EXPECT_EQ(tex->GetWidth(), 16);
        EXPECT_EQ(tex->GetFormat(), F::Color);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 16; ++x) ASSERT_EQ(texel(tex, x, y), pixel(t, x, y)) << x << "," << y;

        // Copied before the refill, since the old picture is needed to check the texels outside
        // the rectangle.
        const std::vector<u8> before = t.pixels;
        fill(t, 0x22222222); // every pixel changes; only the rectangle goes up
        for (const TextureRect& r : c.updates) TextureContext::RequestUpdate(t, r);
        // RequestUpdate only marks the record; the upload happens in the next UpdateImGuiTextures,
        // which sets the status back to OK.
        EXPECT_EQ(t.status, TextureStatus::WantUpdates);
        g_gs_device->UpdateImGuiTextures();
        EXPECT_EQ(t.status, TextureStatus::OK);
        const TextureRect& u = c.uploaded;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inside = x >= u.x && x < u.x + u.w && y >= u.y && y < u.y + u.h;
                u32 old;
                std::memcpy(&old, before.data() + (static_cast<size_t>(y) * 16 + x) * 4, 4);
                // Inside the rectangle the new picture is expected and outside it the first one.
                // An upload that is too large fails just as one that is too small does.
                ASSERT_EQ(texel(tex, x, y), inside ? pixel(t, x, y) : old) << x << "," << y;
            }
        // Destruction takes three steps: the request, a frame in which the device takes the
        // texture back, and the removal of the finished record. The reference t is not used after
        // that.
        TextureContext::RequestDestroy(t);
        g_gs_device->UpdateImGuiTextures();
        context().RemoveDestroyed();
    }
}

TEST_F(OverlayTextures, DestroyedTexturesGoBackToThePool) {
    TextureData& kept = context().Create(8, 8, 4);
    // The first reference is still used after this call, so the test relies on records keeping
    // their address when another one is created.
    TextureData& gone = context().Create(32, 4, 4);
    g_gs_device->UpdateImGuiTextures();
    ASSERT_TRUE(kept.backend_data && gone.backend_data);
    // Remembered now because the frame clears backend_data; the last check compares this pointer
    // with the reused texture.
    GSTexture* tex = static_cast<GSTexture*>(gone.backend_data);
    const size_t pooled = g_gs_device->GetTexturePoolSize();
    TextureContext::RequestDestroy(gone);
    g_gs_device->UpdateImGuiTextures();
    EXPECT_EQ(gone.status, TextureStatus::Destroyed);
    EXPECT_EQ(gone.backend_data, nullptr);
    EXPECT_EQ(gone.tex_id, nullptr);
    EXPECT_EQ(g_gs_device->GetTexturePoolSize(), pooled + 1);
    EXPECT_EQ(kept.status, TextureStatus::OK);
    context().RemoveDestroyed();
    EXPECT_EQ(context().Textures().size(), 2u); // the font atlas and the kept one
    // The next texture of that shape is the pooled one.
    TextureData& again = context().Create(32, 4, 4);
    g_gs_device->UpdateImGuiTextures();
    EXPECT_EQ(again.backend_data, tex);
}

TEST_F(OverlayTextures, AFailedCreationIsReportedAndTriedOnTheNextFrame) {
    TextureData& t = context().Create(8, 8, 4);
    fill(t, 0x33333333);
    dev().fail_next = 2; // the pool purges and tries once more
    // Capturing has to begin before the frame that fails, or the message goes to the console and
    // the report stays empty.
    testing::internal::CaptureStderr();
    g_gs_device->UpdateImGuiTextures();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("UpdateImGuiTextures: Failed to create ImGui texture"), std::string::npos) << report;
    // The record keeps its request, so the next frame tries again without the overlay asking a
    // second time.
    EXPECT_EQ(t.status, TextureStatus::WantCreate);
    EXPECT_EQ(t.backend_data, nullptr);
    g_gs_device->UpdateImGuiTextures();
    ASSERT_EQ(t.status, TextureStatus::OK);
    // The last pixel of the 8 by 8 picture shows that the late creation still uploaded all of it.
    EXPECT_EQ(texel(static_cast<GSTexture*>(t.backend_data), 7, 7), pixel(t, 7, 7));
}

TEST_F(OverlayTextures, ShutdownReturnsEveryTextureToThePool) {
    TextureData& a = context().Create(8, 8, 4);
    TextureData& b = context().Create(16, 16, 4);
    context().Create(4, 4, 4);
    g_gs_device->UpdateImGuiTextures();
    TextureContext::RequestDestroy(b);
    g_gs_device->UpdateImGuiTextures(); // b is in the pool already
    ASSERT_TRUE(a.backend_data);
    const size_t pooled = g_gs_device->GetTexturePoolSize();
    g_gs_device->ReleaseImGuiTextures();
    EXPECT_EQ(g_gs_device->GetTexturePoolSize(), pooled + 3); // a, the third and the font atlas; b not twice
    EXPECT_EQ(a.status, TextureStatus::Destroyed);
    EXPECT_EQ(a.backend_data, nullptr);

    // The overlay's own shutdown does the same and leaves no context.
    TextureData& c = context().Create(8, 8, 4);
    g_gs_device->UpdateImGuiTextures();
    // Counted after the frame, because creating c may itself take a pooled texture of the same
    // shape. The older records are already destroyed, so shutdown adds exactly one texture.
    const size_t before = g_gs_device->GetTexturePoolSize();
    ASSERT_TRUE(c.backend_data);
    Shutdown(false);
    EXPECT_EQ(GetTextureContext(), nullptr);
    EXPECT_EQ(g_gs_device->GetTexturePoolSize(), before + 1);
    // Puts a context back, so that TearDown has something to shut down.
    ASSERT_TRUE(Initialize());
}

} // namespace
