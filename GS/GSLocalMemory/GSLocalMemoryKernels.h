#pragma once
// The upload kernels of every pixel format, built once per instruction set (SSE4.1, AVX, AVX2) from one
// source; the GS core installs the build its processor selection names.

#include "common/Types.h"

namespace gs_kernels_sse4 { void InstallUploadKernels(); }
namespace gs_kernels_avx { void InstallUploadKernels(); }
namespace gs_kernels_avx2 { void InstallUploadKernels(); }
