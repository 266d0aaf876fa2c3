#pragma once
// The platform's HLSL compiler, D3DCompile of d3dcompiler_47.dll loaded on first use (Windows only).

#include "GS/Renderers/DX11/D3DCompileHLSL.h"

namespace D3D {

// A compiler over D3DCompile; without the library every compile fails with its text.
HLSLCompiler PlatformHLSLCompiler();

} // namespace D3D
