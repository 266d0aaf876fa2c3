// The post-processing chain's front ends: each picks its work texture, size, shader and constants and
// leaves its result as the current output.
#include "GS/Renderers/Common/GSDevice.h"

#include "GS/GSState/GSConfig.h"
#include "common/Console.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

using Format = GSTexture::Format;

// Both depth formats count as depth when a shader is picked, but only DepthStencil is later given
// a depth output.
bool is_depth(Format f) { return f == Format::DepthStencil || f == Format::DepthColor; }

// Single to half precision by the exponent tables of the sharpening header: the mantissa is truncated.
u32 to_half(float f) {
    const u32 u = std::bit_cast<u32>(f);
    const u32 sign = (u >> 16) & 0x8000u;
    const int e = static_cast<int>((u >> 23) & 0xFF) - 127;
    const u32 m = u & 0x7FFFFFu;
    u32 base, shift;
    // Exponents below -24 give a signed zero, -24 to -15 a subnormal, 16 to 127 infinity, and 128
    // covers infinity and NaN. For -0.125, e is -3 and m is 0, so base is 12 << 10 = 0x3000 and,
    // with the sign, the result is 0xB000.
    if (e < -24) base = 0, shift = 24;
    else if (e < -14) base = 0x0400u >> (-e - 14), shift = static_cast<u32>(-e - 1);
    else if (e <= 15) base = static_cast<u32>(e + 15) << 10, shift = 13;
    else if (e < 128) base = 0x7C00u, shift = 24;
    else base = 0x7C00u, shift = 13;
    return sign | (base + (m >> shift));
}

u32 fbits(float f) { return std::bit_cast<u32>(f); }

} // namespace

// Makes *t a texture of w by h and returns whether it now is one. On failure *t still holds the
// old texture, untouched. A replacement inherits the old type and format; a first allocation is a
// Color render target.
bool GSDevice::ResizeTexture(GSTexture** t, int w, int h, bool preserve_contents, bool recycle) {
    GSTexture* old = *t;
    if (old && old->GetWidth() == w && old->GetHeight() == h) {
        if (!preserve_contents) old->SetState(GSTexture::State::Invalidated);
        return true;
    }
    const u8 type = old ? old->GetType() : static_cast<u8>(GSTexture::RenderTarget);
    const Format format = old ? old->GetFormat() : Format::Color;
    GSTexture* fresh = FetchSurface(type, w, h, 1, format, !(old && preserve_contents), false);
    if (!fresh) {
        LogInfo("%dx%d texture allocation failed in ResizeTexture()", w, h);
        return false;
    }
    // The destination rectangle has the old size, not the new one, so the picture keeps its scale
    // and sits in the top left corner. The copy has to precede the release of the old texture
    // below.
    if (old && preserve_contents)
        StretchRect(old, GSVector4(0.0f, 0.0f, 1.0f, 1.0f), fresh, GSVector4(0, 0, old->GetWidth(), old->GetHeight()),
                    ShaderConvertRequest::Make(ShaderConvert::COPY), true);
    if (old) {
        // The current output must never name a destroyed texture.
        if (m_current == old) m_current = nullptr;
        if (recycle) Recycle(old);
        else delete old;
    }
    *t = fresh;
    return true;
}

void GSDevice::Merge(GSTexture* sTex[3], GSVector4* sRect, GSVector4* dRect, const GSVector2i& fs, u64 pmode,
                     u64 extbuf, u32 colour) {
    if (ResizeTexture(&m_merge, fs.x, fs.y))
        DoMerge(sTex, sRect, m_merge, dRect, pmode, extbuf, colour, GSConfig.pcrtc_offsets);
    // Set even when the resize failed and nothing was drawn: the output is then whatever m_merge
    // still holds, possibly null, which ShadeBoost, FXAA and Resize test for.
    m_current = m_merge;
}

// Reads the picture that Merge left in m_merge, so Merge has to come first. The mode picks the
// passes; an unlisted mode passes m_merge through unchanged.
void GSDevice::Interlace(const GSVector2i& ds, int field, int mode, float yoffset) {
    const float o = GSConfig.disable_interlace_offset ? 0.0f : static_cast<float>(field) * yoffset;
    const GSVector4 all(0.0f, 0.0f, 1.0f, 1.0f);
    auto pass = [&](GSTexture** dst, const GSVector2i& size, GSTexture* src, auto rect, u32 shader, bool linear,
                    float c0) {
        // Contents are preserved because a pass may cover only part of its target, as the
        // half-height writes to m_mad do; the rest must survive from earlier fields.
        if (!ResizeTexture(dst, size.x, size.y, true)) return false;
        const float w = static_cast<float>((*dst)->GetWidth()), h = static_cast<float>((*dst)->GetHeight());
        DoInterlace(src, all, *dst, rect(w, h), shader, linear, GSVector4(c0, 1.0f / h, h, 0.08f));
        return true;
    };
    const float f = static_cast<float>(field);
    switch (mode) {
    case 0:
        pass(&m_weavebob, ds, m_merge, [&](float w, float h) { return GSVector4(0.0f, o, w, h + o); }, 0, false, f);
        m_current = m_weavebob;
        break;
    case 1: {
        // Here field 0 is shifted and field 1 is not, the reverse of the other modes, and
        // disable_interlace_offset has no effect.
        const float o1 = static_cast<float>(1 - field) * yoffset;
        pass(&m_weavebob, ds, m_merge, [&](float w, float h) { return GSVector4(0.0f, o1, w, h + o1); }, 1, true, 0.0f);
        m_current = m_weavebob;
        break;
    }
    case 2:
        pass(&m_weavebob, ds, m_merge, [&](float w, float h) { return GSVector4(0.0f, o, w, h + o); }, 0, false, f);
        // Reads what the pass above has just written. The result goes to a texture of its own, so
        // m_weavebob keeps its picture for the next field.
        pass(&m_blend, ds, m_weavebob, [](float w, float h) { return GSVector4(0.0f, 0.0f, w, h); }, 2, true, 0.0f);
        m_current = m_blend;
        break;
    case 3: {
        // Bit 1 flips only after an odd value, so fields alternating 1, 0, 1, 0 from a start of 0
        // give 1, 2, 3, 0. Fields 0 and 1 of a pair thus share one half of m_mad.
        m_motion_field = (static_cast<u32>(field) & 3) | ((m_motion_field + 1) & 2);
        const float mf = static_cast<float>(m_motion_field);
        const bool lower = (m_motion_field & 2) != 0;
        // m_mad is two pictures high and each call writes one half, leaving the other as history.
        // With ds.y = 448, h is 896 and the lower half starts at 448, plus the offset.
        pass(&m_mad, GSVector2i{ds.x, ds.y * 2}, m_merge,
             [&](float w, float h) {
                 return lower ? GSVector4(0.0f, o + h / 2, w, o + h) : GSVector4(0.0f, o, w, o + h / 2);
             },
             3, false, mf);
        pass(&m_weavebob, ds, m_mad, [](float w, float h) { return GSVector4(0.0f, 0.0f, w, h); }, 4, false, mf);
        m_current = m_weavebob;
        break;
    }
    default:
        m_current = m_merge;
        break;
    }
}

// Must run while m_current is not yet m_target_tmp, since that is its fixed target and would
// otherwise be source and destination at once.
void GSDevice::ShadeBoost() {
    if (!m_current || !ResizeTexture(&m_target_tmp, m_current->GetWidth(), m_current->GetHeight())) return;
    // A setting of 50 is neutral in scale: 50 * 0.02 = 1.0.
    const float params[4] = {GSConfig.ShadeBoost_Brightness * 0.02f, GSConfig.ShadeBoost_Contrast * 0.02f,
                             GSConfig.ShadeBoost_Saturation * 0.02f, GSConfig.ShadeBoost_Gamma * 0.02f};
    DoShadeBoost(m_current, m_target_tmp, params);
    m_current = m_target_tmp;
}

void GSDevice::FXAA() {
    if (!m_current) return;
    // The two work textures take turns, so a pass does not read the texture it writes and the
    // resize cannot destroy its source.
    GSTexture** target = m_current == m_target_tmp ? &m_merge : &m_target_tmp;
    if (!ResizeTexture(target, m_current->GetWidth(), m_current->GetHeight())) return;
    DoFXAA(m_current, *target);
    m_current = *target;
}

void GSDevice::Resize(int width, int height) {
    if (!m_current) return;
    const int cw = m_current->GetWidth(), ch = m_current->GetHeight();
    int nw = width, nh = height;
    // If either side is too small, both grow by the smallest whole factor, from 2 up, that covers
    // the request. 640x448 for 1920x1080 gives k = 3 and 1920x1344, so the result may exceed the
    // request. Otherwise the exact size is used.
    if (cw < width || ch < height) {
        int k = 2;
        while (k * cw < width || k * ch < height) ++k;
        nw = k * cw;
        nh = k * ch;
    }
    GSTexture** target = m_current == m_target_tmp ? &m_merge : &m_target_tmp;
    GSTexture* source = m_current;
    if (!ResizeTexture(target, nw, nh)) return;
    const Format sf = source->GetFormat(), df = (*target)->GetFormat();
    ShaderConvert shader = ShaderConvert::Invalid;
    // Chosen from the actual formats, since a reused target keeps the one it was created with. A
    // pair with no match stays Invalid.
    if (is_depth(sf)) shader = is_depth(df) ? ShaderConvert::DEPTH_COPY : df == Format::Color ? ShaderConvert::DEPTH32_TO_RGBA8 : shader;
    else if (sf == Format::Color) shader = is_depth(df) ? ShaderConvert::RGBA8_TO_DEPTH32 : df == Format::Color ? ShaderConvert::COPY : shader;
    const bool depth_out = df == Format::DepthStencil &&
                           (shader == ShaderConvert::DEPTH_COPY || shader == ShaderConvert::RGBA8_TO_DEPTH32);
    StretchRect(source, GSVector4(0.0f, 0.0f, 1.0f, 1.0f), *target, GSVector4(0, 0, nw, nh),
                ShaderConvertRequest::Make(shader, 0xF, depth_out), false);
    m_current = *target;
}

std::array<u32, 12> GSDevice::CASConstants(int in_w, int in_h, int out_w, int out_h, int src_x, int src_y,
                                           u8 sharpness_percent) {
    const float sharpness = std::clamp(sharpness_percent * 0.01f, 0.0f, 1.0f);
    // Runs from -1/8 at 0 percent to -1/5 at 100 percent; larger percentages were clamped above.
    const float sharp = -1.0f / (8.0f - 3.0f * sharpness);
    const float sx = static_cast<float>(in_w) / static_cast<float>(out_w);
    const float sy = static_cast<float>(in_h) / static_cast<float>(out_h);
    // Floats travel as their bit patterns, the source origin as plain integers. The third and
    // fourth words align pixel centres: 640 to 1280 gives a scale of 0.5 and an offset of -0.25,
    // equal sizes give 1 and 0.
    return {fbits(sx), fbits(sy), fbits(0.5f * sx - 0.5f), fbits(0.5f * sy - 0.5f),
            fbits(sharp), to_half(sharp), fbits(8.0f * sx), 0,
            static_cast<u32>(src_x), static_cast<u32>(src_y), 0, 0};
}

// On success redirects tex, src_rect and src_uv to the result; on failure all three stay as they
// were, so the caller can go on with the unsharpened picture. The texture handed back still
// belongs to the device.
void GSDevice::ApplyCAS(GSTexture*& tex, GSVector4i& src_rect, GSVector4& src_uv, const GSVector4& draw_rect,
                        bool sharpen_only) {
    const int w = sharpen_only ? src_rect.width() : static_cast<int>(std::ceil(draw_rect.z - draw_rect.x));
    const int h = sharpen_only ? src_rect.height() : static_cast<int>(std::ceil(draw_rect.w - draw_rect.y));
    if (!m_cas || m_cas->GetWidth() != w || m_cas->GetHeight() != h) {
        delete m_cas;
        m_cas = CreateSurface(GSTexture::RWTexture, w, h, 1, Format::Color);
        if (!m_cas) {
            LogError("Failed to allocate CAS RW texture.");
            return;
        }
    }
    const std::array<u32, 12> constants =
        CASConstants(src_rect.width(), src_rect.height(), w, h, src_rect.left, src_rect.top, GSConfig.CASSharpness);
    if (!DoCAS(tex, m_cas, sharpen_only, constants)) {
        LogWarning("Applying CAS failed.");
        return;
    }
    tex = m_cas;
    src_rect = {0, 0, w, h};
    src_uv = GSVector4(0.0f, 0.0f, 1.0f, 1.0f);
}
