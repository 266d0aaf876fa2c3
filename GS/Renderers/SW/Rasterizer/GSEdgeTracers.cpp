// The antialiased edge pass: each triangle edge is walked along its major axis, and each step gives the
// pixel just outside the edge with a coverage falling linearly with its distance from the crossing.
#include "GS/Renderers/SW/Rasterizer/GSRasterizer.h"
#include "GS/Renderers/SW/Rasterizer/GSVertexMath.h"

#include <cmath>

namespace {

// 32-bit wrapping arithmetic of the integer edge functions.
s32 wrap(s64 v) { return static_cast<s32>(static_cast<u32>(static_cast<u64>(v))); }

// Gives A, B and C such that A * x + B * y + C is 0 on the line through p and q. The points are in
// sixteenths of a pixel but x and y in whole pixels, hence the factor 16. For p = (0, 0) and q =
// (0, 16), A is 256 and the rest 0, so pixel (1, 0) yields 256.
EdgeEquation edge_equation(s32 px, s32 py, s32 qx, s32 qy) {
    return {wrap(16 * (s64(qy) - py)), wrap(16 * (s64(px) - qx)), wrap(s64(qx) * py - s64(qy) * px)};
}

} // namespace

// Works like a Bresenham walk: iM moves one pixel per step, im is the pixel nearest the edge
// across the walk, and E / L is the signed distance from im to the edge. The flags must match the
// signs of delta; if sM pointed away from b, iM would never meet iEnd.
template <bool XMajor, bool DxNonNegative, bool DyNonNegative, bool OnEdgeInside, bool ExteriorLow>
void GSRasterizer::TraceEdgeCoverage(const GSVertexSW& a, const GSVertexSW& b, const GSVertexSW& delta,
                                     const EdgeEquation& eq1, const EdgeEquation& eq2) {
    const float dx = delta.x, dy = delta.y;
    if (dx == 0.0f && dy == 0.0f) return;
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
    constexpr int sM = (XMajor ? DxNonNegative : DyNonNegative) ? 1 : -1;
    constexpr int sm = (XMajor ? DyNonNegative : DxNonNegative) ? 1 : -1;

    // The x and y limits differ when an extreme is a whole number: a minimum of 3 gives 3 in x but
    // 2 in y, a maximum of 5 gives 5 in x but 6 in y.
    const int xlo = std::max(pixel_int(std::floor(std::min(a.x, b.x))), m_clip_rect.left);
    const int xhi = std::min(pixel_int(std::ceil(std::max(a.x, b.x))), m_clip_rect.right - 1);
    const int ylo = std::max(pixel_int(std::ceil(std::min(a.y, b.y) - 1.0f)), m_clip_rect.top);
    const int yhi = std::min(pixel_int(std::floor(std::max(a.y, b.y) + 1.0f)), m_clip_rect.bottom - 1);

    const float dM = XMajor ? dx : dy, dm = XMajor ? dy : dx;
    const float len = std::fabs(dM);
    const s32 L = static_cast<s32>(len * 512.0f);
    // A major extent under 1/512 pixel has no error scale: such an edge covers no pixel of its own.
    if (L == 0) return;
    const s32 Dm = static_cast<s32>(dm * 512.0f);
    const s32 H = L / 2;

    const GSVertexSW inc = vertex_step(delta, len);

    const float aM = XMajor ? a.x : a.y, am = XMajor ? a.y : a.x, bM = XMajor ? b.x : b.y;
    // Starts at the last whole pixel strictly before a and ends at the first one strictly after b:
    // a walk up from 2.3 to 5.0 runs from 2 to 6. Hence u is negative, down to -1, and the first
    // attributes are extrapolated back from a.
    int iM = pixel_int(sM > 0 ? std::ceil(aM - 1.0f) : std::floor(aM + 1.0f));
    const int iEnd = pixel_int(sM > 0 ? std::floor(bM + 1.0f) : std::ceil(bM - 1.0f));
    int im = pixel_int(sm > 0 ? std::ceil(am - 1.0f) : std::floor(am + 1.0f));

    const float u = static_cast<float>(sM) * (static_cast<float>(iM) - aM);
    GSVertexSW at = vertex_at(a, u, inc);

    // E is the edge's minor position at iM, less im, scaled by L. The first im can be more than
    // half a pixel off, so the loops below shift it until -H <= E < H.
    s32 E = static_cast<s32>(u * static_cast<float>(Dm)) + static_cast<s32>((am - static_cast<float>(im)) * static_cast<float>(L));
    const int px0 = XMajor ? iM : im, py0 = XMajor ? im : iM;
    s32 e1 = wrap(s64(eq1.A) * px0 + s64(eq1.B) * py0 + eq1.C);
    s32 e2 = wrap(s64(eq2.A) * px0 + s64(eq2.B) * py0 + eq2.C);
    // a1 and a2 are the changes of the two edge functions per minor pixel, b1 and b2 per major
    // pixel. e1 and e2 belong to pixel (iM, im), so a move of either coordinate has to update them
    // too.
    const s32 a1 = XMajor ? eq1.B : eq1.A, a2 = XMajor ? eq2.B : eq2.A;
    const s32 b1 = XMajor ? eq1.A : eq1.B, b2 = XMajor ? eq2.A : eq2.B;
    auto minor_step = [&](int s) {
        E -= s * L;
        im += s;
        e1 = wrap(s64(e1) + s64(s) * a1);
        e2 = wrap(s64(e2) + s64(s) * a2);
    };
    while (E >= H) minor_step(1);
    while (E < -H) minor_step(-1);

    const double zm = zmax();
    for (;;) {
        const float f = static_cast<float>(E) / static_cast<float>(L);
        const double fd = f;
        int delta_m;
        s64 cov;
        if (!ExteriorLow) {
            // A positive f puts the edge between im and im + 1, so the outer pixel is im + 1 at
            // distance 1 - f: f = 0.25 gives 16383. For a negative f it is im itself: -0.25 gives
            // 49151. With the edge exactly on im, that pixel either counts as inside, leaving its
            // neighbour with 0, or is the outer one with full coverage.
            if (f > 0.0f) delta_m = 1, cov = static_cast<s64>(fd * 65535.0);
            else if (f < 0.0f) delta_m = 0, cov = static_cast<s64>((fd + 1.0) * 65535.0);
            else if (OnEdgeInside) delta_m = 1, cov = 0;
            else delta_m = 0, cov = 65535;
        } else {
            // Mirrored case: the outer pixel is on the side of smaller minor coordinates, im for
            // positive f and im - 1 for negative.
            if (f > 0.0f) delta_m = 0, cov = static_cast<s64>((1.0 - fd) * 65535.0);
            else if (f < 0.0f) delta_m = -1, cov = static_cast<s64>(fd * -65535.0);
            else if (OnEdgeInside) delta_m = -1, cov = 0;
            else delta_m = 0, cov = 65535;
        }
        const int m = im + delta_m;
        const int x = XMajor ? iM : m, y = XMajor ? m : iM;
        const s32 v1 = wrap(s64(e1) + s64(delta_m) * a1), v2 = wrap(s64(e2) + s64(delta_m) * a2);
        // Requiring both other edge functions to be positive keeps the overshoot at either end of
        // the walk from drawing past the corners.
        if (v1 > 0 && v2 > 0 && x >= xlo && x <= xhi && y >= ylo && y <= yhi && owns_row(y)) {
            GSVertexSW& r = append_record();
            fill_record(r, at, x, y, zm);
            r.set_coverage(static_cast<u32>(std::clamp<s64>(cov, 0, 65535)));
        }
        if (iM == iEnd) break;
        vertex_advance(at, inc);
        E += Dm;
        iM += sM;
        e1 = wrap(s64(e1) + s64(sM) * b1);
        e2 = wrap(s64(e2) + s64(sM) * b2);
        // One step is enough, because the minor extent does not exceed the major one.
        if (sm < 0 && E < -H) minor_step(-1);
        else if (sm > 0 && E >= H) minor_step(1);
    }
}

void GSRasterizer::RasterizeEdges(const GSVertexSW* const v[3], const GSVertexSW* const d[3], const GSVertexSW* vertices,
                                  const u16* index) {
    s32 X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = pixel_int(v[i]->x * 16.0f);
        Y[i] = pixel_int(v[i]->y * 16.0f);
    }
    EdgeEquation e01 = edge_equation(X[0], Y[0], X[1], Y[1]);
    EdgeEquation e12 = edge_equation(X[1], Y[1], X[2], Y[2]);
    EdgeEquation e20 = edge_equation(X[2], Y[2], X[0], Y[0]);
    // D has the sign that the three edge functions take inside the triangle; negating them for a
    // negative D makes positive mean inside for either winding.
    const float D = (v[1]->y - v[0]->y) * (v[2]->x - v[0]->x) - (v[1]->x - v[0]->x) * (v[2]->y - v[0]->y);
    if (D < 0.0f)
        for (EdgeEquation* e : {&e01, &e12, &e20}) *e = {wrap(-s64(e->A)), wrap(-s64(e->B)), wrap(-s64(e->C))};
    // Adding 1 lets a pixel exactly on the edge pass the > 0 test. Left edges and a horizontal top
    // edge get it, matching the pixels that the span fill includes.
    const int bias01 = D >= 0.0f || v[0]->y == v[1]->y;
    const int bias20 = D < 0.0f;
    const int bias12 = D >= 0.0f && v[1]->y != v[2]->y;
    e01.C = wrap(s64(e01.C) + bias01);
    e20.C = wrap(s64(e20.C) + bias20);
    e12.C = wrap(s64(e12.C) + bias12);

    m_edge.used = 0;
    m_flush.vertices = vertices;
    m_flush.index = index;
    m_flush.gradient = GSVertexSW{};
    m_flush.fn = m_edge_fn;
    m_flush.one_pixel = true;

    struct Call {
        const GSVertexSW* a;
        const GSVertexSW* b;
        const GSVertexSW* delta;
        const EdgeEquation* eq1;
        const EdgeEquation* eq2;
        int bias;
    };
    // Each edge is traced against the equations of the other two.
    const Call calls[3] = {{v[0], v[1], d[0], &e20, &e12, bias01},
                           {v[0], v[2], d[1], &e12, &e01, bias20},
                           {v[1], v[2], d[2], &e01, &e20, bias12}};
    for (const Call& c : calls) {
        const float dx = c.delta->x, dy = c.delta->y;
        const bool x_major = std::fabs(dx) >= std::fabs(dy);
        // A biased edge has its outside at lower x. In an x-major walk the minor axis is y, and
        // where x and y grow together lower x means higher y, so the flag flips. For dx = 4, dy =
        // 2 and bias 1 the flag is 0 and i is 16 + 8 + 4 + 2 = 30.
        const int exterior_low = c.bias ^ (x_major && dy != 0.0f && ((dx >= 0.0f) == (dy >= 0.0f)));
        const int i = 16 * x_major + 8 * (dx >= 0.0f) + 4 * (dy >= 0.0f) + 2 * c.bias + exterior_low;
        (this->*EdgeTracerTable[i])(*c.a, *c.b, *c.delta, *c.eq1, *c.eq2);
    }
    FlushSpans();
}

#define QOR_EDGE_TRACER(i) \
    &GSRasterizer::TraceEdgeCoverage<((i) & 16) != 0, ((i) & 8) != 0, ((i) & 4) != 0, ((i) & 2) != 0, ((i) & 1) != 0>
// The macro must unpack the bits of i in the order in which RasterizeEdges packs them.
const GSRasterizer::EdgeTracer GSRasterizer::EdgeTracerTable[32] = {
    QOR_EDGE_TRACER(0),  QOR_EDGE_TRACER(1),  QOR_EDGE_TRACER(2),  QOR_EDGE_TRACER(3),  QOR_EDGE_TRACER(4),
    QOR_EDGE_TRACER(5),  QOR_EDGE_TRACER(6),  QOR_EDGE_TRACER(7),  QOR_EDGE_TRACER(8),  QOR_EDGE_TRACER(9),
    QOR_EDGE_TRACER(10), QOR_EDGE_TRACER(11), QOR_EDGE_TRACER(12), QOR_EDGE_TRACER(13), QOR_EDGE_TRACER(14),
    QOR_EDGE_TRACER(15), QOR_EDGE_TRACER(16), QOR_EDGE_TRACER(17), QOR_EDGE_TRACER(18), QOR_EDGE_TRACER(19),
    QOR_EDGE_TRACER(20), QOR_EDGE_TRACER(21), QOR_EDGE_TRACER(22), QOR_EDGE_TRACER(23), QOR_EDGE_TRACER(24),
    QOR_EDGE_TRACER(25), QOR_EDGE_TRACER(26), QOR_EDGE_TRACER(27), QOR_EDGE_TRACER(28), QOR_EDGE_TRACER(29),
    QOR_EDGE_TRACER(30), QOR_EDGE_TRACER(31),
};
#undef QOR_EDGE_TRACER
