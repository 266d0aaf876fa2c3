// Names the AVX build's namespace before including the shared kernel source.
#define GS_KERNELS_NS gs_kernels_avx
#include "GS/GSLocalMemory/GSLocalMemoryKernels.inl"
