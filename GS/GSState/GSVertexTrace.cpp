#include "GS/GSState/GSVertexTrace.h"

#include "GS/GSState/GSVertexTraceKernels.h"
#include "GS/GSUtil/GSVectorISA.h"

GSVertexTrace::GSVertexTrace()
    : GSVertexTrace(GSVertexTraceInitFor(static_cast<u32>(GSDetectProcessorFeatures().isa))) {}

GSVertexTrace::GSVertexTrace(InitFunction init) { init(*this); }

void GSVertexTrace::Reset() {
    GSVertexTrace cleared(*this);
    cleared.overflow_warned = false;
    cleared.regs = {};
    cleared.prim_class = 7;
    cleared.min = cleared.max = {};
    cleared.eq = 0;
    cleared.filter = {};
    cleared.lod_min = cleared.lod_max = 0;
    cleared.stq_nan_mask = 0;
    *this = cleared;
}

u32 GSVertexTrace::Slot(u32 cls, const Regs& draw) {
    const u64 prim = draw.prim;
    const bool tme = (prim >> 4) & 1;
    // DECAL with the texture's alpha: the vertex colour cannot change the output.
    const bool colour = !(tme && ((draw.tex0 >> 35) & 3) == 1 && ((draw.tex0 >> 34) & 1));
    return (colour ? 32 : 0) | (((prim >> 8) & 1) << 4) | (u32{tme} << 3) | (((prim >> 3) & 1) << 2) | (cls & 3);
}

void GSVertexTrace::Update(const GSVertex* vertices, const u16* indices, u32 count, u32 cls, const Regs& draw) {
    if (count == 0) return;
    prim_class = cls;
    regs = draw;
    // Type 7 has no class of its own: its vertices are traced one by one, as points.
    kernels[Slot(cls > 3 ? 0 : cls, draw)](*this, vertices, indices, count);
    Derive(vertices, indices, count);
}
