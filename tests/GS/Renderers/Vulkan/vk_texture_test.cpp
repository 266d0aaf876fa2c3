/*
 * Writes known texels into device textures and reads them back through a download buffer to
 * compare each one. Around that, the tests check what the texture keeps besides its pixels: its
 * layout, its cleared or dirty state, the mipmap flag, linked framebuffers and who owns the image.
 * Stream offsets, submit counts and allocation counts taken before and after a step show which
 * path it took. Uploads and copies are recorded first, so a read-back has to flush before it maps.
 */
#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"

#include "GS/Renderers/Vulkan/GSDownloadTextureVK.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Layout = GSTextureVK::Layout;
using Format = GSTexture::Format;

// Column and row land in different bits, so a shifted, swapped or wrongly pitched row shows up as
// wrong values. For example, x 1, y 2, seed 0x55 gives 0x9E37 ^ 0x20000 ^ 0x55 = 0x29E62.
u32 pattern(int x, int y, u32 seed) {
    return (static_cast<u32>(x) * 0x9E37u) ^ (static_cast<u32>(y) << 16) ^ seed;
}

std::vector<u32> pattern_rows(int w, int h, u32 seed) {
    std::vector<u32> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = pattern(x, y, seed);
    return px;
}

// The texels of a rectangle of level 0, through a read-back buffer.
std::vector<u32> read_back(GSTextureVK* t, const GSVector4i& r, int level = 0) {
    // The buffer has the size of level 0 whatever level is read, so a rectangle of a smaller level
    // fits too.
    std::unique_ptr<GSDownloadTextureVK> dl(
        GSDownloadTextureVK::Create(static_cast<u32>(t->GetWidth()), static_cast<u32>(t->GetHeight()), t->GetFormat()));
    EXPECT_TRUE(dl);
    // An empty result makes the caller's comparison fail instead of using a null buffer here.
    if (!dl) return {};
    // The rectangle lands at the buffer's origin, so the rows below start at offset 0 wherever it
    // lay in the texture.
    const GSVector4i dst{0, 0, r.width(), r.height()};
    dl->CopyFromTexture(dst, t, r, static_cast<u32>(level), true);
    // The copy is only recorded until now; the flush submits it and waits, so the mapped bytes are
    // the copied ones.
    dl->Flush();
    EXPECT_TRUE(dl->Map(dst));
    std::vector<u32> out(static_cast<size_t>(r.width()) * r.height());
    // Rows are copied one at a time because the mapped pitch can be wider than the rectangle. The
    // size of 4 bytes a texel limits this helper to 32-bit formats.
    for (int y = 0; y < r.height(); ++y)
        std::memcpy(&out[static_cast<size_t>(y) * r.width()], dl->GetMapPointer() + static_cast<size_t>(y) * dl->GetMapPitch(),
                    static_cast<size_t>(r.width()) * 4);
    return out;
}

} // namespace

using VulkanTextureTest = VulkanDeviceTest;

TEST_F(VulkanTextureTest, UploadsComeBackThroughTheStreamAndThroughStaging) {
    // At 4 bytes a texel, 4096 x 2048 is 32 MiB, half of the 64 MiB stream, and still goes through
    // it. One more row adds 16 KiB and tips the upload over to staging.
    struct Case {
        const char* what;
        int w, h;
        bool staged;
    } cases[] = {
        {"small, streamed", 64, 32, false},
        {"odd size, streamed", 37, 13, false},
        {"exactly half the upload stream, streamed", 4096, 2048, false},
        {"one row more than half, staged", 4096, 2049, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<GSTextureVK> t(GSTextureVK::Create(GSTexture::Texture, Format::Color, c.w, c.h, 1));
        ASSERT_TRUE(t) << c.what;
        const std::vector<u32> px = pattern_rows(c.w, c.h, 0x55);
        const u32 stream_before = dev()->GetTextureStreamBuffer().GetCurrentOffset();
        ASSERT_TRUE(t->Update({0, 0, c.w, c.h}, px.data(), c.w * 4)) << c.what;
        // An upload through the stream moves its offset, so an unchanged offset means the texels
        // went through staging.
        EXPECT_EQ(dev()->GetTextureStreamBuffer().GetCurrentOffset() == stream_before, c.staged) << c.what;
        EXPECT_EQ(t->GetLayout(), Layout::ShaderReadOnly) << c.what;
        EXPECT_EQ(read_back(t.get(), {0, 0, c.w, c.h}), px) << c.what;
    }
}

TEST_F(VulkanTextureTest, MapAboveHalfTheUploadStreamUsesItsOwnStaging) {
    // 2900 x 2900 x 4 bytes is more than half of the 64 MiB stream; a sub-rectangle map goes through the stream.
    struct Case { GSVector4i area; } cases[] = {{{0, 0, 2900, 2900}}, {{100, 200, 164, 232}}};
    // Both maps use the same texture, so the second one, 64 x 32 at (100, 200), overwrites part of
    // the first. Each is read back before the next begins.
    std::unique_ptr<GSTextureVK> t(GSTextureVK::Create(GSTexture::Texture, Format::Color, 2900, 2900, 1));
    ASSERT_TRUE(t);
    for (const Case& c : cases) {
        u8* bits = nullptr;
        int pitch = 0;
        ASSERT_TRUE(t->Map(bits, pitch, &c.area, 0));
        for (int y = 0; y < c.area.height(); ++y)
            for (int x = 0; x < c.area.width(); ++x) {
                // The pattern counts from the rectangle's own corner, because the mapped pointer
                // stands at the area's first texel and not at the texture's.
                const u32 v = pattern(x, y, 7);
                std::memcpy(bits + static_cast<size_t>(y) * pitch + x * 4u, &v, 4);
            }
        // The written bytes reach the texture only through the unmap, so it has to come before the
        // read-back.
        t->Unmap();
        const std::vector<u32> want = pattern_rows(c.area.width(), c.area.height(), 7);
        EXPECT_EQ(read_back(t.get(), c.area), want) << c.area.left;
    }
}

TEST_F(VulkanTextureTest, PartialUploadsClearOnlyATargetStillInTheClearedState) {
    constexpr int W = 16, H = 8;
    // The area is 4 x 4 texels with its corner at (4, 2), so the source rows are 16 bytes apart.
    const GSVector4i part{4, 2, 8, 6};
    const std::vector<u32> small = pattern_rows(4, 4, 0x99);
    // Cleared target: the pending clear lands first, the upload on top of it.
    std::unique_ptr<GSTextureVK> cleared(GSTextureVK::Create(GSTexture::RenderTarget, Format::Color, W, H, 1));
    ASSERT_TRUE(cleared);
    cleared->SetClearColor(0x11223344);
    ASSERT_TRUE(cleared->Update(part, small.data(), 16));
    EXPECT_EQ(cleared->GetState(), GSTexture::State::Dirty);
    std::vector<u32> got = read_back(cleared.get(), {0, 0, W, H});
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool in = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
            // Inside the area the index is taken from its corner: texel (5, 3) must be small[1 * 4
            // + 1], the sixth value. Outside it the clear colour must show.
            ASSERT_EQ(got[static_cast<size_t>(y) * W + x], in ? small[(y - part.top) * 4 + (x - part.left)] : 0x11223344u)
                << x << "," << y;
        }

    // A target already holding pixels keeps them around a partial upload: no stale clear wipes them.
    std::unique_ptr<GSTextureVK> drawn(GSTextureVK::Create(GSTexture::RenderTarget, Format::Color, W, H, 1));
    ASSERT_TRUE(drawn);
    drawn->SetClearColor(0xDEADBEEF);
    const std::vector<u32> full = pattern_rows(W, H, 0x42);
    ASSERT_TRUE(drawn->Update({0, 0, W, H}, full.data(), W * 4)); // whole: the clear is dropped
    EXPECT_EQ(drawn->GetState(), GSTexture::State::Dirty);
    drawn->SetClearColor(0xDEADBEEF);
    // The state is set after the colour so that the texture ends up dirty with a clear value still
    // stored. If the upload went by that value and not by the state, 0xDEADBEEF would replace the
    // pixels around the area.
    drawn->SetState(GSTexture::State::Dirty); // drawn since: the clear value is stale
    ASSERT_TRUE(drawn->Update(part, small.data(), 16));
    got = read_back(drawn.get(), {0, 0, W, H});
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool in = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
            ASSERT_EQ(got[static_cast<size_t>(y) * W + x],
                      in ? small[(y - part.top) * 4 + (x - part.left)] : full[static_cast<size_t>(y) * W + x])
                << x << "," << y;
        }
}

TEST_F(VulkanTextureTest, ReadBackOfAClearedOrUnwrittenTexture) {
    std::unique_ptr<GSTextureVK> rt(GSTextureVK::Create(GSTexture::RenderTarget, Format::Color, 8, 8, 1));
    ASSERT_TRUE(rt);
    rt->SetClearColor(0x80FF0001);
    // Nothing was drawn after the clear, so the read-back itself must carry it out before copying.
    // The rectangle is 4 x 4, hence 16 equal texels.
    EXPECT_EQ(read_back(rt.get(), {2, 2, 6, 6}), std::vector<u32>(16, 0x80FF0001u));

    std::unique_ptr<GSTextureVK> fresh(GSTextureVK::Create(GSTexture::Texture, Format::Color, 8, 8, 1));
    ASSERT_TRUE(fresh);
    // The texels of a texture never written are undefined, so the result is dropped and only the
    // layout is checked.
    read_back(fresh.get(), {0, 0, 8, 8});
    EXPECT_EQ(fresh->GetLayout(), Layout::TransferSource);

    // Level 1 of a texture that the shaders read leaves it readable.
    std::unique_ptr<GSTextureVK> mipped(GSTextureVK::Create(GSTexture::Texture, Format::Color, 8, 8, 2));
    ASSERT_TRUE(mipped);
    const std::vector<u32> level1 = pattern_rows(4, 4, 3);
    // Level 1 of an 8 x 8 texture is 4 x 4, with rows of 16 bytes. Level 0 is never written in
    // this test.
    ASSERT_TRUE(mipped->Update({0, 0, 4, 4}, level1.data(), 16, 1));
    EXPECT_EQ(read_back(mipped.get(), {0, 0, 4, 4}, 1), level1);
    EXPECT_EQ(mipped->GetLayout(), Layout::ShaderReadOnly);
}

TEST_F(VulkanTextureTest, FlushSubmitsOnlyForACopyInTheRecording) {
    std::unique_ptr<GSTextureVK> t(GSTextureVK::Create(GSTexture::Texture, Format::Color, 4, 4, 1));
    ASSERT_TRUE(t);
    const std::vector<u32> px = pattern_rows(4, 4, 1);
    ASSERT_TRUE(t->Update({0, 0, 4, 4}, px.data(), 16));
    std::unique_ptr<GSDownloadTextureVK> dl(GSDownloadTextureVK::Create(4, 4, Format::Color));
    ASSERT_TRUE(dl);
    dl->CopyFromTexture({0, 0, 4, 4}, t.get(), {0, 0, 4, 4}, 0, true);
    // Counted after the copy is recorded, so the only submit that can raise it is the flush's own.
    const u32 submits = dev()->GetSubmitCount();
    dl->Flush();
    EXPECT_EQ(dev()->GetSubmitCount(), submits + 1);
    // The flush also waits: by its return the fence the copy belongs to has completed.
    EXPECT_GE(dev()->GetCompletedFenceCounter(), dl->GetCopyFenceCounter());
    // With the copy already submitted, a second flush has nothing to send and must leave the count
    // alone.
    dl->Flush();
    EXPECT_EQ(dev()->GetSubmitCount(), submits + 1);
    EXPECT_TRUE(dl->Map({0, 0, 4, 4}));
    EXPECT_FALSE(dl->NeedsCacheInvalidate());
    // Sixteen bytes are the first row of four texels, which start the mapping whatever its pitch
    // is.
    EXPECT_EQ(std::memcmp(dl->GetMapPointer(), px.data(), 16), 0);
}

TEST_F(VulkanTextureTest, MipmapFlagAndDedicatedMemoryRules) {
    struct Case { u8 type; int level; bool want; } flags[] = {
        {GSTexture::Texture, 0, true}, {GSTexture::Texture, 1, false}, {GSTexture::RenderTarget, 0, false}};
    for (const Case& c : flags) {
        std::unique_ptr<GSTextureVK> t(GSTextureVK::Create(c.type, Format::Color, 8, 8, 2));
        ASSERT_TRUE(t);
        // The picture's values don't matter here, since only the flag is checked.
        const std::vector<u32> px = pattern_rows(8, 8, 0);
        // A new texture wants mipmaps until its first level-0 upload is made into them.
        t->GenerateMipmapsIfNeeded();
        ASSERT_FALSE(t->NeedsMipmaps());
        // Level 1 takes 8 >> 1 = 4 texels a side. The pitch stays at 32 bytes, so each row reads
        // the first half of a full source row.
        ASSERT_TRUE(t->Update({0, 0, 8 >> c.level, 8 >> c.level}, px.data(), 32, c.level));
        EXPECT_EQ(t->NeedsMipmaps(), c.want) << int(c.type) << " level " << c.level;
    }
    // The sizes sit on the limit: a 512 x 448 target gets its own memory, and one texel less in
    // either direction loses it. A plain texture does not get it even at 1024 x 1024.
    struct Size { u8 type; int w, h; bool want; } sizes[] = {
        {GSTexture::RenderTarget, 512, 448, true}, {GSTexture::RenderTarget, 511, 448, false},
        {GSTexture::RenderTarget, 512, 447, false}, {GSTexture::DepthStencilTarget, 640, 480, true},
        {GSTexture::Texture, 1024, 1024, false}};
    for (const Size& s : sizes)
        EXPECT_EQ(GSTextureVK::WantsDedicatedMemory(s.type, s.w, s.h), s.want) << s.w << "x" << s.h;
}

TEST_F(VulkanTextureTest, LinkedFramebuffersAreSharedAndDroppedWithEitherTexture) {
    std::unique_ptr<GSTextureVK> rt(
        GSTextureVK::Create(GSTexture::RenderTarget | GSTexture::Feedback, Format::Color, 32, 32, 1));
    std::unique_ptr<GSTextureVK> ds(GSTextureVK::Create(GSTexture::DepthStencilTarget, Format::DepthStencil, 32, 32, 1));
    ASSERT_TRUE(rt && ds);
    const VkFramebuffer a = rt->GetLinkedFramebuffer(ds.get(), false, false);
    ASSERT_NE(a, VK_NULL_HANDLE);
    // Asking again with the same partner and flags must give the same framebuffer; another flag
    // makes a second one, and the depth texture counts both.
    EXPECT_EQ(rt->GetLinkedFramebuffer(ds.get(), false, false), a);
    EXPECT_NE(rt->GetLinkedFramebuffer(ds.get(), true, false), a);
    EXPECT_EQ(ds->GetFramebufferCount(), 2u);
    // Destroying the depth texture must also take both framebuffers out of the colour texture's
    // list, or it would hand out ones with a dead attachment. The handle in a is not to be used
    // after this.
    ds.reset();
    EXPECT_EQ(rt->GetFramebufferCount(), 0u);
    EXPECT_NE(rt->GetFramebuffer(false), VK_NULL_HANDLE);
}

// An 8-bit target takes part in a render pass (a framebuffer needs an unswizzled view) and still samples
// as alpha alone.
TEST_F(VulkanTextureTest, AnEightBitTargetIsDrawnIntoAndSamplesAsAlpha) {
    constexpr int S = 8;
    std::unique_ptr<GSTextureVK> a8(GSTextureVK::Create(GSTexture::RenderTarget, Format::UNorm8, S, S, 1));
    ASSERT_TRUE(a8);
    std::vector<u8> bytes(S * S);
    // The factor 37 is odd, so the 64 bytes all differ even after wrapping: texel 7 gives 264,
    // stored as 8.
    for (int i = 0; i < S * S; ++i) bytes[static_cast<size_t>(i)] = static_cast<u8>(i * 37 + 5);
    ASSERT_TRUE(a8->Update({0, 0, S, S}, bytes.data(), S));

    const VkFramebuffer fb = a8->GetFramebuffer(false);
    ASSERT_NE(fb, VK_NULL_HANDLE);
    const VkRenderPass rp = dev()->GetRenderPass(VK_FORMAT_R8_UNORM, VK_FORMAT_UNDEFINED);
    ASSERT_NE(rp, VK_NULL_HANDLE);
    // The pass is begun by hand, so the texture must be moved to the attachment layout first; the
    // upload left it in another use.
    a8->TransitionLayout(Layout::ColorAttachment);
    dev()->BeginRenderPass(rp, fb, {{0, 0}, {S, S}});
    const GSVector4i drawn{2, 3, 6, 5};
    VkClearAttachment clear{VK_IMAGE_ASPECT_COLOR_BIT, 0, {}};
    // An R8 target stores red alone, and 64/255 comes back as exactly the byte 64.
    clear.clearValue.color.float32[0] = 64.0f / 255.0f;
    const VkClearRect rect{{{drawn.left, drawn.top}, {static_cast<u32>(drawn.width()), static_cast<u32>(drawn.height())}},
                           0, 1};
    vkCmdClearAttachments(dev()->GetCurrentCommandBuffer(), 1, &clear, 1, &rect);
    dev()->EndRenderPass();

    // The clear covers columns 2 to 5 of rows 3 and 4 only, so the uploaded bytes around it must
    // survive the pass. Texel (0, 1) is number 8 and keeps 8 * 37 + 5 = 301, stored as 45.
    auto want = [&](int x, int y) -> u32 {
        const bool in = x >= drawn.left && x < drawn.right && y >= drawn.top && y < drawn.bottom;
        return in ? 64u : bytes[static_cast<size_t>(y * S + x)];
    };
    const std::vector<u32> got = vk_read_back_texels(a8.get(), S, S, 1);
    ASSERT_EQ(got.size(), static_cast<size_t>(S * S));
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) ASSERT_EQ(got[static_cast<size_t>(y * S + x)], want(x, y)) << x << "," << y;

    std::unique_ptr<GSTextureVK> rgba(GSTextureVK::Create(GSTexture::RenderTarget, Format::Color, S, S, 1));
    ASSERT_TRUE(rgba);
    // Sampling goes through the swizzled view: the byte arrives in alpha and the colours are zero.
    // A drawn texel of 64 therefore becomes 0x40000000, which is the shift by 24 checked below.
    dev()->StretchRect(a8.get(), GSVector4(0, 0, 1, 1), rgba.get(), GSVector4(0, 0, S, S), ShaderConvert::COPY, false);
    const std::vector<u32> copied = vk_read_back_texels(rgba.get(), S, S, 4);
    ASSERT_EQ(copied.size(), static_cast<size_t>(S * S));
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) ASSERT_EQ(copied[static_cast<size_t>(y * S + x)], want(x, y) << 24) << x << "," << y;
}

TEST_F(VulkanTextureTest, SingleChannelTexturesAndAdoptedImages) {
    dev()->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep); // the device's own set-up work done
    std::unique_ptr<GSTextureVK> a8(GSTextureVK::Create(GSTexture::Texture, Format::UNorm8, 8, 8, 1));
    ASSERT_TRUE(a8);
    EXPECT_EQ(a8->GetVkFormat(), VK_FORMAT_R8_UNORM);
    // An adopted image keeps its owner: destroying the wrapper leaves the image alone.
    std::unique_ptr<GSTextureVK> owner(GSTextureVK::Create(GSTexture::RenderTarget, Format::Color, 8, 8, 1));
    ASSERT_TRUE(owner);
    // The wrapper shares the owner's image, so the owner has to outlive it.
    std::unique_ptr<GSTextureVK> adopted(GSTextureVK::Adopt(owner->GetImage(), GSTexture::RenderTarget, Format::Color,
                                                            8, 8, 1, VK_FORMAT_R8G8B8A8_UNORM));
    ASSERT_TRUE(adopted);
    EXPECT_FALSE(adopted->OwnsMemory());
    // Counted while the wrapper still lives, so a free caused by its end would show as a lower
    // number.
    const u32 allocations = dev()->GetAllocator().GetAllocationCount();
    adopted.reset();
    // Submitting and waiting gives a destruction put off until the queue is done the chance to
    // happen before the count is compared.
    dev()->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
    EXPECT_EQ(dev()->GetAllocator().GetAllocationCount(), allocations);
    // A clear and read-back through the owner shows that the image still works, not just that its
    // memory is still counted.
    owner->SetClearColor(0x01020304);
    EXPECT_EQ(read_back(owner.get(), {0, 0, 1, 1}), std::vector<u32>{0x01020304u});
}
