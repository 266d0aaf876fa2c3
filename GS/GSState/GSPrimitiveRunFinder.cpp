#include "GS/GSState/GSPrimitiveRunFinder.h"

#include <algorithm>

namespace {

s64 side(const GSVertex& a, const GSVertex& b, const GSVertex& p) {
    return static_cast<s64>(b.X - a.X) * (p.Y - a.Y) - static_cast<s64>(b.Y - a.Y) * (p.X - a.X);
}

// Triangles t and t+3 share an edge in the pattern's order, with the off-edge vertices on opposite sides.
bool convex_pair(const GSVertex* v, const u16* idx, u32 t, int pattern) {
    const u32 e0 = pattern == 0 ? t + 1 : t, off = pattern == 0 ? t : t + 1;
    if (idx[e0] != idx[t + 3] || idx[t + 2] != idx[t + 4]) return false;
    const GSVertex &a = v[idx[e0]], &b = v[idx[t + 2]];
    const s64 s0 = side(a, b, v[idx[off]]), s1 = side(a, b, v[idx[t + 5]]);
    return (s0 > 0 && s1 < 0) || (s0 < 0 && s1 > 0);
}

} // namespace

u32 GSPrimitiveRunFinder::FindQuadRun(const GSVertex* v, const u16* idx, u32 count, u32 i, int pattern,
                                      GSVector4i& axis, GSVector4i& rot) {
    u32 t = i;
    while (t + 6 <= count && convex_pair(v, idx, t, pattern)) t += 3;
    if (t == i) return 0;
    const u32 n = t + 3 - i;
    axis = {0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
    rot = axis;
    for (u32 k = i; k < i + n; ++k) {
        const int x = v[idx[k]].X, y = v[idx[k]].Y;
        axis = {std::min(axis.left, x), std::min(axis.top, y), std::max(axis.right, x), std::max(axis.bottom, y)};
        rot = {std::min(rot.left, x + y), std::min(rot.top, y - x), std::max(rot.right, x + y), std::max(rot.bottom, y - x)};
    }
    return n;
}
