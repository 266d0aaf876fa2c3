// What the headless device draws: stretches, the circuit merge and the deinterlace passes, on the CPU.
#include "GS/Renderers/Common/GSDevice.h"

#include "GS/GSState/GSConfig.h"

#include <algorithm>
#include <cmath>

namespace {

struct Span {
    int begin, end;
};

// Destination pixels whose centres lie in [lo, hi).
Span covered(float lo, float hi, int size) {
    const int b = std::max(0, static_cast<int>(std::ceil(lo - 0.5f)));
    const int e = std::min(size, static_cast<int>(std::ceil(hi - 0.5f)));
    return {b, std::max(b, e)};
}

u32 lerp_channels(u32 a, u32 b, u32 t /* 0..256 */) {
    u32 out = 0;
    for (int s = 0; s < 32; s += 8) {
        const u32 ca = (a >> s) & 0xFF, cb = (b >> s) & 0xFF;
        out |= ((ca * (256 - t) + cb * t + 128) >> 8) << s;
    }
    return out;
}

u32 sample(const GSTextureCPU& t, float u, float v, bool linear) {
    const int w = t.GetWidth(), h = t.GetHeight();
    if (!linear) {
        const int x = std::clamp(static_cast<int>(std::floor(u * w)), 0, w - 1);
        const int y = std::clamp(static_cast<int>(std::floor(v * h)), 0, h - 1);
        return t.Row32(y)[x];
    }
    const float fx = u * w - 0.5f, fy = v * h - 0.5f;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const u32 tx = static_cast<u32>((fx - x0) * 256.0f), ty = static_cast<u32>((fy - y0) * 256.0f);
    auto at = [&](int x, int y) { return t.Row32(std::clamp(y, 0, h - 1))[std::clamp(x, 0, w - 1)]; };
    return lerp_channels(lerp_channels(at(x0, y0), at(x0 + 1, y0), tx), lerp_channels(at(x0, y0 + 1), at(x0 + 1, y0 + 1), tx),
                         ty);
}

// Calls put(x, y, source texel) for every destination pixel of dRect.
template <typename Put>
void for_each_texel(const GSTextureCPU& src, const GSVector4& s, const GSTextureCPU& dst, const GSVector4& d,
                    bool linear, Put put) {
    if (d.z <= d.x || d.w <= d.y) return;
    const Span xs = covered(d.x, d.z, dst.GetWidth()), ys = covered(d.y, d.w, dst.GetHeight());
    for (int y = ys.begin; y < ys.end; ++y) {
        const float v = s.y + (y + 0.5f - d.y) / (d.w - d.y) * (s.w - s.y);
        for (int x = xs.begin; x < xs.end; ++x) {
            const float u = s.x + (x + 0.5f - d.x) / (d.z - d.x) * (s.z - s.x);
            put(x, y, sample(src, u, v, linear));
        }
    }
}

GSTextureCPU* cpu(GSTexture* t) { return dynamic_cast<GSTextureCPU*>(t); }

} // namespace

void GSDevice::ClearRenderTarget(GSTexture* t, u32 colour) {
    if (auto* c = cpu(t)) c->Fill(colour);
}

void GSDevice::StretchRect(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                           ShaderConvert shader, bool linear) {
    GSTextureCPU *s = cpu(src), *d = cpu(dst);
    if (!s || !d || s->GetCompressedBytesPerBlock() != 4 || d->GetCompressedBytesPerBlock() != 4) return;
    // The transparency filter keeps pictures opaque: screenshots have no alpha to show.
    const u32 force = shader == ShaderConvert::TRANSPARENCY_FILTER ? 0xFF000000u : 0u;
    for_each_texel(*s, sRect, *d, dRect, linear, [&](int x, int y, u32 c) { d->Row32(y)[x] = c | force; });
}

void GSDevice::Merge(GSTexture* sTex[3], GSVector4* sRect, GSVector4* dRect, const GSVector2i& fs, u64 pmode,
                     u64 extbuf, u32 colour) {
    if (ResizeTexture(&m_merge, fs.x, fs.y)) DoMerge(sTex, sRect, m_merge, dRect, pmode, extbuf, colour);
    m_current = m_merge;
}

void GSDevice::DoMerge(GSTexture* sTex[3], GSVector4* sRect, GSTexture* dTex, GSVector4* dRect, u64 pmode, u64,
                       u32 colour) {
    GSTextureCPU* out = cpu(dTex);
    if (!out) return;
    const bool mmod = (pmode >> 5) & 1, slbg = (pmode >> 7) & 1;
    const u32 alp = (pmode >> 8) & 0xFF;
    out->Fill((colour & 0x00FFFFFF) | 0xFF000000u);
    if (GSTextureCPU* c1 = cpu(sTex[1]); c1 && !slbg)
        for_each_texel(*c1, sRect[1], *out, dRect[1], false, [&](int x, int y, u32 c) { out->Row32(y)[x] = c | 0xFF000000u; });
    if (GSTextureCPU* c0 = cpu(sTex[0]))
        for_each_texel(*c0, sRect[0], *out, dRect[0], false, [&](int x, int y, u32 c) {
            // A pixel's own alpha counts 0x80 as one.
            const u32 a = mmod ? alp : std::min<u32>((c >> 24) * 2, 255);
            const u32 t = a + (a >> 7);
            out->Row32(y)[x] = lerp_channels(out->Row32(y)[x], c | 0xFF000000u, t) | 0xFF000000u;
        });
}

void GSDevice::Interlace(const GSVector2i& ds, int field, int mode, float yoffset) {
    const float o = GSConfig.disable_interlace_offset ? 0.0f : field * yoffset;
    GSTextureCPU* src = cpu(m_merge);
    if (!src || mode < 0 || mode > 3) {
        m_current = m_merge;
        return;
    }
    auto pass = [&](GSTexture** target, GSTextureCPU& from, float shift, bool only_field, bool blend) {
        if (!ResizeTexture(target, ds.x, ds.y, true)) return false;
        GSTextureCPU* d = cpu(*target);
        const int h = d->GetHeight(), rows = static_cast<int>(std::lround(shift));
        for (int y = 0; y < h; ++y) {
            if (only_field && ((y ^ field) & 1)) continue;
            const int sy = std::clamp(y - rows, 0, from.GetHeight() - 1);
            const u32* a = from.Row32(sy);
            const u32* b = from.Row32(std::min(sy + 1, from.GetHeight() - 1));
            u32* row = d->Row32(y);
            for (int x = 0; x < std::min(d->GetWidth(), from.GetWidth()); ++x)
                row[x] = blend ? lerp_channels(a[x], b[x], 128) : a[x];
        }
        m_current = *target;
        return true;
    };
    switch (mode) {
    case 0: pass(&m_weavebob, *src, o, true, false); break;
    case 1: pass(&m_weavebob, *src, (1 - field) * yoffset, false, false); break;
    case 2:
        if (pass(&m_weavebob, *src, o, true, false)) pass(&m_blend, *cpu(m_weavebob), 0.0f, false, true);
        break;
    case 3:
        m_motion_field = (static_cast<u32>(field) & 3) | ((m_motion_field + 1) & 2);
        // The history of the motion-adaptive mode; here the field pair is blended.
        if (ResizeTexture(&m_mad, ds.x, ds.y * 2, true)) pass(&m_weavebob, *src, o, false, true);
        break;
    }
}

void GSDevice::Resize(int width, int height) {
    if (!m_current) return;
    const int cw = m_current->GetWidth(), ch = m_current->GetHeight();
    int nw = width, nh = height;
    if (cw < width || ch < height) {
        int k = 2;
        while (k * cw < width || k * ch < height) ++k;
        nw = k * cw;
        nh = k * ch;
    }
    GSTexture** target = m_current == m_target_tmp ? &m_merge : &m_target_tmp;
    GSTexture* source = m_current;
    if (*target == source || !ResizeTexture(target, nw, nh)) return;
    StretchRect(source, GSVector4(0.0f, 0.0f, 1.0f, 1.0f), *target, GSVector4(0, 0, nw, nh), ShaderConvert::COPY, false);
    m_current = *target;
}
