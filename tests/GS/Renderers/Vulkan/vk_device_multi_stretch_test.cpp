// Batched stretches on the device: one draw per run of rectangles that share source, filtering and mask,
// and the same pixels as drawing the rectangles one at a time.

#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Format = GSTexture::Format;
using SC = ShaderConvert;
using Rect = GSDevice::MultiStretchRect;
// Sources are 32 pixels square and destinations 64. The helper rect divides by kSrc, so it fits
// only sources of this size.
constexpr int kSrc = 32, kDst = 64;
// The clear value has a different byte in each channel (0x20, 0x40, 0x60, 0x80 from the lowest),
// so a channel kept in the wrong place shows.
constexpr u32 kPrior = 0x80604020u;

// Computed from the position alone, so a test can work out any expected texel again. Within a
// 32x32 source no two texels are equal: x * 73 + y * 151 differs for each position, and the later
// steps can all be undone. A copy from the wrong place therefore can't match by chance.
u32 pattern(int x, int y, u32 seed) {
    const u32 v = static_cast<u32>(x * 73 + y * 151) * 2654435761u ^ seed;
    return v ^ (v >> 13);
}

// A rectangle of a source in its pixels onto destination pixels.
Rect rect(GSTexture* src, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh, u32 linear, u8 mask) {
    Rect r;
    // Source edges are fractions of the texture: sx 8 and sw 8 give 0.25 to 0.5. The destination
    // stays in pixels.
    r.src_rect = GSVector4(static_cast<float>(sx) / kSrc, static_cast<float>(sy) / kSrc,
                           static_cast<float>(sx + sw) / kSrc, static_cast<float>(sy + sh) / kSrc);
    r.dst_rect = GSVector4(dx, dy, dx + dw, dy + dh);
    r.src = src;
    r.linear = linear;
    r.wmask = mask;
    return r;
}

class DeviceMultiStretch : public VulkanDeviceTest {
protected:
    std::unique_ptr<GSTexture> Source(Format f, u32 seed) {
        std::vector<u32> texels;
        for (int y = 0; y < kSrc; ++y)
            for (int x = 0; x < kSrc; ++x) {
                // The upper 24 bits of the pattern fit a float's significand, so scaling by 2^-24
                // loses nothing and lands in 0 up to but not including 1. For example 0x800000
                // becomes 0.5, stored as 0x3F000000.
                const u32 p = pattern(x, y, seed);
                // Depth sources hold words whose float is exact.
                texels.push_back(f == Format::Color ? p : std::bit_cast<u32>(std::ldexp(static_cast<float>(p >> 8), -24)));
            }
        std::unique_ptr<GSTexture> t(dev()->CreateSurface(GSTexture::Texture, kSrc, kSrc, 1, f));
        EXPECT_TRUE(t && t->Update({0, 0, kSrc, kSrc}, texels.data(), kSrc * 4));
        return t;
    }

    // The destination's texels after the batch, drawn batched or one rectangle at a time.
    std::vector<u64> Draw(const std::vector<Rect>& rects, Format dst_format, ShaderConvertRequest req, bool batched,
                          u32* draws) {
        std::unique_ptr<GSTexture> dst(dev()->CreateSurface(GSTexture::RenderTarget, kDst, kDst, 1, dst_format));
        EXPECT_TRUE(dst);
        if (!dst) return {};
        // Both ways of drawing start from the same contents, so pixels outside the rectangles
        // compare equal too.
        dev()->ClearRenderTarget(dst.get(), kPrior);
        // The counter keeps running between calls, so the draws are taken as a difference. It is
        // read after the clear and again before the read-back, which leaves just the stretches in
        // between.
        const u32 before = dev()->GetUtilityDrawCount();
        // The qualified call below runs the base class's version on the same device, passing over
        // the device's own. That is the one-at-a-time reference.
        if (batched) dev()->DrawMultiStretchRects(rects.data(), static_cast<u32>(rects.size()), dst.get(), req);
        else dev()->GSDevice::DrawMultiStretchRects(rects.data(), static_cast<u32>(rects.size()), dst.get(), req);
        *draws = dev()->GetUtilityDrawCount() - before;
        std::vector<u64> out = vk_read_back_wide_texels(dst.get(), kDst, kDst, 4);
        // The recorded work is executed while dst still exists, because dst is released when this
        // function returns.
        dev()->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
        return out;
    }
};

TEST_F(DeviceMultiStretch, OneDrawPerRunWithTheOneAtATimePixels) {
    std::unique_ptr<GSTexture> a = Source(Format::Color, 0), b = Source(Format::Color, 0x9E3779B9u);
    std::unique_ptr<GSTexture> za = Source(Format::DepthColor, 7);
    ASSERT_TRUE(a && b && za);
    // The expected draws follow from where a run breaks. A, A, B, A is three runs, and masks 1, 1,
    // 8, 6 also make three. Linear flags 1, 1, 0 make two. In the depth to rgb8 case both
    // rectangles agree in source, flag and mask, so one draw does.
    struct Case {
        const char* name;
        Format target;
        ShaderConvertRequest request;
        std::vector<Rect> rects;
        bool sort;
        u32 draws;
    } cases[] = {
        {"A, A, B, A", Format::Color, ShaderConvertRequest::Make(SC::COPY),
         {rect(a.get(), 0, 0, 8, 8, 0, 0, 8, 8, 0, 0xF), rect(a.get(), 8, 0, 8, 8, 8, 0, 8, 8, 0, 0xF),
          rect(b.get(), 0, 8, 8, 8, 16, 0, 8, 8, 0, 0xF), rect(a.get(), 16, 16, 16, 16, 24, 0, 16, 16, 0, 0xF)},
         false, 3},
        {"each copy's own mask", Format::Color, ShaderConvertRequest::Make(SC::COPY),
         {rect(a.get(), 0, 0, 16, 16, 0, 0, 16, 16, 0, 0x1), rect(a.get(), 0, 0, 16, 16, 16, 0, 16, 16, 0, 0x1),
          rect(a.get(), 0, 0, 16, 16, 32, 0, 16, 16, 0, 0x8), rect(a.get(), 0, 0, 16, 16, 0, 16, 16, 16, 0, 0x6)},
         false, 3},
        {"sorted A, B, A, B", Format::Color, ShaderConvertRequest::Make(SC::COPY),
         {rect(a.get(), 0, 0, 8, 8, 0, 0, 8, 8, 0, 0xF), rect(b.get(), 0, 0, 8, 8, 8, 0, 8, 8, 0, 0xF),
          rect(a.get(), 8, 8, 8, 8, 0, 8, 8, 8, 0, 0xF), rect(b.get(), 8, 8, 8, 8, 8, 8, 8, 8, 0, 0xF)},
         true, 2},
        {"filtered and point stretches of one source", Format::Color, ShaderConvertRequest::Make(SC::COPY),
         {rect(a.get(), 0, 0, 16, 16, 0, 0, 40, 40, 1, 0xF), rect(a.get(), 4, 4, 8, 8, 40, 0, 24, 24, 1, 0xF),
          rect(a.get(), 0, 0, 32, 32, 0, 40, 20, 20, 0, 0xF)},
         false, 2},
        {"alpha correction keeps each mask", Format::Color, ShaderConvertRequest::Make(SC::RTA_CORRECTION),
         {rect(a.get(), 0, 0, 16, 16, 0, 0, 16, 16, 0, 0xF), rect(a.get(), 16, 0, 16, 16, 16, 0, 16, 16, 0, 0x8)},
         false, 2},
        {"depth to rgb8 writes three channels whatever the mask", Format::Color,
         ShaderConvertRequest::Make(SC::DEPTH32_TO_RGB8, 0x7),
         {rect(za.get(), 0, 0, 16, 16, 0, 0, 16, 16, 0, 0x1), rect(za.get(), 16, 16, 16, 16, 16, 16, 16, 16, 0, 0x1)},
         false, 1},
        {"colour to depth, filtered in the shader", Format::DepthColor,
         ShaderConvertRequest::Make(SC::RGBA8_TO_DEPTH24),
         {rect(a.get(), 0, 0, 16, 16, 0, 0, 48, 48, 1, 0xF), rect(a.get(), 16, 16, 16, 16, 48, 48, 16, 16, 0, 0xF)},
         false, 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sorted before either drawing, so both get the same order. A, B, A, B then becomes two
        // runs instead of four. The rectangles of that case don't overlap, so their order can't
        // change the picture.
        if (c.sort) GSDevice::SortMultiStretchRects(c.rects.data(), static_cast<u32>(c.rects.size()));
        u32 batched_draws = 0, single_draws = 0;
        const std::vector<u64> batched = Draw(c.rects, c.target, c.request, true, &batched_draws);
        const std::vector<u64> single = Draw(c.rects, c.target, c.request, false, &single_draws);
        EXPECT_EQ(batched_draws, c.draws);
        // The reference must really draw each rectangle by itself, otherwise the comparison below
        // would prove little.
        EXPECT_EQ(single_draws, c.rects.size());
        ASSERT_EQ(batched.size(), single.size());
        int wrong = 0;
        for (size_t i = 0; i < batched.size() && wrong < 8; ++i)
            if (batched[i] != single[i]) {
                ADD_FAILURE() << "at " << i % kDst << "," << i / kDst << std::hex << ": 0x" << batched[i]
                              << " for 0x" << single[i];
                ++wrong;
            }
    }
}

// The copies' pixels themselves: each rectangle's channels from the source, the rest as before.
TEST_F(DeviceMultiStretch, MaskedCopiesKeepTheChannelsTheyDoNotWrite) {
    std::unique_ptr<GSTexture> a = Source(Format::Color, 3);
    ASSERT_TRUE(a);
    // Each channel alone, then the lowest and highest together, then all four.
    const u8 masks[] = {0x1, 0x2, 0x4, 0x8, 0x9, 0xF};
    std::vector<Rect> rects;
    // Six unscaled copies in two columns of 32 pixels and three rows of 21, so k = 3 lands at (32,
    // 21). The rows end at 63, which leaves the last line of the destination untouched.
    for (int k = 0; k < 6; ++k) rects.push_back(rect(a.get(), 0, 0, kSrc, 21, (k % 2) * kSrc, (k / 2) * 21, kSrc, 21, 0, masks[k]));
    std::unique_ptr<GSTexture> dst(dev()->CreateSurface(GSTexture::RenderTarget, kDst, kDst, 1, Format::Color));
    ASSERT_TRUE(dst);
    dev()->ClearRenderTarget(dst.get(), kPrior);
    dev()->DrawMultiStretchRects(rects.data(), static_cast<u32>(rects.size()), dst.get(),
                                 ShaderConvertRequest::Make(SC::COPY));
    const std::vector<u64> got = vk_read_back_wide_texels(dst.get(), kDst, kDst, 4);
    ASSERT_EQ(got.size(), static_cast<size_t>(kDst * kDst));
    int wrong = 0;
    for (int y = 0; y < kDst && wrong < 8; ++y)
        for (int x = 0; x < kDst && wrong < 8; ++x) {
            const int k = y / 21 < 3 ? (y / 21) * 2 + x / kSrc : -1;
            u32 want = kPrior;
            if (k >= 0) {
                const int sy = y % 21;
                u32 bits = 0;
                // Widens each mask bit to its whole byte: 0x9 becomes 0xFF0000FF.
                for (int ch = 0; ch < 4; ++ch)
                    if (masks[k] & (1 << ch)) bits |= 0xFFu << (8 * ch);
                // The seed has to be the one given to Source above.
                want = (pattern(x % kSrc, sy, 3) & bits) | (kPrior & ~bits);
            }
            if (static_cast<u32>(got[static_cast<size_t>(y * kDst + x)]) != want) {
                ADD_FAILURE() << "at " << x << "," << y << std::hex << ": 0x" << got[static_cast<size_t>(y * kDst + x)]
                              << " for 0x" << want;
                ++wrong;
            }
        }
}

// 16-bit indices reach 16384 rectangles per draw; a longer run takes a second one.
TEST_F(DeviceMultiStretch, ARunPastTheIndexRangeTakesASecondDraw) {
    std::unique_ptr<GSTexture> a = Source(Format::Color, 5);
    ASSERT_TRUE(a);
    // 128 * 128 is exactly 16384 and would still fit one draw, so 129 is the smallest square that
    // needs a second. It leaves 257 rectangles for that one.
    constexpr int kSide = 129; // 16641 one-pixel rectangles
    std::vector<Rect> rects;
    for (int i = 0; i < kSide * kSide; ++i) {
        const int x = i % kSide, y = i / kSide;
        Rect r;
        // Positions wrap every 32 pixels, so each rectangle takes a single source texel. The last
        // one, at (128, 128), takes texel (0, 0).
        r.src_rect = GSVector4(static_cast<float>(x % kSrc) / kSrc, static_cast<float>(y % kSrc) / kSrc,
                               static_cast<float>(x % kSrc + 1) / kSrc, static_cast<float>(y % kSrc + 1) / kSrc);
        r.dst_rect = GSVector4(x, y, x + 1, y + 1);
        r.src = a.get();
        rects.push_back(r);
    }
    std::unique_ptr<GSTexture> dst(dev()->CreateSurface(GSTexture::RenderTarget, kSide, kSide, 1, Format::Color));
    ASSERT_TRUE(dst);
    const u32 before = dev()->GetUtilityDrawCount();
    dev()->DrawMultiStretchRects(rects.data(), static_cast<u32>(rects.size()), dst.get(),
                                 ShaderConvertRequest::Make(SC::COPY));
    EXPECT_EQ(dev()->GetUtilityDrawCount() - before, 2u);
    const std::vector<u64> got = vk_read_back_wide_texels(dst.get(), kSide, kSide, 4);
    ASSERT_EQ(got.size(), rects.size());
    int wrong = 0;
    for (int i = 0; i < kSide * kSide && wrong < 8; ++i) {
        // The second draw starts at rectangle 16384, which is pixel (1, 127). If it began at a
        // wrong place in the vertices, the texels from there on would differ.
        const u32 want = pattern(i % kSide % kSrc, i / kSide % kSrc, 5);
        if (static_cast<u32>(got[static_cast<size_t>(i)]) != want) {
            ADD_FAILURE() << "at " << i % kSide << "," << i / kSide << std::hex << ": 0x" << got[static_cast<size_t>(i)]
                          << " for 0x" << want;
            ++wrong;
        }
    }
}

} // namespace
