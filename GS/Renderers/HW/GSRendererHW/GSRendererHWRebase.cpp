// A target the cache found starting before the draw's buffer: the draw moved to where its buffer lies in
// the target (one starting after it first grown upwards to start at or before it), and, when the colour and the depth target hold their buffers at different places, a depth
// surface of its own laid out as the colour target, filled from the depth target and written back.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "GS/GSUtil/GSUtil.h"

#include <algorithm>
#include <utility>

namespace {

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

GSVector4i moved(const GSVector4i& r, const GSVector2i& d) { return {r.left + d.x, r.top + d.y, r.right + d.x, r.bottom + d.y}; }

GSVector4i clipped(const GSVector4i& r, int w, int h) {
    return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, w), std::min(r.bottom, h)};
}

GSVector4i scaled(const GSVector4i& r, float s) {
    return {static_cast<int>(r.left * s), static_cast<int>(r.top * s), static_cast<int>(r.right * s),
            static_cast<int>(r.bottom * s)};
}

} // namespace

bool GSRendererHW::TargetOffset(const GSTextureCache::Target* t, u32 bp, GSVector2i& offset) {
    offset = {0, 0};
    if (!t || t->Tbp() == bp) return true;
    const u32 tbp = t->Tbp();
    // Below its base only a target running past the end of memory holds the buffer.
    if (bp < tbp && t->m_end_block >= tbp) return false;
    const u32 wbp = bp < tbp ? bp + 0x4000 : bp;
    // Only whole pages on from the target's base can be told as pixels of it.
    if ((wbp - tbp) % 32 != 0) return false;
    const GSLocalMemory::psm_t& e = psm_of(t->Format());
    const u32 pages = (wbp - tbp) / 32;
    const u32 per_row = std::max(std::max(t->Bw(), 1u) * 64 / e.pageSize[0], 1u);
    offset = {static_cast<int>(pages % per_row * e.pageSize[0]), static_cast<int>(pages / per_row * e.pageSize[1])};
    return offset.y < 2048;
}

void GSRendererHW::MoveDrawBy(const GSVector2i& d) {
    ShiftDrawOrigin(0, 0, d.x, d.y);
    GSDrawContext& c = *m_context;
    const int* s = c.scissor_px;
    SetContextScissor({s[0] + d.x, s[1] + d.y, s[2] + d.x, s[3] + d.y});
}

bool GSRendererHW::MoveTargetStartTo(GSTextureCache::Target* t, u32 bp, const GSTextureCache::Source* src) {
    const u32 tbp = t->Tbp();
    if (bp >= tbp || (tbp - bp) % 32 != 0) return false;
    // A source viewing the target reads it at offsets of the old layout.
    if (src && src->m_from_target == t) return false;
    const GSLocalMemory::psm_t& e = psm_of(t->Format());
    const u32 per_row = std::max(std::max(t->Bw(), 1u) * 64 / e.pageSize[0], 1u);
    const u32 rows = ((tbp - bp) / 32 + per_row - 1) / per_row;
    const int shift = static_cast<int>(rows * e.pageSize[1]);
    const int w = t->m_unscaled_width, h = t->m_unscaled_height + shift;
    if (h > 2048 || rows * per_row * 32 > tbp) return false;
    // What local memory holds is brought in first: the dirty areas are in the old layout's pixels.
    t->Update(false);
    const int ts = static_cast<int>(shift * t->m_scale);
    const GSVector4i into{0, ts, t->m_texture->GetWidth(), t->m_texture->GetHeight() + ts};
    if (!t->ResizeTexture(w, h, true, true, into)) return false;
    m_tc->RemoveSourcesOfTarget(t);
    t->m_TEX0 = (t->m_TEX0 & ~u64{0x3FFF}) | (tbp - rows * per_row * 32);
    const GSVector4i v = t->m_valid, d = t->m_drawn_since_read;
    t->m_valid = {v.left, 0, v.right, v.bottom + shift};
    if (!d.empty()) t->m_drawn_since_read = moved(d, {0, shift});
    // The rows it did not hold come from local memory.
    t->AddDirtyRect({0, 0, w, shift}, t->Format(), t->Bw(), GSGetChannelMask(t->Format()), e.texelBits >= 16);
    return true;
}

bool GSRendererHW::RebaseTargets(GSTextureCache::Target* rt, GSTextureCache::Target* ds,
                                 const GSTextureCache::Source* src) {
    m_draw_shift = m_depth_delta = {0, 0};
    const u32 fbp = gs_bits(m_draw_regs.frame, 0, 9) * 32, zbp = gs_bits(m_draw_regs.zbuf, 0, 9) * 32;
    GSVector2i ro, dof;
    // A target starting after its buffer is made to start at or before it; one that cannot be would take
    // the draw at the wrong lines, so nothing is drawn.
    for (auto [t, bp] : {std::pair{rt, fbp}, std::pair{ds, zbp}}) {
        if (!t || bp >= t->Tbp() || TargetOffset(t, bp, ro)) continue;
        if (!MoveTargetStartTo(t, bp, src)) return false;
        t->Update(false);
    }
    // A buffer starting inside a page of its target is drawn where it is, as before.
    if (!TargetOffset(rt, fbp, ro) || !TargetOffset(ds, zbp, dof)) return true;
    if (ro == GSVector2i{0, 0} && dof == GSVector2i{0, 0}) return true;
    // The draw goes where the colour target holds its buffer (the depth target's place without colour).
    const GSVector2i d = rt ? ro : dof;
    if (d != GSVector2i{0, 0}) {
        MoveDrawBy(d);
        m_draw_shift = d;
        m_target_offset_applied = true;
    }
    if (rt && ds) m_depth_delta = {dof.x - ro.x, dof.y - ro.y};
    for (GSTextureCache::Target* t : {rt, ds}) {
        if (!t) continue;
        const int ow = t->m_unscaled_width, oh = t->m_unscaled_height;
        const int w = std::max(ow, std::min(m_r.right, 2048)), h = std::max(oh, std::min(m_r.bottom, 2048));
        if ((w != ow || h != oh) && !t->ResizeTexture(w, h)) return false;
    }
    return true;
}

GSTexture* GSRendererHW::MakeTemporaryDepth(GSTextureCache::Target* rt, GSTextureCache::Target* ds) {
    if (!rt || !ds || m_depth_delta == GSVector2i{0, 0}) return nullptr;
    const int w = rt->m_texture->GetWidth(), h = rt->m_texture->GetHeight();
    // One surface kept by the cache for every draw that needs one of this size.
    GSTexture* t = m_tc->GetTemporaryDepth();
    if (t && (t->GetWidth() != w || t->GetHeight() != h)) {
        m_tc->FreeTemporaryDepth();
        t = nullptr;
    }
    if (!t) {
        t = Device().CreateDepthStencil(w, h, true);
        if (!t) {
            LogDevWarning("HW: Temporary depth buffer creation failed.");
            return nullptr;
        }
        m_tc->SetTemporaryDepth(t);
    }
    // The cache keeps it in step with the depth target's refreshes (rows only).
    m_tc->SetTemporaryDepthInfo(ds->Tbp(), -m_depth_delta.y, 0);
    // The depth target's pixels under each colour pixel of the draw.
    ds->Update(false);
    const float s = ds->m_scale;
    const GSVector4i from = clipped(scaled(moved(m_r, m_depth_delta), s), ds->m_texture->GetWidth(),
                                    ds->m_texture->GetHeight());
    const GSVector4i to = moved(from, {-static_cast<int>(m_depth_delta.x * s), -static_cast<int>(m_depth_delta.y * s)});
    if (!from.empty() && to.left >= 0 && to.top >= 0 && to.right <= w && to.bottom <= h)
        Device().CopyRect(ds->m_texture, t, from, static_cast<u32>(to.left), static_cast<u32>(to.top));
    return t;
}

void GSRendererHW::WriteBackTemporaryDepth(GSTexture* t, GSTextureCache::Target* ds) {
    const float s = ds->m_scale;
    const GSVector4i area = clipped(scaled(m_r, s), t->GetWidth(), t->GetHeight());
    const GSVector4i to = moved(area, {static_cast<int>(m_depth_delta.x * s), static_cast<int>(m_depth_delta.y * s)});
    const GSVector4i fit = clipped(to, ds->m_texture->GetWidth(), ds->m_texture->GetHeight());
    if (!fit.empty()) {
        const GSVector4i back = moved(fit, {-static_cast<int>(m_depth_delta.x * s), -static_cast<int>(m_depth_delta.y * s)});
        Device().CopyRect(t, ds->m_texture, back, static_cast<u32>(fit.left), static_cast<u32>(fit.top));
    }
}
