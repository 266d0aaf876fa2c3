// A tall sprite copying lines of its own frame (its texture a whole number of page rows into the frame,
// which the cache makes from local memory when textures inside targets are not looked for): the copy is
// done on the GPU from the frame's target, which holds what the game drew there.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "GS/GSState/GSConfig.h"

#include <algorithm>

namespace {

bool inside(const GSVector4i& r, const GSVector4i& v) {
    return r.left >= v.left && r.top >= v.top && r.right <= v.right && r.bottom <= v.bottom;
}

GSVector4i scaled(const GSVector4i& r, float s) {
    return {static_cast<int>(r.left * s), static_cast<int>(r.top * s), static_cast<int>(r.right * s),
            static_cast<int>(r.bottom * s)};
}

} // namespace

bool GSRendererHW::ExtendTargetForInnerTexture(GSTextureCache::Target* rt, const GSTextureCache::Source* src,
                                               const GSVector4i& rect) {
    const u64 prim = m_prev_env.PRIM, tex0 = m_draw_regs.tex0, frame = m_draw_regs.frame, test = m_draw_regs.test;
    if (!rt || !src || src->m_from_target || GSConfig.UserHacks_TextureInsideRt || m_vt.prim_class != 3 ||
        m_index.tail != 2 || !((prim >> 4) & 1) || ((prim >> 6) & 1) || rect.bottom <= 1024)
        return true;
    const u32 tbw = gs_bits(tex0, 14, 6), tpsm = gs_bits(tex0, 20, 6);
    if (tbw == 0 || tbw != rt->Bw() || tpsm != PSMCT32 || rt->Format() != PSMCT32) return true;
    // A plain copy of texels: nothing between the texel and the frame but what a copy keeps.
    const u32 tfx = gs_bits(tex0, 35, 2);
    const GSVertex &a = m_vertex.buff[m_index.buff[0]], &b = m_vertex.buff[m_index.buff[1]];
    const bool grey = b.R == 0x80 && b.G == 0x80 && b.B == 0x80 && b.A == 0x80;
    if (!((tex0 >> 34) & 1) || !(tfx == 1 || (tfx == 0 && grey)) || !((prim >> 8) & 1) || ((prim >> 5) & 1) ||
        ((prim >> 7) & 1) || gs_bits(frame, 32, 32) != 0 || (test & 1) || ((test >> 14) & 1) ||
        (m_context->FBA & 1) || (m_prev_env.SCANMSK & 2) || DepthWritten() ||
        (((test >> 16) & 1) && gs_bits(test, 17, 2) != 1))
        return true;
    // One texel a pixel on whole texels, inside the texture.
    const int ofx = static_cast<int>(gs_bits(m_context->XYOFFSET, 0, 16)),
              ofy = static_cast<int>(gs_bits(m_context->XYOFFSET, 32, 16));
    const int x0 = a.X - ofx, y0 = a.Y - ofy, x1 = b.X - ofx, y1 = b.Y - ofy;
    if (x1 - x0 != b.U - a.U || y1 - y0 != b.V - a.V || x1 <= x0 || y1 <= y0 ||
        ((x0 | y0 | a.U | a.V) & 15) != 0)
        return true;
    const u64 clamp = m_draw_regs.clamp;
    const int tw = 1 << std::min(gs_bits(tex0, 26, 4), 10u), th = 1 << std::min(gs_bits(tex0, 30, 4), 10u);
    if (gs_bits(clamp, 0, 2) > 1 || gs_bits(clamp, 2, 2) > 1 || b.U / 16 > tw || b.V / 16 > th) return true;
    // Where the texture lies in the frame's target.
    GSVector2i at;
    if (!TargetOffset(rt, gs_bits(tex0, 0, 14), at) || gs_bits(tex0, 0, 14) < rt->Tbp()) return true;
    const GSVector2i d{a.U / 16 - x0 / 16, a.V / 16 - y0 / 16};
    const GSVector4i from{rect.left + d.x + at.x, rect.top + d.y + at.y, rect.right + d.x + at.x, rect.bottom + d.y + at.y};
    rt->Update(false);
    if (!inside(from, rt->m_valid) || !inside(rect, {0, 0, rt->m_unscaled_width, rt->m_unscaled_height})) return true;

    // Through a copy: the lines read are all read before any is written.
    GSDevice& dev = Device();
    const float s = rt->m_scale;
    const GSVector4i sf = scaled(from, s), st = scaled(rect, s);
    const int w = std::min(sf.width(), st.width()), h = std::min(sf.height(), st.height());
    GSTexture* aux = dev.CreateTexture(w, h, 1, rt->m_texture->GetFormat());
    if (!aux) return true;
    dev.CopyRect(rt->m_texture, aux, {sf.left, sf.top, sf.left + w, sf.top + h}, 0, 0);
    dev.CopyRect(aux, rt->m_texture, {0, 0, w, h}, static_cast<u32>(st.left), static_cast<u32>(st.top));
    dev.Recycle(aux);
    // Views of the target were made before it changed.
    m_tc->RemoveSourcesOfTarget(rt);
    return false;
}
