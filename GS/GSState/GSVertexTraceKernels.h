#pragma once
// The vertex trace's min/max kernels, built once per instruction set (SSE4.1, AVX, AVX2) from one source, and
// the scalar kernels every build matches bit for bit.

#include "GS/GSState/GSVertexTrace.h"

namespace gs_trace {

// Which vertices of the index list contribute their colour: every one, the second of each pair, both of each
// pair, the third of each triple, or a sprite's second (a sprite's first also takes the second's Z, FOG, Q).
// Flat points walk as every vertex in kernels of their own.
enum class Walk { kEvery, kEveryFlat, kPairLast, kPairBoth, kTriple, kSprite };
enum class Tex { kNone, kStq, kUv };

struct Kind {
    Walk walk;
    Tex tex;
    bool colour;
};

// The kernel a slot (32·C + 16·FST + 8·TME + 4·IIP + class) holds.
constexpr Kind KindOf(u32 slot) {
    const u32 cls = slot & 3;
    const bool iip = (slot >> 2) & 1, tme = (slot >> 3) & 1, fst = (slot >> 4) & 1, colour = (slot >> 5) & 1;
    const Tex tex = !tme ? Tex::kNone : fst ? Tex::kUv : Tex::kStq;
    Walk walk = Walk::kSprite;
    if (cls == 0) walk = !iip && colour ? Walk::kEveryFlat : Walk::kEvery;
    else if (cls == 1) walk = iip && colour ? Walk::kPairBoth : Walk::kPairLast;
    else if (cls == 2) walk = iip ? Walk::kEvery : Walk::kTriple;
    return {walk, tex, colour};
}

} // namespace gs_trace

// 0 SSE4.1, 1 AVX, 2 and above AVX2.
GSVertexTrace::InitFunction GSVertexTraceInitFor(u32 build);
// Fills the table with the scalar kernels.
void GSVertexTraceScalarInit(GSVertexTrace& trace);

namespace gs_trace_sse4 { void InitMinMaxFunctions(GSVertexTrace& trace); }
namespace gs_trace_avx { void InitMinMaxFunctions(GSVertexTrace& trace); }
namespace gs_trace_avx2 { void InitMinMaxFunctions(GSVertexTrace& trace); }
