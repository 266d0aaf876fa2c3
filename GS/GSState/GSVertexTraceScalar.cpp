#include "GS/GSState/GSVertexTraceKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

void min_max(const GSVertex* vertices, const u16* indices, u32 count, int ofx, int ofy, GSVertexTrace::Range& lo,
             GSVertexTrace::Range& hi) {
    lo = {kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf};
    hi = {-kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf};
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
}

bool texels(const GSVertex* vertices, const u16* indices, u32 count, bool sprite, bool fst, float tw, float th,
            GSVertexTrace::TexelRange& lo, GSVertexTrace::TexelRange& hi) {
    lo = {kInf, kInf, kInf};
    hi = {-kInf, -kInf, -kInf};
    bool nan = false;
    for (u32 i = 0; i < count; ++i) {
        const GSVertex& v = vertices[indices[i]];
        const u32 second = (i | 1) < count ? (i | 1) : i;
        const float q = sprite ? vertices[indices[second]].Q : v.Q;
        const float s = fst ? v.U / 16.0f : v.S / q * tw, t = fst ? v.V / 16.0f : v.T / q * th;
        nan |= std::isnan(s) || std::isnan(t) || std::isnan(q);
        lo = {std::min(lo.s, s), std::min(lo.t, t), std::min(lo.q, v.Q)};
        hi = {std::max(hi.s, s), std::max(hi.t, t), std::max(hi.q, v.Q)};
    }
    return nan;
}

constexpr GSVertexTraceKernels kScalar{min_max, texels};

} // namespace

const GSVertexTraceKernels& GSVertexTraceScalarKernels() { return kScalar; }

const GSVertexTraceKernels& GSVertexTraceKernelsFor(u32 build) {
    switch (build) {
    case 0: return gs_trace_sse4::Kernels();
    case 1: return gs_trace_avx::Kernels();
    default: return gs_trace_avx2::Kernels();
    }
}
