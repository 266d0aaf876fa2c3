// The min/max kernels one vertex at a time, in index order, as the reference for the vector builds.
#include "GS/GSState/GSVertexTraceKernels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace {

using gs_trace::Tex;
using gs_trace::Walk;

// Ranges start inverted, so the first value sets both ends. A lane that sees only NaN keeps
// FLT_MAX and -FLT_MAX, which for Q can trip the overflow warning in Derive.
struct Acc {
    u32 pmin[4] = {~0u, ~0u, ~0u, ~0u}, pmax[4] = {};
    u32 cmin[4] = {255, 255, 255, 255}, cmax[4] = {};
    float tmin[4] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}, tmax[4] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    u32 nan = 0;
};

// A NaN lane is noted and skipped by itself: S = 0, T = 1, Q = 0 marks bit 0 only, while T / Q
// enters the range as infinity.
void add_texels(Acc& a, const float (&t)[4]) {
    for (int k = 0; k < 4; ++k) {
        if (std::isnan(t[k])) {
            a.nan |= 1u << k;
            continue;
        }
        a.tmin[k] = t[k] < a.tmin[k] ? t[k] : a.tmin[k];
        a.tmax[k] = t[k] > a.tmax[k] ? t[k] : a.tmax[k];
    }
}

// One vertex: `pz` lends its Z and FOG, `qv` its Q; `colour` when this vertex's colour counts.
void add(Acc& a, const gs_trace::Kind& kind, const GSVertex& v, const GSVertex& pz, const GSVertex& qv, bool colour) {
    const u32 p[4] = {v.X, v.Y, pz.Z, pz.FOG};
    for (int k = 0; k < 4; ++k) {
        a.pmin[k] = std::min(a.pmin[k], p[k]);
        a.pmax[k] = std::max(a.pmax[k], p[k]);
    }
    if (kind.tex == Tex::kStq) {
        // One Q divides both S and T, so a sprite's first corner is projected with its second
        // vertex's Q, not its own.
        const float q = qv.Q;
        add_texels(a, {v.S / q, v.T / q, q, q});
    } else if (kind.tex == Tex::kUv) {
        const float u = static_cast<float>(v.U), w = static_cast<float>(v.V);
        // The pair is stored twice because finish scales only the first copy to texels.
        add_texels(a, {u, w, u, w});
    }
    if (kind.colour && colour) {
        const u32 c[4] = {v.R, v.G, v.B, v.A};
        for (int k = 0; k < 4; ++k) {
            a.cmin[k] = std::min(a.cmin[k], c[k]);
            a.cmax[k] = std::max(a.cmax[k], c[k]);
        }
    }
}

// Turns the raw integers into the units of Vertex. With an offset of 32768, X = 32928 gives (32928
// - 32768) / 16 = 10 pixels.
void finish(GSVertexTrace& tr, const gs_trace::Kind& kind, const Acc& a) {
    const float ofx = static_cast<float>(static_cast<s32>(tr.regs.xyoffset));
    const float ofy = static_cast<float>(static_cast<s32>(tr.regs.xyoffset >> 32));
    float scale[4] = {0, 0, 0, 0};
    if (kind.tex == Tex::kStq)
        scale[0] = static_cast<float>(1u << ((tr.regs.tex0 >> 26) & 15)),
        scale[1] = static_cast<float>(1u << ((tr.regs.tex0 >> 30) & 15)), scale[2] = scale[3] = 1.0f;
    else if (kind.tex == Tex::kUv)
        scale[0] = scale[1] = 0.0625f, scale[2] = scale[3] = 1.0f;
    for (int end = 0; end < 2; ++end) {
        GSVertexTrace::Vertex& o = end ? tr.max : tr.min;
        const u32* p = end ? a.pmax : a.pmin;
        const u32* c = end ? a.cmax : a.cmin;
        const float* t = end ? a.tmax : a.tmin;
        // Z converts straight from u32, as a signed cast would turn depths of 0x80000000 and above
        // negative.
        o.p = {(static_cast<float>(static_cast<s32>(p[0])) - ofx) * 0.0625f,
               (static_cast<float>(static_cast<s32>(p[1])) - ofy) * 0.0625f, static_cast<float>(p[2]),
               static_cast<float>(static_cast<s32>(p[3]))};
        // A kernel without colour writes 0 to both ends, so Derive finds its colours equal.
        if (kind.colour) o.c = {c[0], c[1], c[2], c[3]};
        else o.c = {0, 0, 0, 0};
        if (kind.tex == Tex::kNone) o.t = {0, 0, 0, 0};
        else o.t = {t[0] * scale[0], t[1] * scale[1], t[2] * scale[2], t[3] * scale[3]};
    }
    if (kind.tex == Tex::kStq) tr.stq_nan_mask = a.nan;
    else if (kind.tex == Tex::kNone) tr.stq_nan_mask = 0;
}

template <u32 Slot> void min_max(GSVertexTrace& tr, const GSVertex* vs, const u16* idx, u32 count) {
    constexpr gs_trace::Kind kind = gs_trace::KindOf(Slot);
    Acc a;
    const bool every = kind.walk == Walk::kEvery || kind.walk == Walk::kEveryFlat;
    // Indices of an unfinished primitive are left out: 7 become 6 for pairs and triples alike. For
    // sprites this also keeps idx[i | 1] inside the list.
    const u32 used = kind.walk == Walk::kTriple ? count - count % 3 : every ? count : count & ~1u;
    for (u32 i = 0; i < used; ++i) {
        const GSVertex& v = vs[idx[i]];
        switch (kind.walk) {
        case Walk::kEvery:
        case Walk::kEveryFlat: add(a, kind, v, v, v, true); break;
        case Walk::kPairLast: add(a, kind, v, v, v, i % 2 == 1); break;
        case Walk::kPairBoth: add(a, kind, v, v, v, true); break;
        case Walk::kTriple: add(a, kind, v, v, v, i % 3 == 2); break;
        case Walk::kSprite: {
            // i | 1 names the second vertex from either half of the pair: 4 and 5 both give 5.
            const GSVertex& second = vs[idx[i | 1]];
            add(a, kind, v, second, second, i % 2 == 1);
            break;
        }
        }
    }
    finish(tr, kind, a);
}

// The position in the table is the template argument, so the bit layouts in GSVertexTrace::Slot
// and gs_trace::KindOf must stay the same.
template <u32... S> void fill(GSVertexTrace& trace, std::integer_sequence<u32, S...>) {
    ((trace.kernels[S] = &min_max<S>), ...);
}

} // namespace

void GSVertexTraceScalarInit(GSVertexTrace& trace) { fill(trace, std::make_integer_sequence<u32, 64>{}); }

GSVertexTrace::InitFunction GSVertexTraceInitFor(u32 build) {
    switch (build) {
    case 0: return &gs_trace_sse4::InitMinMaxFunctions;
    case 1: return &gs_trace_avx::InitMinMaxFunctions;
    default: return &gs_trace_avx2::InitMinMaxFunctions;
    }
}
