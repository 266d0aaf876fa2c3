// One build of the vertex trace's passes; GS_TRACE_NS names it. A vertex is two 16-byte loads: floats and
// colour bytes from the first, the 16-bit X, Y, U, V and the 32-bit Z and FOG from the second. Integer lanes
// keep integer extremes, converted once at the end (the conversions keep order, so the result equals taking
// the extremes of the converted values); float lanes go in index order so ties of +0 and -0 resolve as the
// scalar passes resolve them.
#include "GS/GSState/GSVertexTraceKernels.h"

#include <cstring>
#include <immintrin.h>
#include <limits>

namespace GS_TRACE_NS {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

__m128 load_floats(const GSVertex& v) { return _mm_loadu_ps(reinterpret_cast<const float*>(&v)); }
__m128i load_ints(const GSVertex& v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v) + 1); }

// NaN in `f` keeps `acc`, as std::min(acc, f) and std::max(acc, f) do.
__m128 take_min(__m128 acc, __m128 f) { return _mm_min_ps(f, acc); }
__m128 take_max(__m128 acc, __m128 f) { return _mm_max_ps(f, acc); }

void min_max(const GSVertex* vertices, const u16* indices, u32 count, int ofx, int ofy, GSVertexTrace::Range& lo,
             GSVertexTrace::Range& hi) {
    if (count == 0) {
        lo = {kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf};
        hi = {-kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf};
        return;
    }
    __m128 fmin = _mm_set1_ps(kInf), fmax = _mm_set1_ps(-kInf);
    const __m128i ones = _mm_set1_epi32(-1), zero = _mm_setzero_si128();
    __m128i cmin = ones, cmax = zero, min16 = ones, max16 = zero, min32 = ones, max32 = zero;
    for (u32 i = 0; i < count; ++i) {
        const GSVertex& v = vertices[indices[i]];
        const __m128 f = load_floats(v);
        const __m128i c = _mm_castps_si128(f), n = load_ints(v);
        fmin = take_min(fmin, f);
        fmax = take_max(fmax, f);
        cmin = _mm_min_epu8(cmin, c);
        cmax = _mm_max_epu8(cmax, c);
        min16 = _mm_min_epu16(min16, n);
        max16 = _mm_max_epu16(max16, n);
        min32 = _mm_min_epu32(min32, n);
        max32 = _mm_max_epu32(max32, n);
    }
    const auto finish = [&](__m128 fl, __m128i col, __m128i w16, __m128i w32, GSVertexTrace::Range& r) {
        float f[4];
        u8 b[16];
        u16 h[8];
        u32 w[4];
        _mm_storeu_ps(f, fl);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b), col);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(h), w16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), w32);
        r = {(h[0] - ofx) / 16.0f, (h[1] - ofy) / 16.0f, static_cast<float>(w[1]), f[0], f[1], f[3], h[4] / 16.0f,
             h[5] / 16.0f, static_cast<float>(b[8]), static_cast<float>(b[9]), static_cast<float>(b[10]),
             static_cast<float>(b[11]), static_cast<float>(w[3])};
    };
    finish(fmin, cmin, min16, min32, lo);
    finish(fmax, cmax, max16, max32, hi);
}

template <bool Sprite, bool Fst>
bool texels_of(const GSVertex* vertices, const u16* indices, u32 count, float tw, float th,
               GSVertexTrace::TexelRange& lo, GSVertexTrace::TexelRange& hi) {
    __m128 tmin = _mm_set1_ps(kInf), tmax = _mm_set1_ps(-kInf);
    __m128 nan = _mm_setzero_ps();
    const __m128 scale = Fst ? _mm_set1_ps(0.0625f) : _mm_setr_ps(tw, th, 1.0f, 1.0f);
    for (u32 i = 0; i < count; ++i) {
        const GSVertex& v = vertices[indices[i]];
        const u32 second = (i | 1) < count ? (i | 1) : i;
        const __m128 q = _mm_set1_ps(Sprite ? vertices[indices[second]].Q : v.Q);
        const __m128 f = load_floats(v);
        __m128 st;
        if constexpr (Fst) {
            const __m128i uv = _mm_cvtepu16_epi32(_mm_srli_si128(load_ints(v), 8));
            st = _mm_mul_ps(_mm_cvtepi32_ps(uv), scale);
        } else {
            st = _mm_mul_ps(_mm_div_ps(f, q), scale);
        }
        // Lanes s, t, then the vertex's own Q.
        const __m128 r = _mm_blend_ps(st, _mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 3, 3, 3)), 0b1100);
        nan = _mm_or_ps(nan, _mm_or_ps(_mm_cmpunord_ps(st, st), _mm_cmpunord_ps(q, q)));
        tmin = take_min(tmin, r);
        tmax = take_max(tmax, r);
    }
    float l[4], h[4];
    _mm_storeu_ps(l, tmin);
    _mm_storeu_ps(h, tmax);
    lo = {l[0], l[1], l[2]};
    hi = {h[0], h[1], h[2]};
    return (_mm_movemask_ps(nan) & 3) != 0;
}

bool texels(const GSVertex* vertices, const u16* indices, u32 count, bool sprite, bool fst, float tw, float th,
            GSVertexTrace::TexelRange& lo, GSVertexTrace::TexelRange& hi) {
    if (sprite) {
        return fst ? texels_of<true, true>(vertices, indices, count, tw, th, lo, hi)
                   : texels_of<true, false>(vertices, indices, count, tw, th, lo, hi);
    }
    return fst ? texels_of<false, true>(vertices, indices, count, tw, th, lo, hi)
               : texels_of<false, false>(vertices, indices, count, tw, th, lo, hi);
}

constexpr GSVertexTraceKernels kKernels{min_max, texels};

} // namespace

const GSVertexTraceKernels& Kernels() { return kKernels; }

} // namespace GS_TRACE_NS
