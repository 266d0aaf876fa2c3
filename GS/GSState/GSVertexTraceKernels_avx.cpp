// Builds the shared kernel source into gs_trace_avx, chosen for build 1.
#define GS_TRACE_NS gs_trace_avx
#include "GS/GSState/GSVertexTraceKernels.inl"
