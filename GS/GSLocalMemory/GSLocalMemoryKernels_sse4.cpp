// Names the SSE4.1 build's namespace before including the shared kernel source.
#define GS_KERNELS_NS gs_kernels_sse4
#include "GS/GSLocalMemory/GSLocalMemoryKernels.inl"
