/*
 * Finds runs of neighbouring triangles that pair into convex quads and joins such runs into longer
 * chains. FindQuadRun measures one run with a single sharing pattern, Find tries both patterns,
 * and ExtendRun appends runs while edge, winding and direction agree. A run that was found but
 * refused stays in m_pending for the next ExtendRun call, so call Reset before switching to
 * another vertex or index list.
 */
#include "GS/GSState/GSPrimitiveRunFinder.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Cross product whose sign tells on which side of the line a-b the point lies; 0 means on the
// line. It is widened to 64 bits before multiplying so the products do not overflow.
s64 side(const GSVertex& a, const GSVertex& b, const GSVertex& p) {
    return static_cast<s64>(b.X - a.X) * (p.Y - a.Y) - static_cast<s64>(b.Y - a.Y) * (p.X - a.X);
}

// Triangles t and t+3 share an edge in the pattern's order, with the off-edge vertices on opposite sides.
bool convex_pair(const GSVertex* v, const u16* idx, u32 t, int pattern) {
    const u32 e0 = pattern == 0 ? t + 1 : t, off = pattern == 0 ? t : t + 1;
    if (idx[e0] != idx[t + 3] || idx[t + 2] != idx[t + 4]) return false;
    const GSVertex &a = v[idx[e0]], &b = v[idx[t + 2]];
    const s64 s0 = side(a, b, v[idx[off]]), s1 = side(a, b, v[idx[t + 5]]);
    // Strict comparisons reject triangles with no area.
    return (s0 > 0 && s1 < 0) || (s0 < 0 && s1 > 0);
}

int winding(const GSVertex* v, const u16* idx, u32 t) {
    const s64 s = side(v[idx[t]], v[idx[t + 1]], v[idx[t + 2]]);
    return s > 0 ? 1 : s < 0 ? -1 : 0;
}

// Two triangles share an edge when two of their vertex indices are the same.
bool share_edge(const u16* idx, u32 a, u32 b) {
    int shared = 0;
    for (u32 i = 0; i < 3; ++i)
        for (u32 k = 0; k < 3; ++k) shared += idx[a + i] == idx[b + k];
    return shared >= 2;
}

// How far a run's box reaches from a point, per axis.
void reach(const GSVector4i& box, int x, int y, int& dx, int& dy) {
    dx = std::max(std::abs(box.left - x), std::abs(box.right - x));
    dy = std::max(std::abs(box.top - y), std::abs(box.bottom - y));
}

} // namespace

bool GSPrimitiveRunFinder::Find(const GSVertex* v, const u16* idx, u32 count, u32 i, Run& run) {
    for (int pattern : {1, 0}) {
        const u32 n = FindQuadRun(v, idx, count, i, pattern, run.axis, run.rot);
        if (n) {
            run.start = i;
            run.count = n;
            run.pattern = pattern;
            return true;
        }
    }
    return false;
}

u32 GSPrimitiveRunFinder::ExtendRun(const GSVertex* v, const u16* idx, u32 count, u32 i, GSVector4i& axis,
                                    GSVector4i& rot) {
    if (i + 6 > count) return 0;
    Run first;
    // A kept run is used only when this call starts exactly where it was refused. It may have
    // either pattern, while a fresh search accepts only pattern 1.
    if (m_pending.count && m_pending.start == i) {
        first = m_pending;
    } else {
        first.count = FindQuadRun(v, idx, count, i, 1, first.axis, first.rot);
        first.start = i;
        first.pattern = 1;
    }
    m_pending = {};
    if (!first.count) return 0;
    axis = first.axis;
    rot = first.rot;
    const int x0 = v[idx[i]].X, y0 = v[idx[i]].Y;
    const int wind0 = winding(v, idx, i);
    int far_x = 0, far_y = 0;
    reach(first.axis, x0, y0, far_x, far_y);
    bool single_quads = first.count == 6;
    Run prev = first;
    u32 end = i + first.count;
    while (end + 6 <= count) {
        Run next;
        if (!Find(v, idx, count, end, next)) break;
        const u32 last_tri = prev.start + prev.count - 3;
        // The pattern of the shared edge flips the winding of the pair that follows.
        const int want = next.pattern == first.pattern ? wind0 : -wind0;
        bool ok = share_edge(idx, last_tri, end) && (winding(v, idx, end) == wind0 || winding(v, idx, end) == want);
        int dx = 0, dy = 0;
        // For single quads, the new box must reach farther from the first vertex on one axis and
        // no less far on the other, which stops a chain from folding back.
        if (ok && single_quads && next.count == 6) {
            reach(next.axis, x0, y0, dx, dy);
            ok = (dx > far_x && dy >= far_y) || (dy > far_y && dx >= far_x);
        }
        if (!ok) {
            m_pending = next;
            break;
        }
        single_quads = single_quads && next.count == 6;
        far_x = std::max(far_x, dx);
        far_y = std::max(far_y, dy);
        axis = axis.runion(next.axis);
        rot = rot.runion(next.rot);
        end += next.count;
        prev = next;
    }
    return end - i;
}

u32 GSPrimitiveRunFinder::FindQuadRun(const GSVertex* v, const u16* idx, u32 count, u32 i, int pattern,
                                      GSVector4i& axis, GSVector4i& rot) {
    u32 t = i;
    while (t + 6 <= count && convex_pair(v, idx, t, pattern)) t += 3;
    if (t == i) return 0;
    // t stops at the last triangle that was paired, so its own three indices are added: two
    // triangles from i = 0 leave t at 3 and give 6.
    const u32 n = t + 3 - i;
    // An inverted box, so the first vertex sets all four sides.
    axis = {0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
    rot = axis;
    for (u32 k = i; k < i + n; ++k) {
        const int x = v[idx[k]].X, y = v[idx[k]].Y;
        axis = {std::min(axis.left, x), std::min(axis.top, y), std::max(axis.right, x), std::max(axis.bottom, y)};
        // Sums and differences of the coordinates give the bounds along the diagonals, which fit a
        // quad turned by 45 degrees closely.
        rot = {std::min(rot.left, x + y), std::min(rot.top, y - x), std::max(rot.right, x + y), std::max(rot.bottom, y - x)};
    }
    return n;
}
