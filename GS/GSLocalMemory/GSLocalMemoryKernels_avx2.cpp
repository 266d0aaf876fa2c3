// Names the AVX2 build's namespace before including the shared kernel source.
#define GS_KERNELS_NS gs_kernels_avx2
#include "GS/GSLocalMemory/GSLocalMemoryKernels.inl"
