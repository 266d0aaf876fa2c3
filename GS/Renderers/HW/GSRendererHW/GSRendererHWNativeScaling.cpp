// Whether a draw stretches its texture (a downscale or an upscale of a picture the game made), which the
// native-scaling option draws at the target's own size rather than the upscaled one.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "GS/GSState/GSConfig.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Classifies how a draw stretches its texture and turns that into scaling choices.
// DecideScaledSource runs the classification and stores the result in m_native_decision and
// m_scaled_source; NewColourTargetScale reads the stored decision, so it must come after it for
// the same draw. The classification compares texel and pixel extents first, then looks at
// filtering, blending and sprite layout.
const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

} // namespace

// Compares each sprite's width with the first one's, in 12.4 units and exactly. No sprites counts
// as equal.
bool GSRendererHW::SpritesShareFirstWidth() const {
    const u32 n = m_index.tail / 2;
    if (n == 0) return true;
    auto width = [&](u32 i) {
        return std::abs(m_vertex.buff[m_index.buff[2 * i + 1]].X - m_vertex.buff[m_index.buff[2 * i]].X);
    };
    const int w = width(0);
    for (u32 i = 1; i < n; ++i)
        if (width(i) != w) return false;
    return true;
}

// Returns -1 for a draw without a source or one that stretches nothing of interest, 0 for no
// native scaling, 1 for a downscale that overwrites, and 2 for a blended upscale or a blur.
int GSRendererHW::DecideNativeScaling(const GSTextureCache::Source* src, bool partial_coverage) {
    const u8 option = GSConfig.UserHacks_native_scaling;
    if (option == 0) return 0;
    const u64 tex0 = m_draw_regs.tex0, frame = m_draw_regs.frame, prim = m_prev_env.PRIM;
    // The texture span is what the coordinates cover, capped at the texture's size so that repeats
    // do not count as a larger picture.
    const float tw = std::min(static_cast<float>(1u << std::min(gs_bits(tex0, 26, 4), 10u)), m_vt.max.t.x - m_vt.min.t.x);
    const float th = std::min(static_cast<float>(1u << std::min(gs_bits(tex0, 30, 4), 10u)), m_vt.max.t.y - m_vt.min.t.y);
    const float dw = m_vt.max.p.x - m_vt.min.p.x, dh = m_vt.max.p.y - m_vt.min.p.y;
    if (dw == 0.0f || dh == 0.0f) return 0;
    const bool one_to_one = std::fabs(tw - dw) <= 1.0f && std::fabs(th - dh) <= 1.0f;
    const bool sprite = m_vt.prim_class == 3;
    if (!src) return -1;
    const GSTextureCache::Target* from = src->m_from_target;
    // A source target not yet downscaled skips this exit under options 1 and 2, even when drawn
    // one to one.
    if ((!from || from->m_downscaled || option > 2) && (one_to_one || (!from && sprite && m_index.tail == 2)))
        return -1;

    // Magnified bilinearly: by this context, or by the other one when that reads this frame.
    const u32 fbp = gs_bits(frame, 0, 9) * 32;
    const GSDrawContext& other = m_env.CTXT[1 - ((prim >> 9) & 1)];
    const bool mmag = ((m_context->TEX1 >> 5) & 1) || (gs_bits(other.TEX0, 0, 14) == fbp && ((other.TEX1 >> 5) & 1));
    const u32 tpsm = gs_bits(tex0, 20, 6);
    if (!((prim >> 4) & 1) || !mmag || (m_vt.prim_class != 2 && !sprite) || gs_bits(tex0, 0, 14) == fbp ||
        IsMipMapDraw() || psm_of(tpsm).texelBits <= 8)
        return 0;

    const u32 tbw = gs_bits(tex0, 14, 6), fbw = gs_bits(frame, 16, 6);
    // Both directions must shrink to three quarters or less: 640x448 drawn at 320x224 passes,
    // since 320 is under 480 and 224 under 336.
    const bool downscale = tbw >= fbw && dw <= 0.75f * tw && dh <= 0.75f * th;
    // One direction beyond three times is enough: 64 texels need more than 192 pixels.
    const bool upscale = fbw >= tbw && (dw > 3.0f * tw || dh > 3.0f * th);
    const u64 alpha = m_context->ALPHA;
    const bool replaces = !((prim >> 6) & 1) || !BlendReadsDestination();
    if (downscale) {
        int width = 0, height = 0;
        m_pcrtc.GetResolution(width, height);
        // A result as wide as the display is a full picture, not a reduced one.
        if (dw >= static_cast<float>(width)) return 0;
        // A source target under half the displayed size both ways is a small picture of its own.
        if (from && option <= 2 && !from->m_downscaled && from->m_valid.width() < width / 2 &&
            from->m_valid.height() < height / 2)
            return 0;
    }
    if (downscale || upscale) {
        if (partial_coverage || !sprite || SpritesShareFirstWidth()) {
            // An upscale that replaces its destination falls through and ends at 0.
            if (upscale && !replaces) return 2;
            if (downscale && (DrawOverwritesColour() || DrawOverwritesAlpha() ||
                              (((prim >> 6) & 1) && gs_bits(alpha, 4, 2) == 2 && gs_bits(alpha, 32, 8) == 0xFF)))
                return 1;
        }
    }
    // A blur or glow drawn as equal sprites over a picture.
    if (sprite && m_index.tail >= 3 && !replaces) {
        auto at = [&](u32 i) -> const GSVertex& { return m_vertex.buff[m_index.buff[i]]; };
        const int fw = std::abs(at(1).X - at(0).X), fh = std::abs(at(1).Y - at(0).Y);
        const int fu = std::abs(at(1).U - at(0).U), fv = std::abs(at(1).V - at(0).V);
        for (u32 i = 2; i + 1 < m_index.tail; i += 2) {
            const GSVertex &a = at(i), &b = at(i + 1);
            // Sprites may differ from the first by 64, which is four pixels or texels in 12.4.
            if (std::abs(std::abs(b.X - a.X) - fw) > 64 || std::abs(std::abs(b.Y - a.Y) - fh) > 64 ||
                std::abs(std::abs(b.U - a.U) - fu) > 64 || std::abs(std::abs(b.V - a.V) - fv) > 64)
                return 0;
        }
        return 2;
    }
    return 0;
}

void GSRendererHW::DecideScaledSource(const GSTextureCache::Source* src) {
    // Cleared first, so the early return below cannot leave the previous draw's answer behind;
    // ComputeHalfTexelShift reads it too.
    m_scaled_source = false;
    const u8 option = GSConfig.UserHacks_native_scaling;
    // Stored even when the upscale factor is 1, since only the source scaling depends on that
    // factor.
    m_native_decision = option ? DecideNativeScaling(src, m_coverage_class != 3) : 0;
    if (option == 0 || GetTextureScaleFactor() <= 1.0f) return;
    const bool from_upscaled = src && src->m_from_target && src->m_from_target->m_scale > 1.0f;
    if (m_native_decision == 1) m_scaled_source = from_upscaled;
    else if (m_native_decision == 2) m_scaled_source = from_upscaled && (option == 2 || option == 4);
}

// Decisions other than -1 get the general upscale factor. For -1 the source target's scale comes
// first, then the depth target's, then native size.
float GSRendererHW::NewColourTargetScale(const GSTextureCache::Source* src, const GSTextureCache::Target* ds) {
    if (GSConfig.UserHacks_native_scaling == 0 || m_native_decision != -1) return GetTextureScaleFactor();
    // A draw that stretches nothing is drawn at the scale of what it is made from.
    if (src && src->m_from_target) return src->m_from_target->m_scale;
    return ds ? ds->m_scale : 1.0f;
}
