// Builds the shared kernel source into gs_trace_sse4, chosen for build 0.
#define GS_TRACE_NS gs_trace_sse4
#include "GS/GSState/GSVertexTraceKernels.inl"
