#pragma once
// The upload, download and texture kernels of every pixel format, built once per instruction set (SSE4.1, AVX, AVX2) from one
// source; the GS core installs the build its processor selection names.

#include "common/Types.h"

// With slow_gather the palette lookups that would gather take a form without gathers.
namespace gs_kernels_sse4 { void InstallKernels(bool slow_gather); }
namespace gs_kernels_avx { void InstallKernels(bool slow_gather); }
namespace gs_kernels_avx2 { void InstallKernels(bool slow_gather); }
