// Sprite batches drawn as fewer sprites.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// A sprite's colour, depth and fog are its second vertex's.
void take_shared_attributes(GSVertex& to, const GSVertex& from) {
    to.R = from.R;
    to.G = from.G;
    to.B = from.B;
    to.A = from.A;
    to.Z = from.Z;
    to.FOG = from.FOG;
}

} // namespace

void GSRendererHW::StoreOneSprite(const GSVertex& a, const GSVertex& b) {
    // The vertex of a primitive still being formed lies past these two and survives the draw.
    m_vertex.buff[0] = a;
    m_vertex.buff[1] = b;
    m_index.buff[0] = 0;
    m_index.buff[1] = 1;
    m_vertex.tail = 2;
    m_index.tail = 2;
    m_vt.eq |= 0xCFFFFu;
}

// Sets the x and y bounds alone, in whole pixels and texels; depth and colour are left to the
// caller.
void GSRendererHW::SetTraceBounds(const GSVector4i& pos, const GSVector4i& tex) {
    m_vt.min.p.x = static_cast<float>(pos.left);
    m_vt.min.p.y = static_cast<float>(pos.top);
    m_vt.max.p.x = static_cast<float>(pos.right);
    m_vt.max.p.y = static_cast<float>(pos.bottom);
    m_vt.min.t.x = static_cast<float>(tex.left);
    m_vt.min.t.y = static_cast<float>(tex.top);
    m_vt.max.t.x = static_cast<float>(tex.right);
    m_vt.max.t.y = static_cast<float>(tex.bottom);
}

// Takes an untextured batch of several sprites in one colour, about the size of the displayed
// frame, as one full-screen fill. m_r and the bounds in m_vt keep their values.
void GSRendererHW::CollapseUniformSprites() {
    if (m_vt.prim_class != 3 || m_index.tail < 3 || ((m_prev_env.PRIM >> 4) & 1)) return;
    if ((m_vt.eq & GSVertexTrace::kEqColor) != GSVertexTrace::kEqColor) return;
    const GSVector4i fb = m_pcrtc.GetFramebufferRect(-1);
    // Two pixels of slack on each axis: for a 640x448 frame, 640x446 passes and 640x224 does not.
    if (std::abs(m_r.width() - fb.width()) > 2 || std::abs(m_r.height() - fb.height()) > 2) return;
    // One sprite from the first sprite's corner to the last one's, in the sprites' shared attributes.
    GSVertex first = m_vertex.buff[m_index.buff[0]];
    GSVertex second = m_vertex.buff[m_index.buff[1]];
    const GSVertex& last = m_vertex.buff[m_index.buff[m_index.tail - 1]];
    take_shared_attributes(first, second);
    second.X = last.X;
    second.Y = last.Y;
    if ((m_prev_env.PRIM >> 8) & 1) {
        second.U = last.U;
        second.V = last.V;
    } else {
        second.S = last.S;
        second.T = last.T;
        second.Q = last.Q;
    }
    StoreOneSprite(first, second);
}

// Turns the batch into one sprite over the pixels r that reads the texels t, with the second
// indexed vertex's attributes. Trace, primitive type, m_r and scissor change with it so that later
// steps see a consistent draw. Fewer than two indices leave everything as it was.
void GSRendererHW::ReplaceWithSprite(const GSVector4i& r, const GSVector4i& t, const GSVector2i& size,
                                     const GSVector4i& scissor) {
    if (m_index.tail < 2) return;
    GSVertex a = m_vertex.buff[m_index.buff[0]];
    GSVertex b = m_vertex.buff[m_index.buff[1]];
    const GSDrawContext& ctx = *m_context;
    const int ofx = static_cast<int>(gs_bits(ctx.XYOFFSET, 0, 16)), ofy = static_cast<int>(gs_bits(ctx.XYOFFSET, 32, 16));
    take_shared_attributes(a, b);
    a.Q = b.Q;
    // Positions are in sixteenths of a pixel and include the GS's drawing offset: left = 64 with
    // an offset of 32768 (2048 pixels) gives 33792.
    a.X = static_cast<u16>(16 * r.left + ofx);
    a.Y = static_cast<u16>(16 * r.top + ofy);
    b.X = static_cast<u16>(16 * r.right + ofx);
    b.Y = static_cast<u16>(16 * r.bottom + ofy);
    if ((m_prev_env.PRIM >> 8) & 1) {
        a.U = static_cast<u16>(16 * t.left);
        a.V = static_cast<u16>(16 * t.top);
        b.U = static_cast<u16>(16 * t.right);
        b.V = static_cast<u16>(16 * t.bottom);
    } else {
        // A size of 0 counts as 1, so the division stays finite.
        const float w = static_cast<float>(std::max(size.x, 1)), h = static_cast<float>(std::max(size.y, 1));
        a.S = static_cast<float>(t.left) / w;
        a.T = static_cast<float>(t.top) / h;
        b.S = static_cast<float>(t.right) / w;
        b.T = static_cast<float>(t.bottom) / h;
        a.Q = b.Q;
    }
    StoreOneSprite(a, b);
    SetTraceBounds(r, t);
    m_vt.min.p.z = m_vt.max.p.z = static_cast<float>(a.Z);
    m_vt.min.c = m_vt.max.c = {a.R, a.G, a.B, a.A};
    m_vt.prim_class = 3;
    m_prev_env.PRIM = (m_prev_env.PRIM & ~u64{7}) | 6;
    m_r = r;
    SetContextScissor(scissor);
    // The runs were recorded for the vertices just replaced and no longer describe the batch.
    m_run_lengths.clear();
    m_run_rects.clear();
    m_quads_known = false;
}

// One pass measures the sprites and their overall range, a second builds the merged list, and that
// list then replaces the front of the buffers.
void GSRendererHW::MergeRepeatedSprites(const GSTextureCache::Source* src) {
    const u64 prim = m_prev_env.PRIM;
    if (!GSConfig.UserHacks_merge_pp_sprite || !IsUpscaling() || !src || !src->m_from_target || m_vt.prim_class != 3 ||
        !((prim >> 8) & 1) || GSLocalMemory::m_psm[src->Format() & 63].formatClass > 1 ||
        !m_vt.equal(GSVertexTrace::kEqColor | GSVertexTrace::kEqZ | GSVertexTrace::kEqF))
        return;
    const u32 n = m_index.tail / 2;
    if (n < 2) return;
    auto at = [&](u32 i, u32 k) -> const GSVertex& { return m_vertex.buff[m_index.buff[2 * i + k]]; };
    auto extent = [](u16 a, u16 b) { return a > b ? a - b : b - a; };
    const int w = extent(at(0, 0).X, at(0, 1).X), uw = extent(at(0, 0).U, at(0, 1).U);
    const int h = extent(at(0, 0).Y, at(0, 1).Y), vh = extent(at(0, 0).V, at(0, 1).V);
    // The first flag holds while each sprite has the first one's extent in both X and U, the
    // second likewise in Y and V.
    bool widths = true, heights = true;
    u16 x0 = 0xFFFF, x1 = 0, y0 = 0xFFFF, y1 = 0, u0 = 0xFFFF, u1 = 0, v0 = 0xFFFF, v1 = 0;
    for (u32 i = 0; i < n; ++i) {
        const GSVertex &a = at(i, 0), &b = at(i, 1);
        widths = widths && extent(a.X, b.X) == w && extent(a.U, b.U) == uw;
        heights = heights && extent(a.Y, b.Y) == h && extent(a.V, b.V) == vh;
        x0 = std::min({x0, a.X, b.X});
        x1 = std::max({x1, a.X, b.X});
        y0 = std::min({y0, a.Y, b.Y});
        y1 = std::max({y1, a.Y, b.Y});
        u0 = std::min({u0, a.U, b.U});
        u1 = std::max({u1, a.U, b.U});
        v0 = std::min({v0, a.V, b.V});
        v1 = std::max({v1, a.V, b.V});
    }
    if (!widths && !heights) return;
    // Rows (or columns) of equal sprites become one sprite each over the whole range of the other axis;
    // a row already kept is not drawn twice.
    std::vector<GSVertex> kept;
    for (u32 i = 0; i < n; ++i) {
        GSVertex a = at(i, 0), b = at(i, 1);
        if (i > 0) {
            // With both extents equal, the first sprite stretched over the full range stands for
            // the whole batch.
            if (widths && heights) break;
            const GSVertex& last = kept[kept.size() - 2];
            // The comparison is with the last sprite kept, so a row's sprites must follow one
            // another: two rows of four sprites, equal in width but not in height, come out as two
            // sprites.
            if (widths ? a.Y == last.Y : a.X == last.X) continue;
        }
        if (widths) {
            a.X = x0;
            b.X = x1;
            a.U = u0;
            b.U = u1;
        }
        if (heights) {
            a.Y = y0;
            b.Y = y1;
            a.V = v0;
            b.V = v1;
        }
        kept.push_back(a);
        kept.push_back(b);
    }
    // Written back after the loop, since at() reads these buffers while it runs. No input sprite
    // yields more than one output sprite, so the indices fit.
    for (size_t i = 0; i < kept.size(); ++i) {
        m_vertex.buff[i] = kept[i];
        m_index.buff[i] = static_cast<u16>(i);
    }
    m_vertex.tail = static_cast<u32>(kept.size());
    m_index.tail = static_cast<u32>(kept.size());
    m_run_lengths.clear();
    m_run_rects.clear();
}

// A single sprite counts as a strip, and so does a batch whose first sprite matches neither
// m_r.right nor m_r.bottom; the texture test is for the rest.
bool GSRendererHW::IsSpriteStrip() const {
    if (m_vt.prim_class != 3) return false;
    const u32 n = m_index.tail / 2;
    if (n <= 1) return true;
    auto at = [&](u32 i, u32 k) -> const GSVertex& { return m_vertex.buff[m_index.buff[2 * i + k]]; };
    const int w = std::abs(at(0, 1).X - at(0, 0).X) / 16, h = std::abs(at(0, 1).Y - at(0, 0).Y) / 16;
    const bool rows = w == m_r.right, columns = h == m_r.bottom;
    if (!rows && !columns) return true;
    // Each sprite reads on from where the one before it ended, at another line (column) of the texture.
    for (u32 i = 1; i < n; ++i) {
        const GSVertex &a = at(i, 0), &prev0 = at(i - 1, 0), &prev1 = at(i - 1, 1);
        const int along = rows ? std::abs(a.U - prev1.U) : std::abs(a.V - prev1.V);
        const int across = rows ? std::abs(a.V - prev0.V) : std::abs(a.U - prev0.U);
        // In sixteenths of a texel: after a sprite ending at U 10240, a row starting at U 10248
        // passes if V moved by 16 or more, and fails if V stayed the same.
        if (along > 16 || across < 16) return false;
    }
    return true;
}
