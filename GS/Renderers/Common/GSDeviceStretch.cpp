// The stretch-rect front ends: the conversion shader and channels from the two textures' formats.
#include "GS/Renderers/Common/GSDevice.h"

#include "common/Assertions.h"

#include <algorithm>

namespace {

using Format = GSTexture::Format;

bool is_depth(Format f) { return f == Format::DepthStencil || f == Format::DepthColor; }

// colour_bits matters only for colour to 16-bit depth. Combinations not listed, such as depth to
// depth at 16 bits, fall through to Invalid.
ShaderConvert shader_for(Format src, Format dst, u32 colour_bits, u32 depth_bits) {
    const bool sd = is_depth(src), dd = is_depth(dst);
    if (!sd && src == Format::Color && dd) {
        if (depth_bits == 32) return ShaderConvert::RGBA8_TO_DEPTH32;
        if (depth_bits == 24) return ShaderConvert::RGBA8_TO_DEPTH24;
        if (depth_bits == 16) return colour_bits == 16 ? ShaderConvert::RGB5A1_TO_DEPTH16 : ShaderConvert::RGBA8_TO_DEPTH16;
    } else if (sd && dd) {
        if (depth_bits == 32) return ShaderConvert::DEPTH_COPY;
        if (depth_bits == 24) return ShaderConvert::DEPTH32_TO_DEPTH24;
    } else if (sd && dst == Format::Color) {
        if (depth_bits == 32) return ShaderConvert::DEPTH32_TO_RGBA8;
        if (depth_bits == 24) return ShaderConvert::DEPTH32_TO_RGB8;
        if (depth_bits == 16) return ShaderConvert::DEPTH16_TO_RGB5A1;
    }
    return ShaderConvert::Invalid;
}

} // namespace

// May write through linear, so callers must read their filter value after this call, not before.
ShaderConvertRequest GSDevice::ChooseStretchRequest(Format src, Format dst, u32 colour_bits, u32 depth_bits,
                                                    u32* linear) {
    // Colour to colour returns early: the bit counts are ignored and the filter value is left
    // alone.
    if (src == Format::Color && dst == Format::Color) return ShaderConvertRequest::Make(ShaderConvert::COPY);
    const ShaderConvert shader = shader_for(src, dst, colour_bits, depth_bits);
    // Only a value of exactly 1 is cleared; others pass through.
    if (ShaderTakesFilterVariant(shader) && *linear == 1) *linear = 0;
    const u8 mask = shader == ShaderConvert::Invalid ? 0xF : GetShaderWriteMask(shader);
    // A depth output is requested only if the target is a real depth-stencil and the shader writes
    // depth; a DepthColor target fails the first test.
    return ShaderConvertRequest::Make(shader, mask, dst == Format::DepthStencil && ShaderWritesDepth(shader));
}

void GSDevice::StretchRectAutoShader(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                                     u32 linear, u32 colour_bits, u32 depth_bits) {
    const ShaderConvertRequest req = ChooseStretchRequest(src->GetFormat(), dst->GetFormat(), colour_bits, depth_bits,
                                                          &linear);
    // linear is tested here, after the call above may have cleared it.
    DoStretchRectConvert(src, sRect, dst, dRect, req, linear != 0);
}

// Source rectangles are in normalised coordinates, so 0 to 1 is the whole texture, while
// destination rectangles are in pixels.
void GSDevice::StretchRectWholeSource(GSTexture* src, GSTexture* dst, const GSVector4& dRect, u32 linear,
                                      u32 colour_bits, u32 depth_bits) {
    StretchRectAutoShader(src, GSVector4(0.0f, 0.0f, 1.0f, 1.0f), dst, dRect, linear, colour_bits, depth_bits);
}

void GSDevice::StretchRectWholeToWhole(GSTexture* src, GSTexture* dst, u32 linear, u32 colour_bits, u32 depth_bits) {
    StretchRectWholeSource(src, dst, GSVector4(0, 0, dst->GetWidth(), dst->GetHeight()), linear, colour_bits,
                           depth_bits);
}

void GSDevice::StretchRectMasked(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                                 bool red, bool green, bool blue, bool alpha, u32 colour_bits, u32 depth_bits) {
    u32 linear = 0;
    ShaderConvertRequest req = ChooseStretchRequest(src->GetFormat(), dst->GetFormat(), colour_bits, depth_bits, &linear);
    // The channel flags count only for colour to colour; other pairs keep the mask of their
    // shader. Red and alpha alone give 1 | 8 = 9.
    if (src->GetFormat() == Format::Color && dst->GetFormat() == Format::Color)
        req = req.WithMask(static_cast<u8>(red | (green << 1) | (blue << 2) | (alpha << 3)));
    DoStretchRectConvert(src, sRect, dst, dRect, req, false);
}

// Issues one draw per entry, in array order, with the shader of request for all of them. Its mask
// and filter are replaced for each entry; a count of 0 draws nothing.
void GSDevice::DrawMultiStretchRects(const MultiStretchRect* rects, u32 count, GSTexture* dst,
                                     ShaderConvertRequest request) {
    const ShaderConvert shader = request.Shader();
    for (u32 i = 0; i < count; ++i) {
        const MultiStretchRect& r = rects[i];
        // Only bit 0 of linear is used, both for the shader's filter variant and for the draw
        // itself.
        const ShaderConvertRequest req =
            request.WithMask(GetShaderWriteMask(shader, r.wmask))
                .WithFilter(ShaderTakesFilterVariant(shader) && (r.linear & 1));
        DoStretchRectConvert(r.src, r.src_rect, dst, r.dst_rect, req, (r.linear & 1) != 0);
    }
}

// Groups entries by source, then by filter: A with 1, B with 0, A with 0 becomes A0, A1, B0 if A
// has the lower address. Entries equal in both keep their order, but others may swap, so draws
// whose overlap order matters must not be sorted.
void GSDevice::SortMultiStretchRects(MultiStretchRect* rects, u32 count) {
    std::stable_sort(rects, rects + count, [](const MultiStretchRect& a, const MultiStretchRect& b) {
        // std::less gives a total order even for pointers to unrelated objects, which the built-in
        // comparison does not promise.
        if (a.src != b.src) return std::less<GSTexture*>()(a.src, b.src);
        return a.linear < b.linear;
    });
}

// Replaces m_depth_color_copy with a DepthColor texture of the source's size and draws rect into
// it at the same position. Only that area is drawn.
void GSDevice::CopyToNewTexture(GSTexture* src, const GSVector4i& rect) {
    // The surface is fetched from the global device if there is one, but the draw below goes
    // through this object.
    GSDevice& live = g_gs_device ? *g_gs_device : *this;
    ReleaseDepthColorCopy();
    m_depth_color_copy = live.FetchSurface(GSTexture::RenderTarget | GSTexture::Feedback, src->GetWidth(),
                                           src->GetHeight(), 1, Format::DepthColor, false, true);
    // The member is null at this point, so a failed fetch can be recognised by it afterwards.
    if (!m_depth_color_copy) return;
    const GSVector4 d(rect.left, rect.top, rect.right, rect.bottom);
    const float w = static_cast<float>(src->GetWidth()), h = static_cast<float>(src->GetHeight());
    // Pixels to normalised coordinates: a right edge of 320 in a source 640 wide becomes 0.5.
    const GSVector4 s(d.x / w, d.y / h, d.z / w, d.w / h);
    ShaderConvert shader = ShaderConvert::Invalid;
    if (is_depth(src->GetFormat())) shader = ShaderConvert::DEPTH_COPY;
    else if (src->GetFormat() == Format::Color) shader = ShaderConvert::RGBA8_TO_DEPTH32;
    DoStretchRectConvert(src, s, m_depth_color_copy, d, ShaderConvertRequest::Make(shader), false);
}

void GSDevice::ReleaseDepthColorCopy() {
    if (!m_depth_color_copy) return;
    Recycle(m_depth_color_copy);
    // Cleared so that a second call returns early instead of recycling the same texture twice.
    m_depth_color_copy = nullptr;
}

namespace {

void not_implemented(const char* function) {
    // __LINE__ is the line of this helper for every caller, so the function name is what tells the
    // reports apart.
    ReportAssertionFailure("GS/Renderers/Common/GSDeviceStretch", __LINE__, function, "Not implemented");
}

} // namespace

void GSDevice::UpdateCLUTTexture(GSTexture*, float, u32, u32, GSTexture*, u32, u32) {
    not_implemented("UpdateCLUTTexture");
}

void GSDevice::ConvertToIndexedTexture(GSTexture*, float, u32, u32, u32, u32, GSTexture*, u32, u32) {
    not_implemented("ConvertToIndexedTexture");
}

void GSDevice::FilteredDownsampleTexture(GSTexture*, GSTexture*, u32, const GSVector2i&, const GSVector4&) {
    not_implemented("FilteredDownsampleTexture");
}
