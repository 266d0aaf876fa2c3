#pragma once
// Direct3D 12 itself behind D3D12::Device, as far as the toolchain's d3d12.h reaches: descriptor heaps,
// root-signature serialisation, committed resources with their views, samplers and descriptor copies. The
// rest of the interface (pipelines, queues, fences, command lists, queries, placed and aliased memory)
// answers a failure: it needs the command-list interfaces past ID3D12GraphicsCommandList2 and the memory
// allocator kit, neither of which this toolchain has.

#include "GS/Renderers/DX12/D3D12Api.h"

#include <memory>

namespace D3D12 {

// A device on the default adapter at the given feature level (0xB000 is 11_0); null when it is refused,
// with the result code.
std::unique_ptr<Device> OpenNativeDevice(u32 feature_level, s32& result);

} // namespace D3D12
