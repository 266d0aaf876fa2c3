// The pixel kernels built for one instruction set (the flags come from CMake).
#include "core/ee/ipu/IpuPixels.h"

#define IPU_ISA_NAMESPACE ipu_avx2
#include "core/ee/ipu/IpuPixelKernels.inc"
