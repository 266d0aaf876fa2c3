// What the headless device draws: stretches, the circuit merge and the deinterlace passes, on the CPU.
#include "GS/Renderers/Common/GSDevice.h"

#include "GS/GSState/GSConfig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Half-open: end is one past the last pixel. covered() never returns an end below begin, so end -
// begin can be used as a count.
struct Span {
    int begin, end;
};

// Destination pixels whose centres lie in [lo, hi).
Span covered(float lo, float hi, int size) {
    // Pixel i has its centre at i + 0.5, so the first pixel inside is ceil(lo - 0.5): a lo of 2.5
    // gives 2, 2.6 gives 3. Two rectangles that share an edge therefore never both claim a pixel.
    const int b = std::max(0, static_cast<int>(std::ceil(lo - 0.5f)));
    const int e = std::min(size, static_cast<int>(std::ceil(hi - 0.5f)));
    // A range wholly past the target collapses: lo 10, hi 12, size 8 gives b 10 and e 8, returned
    // as {10, 10} instead of a negative length.
    return {b, std::max(b, e)};
}

// Blends each of the four bytes on its own; t 0 gives exactly a, and t 256 exactly b. The 128
// rounds to nearest: 0 and 255 at t 128 give (32640 + 128) >> 8 = 128. The largest sum, 255 * 256
// + 128, still shifts down to 255, so no channel spills into the next.
u32 lerp_channels(u32 a, u32 b, u32 t /* 0..256 */) {
    u32 out = 0;
    for (int s = 0; s < 32; s += 8) {
        const u32 ca = (a >> s) & 0xFF, cb = (b >> s) & 0xFF;
        out |= ((ca * (256 - t) + cb * t + 128) >> 8) << s;
    }
    return out;
}

// Where a coordinate (0..1 over size texels) samples: the nearest texel, or two neighbours and the weight
// of the second (0..256), both clamped to the edge.
struct Tap {
    int i0, i1;
    u32 t;
};

Tap tap(float u, int size, bool linear) {
    if (!linear) {
        // A u of 1.0 floors to size, one past the last texel, so the clamp is needed even for
        // coordinates within range.
        const int i = std::clamp(static_cast<int>(std::floor(u * size)), 0, size - 1);
        return {i, i, 0};
    }
    // The half texel puts texel centres on whole numbers: u 0.5 over 4 texels gives f 1.5, so
    // texels 1 and 2 at weight 128.
    const float f = u * size - 0.5f;
    // Floor, not truncation: at u 0, f is -0.5 and i must be -1 to keep f - i in 0..1. Both
    // indexes then clamp to texel 0, and the weight makes no difference.
    const int i = static_cast<int>(std::floor(f));
    return {std::clamp(i, 0, size - 1), std::clamp(i + 1, 0, size - 1), static_cast<u32>((f - i) * 256.0f)};
}

// Calls put(x, y, source texel) for every destination pixel of dRect. The taps depend on the column or the
// row alone, so each is worked out once.
template <typename Put>
void for_each_texel(const GSTextureCPU& src, const GSVector4& s, const GSTextureCPU& dst, const GSVector4& d,
                    bool linear, Put put) {
    // An empty or inverted target rectangle draws nothing, which also keeps the divisions below
    // from dividing by zero. The source rectangle may run backwards; the picture is then mirrored.
    if (d.z <= d.x || d.w <= d.y) return;
    const Span xs = covered(d.x, d.z, dst.GetWidth()), ys = covered(d.y, d.w, dst.GetHeight());
    const int w = src.GetWidth(), h = src.GetHeight();
    std::vector<Tap> columns(static_cast<size_t>(xs.end - xs.begin));
    // Stays true while the nearest taps step by exactly one texel per pixel, which permits the
    // straight row walk below. Scaling, mirroring or a clamp at the edge (5, 6, 7, 7) turns it
    // off.
    bool run = !linear;
    for (int x = xs.begin; x < xs.end; ++x) {
        // The pixel centre's position is taken within the whole dRect, not the clipped span, so
        // cutting off part of the rectangle does not shift the rest. Example: dRect 0..4, sRect
        // 0..1, 8 texels: x 1 gives 1.5 / 4 = 0.375, texel 3.
        const Tap t = tap(s.x + (x + 0.5f - d.x) / (d.z - d.x) * (s.z - s.x), w, linear);
        columns[x - xs.begin] = t;
        run &= t.i0 == columns[0].i0 + (x - xs.begin);
    }
    for (int y = ys.begin; y < ys.end; ++y) {
        const Tap row = tap(s.y + (y + 0.5f - d.y) / (d.w - d.y) * (s.w - s.y), h, linear);
        const u32 *r0 = src.Row32(row.i0), *r1 = src.Row32(row.i1);
        const Tap* c = columns.data() - xs.begin;
        if (run) {
            // One texel per pixel, side by side: the row's texels in order.
            const u32* texels = r0 + columns[0].i0;
            for (int x = xs.begin; x < xs.end; ++x) put(x, y, texels[x - xs.begin]);
            continue;
        }
        if (!linear) {
            for (int x = xs.begin; x < xs.end; ++x) put(x, y, r0[c[x].i0]);
            continue;
        }
        // Bilinear: both source rows are blended across by the column's weight, then the two
        // results by the row's weight.
        for (int x = xs.begin; x < xs.end; ++x)
            put(x, y, lerp_channels(lerp_channels(r0[c[x].i0], r0[c[x].i1], c[x].t),
                                    lerp_channels(r1[c[x].i0], r1[c[x].i1], c[x].t), row.t));
    }
}

// Null for a null texture as well as for one of another class, so a single test of the result
// covers both. Ownership does not move.
GSTextureCPU* cpu(GSTexture* t) { return dynamic_cast<GSTextureCPU*>(t); }

} // namespace

// A pending clear that the device carries out at the texture's next use; the headless device at once.
void GSDevice::ClearRenderTarget(GSTexture* t, u32 colour) {
    if (!t) return;
    t->SetClearColor(colour);
    if (auto* c = cpu(t)) c->Fill(colour);
}

void GSDevice::DoStretchRectConvert(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                                    ShaderConvertRequest request, bool linear) {
    GSTextureCPU *s = cpu(src), *d = cpu(dst);
    // The texel walk reads the source as 32-bit rows, so any other texel size is turned away
    // before it.
    if (!s || !d || request.Shader() == ShaderConvert::Invalid || s->GetCompressedBytesPerBlock() != 4) return;
    if (request.Shader() == ShaderConvert::RGB5A1_TO_16_BITS && d->GetFormat() == GSTexture::Format::UInt16) {
        // The 16-bit read-back's packing: five bits a colour, alpha from its top bit.
        for_each_texel(*s, sRect, *d, dRect, linear, [&](int x, int y, u32 c) {
            // Drops each colour's low three bits. Example: 0x80FF8040 gives 8, 16 << 5, 31 << 10
            // and 1 << 15, together 0xFE08.
            const u16 v = static_cast<u16>(((c >> 3) & 0x1F) | (((c >> 11) & 0x1F) << 5) | (((c >> 19) & 0x1F) << 10) |
                                           ((c >> 31) << 15));
            std::memcpy(d->Data() + static_cast<size_t>(y) * d->Pitch() + static_cast<size_t>(x) * 2, &v, 2);
        });
        d->SetState(GSTexture::State::Dirty);
        return;
    }
    // Tested only after the 16-bit branch, whose target has two-byte pixels and would fail here.
    if (d->GetCompressedBytesPerBlock() != 4) return;
    // The transparency filter keeps pictures opaque: screenshots have no alpha to show.
    const u32 force = request.Shader() == ShaderConvert::TRANSPARENCY_FILTER ? 0xFF000000u : 0u;
    // Collects the bytes the request's mask leaves out, which stay as the target has them: mask
    // 0b0111 gives keep 0xFF000000. A masked-out alpha stays untouched even when force is set.
    u32 keep = 0;
    for (int c = 0; c < 4; ++c)
        if (!((request.Mask() >> c) & 1)) keep |= 0xFFu << (c * 8);
    for_each_texel(*s, sRect, *d, dRect, linear, [&](int x, int y, u32 c) {
        u32& out = d->Row32(y)[x];
        out = (out & keep) | ((c | force) & ~keep);
    });
    d->SetState(GSTexture::State::Dirty);
}

void GSDevice::CopyRect(GSTexture* src, GSTexture* dst, const GSVector4i& r, u32 dest_x, u32 dest_y) {
    GSTextureCPU *s = cpu(src), *d = cpu(dst);
    if (!s || !d || r.empty() || s->GetCompressedBytesPerBlock() != 4 || d->GetCompressedBytesPerBlock() != 4) return;
    // Clips to what both textures have left: a width of 64 from column 60 of 100 leaves 40, and a
    // target 128 wide with dest_x 100 leaves 28, so 28 columns are copied.
    const int w = std::min({r.width(), s->GetWidth() - r.left, d->GetWidth() - static_cast<int>(dest_x)});
    const int h = std::min({r.height(), s->GetHeight() - r.top, d->GetHeight() - static_cast<int>(dest_y)});
    // Only the right and bottom are clipped. A negative left or top would make the room computed
    // above too large, so it rejects the whole copy.
    if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0) return;
    for (int y = 0; y < h; ++y)
        std::memmove(d->Row32(static_cast<int>(dest_y) + y) + dest_x, s->Row32(r.top + y) + r.left,
                     static_cast<size_t>(w) * 4);
    d->SetState(GSTexture::State::Dirty);
}

// Paints from the back: the background colour, then sTex[1] over it, then sTex[0] blended with
// whatever lies there. The last step reads the output's pixels, so the order matters.
void GSDevice::DoMerge(GSTexture* sTex[3], GSVector4* sRect, GSTexture* dTex, GSVector4* dRect, u64 pmode, u64,
                       u32 colour, bool) {
    GSTextureCPU* out = cpu(dTex);
    if (!out) return;
    // Bit 5 takes the blend weight from the fixed alp instead of each pixel's alpha; bit 7 leaves
    // sTex[1] out, so sTex[0] blends with the background colour.
    const bool mmod = (pmode >> 5) & 1, slbg = (pmode >> 7) & 1;
    const u32 alp = (pmode >> 8) & 0xFF;
    out->Fill((colour & 0x00FFFFFF) | 0xFF000000u);
    if (GSTextureCPU* c1 = cpu(sTex[1]); c1 && !slbg)
        for_each_texel(*c1, sRect[1], *out, dRect[1], false, [&](int x, int y, u32 c) { out->Row32(y)[x] = c | 0xFF000000u; });
    if (GSTextureCPU* c0 = cpu(sTex[0]))
        for_each_texel(*c0, sRect[0], *out, dRect[0], false, [&](int x, int y, u32 c) {
            // A pixel's own alpha counts 0x80 as one.
            const u32 a = mmod ? alp : std::min<u32>((c >> 24) * 2, 255);
            // Stretches 0..255 to 0..256 so that full alpha reaches the whole weight. A pixel
            // alpha of 0x80 doubles to 256, is capped at 255 and gives 256; 0x40 gives 129. The
            // fixed alp is not doubled: 0x80 gives 129.
            const u32 t = a + (a >> 7);
            u32& o = out->Row32(y)[x];
            // The whole weight on one side is that side's colour.
            o = (t == 256 ? c : t == 0 ? o : lerp_channels(o, c | 0xFF000000u, t)) | 0xFF000000u;
        });
}

void GSDevice::DoInterlace(GSTexture* sTex, const GSVector4&, GSTexture* dTex, const GSVector4& dRect, u32 shader,
                           bool, const GSVector4& constants) {
    GSTextureCPU *from = cpu(sTex), *d = cpu(dTex);
    if (!from || !d || from->GetCompressedBytesPerBlock() != 4 || d->GetCompressedBytesPerBlock() != 4) return;
    // Bit 0 selects the row parity for shader 0, bit 1 the half of the source for shader 4.
    const int field = static_cast<int>(constants.x);
    const int w = std::min(d->GetWidth(), from->GetWidth());
    const int sh = from->GetHeight();
    auto blend_rows = [&](u32* row, const u32* a, const u32* b) {
        for (int x = 0; x < w; ++x) row[x] = lerp_channels(a[x], b[x], 128);
    };
    if (shader == 4) {
        // The field pair of the history's current half, blended.
        const int half = sh / 2, base = (field & 2) ? half : 0;
        for (int y = 0; y < d->GetHeight(); ++y) {
            // Both rows are held within one half, so the blend never mixes in the other half's
            // picture; the half's last row blends with itself.
            const int sy = std::clamp(y, 0, half - 1);
            blend_rows(d->Row32(y), from->Row32(base + sy), from->Row32(base + std::min(sy + 1, half - 1)));
        }
        d->SetState(GSTexture::State::Dirty);
        return;
    }
    // Left unclamped on purpose of the row offset below: with a top of -2, target row 0 reads
    // source row 2.
    const int top = static_cast<int>(std::lround(dRect.y));
    const int first = shader == 3 ? std::clamp(top, 0, d->GetHeight()) : 0;
    const int last =
        shader == 3 ? std::clamp(static_cast<int>(std::lround(dRect.w)), first, d->GetHeight()) : d->GetHeight();
    for (int y = first; y < last; ++y) {
        // Writes just the rows whose parity matches the field. The others keep what the target
        // held, so two calls with opposite fields fill in a whole picture.
        if (shader == 0 && ((y ^ field) & 1)) continue;
        const int sy = std::clamp(y - top, 0, sh - 1);
        u32* row = d->Row32(y);
        if (shader == 2) blend_rows(row, from->Row32(sy), from->Row32(std::min(sy + 1, sh - 1)));
        else std::copy_n(from->Row32(sy), w, row);
    }
    d->SetState(GSTexture::State::Dirty);
}

void GSDevice::DoShadeBoost(GSTexture* sTex, GSTexture* dTex, const float params[4]) {
    GSTextureCPU *s = cpu(sTex), *d = cpu(dTex);
    if (!s || !d || s->GetCompressedBytesPerBlock() != 4 || d->GetCompressedBytesPerBlock() != 4) return;
    // Pixels map one to one with no scaling; just the area common to both textures is written.
    const int w = std::min(s->GetWidth(), d->GetWidth()), h = std::min(s->GetHeight(), d->GetHeight());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) d->Row32(y)[x] = ShadeBoostPixel(s->Row32(y)[x], params);
    d->SetState(GSTexture::State::Dirty);
}

// Smoothing needs the GPU's pass; the headless device hands the picture on unchanged.
void GSDevice::DoFXAA(GSTexture* sTex, GSTexture* dTex) {
    DoStretchRectConvert(sTex, GSVector4(0.0f, 0.0f, 1.0f, 1.0f), dTex,
                         GSVector4(0, 0, dTex->GetWidth(), dTex->GetHeight()),
                         ShaderConvertRequest::Make(ShaderConvert::COPY), false);
}

// Applies params[0] as a gain, params[2] as saturation around the luma, params[1] as contrast
// around 0.5 and params[3] as gamma, in that order. All four at 1 give the colour back.
u32 GSDevice::ShadeBoostPixel(u32 c, const float params[4]) {
    float rgb[3];
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<float>((c >> (i * 8)) & 0xFF) / 255.0f * params[0];
    // Taken after the gain. The weights sum to 1, so a grey has its own value as luma and the
    // saturation step leaves it alone.
    const float luma = rgb[0] * 0.2126f + rgb[1] * 0.7152f + rgb[2] * 0.0722f;
    u32 out = c & 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        float v = luma + (rgb[i] - luma) * params[2];
        v = (v - 0.5f) * params[1] + 0.5f;
        // The clamp must come before the power, since a negative base with a fractional exponent
        // gives NaN. Example: 0.25 with params[3] at 2 becomes 0.5, stored as 128.
        v = std::pow(std::clamp(v, 0.0f, 1.0f), 1.0f / params[3]);
        out |= static_cast<u32>(std::lround(v * 255.0f)) << (i * 8);
    }
    return out;
}
