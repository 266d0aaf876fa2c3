#include "GS/GSState/GSVertexTrace.h"

#include "GS/GSState/GSVertexTraceKernels.h"
#include "GS/GSUtil/GSVectorISA.h"

GSVertexTrace::GSVertexTrace()
    : kernels(&GSVertexTraceKernelsFor(static_cast<u32>(GSDetectProcessorFeatures().isa))) {}

void GSVertexTrace::Update(const GSVertex* vertices, const u16* indices, u32 count, u32 cls, int ofx, int ofy) {
    prim_class = cls;
    kernels->min_max(vertices, indices, count, ofx, ofy, min, max);
    const float* l = &min.x;
    const float* h = &max.x;
    bool* e = &eq.x;
    for (int k = 0; k < 13; ++k) e[k] = count > 0 && l[k] == h[k];
}
