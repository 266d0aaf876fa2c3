// Which draws are really rectangles, the rectangles they cover and the texture area they read.
#include "GS/GSState/GSState.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The test in SpritesCoverWidth is inclusive: edges 15 units apart still join, while 16, a whole
// pixel, breaks the run.
constexpr int kEdgeTolerance = 15; // under one pixel in 12.4 units

bool same_pos(const GSVertex& a, const GSVertex& b) { return a.X == b.X && a.Y == b.Y; }

// Untextured vertices match whatever their coordinates hold. S, T and Q are compared separately,
// so equal S/Q with a different Q does not match.
bool same_tex(const GSVertex& a, const GSVertex& b, bool tme, bool fst) {
    if (!tme) return true;
    if (fst) return a.U == b.U && a.V == b.V;
    return a.S == b.S && a.T == b.T && a.Q == b.Q;
}

// The right-angle corner of a triangle whose legs are axis-aligned, or -1.
int right_corner(const GSVertex* t[3]) {
    for (int c = 0; c < 3; ++c) {
        const GSVertex& a = *t[(c + 1) % 3];
        const GSVertex& b = *t[(c + 2) % 3];
        // The side opposite the right angle must differ in both X and Y. For (0,0), (16,0),
        // (0,16), c = 0 leaves (16,0) and (0,16) opposite, and (0,0) shares Y with one and X with
        // the other, so the result is 0.
        if (a.X == b.X || a.Y == b.Y) continue;
        const GSVertex& v = *t[c];
        if ((v.X == a.X && v.Y == b.Y) || (v.Y == a.Y && v.X == b.X)) return c;
    }
    return -1;
}

u32 prim_class(u64 prim) {
    static constexpr u32 kClass[8] = {0, 1, 1, 2, 2, 2, 3, 7};
    return kClass[prim & 7];
}

} // namespace

// Finds two opposite corners of one sprite (two indices) or of a triangle pair (six indices, which
// the caller must supply). The results point into the caller's vertex array and are left unset on
// false.
bool GSState::FetchPrimitiveVertices(const GSVertex* vertices, const u16* indices, const GSVertex*& first,
                                     const GSVertex*& second) const {
    const u64 prim = m_prev_env.PRIM;
    if (prim_class(prim) == 3) {
        first = &vertices[indices[0]];
        second = &vertices[indices[1]];
        return true;
    }
    if (prim_class(prim) != 2) return false;
    const bool tme = (prim >> 4) & 1, fst = (prim >> 8) & 1;
    const GSVertex* t0[3] = {&vertices[indices[0]], &vertices[indices[1]], &vertices[indices[2]]};
    const GSVertex* t1[3] = {&vertices[indices[3]], &vertices[indices[4]], &vertices[indices[5]]};
    const int c0 = right_corner(t0), c1 = right_corner(t1);
    if (c0 < 0 || c1 < 0) return false;
    // Both hypotenuses join the same two corners; the right angles sit at the other two.
    const GSVertex* h0a = t0[(c0 + 1) % 3];
    const GSVertex* h0b = t0[(c0 + 2) % 3];
    const GSVertex* h1a = t1[(c1 + 1) % 3];
    const GSVertex* h1b = t1[(c1 + 2) % 3];
    // The second triangle may list the diagonal in the other direction, so one swap is tried
    // before both ends have to match.
    if (!same_pos(*h0a, *h1a)) std::swap(h1a, h1b);
    if (!same_pos(*h0a, *h1a) || !same_pos(*h0b, *h1b)) return false;
    if (!same_tex(*h0a, *h1a, tme, fst) || !same_tex(*h0b, *h1b, tme, fst)) return false;
    // Right angles at the same corner mean both triangles cover the same half, leaving the other
    // half of the rectangle empty.
    if (same_pos(*t0[c0], *t1[c1])) return false;
    first = h0a;
    second = h0b;
    return true;
}

// Turns two opposite corners into pixel and texel rectangles, with position edges in ascending
// order. The offset and texture size come from m_context, which FlushPrim points at the batch's
// own registers while drawing.
void GSState::ConvertPrimitiveToRect(const GSVertex& first, const GSVertex& second, GSRectF& pos, GSRectF& tex,
                                     bool keep_order) const {
    const GSDrawContext& c = *m_context;
    const float ofx = static_cast<float>(gs_bits(c.XYOFFSET, 0, 16)), ofy = static_cast<float>(gs_bits(c.XYOFFSET, 32, 16));
    pos = {(first.X - ofx) / 16.0f, (first.Y - ofy) / 16.0f, (second.X - ofx) / 16.0f, (second.Y - ofy) / 16.0f};
    if ((m_prev_env.PRIM >> 8) & 1) {
        tex = {first.U / 16.0f, first.V / 16.0f, second.U / 16.0f, second.V / 16.0f};
    } else {
        // The size fields are log2 values capped at 10, or 1024 texels. With a field of 8, S = 0.5
        // and Q = 1 give 0.5 * 256 = 128.
        const float tw = static_cast<float>(1u << std::min(gs_bits(c.TEX0, 26, 4), 10u));
        const float th = static_cast<float>(1u << std::min(gs_bits(c.TEX0, 30, 4), 10u));
        tex = {first.S / first.Q * tw, first.T / first.Q * th, second.S / second.Q * tw, second.T / second.Q * th};
    }
    // Texture corners travel with their position corners.
    if (pos.left > pos.right) {
        std::swap(pos.left, pos.right);
        std::swap(tex.left, tex.right);
    }
    if (pos.top > pos.bottom) {
        std::swap(pos.top, pos.bottom);
        std::swap(tex.top, tex.bottom);
    }
    // After this a mirrored texture span such as 64..0 reads 0..64, so a caller that needs the
    // flip must pass keep_order.
    if (!keep_order) {
        if (tex.left > tex.right) std::swap(tex.left, tex.right);
        if (tex.top > tex.bottom) std::swap(tex.top, tex.bottom);
    }
}

// Moves position edges to the first and last whole pixel and slides texture edges along the same
// slope. Position 0.5..4.0 with texture 0..7 has slope 2: the edges become 1 and 3, the texture 0
// + 0.5 * 2 = 1 and 7 - 1 * 2 = 5.
void GSState::NormalizeRect(GSRectF& pos, GSRectF& tex, bool keep_order) {
    const bool swap_x = pos.left > pos.right, swap_y = pos.top > pos.bottom;
    if (swap_x) {
        std::swap(pos.left, pos.right);
        std::swap(tex.left, tex.right);
    }
    if (swap_y) {
        std::swap(pos.top, pos.bottom);
        std::swap(tex.top, tex.bottom);
    }
    auto snap_axis = [](float& p0, float& p1, float& t0, float& t1) {
        const float pext = p1 - p0, text = t1 - t0;
        const float n0 = std::ceil(p0);
        float n1 = std::floor(p1);
        // The far edge is exclusive: 4.0 ends on pixel 3, while 4.5 ends on pixel 4.
        if (n1 == p1) n1 -= 1.0f;
        // A zero-length span has no slope, so its texture edges stay put instead of dividing by
        // zero.
        if (pext != 0.0f) {
            t0 += (n0 - p0) * text / pext;
            t1 += (n1 - p1) * text / pext;
        }
        p0 = n0;
        p1 = n1;
    };
    snap_axis(pos.left, pos.right, tex.left, tex.right);
    snap_axis(pos.top, pos.bottom, tex.top, tex.bottom);
    if (keep_order && swap_x) {
        std::swap(pos.left, pos.right);
        std::swap(tex.left, tex.right);
    }
    if (keep_order && swap_y) {
        std::swap(pos.top, pos.bottom);
        std::swap(tex.top, tex.bottom);
    }
}

GSVector4i GSState::GetTextureMinMax(u64 tex0, u64 clamp, bool linear, bool clamp_to_size) const {
    const int tw = 1 << std::min(gs_bits(tex0, 26, 4), 10u), th = 1 << std::min(gs_bits(tex0, 30, 4), 10u);
    GSVector4i r{0, 0, tw, th};
    const u32 wms = gs_bits(clamp, 0, 2), wmt = gs_bits(clamp, 2, 2);
    const int minu = static_cast<int>(gs_bits(clamp, 4, 10)), maxu = static_cast<int>(gs_bits(clamp, 14, 10));
    const int minv = static_cast<int>(gs_bits(clamp, 24, 10)), maxv = static_cast<int>(gs_bits(clamp, 34, 10));
    // Region clamp holds inclusive limits, hence the + 1. In region repeat the first field is a
    // mask and the second is bits forced on: mask 15 with fixed 32 reads 32 to 47, giving 32..48.
    if (wms == 2) r.left = minu, r.right = maxu + 1;
    else if (wms == 3) r.left = maxu, r.right = (maxu | minu) + 1;
    if (wmt == 2) r.top = minv, r.bottom = maxv + 1;
    else if (wmt == 3) r.top = maxv, r.bottom = (maxv | minv) + 1;
    if (clamp_to_size) {
        r.left = std::clamp(r.left, 0, tw);
        r.right = std::clamp(r.right, 0, tw);
        r.top = std::clamp(r.top, 0, th);
        r.bottom = std::clamp(r.bottom, 0, th);
    } else {
        r.right = std::min(r.right, tw);
        r.bottom = std::min(r.bottom, th);
    }
    // The trace's coordinate range in texels; an infinite range, or one no texel reached (still at its
    // starting extremes), reads the whole region.
    const float u0 = m_vt.min.t.x, u1 = m_vt.max.t.x, v0 = m_vt.min.t.y, v1 = m_vt.max.t.y;
    auto narrow = [linear](float lo, float hi, u32 mode, int& e0, int& e1) {
        constexpr float kFar = 1 << 30;
        // Written as a negated "less than" so that NaN also fails it and keeps the whole region.
        if (!(std::fabs(lo) < kFar && std::fabs(hi) < kFar) || lo > hi) return;
        // Bilinear filtering reaches half a texel to each side: 10..20 becomes 9.5..20.5, so a = 9
        // and the exclusive end b = 21.
        if (linear) lo -= 0.5f, hi += 0.5f;
        const int a = static_cast<int>(std::floor(lo)), b = static_cast<int>(std::floor(hi)) + 1;
        // A repeating range that stays inside one period maps onto it; otherwise the whole region is read.
        if (mode == 0 || mode == 3) {
            if (a >= e0 && b <= e1) e0 = a, e1 = b;
            return;
        }
        e0 = std::clamp(a, e0, e1);
        e1 = std::clamp(b, e0, e1);
    };
    narrow(u0, u1, wms, r.left, r.right);
    narrow(v0, v1, wmt, r.top, r.bottom);
    return r;
}

bool GSState::TrianglesFormQuads() {
    if (m_quads_known) return m_quads_answer;
    // The answer is cached as false before any check, so each early return leaves a valid cached
    // result. DrawPrims clears m_quads_known for every batch, because the answer depends on the
    // buffered vertices.
    m_quads_known = true;
    m_quads_answer = false;
    if (prim_class(m_prev_env.PRIM) != 2 || m_index.tail == 0 || m_index.tail % 6) return false;
    const GSVertex *a, *b;
    for (u32 i = 0; i < m_index.tail; i += 6)
        if (!FetchPrimitiveVertices(m_vertex.buff.data(), &m_index.buff[i], a, b)) return false;
    m_quads_answer = true;
    return true;
}

// Neighbouring sprites continue each other edge to edge, in a row or in a column.
bool GSState::SpritesCoverWidth() const {
    if (prim_class(m_prev_env.PRIM) != 3 || m_index.tail < 2) return false;
    auto box = [&](u32 i) {
        const GSVertex& a = m_vertex.buff[m_index.buff[i]];
        const GSVertex& b = m_vertex.buff[m_index.buff[i + 1]];
        return GSVector4i{std::min<int>(a.X, b.X), std::min<int>(a.Y, b.Y), std::max<int>(a.X, b.X), std::max<int>(a.Y, b.Y)};
    };
    auto near = [](int a, int b) { return std::abs(a - b) <= kEdgeTolerance; };
    GSVector4i prev = box(0);
    // Each sprite is compared only with the one before it, its left or top against that one's
    // right or bottom, so drawing order matters. A lone sprite skips the loop and passes.
    for (u32 i = 2; i + 1 < m_index.tail; i += 2) {
        const GSVector4i cur = box(i);
        const bool row = near(cur.top, prev.top) && near(cur.bottom, prev.bottom) && near(cur.left, prev.right);
        const bool column = near(cur.left, prev.left) && near(cur.right, prev.right) && near(cur.top, prev.bottom);
        if (!row && !column) return false;
        prev = cur;
    }
    return true;
}

// Class 3 requires every coverage word to be zero. Class 2 arises only for sprites that continue
// each other while some word is set; everything else gets 1.
void GSState::CalcPrimitiveCoverage() {
    const bool words_clear = std::all_of(std::begin(m_hw_coverage_words), std::end(m_hw_coverage_words), [](u32 w) { return w == 0; });
    const u8 start = words_clear ? 3 : 1;
    const u32 n = m_index.tail;
    switch (prim_class(m_prev_env.PRIM)) {
    case 3:
        if (n == 2 && words_clear) m_coverage_class = 3;
        else m_coverage_class = SpritesCoverWidth() ? (start == 3 ? 3 : 2) : 1;
        break;
    case 2:
        m_coverage_class = (n == 6 || (n % 6 == 0 && n && words_clear)) && TrianglesFormQuads() ? start : 1;
        break;
    case 0: m_coverage_class = n == 1 ? start : 1; break;
    default: m_coverage_class = 1; break;
    }
}
