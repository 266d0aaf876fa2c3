// Builds the shared kernel source into gs_trace_avx2, chosen from build 2 up.
#define GS_TRACE_NS gs_trace_avx2
#include "GS/GSState/GSVertexTraceKernels.inl"
