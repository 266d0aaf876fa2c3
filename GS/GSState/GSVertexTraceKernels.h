#pragma once
// The vertex trace's per-vertex passes, built once per instruction set (SSE4.1, AVX, AVX2) from one source, and
// the scalar passes every build matches bit for bit.

#include "GS/GSState/GSVertexTrace.h"

struct GSVertexTraceKernels {
    // The ranges of the 13 traced components over the indexed vertices; +inf and -inf when count is 0. NaN
    // components are left out.
    void (*min_max)(const GSVertex* vertices, const u16* indices, u32 count, int ofx, int ofy,
                    GSVertexTrace::Range& lo, GSVertexTrace::Range& hi);
    // Texel ranges (UV / 16, or S/Q and T/Q times the texture size; a sprite takes the Q of its second vertex)
    // and Q; true when s, t or the dividing Q of a vertex was NaN (that lane is left out).
    bool (*texels)(const GSVertex* vertices, const u16* indices, u32 count, bool sprite, bool fst, float tw, float th,
                   GSVertexTrace::TexelRange& lo, GSVertexTrace::TexelRange& hi);
};

// 0 SSE4.1, 1 AVX, 2 and above AVX2.
const GSVertexTraceKernels& GSVertexTraceKernelsFor(u32 build);
const GSVertexTraceKernels& GSVertexTraceScalarKernels();

namespace gs_trace_sse4 { const GSVertexTraceKernels& Kernels(); }
namespace gs_trace_avx { const GSVertexTraceKernels& Kernels(); }
namespace gs_trace_avx2 { const GSVertexTraceKernels& Kernels(); }
