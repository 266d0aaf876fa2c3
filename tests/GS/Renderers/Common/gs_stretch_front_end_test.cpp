// The stretch-rect front ends: which conversion, channels, depth bit and filtering reach the device.
#include "GS/Renderers/Common/GSDevice.h"
#include "GS/GSUtil/GSShaderNames.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using F = GSTexture::Format;
using SC = ShaderConvert;

// The arguments of one device call. The request is kept whole, so a test can ask it for shader,
// mask, depth output and filter separately.
struct Stretch {
    GSTexture* src;
    GSVector4 sRect;
    GSTexture* dst;
    GSVector4 dRect;
    ShaderConvertRequest request;
    bool linear;
};

class RecordingDevice : public GSDevice {
public:
    // Every front end ends in this one virtual call. It is recorded before the base class draws,
    // so a test can check both the request and the pixels.
    void DoStretchRectConvert(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                              ShaderConvertRequest request, bool linear) override {
        calls.push_back({src, sRect, dst, dRect, request, linear});
        GSDevice::DoStretchRectConvert(src, sRect, dst, dRect, request, linear);
    }
    std::vector<Stretch> calls;
};

// The formats together with the bit counts choose the conversion. The same shader has a depth
// output for a DepthStencil target but not for DepthColor, and a linear request is dropped for
// conversions into depth. An unsupported pair still reaches the device, with the Invalid shader.
TEST(GSStretchFrontEnds, TheShaderFollowsTheTwoFormats) {
    struct Case {
        F src, dst;
        // How many bits of colour and depth the caller wants carried over. With a depth target, 24
        // instead of 32 depth bits selects RGBA8_TO_DEPTH24 over RGBA8_TO_DEPTH32.
        u32 colour_bits, depth_bits, linear;
        SC shader;
        u8 mask;
        bool depth_output;
        bool linear_out;
    } cases[] = {
        {F::Color, F::Color, 32, 0, 1, SC::COPY, 0xF, false, true},
        {F::Color, F::DepthStencil, 32, 32, 0, SC::RGBA8_TO_DEPTH32, 0xF, true, false},
        {F::Color, F::DepthStencil, 32, 24, 1, SC::RGBA8_TO_DEPTH24, 0xF, true, false},
        {F::Color, F::DepthColor, 32, 24, 1, SC::RGBA8_TO_DEPTH24, 0xF, false, false},
        {F::Color, F::DepthStencil, 16, 16, 0, SC::RGB5A1_TO_DEPTH16, 0xF, true, false},
        {F::Color, F::DepthStencil, 32, 16, 0, SC::RGBA8_TO_DEPTH16, 0xF, true, false},
        {F::DepthStencil, F::DepthStencil, 0, 32, 0, SC::DEPTH_COPY, 0xF, true, false},
        {F::DepthColor, F::DepthStencil, 0, 24, 0, SC::DEPTH32_TO_DEPTH24, 0xF, true, false},
        {F::DepthStencil, F::Color, 0, 32, 1, SC::DEPTH32_TO_RGBA8, 0xF, false, true},
        {F::DepthStencil, F::Color, 0, 24, 0, SC::DEPTH32_TO_RGB8, 0x7, false, false},
        {F::DepthColor, F::Color, 0, 16, 0, SC::DEPTH16_TO_RGB5A1, 0xF, false, false},
        {F::DepthStencil, F::DepthStencil, 0, 16, 0, SC::Invalid, 0xF, false, false},
        {F::UNorm8, F::Color, 8, 0, 0, SC::Invalid, 0xF, false, false},
    };
    for (const Case& c : cases) {
        RecordingDevice d;
        // Both surfaces are created as render targets whatever their format, so the expected depth
        // output follows the format and not the surface type.
        std::unique_ptr<GSTexture> src(d.CreateSurface(GSTexture::RenderTarget, 8, 8, 1, c.src));
        std::unique_ptr<GSTexture> dst(d.CreateSurface(GSTexture::RenderTarget, 8, 8, 1, c.dst));
        d.StretchRectWholeToWhole(src.get(), dst.get(), c.linear, c.colour_bits, c.depth_bits);
        ASSERT_EQ(d.calls.size(), 1u);
        const Stretch& s = d.calls[0];
        // The lookup can give null for a value without a name, hence the fallback label for
        // Invalid.
        const char* label = GSShaderConvertEnumName(static_cast<unsigned>(c.shader));
        SCOPED_TRACE(label ? label : "invalid");
        EXPECT_EQ(s.request.Shader(), c.shader);
        EXPECT_EQ(s.request.Mask(), c.mask);
        EXPECT_EQ(s.request.DepthOutput(), c.depth_output);
        EXPECT_FALSE(s.request.Filter());
        EXPECT_EQ(s.linear, c.linear_out);
        // Source rectangles are in fractions of the texture and destination rectangles in pixels,
        // so the whole of an 8 by 8 surface reads 0 to 1 on one side and 0 to 8 on the other.
        EXPECT_EQ(s.sRect, GSVector4(0.0f, 0.0f, 1.0f, 1.0f));
        EXPECT_EQ(s.dRect, GSVector4(0, 0, 8, 8));
    }
}

TEST(GSStretchFrontEnds, MaskedHonoursChannelsOnlyForColourCopies) {
    RecordingDevice d;
    std::unique_ptr<GSTexture> colour(d.CreateSurface(GSTexture::RenderTarget, 4, 4, 1, F::Color));
    std::unique_ptr<GSTexture> out(d.CreateSurface(GSTexture::RenderTarget, 4, 4, 1, F::Color));
    std::unique_ptr<GSTexture> depth(d.CreateSurface(GSTexture::DepthStencilTarget, 4, 4, 1, F::DepthStencil));
    static_cast<GSTextureCPU*>(colour.get())->Fill(0x44332211u);
    static_cast<GSTextureCPU*>(out.get())->Fill(0xDDCCBBAAu);
    const GSVector4 all(0.0f, 0.0f, 1.0f, 1.0f), px(0, 0, 4, 4);
    // Only the alpha flag is set, so the top byte 0x44 comes from the source and the other three
    // bytes stay 0xCCBBAA.
    d.StretchRectMasked(colour.get(), all, out.get(), px, false, false, false, true, 32, 0);
    // The headless device writes only the requested channel.
    EXPECT_EQ(static_cast<GSTextureCPU*>(out.get())->Row32(2)[1], 0x44CCBBAAu);
    // Only red is asked for, yet the request carries mask 0xF: a depth conversion ignores the
    // channel flags.
    d.StretchRectMasked(depth.get(), all, out.get(), px, true, false, false, false, 0, 32);
    ASSERT_EQ(d.calls.size(), 2u);
    EXPECT_EQ(d.calls[0].request, ShaderConvertRequest::Make(SC::COPY, 0x8));
    EXPECT_FALSE(d.calls[0].linear);
    EXPECT_EQ(d.calls[1].request, ShaderConvertRequest::Make(SC::DEPTH32_TO_RGBA8, 0xF));
}

TEST(GSStretchFrontEnds, BatchesUseEachRectanglesMaskAndFilter) {
    RecordingDevice d;
    std::unique_ptr<GSTexture> a(d.CreateSurface(0, 4, 4, 1, F::Color)), b(d.CreateSurface(0, 4, 4, 1, F::Color));
    std::unique_ptr<GSTexture> dst(d.CreateSurface(GSTexture::RenderTarget, 4, 4, 1, F::Color));
    // The sources alternate and their filter flags differ, so the sort at the end has real work to
    // do; the first two entries also give one filtered and one unfiltered rectangle for the depth
    // batch.
    GSDevice::MultiStretchRect rects[] = {
        {{0, 0, 1, 1}, {0, 0, 2, 2}, b.get(), 1, 0x1},
        {{0, 0, 1, 1}, {2, 0, 4, 2}, a.get(), 0, 0xF},
        {{0, 0, 1, 1}, {0, 2, 2, 4}, b.get(), 0, 0x6},
        {{0, 0, 1, 1}, {2, 2, 4, 4}, a.get(), 1, 0x8},
    };
    d.DrawMultiStretchRects(rects, 4, dst.get(), ShaderConvertRequest::Make(SC::COPY));
    ASSERT_EQ(d.calls.size(), 4u);
    const u8 masks[] = {0x1, 0xF, 0x6, 0x8};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(d.calls[i].request.Mask(), masks[i]) << i;
        EXPECT_EQ(d.calls[i].linear, rects[i].linear == 1) << i;
        EXPECT_FALSE(d.calls[i].request.Filter()) << i;
    }
    d.calls.clear();
    d.DrawMultiStretchRects(rects, 2, dst.get(), ShaderConvertRequest::Make(SC::RGBA8_TO_DEPTH32));
    EXPECT_TRUE(d.calls[0].request.Filter()) << "a colour-to-depth batch takes the filter as a variant";
    EXPECT_FALSE(d.calls[1].request.Filter());
    EXPECT_EQ(d.calls[0].request.Mask(), 0xF) << "only copies keep the rectangle's mask";
    d.calls.clear();
    d.DrawMultiStretchRects(rects, 1, dst.get(), ShaderConvertRequest::Make(SC::DEPTH32_TO_RGB8));
    // The mask comes from the conversion, which writes no alpha, and not from the rectangle, which
    // asked for 0x1.
    EXPECT_EQ(d.calls[0].request.Mask(), 0x7);

    // Sorts the array in place so that rectangles with the same source are neighbours, and within
    // a source the unfiltered ones come first. Which source leads is left open, so the checks
    // compare neighbours only.
    GSDevice::SortMultiStretchRects(rects, 4);
    EXPECT_EQ(rects[0].src, rects[1].src);
    EXPECT_EQ(rects[2].src, rects[3].src);
    EXPECT_LE(rects[0].linear, rects[1].linear);
    EXPECT_LE(rects[2].linear, rects[3].linear);
}

TEST(GSStretchFrontEnds, CopyToNewTextureKeepsADepthColourCopy) {
    RecordingDevice d;
    std::unique_ptr<GSTexture> src(d.CreateSurface(GSTexture::RenderTarget, 64, 32, 1, F::Color));
    // The rectangle is left, top, right, bottom. The copy still gets the full size of the source,
    // and the region lands at the same position in it.
    d.CopyToNewTexture(src.get(), {8, 4, 40, 20});
    GSTexture* copy = d.GetDepthColorCopy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetFormat(), F::DepthColor);
    EXPECT_EQ(copy->GetType(), GSTexture::RenderTarget | GSTexture::Feedback);
    EXPECT_EQ(copy->GetWidth(), 64);
    ASSERT_EQ(d.calls.size(), 1u);
    EXPECT_EQ(d.calls[0].request, ShaderConvertRequest::Make(SC::RGBA8_TO_DEPTH32));
    EXPECT_EQ(d.calls[0].dRect, GSVector4(8, 4, 40, 20));
    // The same rectangle divided by 64 by 32, which gives 0.125, 0.125, 0.625, 0.625.
    EXPECT_EQ(d.calls[0].sRect, GSVector4(8.0f / 64, 4.0f / 32, 40.0f / 64, 20.0f / 32));
    EXPECT_FALSE(d.calls[0].linear);
    d.ReleaseDepthColorCopy();
    EXPECT_EQ(d.GetDepthColorCopy(), nullptr);
    // src was made directly with CreateSurface and is still held by the test, so the copy is the
    // only target in the pool.
    EXPECT_EQ(d.GetTargetPoolSize(), 1u) << "the copy goes back to the pool";
}

} // namespace
