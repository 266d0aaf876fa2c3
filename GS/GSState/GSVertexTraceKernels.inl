// One build of the vertex trace's min/max kernels; GS_TRACE_NS names it. A vertex is two 16-byte loads: S,
// T, the colour bytes and Q from the first, the 16-bit X, Y, U, V and the 32-bit Z and FOG from the second.
// Every build takes the same 128-bit steps in index order and no fused multiply-add, so all agree bit for bit.
#include "GS/GSState/GSVertexTraceKernels.h"

#include <cfloat>
#include <immintrin.h>

namespace GS_TRACE_NS {
namespace {

using gs_trace::Tex;
using gs_trace::Walk;

// The per-vertex steps must fold into the kernel's loop so the accumulators stay in registers.
#define GS_TRACE_STEP inline __attribute__((always_inline))

struct Acc {
    __m128i pmin = _mm_set1_epi32(-1), pmax = _mm_setzero_si128();
    __m128i cmin = _mm_set1_epi32(-1), cmax = _mm_setzero_si128();
    __m128 tmin = _mm_set1_ps(FLT_MAX), tmax = _mm_set1_ps(-FLT_MAX), nan = _mm_setzero_ps();
};

GS_TRACE_STEP __m128 floats(const GSVertex& v) { return _mm_loadu_ps(reinterpret_cast<const float*>(&v)); }
GS_TRACE_STEP __m128i ints(const GSVertex& v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v) + 1); }

// (X, Y, Z, FOG) of a vertex, X and Y zero-extended.
GS_TRACE_STEP __m128i position(__m128i n) {
    return _mm_blend_epi16(_mm_cvtepu16_epi32(n), _mm_shuffle_epi32(n, _MM_SHUFFLE(3, 1, 1, 0)), 0xF0);
}

GS_TRACE_STEP void add_position(Acc& a, __m128i p) {
    a.pmin = _mm_min_epu32(a.pmin, p);
    a.pmax = _mm_max_epu32(a.pmax, p);
}

GS_TRACE_STEP void add_colour(Acc& a, const GSVertex& v) {
    const __m128i c = _mm_castps_si128(floats(v));
    a.cmin = _mm_min_epu8(a.cmin, c);
    a.cmax = _mm_max_epu8(a.cmax, c);
}

// A NaN lane is left out: the packed minimum and maximum return their second operand, the accumulator.
GS_TRACE_STEP void add_texels(Acc& a, __m128 t) {
    a.nan = _mm_or_ps(a.nan, _mm_cmpunord_ps(t, t));
    a.tmin = _mm_min_ps(t, a.tmin);
    a.tmax = _mm_max_ps(t, a.tmax);
}

// (S/Q, T/Q, Q, Q) with the Q of `qv`.
GS_TRACE_STEP __m128 stq(const GSVertex& v, const GSVertex& qv) {
    const __m128 fq = floats(qv);
    const __m128 q = _mm_shuffle_ps(fq, fq, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_blend_ps(_mm_div_ps(floats(v), q), q, 0b1100);
}

GS_TRACE_STEP __m128 uv(const GSVertex& v) {
    const __m128i u = _mm_cvtepu16_epi32(_mm_srli_si128(ints(v), 8));
    return _mm_cvtepi32_ps(_mm_shuffle_epi32(u, _MM_SHUFFLE(1, 0, 1, 0)));
}

template <Tex T> GS_TRACE_STEP void add_texture(Acc& a, const GSVertex& v, const GSVertex& qv) {
    if constexpr (T == Tex::kStq) add_texels(a, stq(v, qv));
    else if constexpr (T == Tex::kUv) add_texels(a, uv(v));
}

template <Tex T, bool C> GS_TRACE_STEP void add_vertex(Acc& a, const GSVertex& v, bool colour) {
    add_position(a, position(ints(v)));
    add_texture<T>(a, v, v);
    if (C && colour) add_colour(a, v);
}

// A sprite's first vertex keeps its X and Y with the second's Z and FOG and both take the second's Q.
template <Tex T, bool C> GS_TRACE_STEP void add_sprite(Acc& a, const GSVertex& v0, const GSVertex& v1) {
    const __m128i p1 = position(ints(v1));
    add_position(a, _mm_blend_epi16(position(ints(v0)), p1, 0xF0));
    add_position(a, p1);
    add_texture<T>(a, v0, v1);
    add_texture<T>(a, v1, v1);
    if (C) add_colour(a, v1);
}

template <Tex T, bool C> void finish(GSVertexTrace& tr, const Acc& a) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i cmin = C ? _mm_cvtepu8_epi32(_mm_srli_si128(a.cmin, 8)) : zero;
    const __m128i cmax = C ? _mm_cvtepu8_epi32(_mm_srli_si128(a.cmax, 8)) : zero;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&tr.min.c), cmin);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&tr.max.c), cmax);

    const u64 of = tr.regs.xyoffset;
    const __m128 off = _mm_cvtepi32_ps(_mm_setr_epi32(static_cast<s32>(of), static_cast<s32>(of >> 32), 0, 0));
    const __m128 scale = _mm_setr_ps(0.0625f, 0.0625f, 1.0f, 1.0f);
    for (int end = 0; end < 2; ++end) {
        const __m128i lanes = end ? a.pmax : a.pmin;
        __m128 p = _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(lanes), off), scale);
        // Depth is unsigned: replace the signed conversion of its lane.
        const float z = static_cast<float>(static_cast<u32>(_mm_extract_epi32(lanes, 2)));
        p = _mm_insert_ps(p, _mm_set_ss(z), 0x20);
        _mm_storeu_ps(end ? &tr.max.p.x : &tr.min.p.x, p);
    }

    __m128 tscale = _mm_setzero_ps();
    if constexpr (T == Tex::kStq) {
        const u64 t0 = tr.regs.tex0;
        tscale = _mm_setr_ps(static_cast<float>(1u << ((t0 >> 26) & 15)), static_cast<float>(1u << ((t0 >> 30) & 15)),
                             1.0f, 1.0f);
        tr.stq_nan_mask = static_cast<u32>(_mm_movemask_ps(a.nan));
    } else if constexpr (T == Tex::kUv) {
        tscale = scale;
    } else {
        tr.stq_nan_mask = 0;
    }
    _mm_storeu_ps(&tr.min.t.x, T == Tex::kNone ? tscale : _mm_mul_ps(a.tmin, tscale));
    _mm_storeu_ps(&tr.max.t.x, T == Tex::kNone ? tscale : _mm_mul_ps(a.tmax, tscale));
}

template <Walk W, Tex T, bool C>
void min_max(GSVertexTrace& tr, const GSVertex* vs, const u16* idx, u32 count) {
    Acc a;
    if constexpr (W == Walk::kEvery || W == Walk::kEveryFlat) {
        u32 i = 0;
        for (; i + 1 < count; i += 2) {
            add_vertex<T, C>(a, vs[idx[i]], true);
            add_vertex<T, C>(a, vs[idx[i + 1]], true);
        }
        if (i < count) add_vertex<T, C>(a, vs[idx[i]], true);
    } else if constexpr (W == Walk::kPairLast || W == Walk::kPairBoth) {
        for (u32 i = 0; i + 1 < count; i += 2) {
            add_vertex<T, C>(a, vs[idx[i]], W == Walk::kPairBoth);
            add_vertex<T, C>(a, vs[idx[i + 1]], true);
        }
    } else if constexpr (W == Walk::kTriple) {
        u32 i = 0;
        for (; i + 6 <= count; i += 6)
            for (u32 k = 0; k < 6; ++k) add_vertex<T, C>(a, vs[idx[i + k]], k == 2 || k == 5);
        if (i + 3 <= count)
            for (u32 k = 0; k < 3; ++k) add_vertex<T, C>(a, vs[idx[i + k]], k == 2);
    } else {
        for (u32 i = 0; i + 1 < count; i += 2) add_sprite<T, C>(a, vs[idx[i]], vs[idx[i + 1]]);
    }
    finish<T, C>(tr, a);
}

template <Walk W, Tex T> GSVertexTrace::MinMaxKernel pick_colour(bool c) {
    return c ? &min_max<W, T, true> : &min_max<W, T, false>;
}

template <Walk W> GSVertexTrace::MinMaxKernel pick(Tex t, bool c) {
    switch (t) {
    case Tex::kNone: return pick_colour<W, Tex::kNone>(c);
    case Tex::kStq: return pick_colour<W, Tex::kStq>(c);
    default: return pick_colour<W, Tex::kUv>(c);
    }
}

#undef GS_TRACE_STEP

} // namespace

void InitMinMaxFunctions(GSVertexTrace& trace) {
    for (u32 slot = 0; slot < 64; ++slot) {
        const gs_trace::Kind k = gs_trace::KindOf(slot);
        GSVertexTrace::MinMaxKernel f = nullptr;
        switch (k.walk) {
        case Walk::kEvery: f = pick<Walk::kEvery>(k.tex, k.colour); break;
        case Walk::kEveryFlat: f = pick<Walk::kEveryFlat>(k.tex, k.colour); break;
        case Walk::kPairLast: f = pick<Walk::kPairLast>(k.tex, k.colour); break;
        case Walk::kPairBoth: f = pick<Walk::kPairBoth>(k.tex, k.colour); break;
        case Walk::kTriple: f = pick<Walk::kTriple>(k.tex, k.colour); break;
        case Walk::kSprite: f = pick<Walk::kSprite>(k.tex, k.colour); break;
        }
        trace.kernels[slot] = f;
    }
}

} // namespace GS_TRACE_NS
