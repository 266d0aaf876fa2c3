#pragma once
// The numeric values of Direct3D 11 and DXGI that the device's rules are written in. Kept apart from the
// interface declarations so that the rules build and are tested on every platform.

#include "common/Types.h"

namespace D3D11 {

namespace Format {
inline constexpr u32 Unknown = 0;
inline constexpr u32 R32G32B32A32_Float = 2;
inline constexpr u32 R16G16B16A16_Float = 10;
inline constexpr u32 R16G16B16A16_Unorm = 11;
inline constexpr u32 R32G32_Float = 16;
inline constexpr u32 R32G8X24_Typeless = 19;
inline constexpr u32 D32_Float_S8X24_Uint = 20;
inline constexpr u32 R32_Float_X8X24_Typeless = 21;
inline constexpr u32 R10G10B10A2_Unorm = 24;
inline constexpr u32 R8G8B8A8_Unorm = 28;
inline constexpr u32 R8G8B8A8_Uint = 30;
inline constexpr u32 R16G16_Uint = 36;
inline constexpr u32 R32_Float = 41;
inline constexpr u32 R32_Uint = 42;
inline constexpr u32 R16_Uint = 57;
inline constexpr u32 A8_Unorm = 65;
inline constexpr u32 BC1_Unorm = 71;
inline constexpr u32 BC2_Unorm = 74;
inline constexpr u32 BC3_Unorm = 77;
inline constexpr u32 B8G8R8A8_Unorm = 87;
inline constexpr u32 BC7_Unorm = 98;
} // namespace Format

namespace Usage {
inline constexpr u32 Default = 0, Immutable = 1, Dynamic = 2, Staging = 3;
}

namespace Bind {
inline constexpr u32 VertexBuffer = 0x1, IndexBuffer = 0x2, ConstantBuffer = 0x4, ShaderResource = 0x8,
                     RenderTarget = 0x20, DepthStencil = 0x40, UnorderedAccess = 0x80;
}

namespace CpuAccess {
inline constexpr u32 Write = 0x10000, Read = 0x20000;
}

namespace Misc {
inline constexpr u32 GenerateMips = 0x1, BufferStructured = 0x40;
}

namespace FeatureLevel {
inline constexpr u32 L10_0 = 0xa000, L10_1 = 0xa100, L11_0 = 0xb000, L11_1 = 0xb100, L12_0 = 0xc000,
                     L12_1 = 0xc100;
}

} // namespace D3D11
