#include "GS/GSState/GSVertexTrace.h"

#include <algorithm>
#include <limits>

void GSVertexTrace::Update(const GSVertex* vertices, const u16* indices, u32 count, u32 cls, int ofx, int ofy) {
    prim_class = cls;
    constexpr float inf = std::numeric_limits<float>::infinity();
    Range lo{inf, inf, inf, inf, inf, inf, inf, inf, inf, inf, inf, inf, inf};
    Range hi{-inf, -inf, -inf, -inf, -inf, -inf, -inf, -inf, -inf, -inf, -inf, -inf, -inf};
    for (u32 i = 0; i < count; ++i) {
        const GSVertex& v = vertices[indices[i]];
        const float c[13] = {(v.X - ofx) / 16.0f, (v.Y - ofy) / 16.0f, static_cast<float>(v.Z), v.S, v.T, v.Q,
                             v.U / 16.0f, v.V / 16.0f, static_cast<float>(v.R), static_cast<float>(v.G),
                             static_cast<float>(v.B), static_cast<float>(v.A), static_cast<float>(v.FOG)};
        float* l = &lo.x;
        float* h = &hi.x;
        for (int k = 0; k < 13; ++k) {
            l[k] = std::min(l[k], c[k]);
            h[k] = std::max(h[k], c[k]);
        }
    }
    min = lo;
    max = hi;
    const float* l = &min.x;
    const float* h = &max.x;
    bool* e = &eq.x;
    for (int k = 0; k < 13; ++k) e[k] = count > 0 && l[k] == h[k];
}
