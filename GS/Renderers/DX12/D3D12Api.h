#pragma once
// What GSDevice12 asks of Direct3D 12, in our own declarations: the device, descriptor heaps, resources and
// their memory, command lists, the fence, root signatures and pipeline states. The Windows build forwards
// each call to Direct3D 12; everything above it runs on every platform, and the tests drive it through a
// recording device whose fence they signal. Numbers (formats, states, flags) are Direct3D's own.
//
// Objects are counted: a shared pointer is one reference, and releasing the last gives the object back.

#include "GS/Renderers/DX11/D3DCompileHLSL.h"
#include "GS/Renderers/DX11/D3DTFXSelectors.h"
#include "common/Types.h"

#include <array>
#include <optional>
#include <string_view>
#include <memory>
#include <string>
#include <vector>

namespace D3D12 {

// Result codes as Direct3D gives them; below zero is a failure.
inline constexpr s32 kOk = 0;
inline constexpr s32 kOutOfMemory = static_cast<s32>(0x8007000Eu);
inline constexpr s32 kFail = static_cast<s32>(0x80004005u);
inline constexpr s32 kDeviceRemoved = static_cast<s32>(0x887A0005u);

enum class DescriptorHeapType : u8 { CbvSrvUav = 0, Sampler = 1, Rtv = 2, Dsv = 3 };

class DescriptorHeap {
public:
    virtual ~DescriptorHeap() = default;
    virtual u64 CpuStart() const = 0;
    // 0 for a heap that is not shader visible.
    virtual u64 GpuStart() const = 0;
};

enum class HeapKind : u8 { Default = 1, Upload = 2, Readback = 3 };

namespace ResourceFlag {
inline constexpr u32 None = 0, AllowRenderTarget = 0x1, AllowDepthStencil = 0x2, AllowUnorderedAccess = 0x4,
                     AllowSimultaneousAccess = 0x20;
}
namespace HeapFlag {
inline constexpr u32 None = 0, AllowOnlyRtDsTextures = 0x84;
}
enum class Dimension : u8 { Buffer = 1, Texture2D = 3 };
enum class TextureLayout : u8 { Unknown = 0, RowMajor = 1, UndefinedSwizzle64KB = 2 };

struct ResourceDesc {
    Dimension dimension = Dimension::Buffer;
    u64 alignment = 0;
    u64 width = 0;
    u32 height = 1;
    u16 depth_or_array_size = 1;
    u16 mip_levels = 1;
    u32 format = 0;
    u32 sample_count = 1, sample_quality = 0;
    TextureLayout layout = TextureLayout::RowMajor;
    u32 flags = ResourceFlag::None;
    bool operator==(const ResourceDesc&) const = default;
};

// A plain buffer of that many bytes.
inline ResourceDesc BufferDesc(u64 size) {
    ResourceDesc d;
    d.width = size;
    return d;
}

// Legacy resource states (D3D12_RESOURCE_STATES).
namespace State {
inline constexpr u32 Common = 0, VertexAndConstantBuffer = 0x1, IndexBuffer = 0x2, RenderTarget = 0x4,
                     UnorderedAccess = 0x8, DepthWrite = 0x10, DepthRead = 0x20, NonPixelShaderResource = 0x40,
                     PixelShaderResource = 0x80, CopyDest = 0x400, CopySource = 0x800, GenericRead = 0xAC3;
}
// Enhanced-barrier layouts (D3D12_BARRIER_LAYOUT); Undefined is 0xFFFFFFFF.
namespace Layout {
inline constexpr u32 Undefined = 0xFFFFFFFFu, Common = 0, Present = 0, GenericRead = 1, RenderTarget = 2,
                     UnorderedAccess = 3, DepthStencilWrite = 4, DepthStencilRead = 5, ShaderResource = 6,
                     CopySource = 7, CopyDest = 8, DirectQueueCommon = 0x12, DirectQueueGenericRead = 0x13,
                     DirectQueueUnorderedAccess = 0x14, DirectQueueShaderResource = 0x15,
                     DirectQueueCopySource = 0x16, DirectQueueCopyDest = 0x17;
}
// Enhanced-barrier access bits (D3D12_BARRIER_ACCESS); NoAccess is 0x80000000.
namespace Access {
inline constexpr u32 Common = 0, VertexBuffer = 0x1, ConstantBuffer = 0x2, IndexBuffer = 0x4, RenderTarget = 0x8,
                     UnorderedAccess = 0x10, DepthStencilWrite = 0x20, DepthStencilRead = 0x40,
                     ShaderResource = 0x80, CopyDest = 0x400, CopySource = 0x800, NoAccess = 0x80000000u;
}
// Enhanced-barrier synchronisation scopes (D3D12_BARRIER_SYNC).
namespace Sync {
inline constexpr u32 None = 0, All = 0x1, Draw = 0x2, IndexInput = 0x4, VertexShading = 0x8,
                     PixelShading = 0x10, DepthStencil = 0x20, RenderTarget = 0x40, ComputeShading = 0x80,
                     Copy = 0x400, ClearUnorderedAccessView = 0x800000;
}

// How a resource is made: which heap, committed or placed by the allocator, and its first state (legacy)
// or layout (enhanced barriers).
struct ResourceCreation {
    HeapKind heap = HeapKind::Default;
    bool committed = false;
    bool within_budget = false;
    u32 heap_flags = HeapFlag::None;
    bool enhanced = false;
    u32 initial_state = State::Common;      // legacy
    u32 initial_layout = Layout::Undefined; // enhanced
    bool has_clear_value = false;
    u32 clear_format = 0;
};

class Resource {
public:
    virtual ~Resource() = default;
    virtual const ResourceDesc& Desc() const = 0;
    virtual u64 GpuAddress() const = 0;
    // Subresource 0 with an empty read range; null (with the result) on failure.
    virtual void* Map(s32& result) = 0;
    // Written range [begin, end); begin == end says nothing was written.
    virtual void Unmap(u64 written_begin, u64 written_end) = 0;
};
using ResourcePtr = std::shared_ptr<Resource>;

// A block of allocator memory that resources can be placed on (the aliased pair of a simultaneous-access
// target); the block lives while any of them does.
class Allocation {
public:
    virtual ~Allocation() = default;
    virtual u64 Size() const = 0;
};
using AllocationPtr = std::shared_ptr<Allocation>;

// The memory allocator: every buffer and texture of the device comes from it.
class Allocator {
public:
    virtual ~Allocator() = default;
    virtual ResourcePtr CreateResource(const ResourceCreation& how, const ResourceDesc& desc, s32& result) = 0;
    virtual AllocationPtr AllocateMemory(u64 size, u64 alignment, u32 heap_flags, s32& result) = 0;
    virtual ResourcePtr CreateAliasingResource(const AllocationPtr& memory, u64 offset, const ResourceDesc& desc,
                                               u32 initial_state, bool has_clear_value, u32 clear_format,
                                               s32& result) = 0;
    virtual void SetCurrentFrameIndex(u32 index) = 0;
};

// Shader bytecode as Direct3D takes it.
struct ShaderBytecode {
    const void* code = nullptr;
    size_t length = 0;
};

// The three state blocks of a graphics pipeline keep Direct3D's layouts: the pipeline cache hashes their
// bytes, so every pad byte is named and zeroed.
struct RenderTargetBlendDesc {
    s32 blend_enable = 0, logic_op_enable = 0;
    u32 src_blend = 0, dest_blend = 0, blend_op = 0, src_blend_alpha = 0, dest_blend_alpha = 0,
        blend_op_alpha = 0, logic_op = 0;
    u8 write_mask = 0;
    u8 pad[3] = {};
    bool operator==(const RenderTargetBlendDesc&) const = default;
};
static_assert(sizeof(RenderTargetBlendDesc) == 40);
struct BlendDesc {
    s32 alpha_to_coverage_enable = 0, independent_blend_enable = 0;
    std::array<RenderTargetBlendDesc, 8> render_target{};
    bool operator==(const BlendDesc&) const = default;
};
static_assert(sizeof(BlendDesc) == 328);
struct RasterizerDesc {
    u32 fill_mode = 0, cull_mode = 0;
    s32 front_counter_clockwise = 0, depth_bias = 0;
    float depth_bias_clamp = 0, slope_scaled_depth_bias = 0;
    s32 depth_clip_enable = 0, multisample_enable = 0, antialiased_line_enable = 0;
    u32 forced_sample_count = 0, conservative_raster = 0;
    bool operator==(const RasterizerDesc&) const = default;
};
static_assert(sizeof(RasterizerDesc) == 44);
struct StencilOpDesc {
    u32 fail_op = 0, depth_fail_op = 0, pass_op = 0, func = 0;
    bool operator==(const StencilOpDesc&) const = default;
};
struct DepthStencilDesc {
    s32 depth_enable = 0;
    u32 depth_write_mask = 0, depth_func = 0;
    s32 stencil_enable = 0;
    u8 stencil_read_mask = 0, stencil_write_mask = 0;
    u8 pad[2] = {};
    StencilOpDesc front_face, back_face;
    bool operator==(const DepthStencilDesc&) const = default;
};
static_assert(sizeof(DepthStencilDesc) == 52);

struct InputElementDesc {
    const char* semantic_name = nullptr;
    u32 semantic_index = 0, format = 0, input_slot = 0, aligned_byte_offset = 0, input_slot_class = 0,
        instance_data_step_rate = 0;
};

// Numbers of the pipeline fields.
namespace Blend {
inline constexpr u32 Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6,
                     DestAlpha = 7, InvDestAlpha = 8, DestColor = 9, InvDestColor = 10, BlendFactor = 14,
                     InvBlendFactor = 15, Src1Color = 16, InvSrc1Color = 17, Src1Alpha = 18, InvSrc1Alpha = 19;
inline constexpr u32 OpAdd = 1, OpSubtract = 2, OpRevSubtract = 3, OpMin = 4, OpMax = 5;
inline constexpr u32 LogicOpNoop = 4;
} // namespace Blend
namespace Fill {
inline constexpr u32 Wireframe = 2, Solid = 3;
}
namespace Cull {
inline constexpr u32 None = 1, Front = 2, Back = 3;
}
namespace Compare {
inline constexpr u32 Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7,
                     Always = 8;
}
namespace StencilOp {
inline constexpr u32 Keep = 1, Zero = 2, Replace = 3;
}
namespace DepthWriteMask {
inline constexpr u32 Zero = 0, All = 1;
}
enum class TopologyType : u32 { Undefined = 0, Point = 1, Line = 2, Triangle = 3, Patch = 4 };

class RootSignature {
public:
    virtual ~RootSignature() = default;
};
using RootSignaturePtr = std::shared_ptr<RootSignature>;

class PipelineState {
public:
    virtual ~PipelineState() = default;
    // The driver's compiled form for the pipeline cache; false with the result when it has none.
    virtual bool GetCachedBlob(std::vector<u8>& out, s32& result) = 0;
};
using PipelineStatePtr = std::shared_ptr<PipelineState>;

struct GraphicsPipelineDesc {
    RootSignature* root_signature = nullptr;
    ShaderBytecode vs, ps, ds, hs, gs;
    BlendDesc blend_state;
    u32 sample_mask = 0;
    RasterizerDesc rasterizer_state;
    DepthStencilDesc depth_stencil_state;
    const InputElementDesc* input_elements = nullptr;
    u32 num_input_elements = 0;
    u32 ib_strip_cut_value = 0;
    TopologyType primitive_topology_type = TopologyType::Undefined;
    u32 num_render_targets = 0;
    std::array<u32, 8> rtv_formats{};
    u32 dsv_format = 0;
    u32 sample_count = 0, sample_quality = 0;
    u32 node_mask = 0;
    ShaderBytecode cached_pso;
    u32 flags = 0;
};

struct ComputePipelineDesc {
    RootSignature* root_signature = nullptr;
    ShaderBytecode cs;
    u32 node_mask = 0;
    ShaderBytecode cached_pso;
    u32 flags = 0;
};

// Root signature description, version 1.
enum class RangeType : u32 { Srv = 0, Uav = 1, Cbv = 2, Sampler = 3 };
inline constexpr u32 kDescriptorRangeOffsetAppend = 0xFFFFFFFFu;
struct DescriptorRange {
    RangeType range_type = RangeType::Srv;
    u32 num_descriptors = 0, base_shader_register = 0, register_space = 0,
        offset_in_descriptors_from_table_start = 0;
};
enum class RootParameterType : u32 { DescriptorTable = 0, Constants32Bit = 1, Cbv = 2, Srv = 3, Uav = 4 };
enum class ShaderVisibility : u32 { All = 0, Vertex = 1, Hull = 2, Domain = 3, Geometry = 4, Pixel = 5 };
struct RootParameter {
    RootParameterType type = RootParameterType::DescriptorTable;
    // Descriptor table.
    u32 num_ranges = 0;
    const DescriptorRange* ranges = nullptr;
    // Constants and root descriptors.
    u32 shader_register = 0, register_space = 0, num_32bit_values = 0;
    ShaderVisibility visibility = ShaderVisibility::All;
};
namespace RootSignatureFlag {
inline constexpr u32 None = 0, AllowInputAssemblerInputLayout = 0x1;
}
struct RootSignatureDesc {
    u32 num_parameters = 0;
    const RootParameter* parameters = nullptr;
    u32 num_static_samplers = 0;
    u32 flags = RootSignatureFlag::None;
};

// A submission target; the fence is signalled by the queue after the lists before it.
class Fence {
public:
    virtual ~Fence() = default;
    virtual u64 GetCompletedValue() = 0;
    // Blocks until the fence reaches value; false when the device is lost or the wait cannot be set up, so
    // that nothing waits for a value that will never come.
    virtual bool WaitForValue(u64 value) = 0;
};

class CommandList;

class CommandAllocator {
public:
    virtual ~CommandAllocator() = default;
    virtual s32 Reset() = 0;
};

enum class QueryHeapType : u32 { Timestamp = 1, PipelineStatistics = 2 };
enum class QueryType : u32 { Timestamp = 2, PipelineStatistics = 3 };
class QueryHeap {
public:
    virtual ~QueryHeap() = default;
};

// The fields of D3D12_QUERY_DATA_PIPELINE_STATISTICS, 88 bytes.
struct PipelineStatistics {
    u64 ia_vertices, ia_primitives, vs_invocations, gs_invocations, gs_primitives, c_invocations, c_primitives,
        ps_invocations, hs_invocations, ds_invocations, cs_invocations;
};
static_assert(sizeof(PipelineStatistics) == 88);

class CommandQueue {
public:
    virtual ~CommandQueue() = default;
    virtual void ExecuteCommandList(CommandList* list) = 0;
    virtual s32 Signal(Fence* fence, u64 value) = 0;
    virtual s32 GetTimestampFrequency(u64& frequency) = 0;
};

class Device {
public:
    virtual ~Device() = default;

    virtual std::unique_ptr<DescriptorHeap> CreateDescriptorHeap(DescriptorHeapType type, u32 count,
                                                                 bool shader_visible, s32& result) = 0;
    virtual u32 GetDescriptorHandleIncrementSize(DescriptorHeapType type) = 0;

    virtual Allocator& GetAllocator() = 0;

    // D3D12SerializeRootSignature then CreateRootSignature; the serialiser's error text when it fails.
    virtual s32 SerializeRootSignature(const RootSignatureDesc& desc, std::vector<u8>& blob,
                                       std::string& error_text) = 0;
    virtual RootSignaturePtr CreateRootSignature(const std::vector<u8>& blob, s32& result) = 0;
    virtual PipelineStatePtr CreateGraphicsPipelineState(const GraphicsPipelineDesc& desc, s32& result) = 0;
    virtual PipelineStatePtr CreateComputePipelineState(const ComputePipelineDesc& desc, s32& result) = 0;

    virtual std::unique_ptr<CommandQueue> CreateCommandQueue(s32& result) = 0;
    virtual std::unique_ptr<Fence> CreateFence(u64 initial_value, s32& result) = 0;
    virtual std::unique_ptr<CommandAllocator> CreateCommandAllocator(s32& result) = 0;
    // A closed-on-demand direct list on the allocator; with enhanced barriers the newest list interface.
    virtual std::unique_ptr<CommandList> CreateCommandList(CommandAllocator* allocator, bool enhanced,
                                                           s32& result) = 0;
    virtual std::unique_ptr<QueryHeap> CreateQueryHeap(QueryHeapType type, u32 count, s32& result) = 0;

    // Views written into a descriptor of a heap. A shader-resource view shows `levels` levels from
    // most_detailed_level (all levels from 0 when levels is 0xFFFFFFFF).
    virtual void CreateShaderResourceView(Resource* resource, u32 format, u32 most_detailed_level, u32 levels,
                                          u64 cpu_handle) = 0;
    virtual void CreateRenderTargetView(Resource* resource, u32 format, u32 level, u64 cpu_handle) = 0;
    virtual void CreateDepthStencilView(Resource* resource, u32 format, bool read_only_depth, u64 cpu_handle) = 0;
    virtual void CreateUnorderedAccessView(Resource* resource, u32 format, u64 cpu_handle) = 0;
    // The sampler description both Direct3D devices share: its numbers are D3D12_SAMPLER_DESC's.
    virtual void CreateSampler(const D3D::SamplerDesc& desc, u64 cpu_handle) = 0;
    virtual void CopyDescriptorsSimple(u64 dst_cpu_handle, u64 src_cpu_handle, DescriptorHeapType type) = 0;
    // Size and alignment of a texture placed by the allocator.
    virtual void GetResourceAllocationInfo(const ResourceDesc& desc, u64& size, u64& alignment) = 0;
};

// A copy location: a subresource of a texture, or a placed footprint of a buffer.
struct CopyLocation {
    Resource* resource = nullptr;
    bool footprint = false;
    u32 subresource = 0;
    u64 offset = 0;
    u32 format = 0, width = 0, height = 0, depth = 1, row_pitch = 0;
    bool operator==(const CopyLocation&) const = default;
};
struct Box {
    u32 left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 1;
    bool operator==(const Box&) const = default;
};
// A rectangle of a target in pixels, right and bottom exclusive.
struct Rect {
    s32 left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};
namespace ClearFlag {
inline constexpr u32 Depth = 0x1, Stencil = 0x2;
}

// Render-pass accesses (D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE, D3D12_RENDER_PASS_ENDING_ACCESS_TYPE).
enum class BeginAccess : u8 { Discard = 0, Preserve = 1, Clear = 2, NoAccess = 3 };
enum class EndAccess : u8 { Discard = 0, Preserve = 1, Resolve = 2, NoAccess = 3 };
struct RenderPassDesc {
    u64 rtv = 0; // 0: no colour target
    BeginAccess colour_begin = BeginAccess::NoAccess;
    EndAccess colour_end = EndAccess::NoAccess;
    u32 clear_format = 0;
    std::array<float, 4> clear_colour{};
    u64 rtv2 = 0; // a second colour target, preserved
    u64 dsv = 0;
    BeginAccess depth_begin = BeginAccess::NoAccess, stencil_begin = BeginAccess::NoAccess;
    EndAccess depth_end = EndAccess::NoAccess, stencil_end = EndAccess::NoAccess;
    u32 depth_format = 0;
    float clear_depth = 0;
    u8 clear_stencil = 0;
    bool read_only_depth = false;
};

// D3D_PRIMITIVE_TOPOLOGY.
namespace Topology {
inline constexpr u32 PointList = 1, LineList = 2, TriangleList = 4, TriangleStrip = 5;
}

// One legacy barrier: a transition of a subresource (0xFFFFFFFF all), an aliasing barrier or a UAV barrier.
inline constexpr u32 kAllSubresources = 0xFFFFFFFFu;
struct ResourceBarrier {
    enum class Kind : u8 { Transition = 0, Aliasing = 1, Uav = 2 };
    Kind kind = Kind::Transition;
    Resource* resource = nullptr;
    u32 subresource = kAllSubresources;
    u32 state_before = State::Common, state_after = State::Common;
    bool operator==(const ResourceBarrier&) const = default;
};

// One enhanced texture barrier. The range is either one subresource index (num_mip_levels 0, index
// 0xFFFFFFFF for all) or mip levels x planes.
struct TextureBarrier {
    u32 sync_before = Sync::None, sync_after = Sync::None;
    u32 access_before = Access::NoAccess, access_after = Access::NoAccess;
    u32 layout_before = Layout::Undefined, layout_after = Layout::Undefined;
    Resource* resource = nullptr;
    u32 index_or_first_mip = kAllSubresources, num_mip_levels = 0, first_array_slice = 0, num_array_slices = 0,
        first_plane = 0, num_planes = 0;
    bool operator==(const TextureBarrier&) const = default;
};

struct BufferBarrier {
    u32 sync_before = Sync::None, sync_after = Sync::None;
    u32 access_before = Access::NoAccess, access_after = Access::NoAccess;
    Resource* resource = nullptr;
    u64 offset = 0, size = 0;
};

class CommandList {
public:
    virtual ~CommandList() = default;
    virtual s32 Close() = 0;
    virtual s32 Reset(CommandAllocator* allocator) = 0;
    virtual void CopyBufferRegion(Resource* dst, u64 dst_offset, Resource* src, u64 src_offset, u64 bytes) = 0;
    virtual void ResourceBarrier(const D3D12::ResourceBarrier& barrier) = 0;
    virtual void Barrier(const TextureBarrier* barriers, u32 count) = 0;
    virtual void Barrier(const BufferBarrier& barrier) = 0;
    virtual void BeginQuery(QueryHeap* heap, QueryType type, u32 index) = 0;
    virtual void EndQuery(QueryHeap* heap, QueryType type, u32 index) = 0;
    virtual void ResolveQueryData(QueryHeap* heap, QueryType type, u32 start, u32 count, Resource* dst,
                                  u64 offset) = 0;
    virtual void SetDescriptorHeaps(DescriptorHeap* cbv_srv_uav, DescriptorHeap* sampler) = 0;
    virtual void CopyTextureRegion(const CopyLocation& dst, u32 x, u32 y, u32 z, const CopyLocation& src,
                                   const Box* box) = 0;
    virtual void CopyResource(Resource* dst, Resource* src) = 0;
    virtual void ClearRenderTargetView(u64 cpu_handle, const std::array<float, 4>& colour) = 0;
    // The whole view, or only the rectangle when one is given.
    virtual void ClearDepthStencilView(u64 cpu_handle, u32 flags, float depth, u8 stencil, const Rect* rect) = 0;
    virtual void DiscardResource(Resource* resource, u32 subresource) = 0;
    virtual void EndRenderPass() = 0;
    // Up to two colour targets and a depth target (0 for none) by their CPU descriptors.
    virtual void OMSetRenderTargets(u32 count, const u64* rtvs, u64 dsv) = 0;
    virtual void RSSetViewport(float x, float y, float width, float height, float min_depth, float max_depth) = 0;
    virtual void RSSetScissorRect(s32 left, s32 top, s32 right, s32 bottom) = 0;
    virtual void BeginRenderPass(const RenderPassDesc& desc) = 0;
    virtual void IASetVertexBuffer(u64 gpu_address, u32 size, u32 stride) = 0;
    virtual void IASetIndexBuffer(u64 gpu_address, u32 size, u32 format) = 0;
    virtual void IASetPrimitiveTopology(u32 topology) = 0;
    virtual void SetPipelineState(PipelineState* pipeline) = 0;
    virtual void SetGraphicsRootSignature(RootSignature* rs) = 0;
    virtual void SetComputeRootSignature(RootSignature* rs) = 0;
    virtual void SetGraphicsRoot32BitConstants(u32 parameter, u32 count, const void* data, u32 offset) = 0;
    virtual void SetComputeRoot32BitConstants(u32 parameter, u32 count, const void* data, u32 offset) = 0;
    virtual void SetGraphicsRootDescriptorTable(u32 parameter, u64 gpu_handle) = 0;
    virtual void SetComputeRootDescriptorTable(u32 parameter, u64 gpu_handle) = 0;
    virtual void SetGraphicsRootConstantBufferView(u32 parameter, u64 gpu_address) = 0;
    virtual void SetGraphicsRootShaderResourceView(u32 parameter, u64 gpu_address) = 0;
    virtual void OMSetBlendFactor(const std::array<float, 4>& factor) = 0;
    virtual void OMSetStencilRef(u32 ref) = 0;
    virtual void DrawInstanced(u32 vertices, u32 instances, u32 start_vertex, u32 start_instance) = 0;
    virtual void DrawIndexedInstanced(u32 indices, u32 instances, u32 start_index, s32 base_vertex,
                                      u32 start_instance) = 0;
    virtual void Dispatch(u32 x, u32 y, u32 z) = 0;
};

// The window's flip-model swap chain on the device's queue, its buffers as resources.
class SwapChain {
public:
    virtual ~SwapChain() = default;
    // Windowed for the window handle at its client size; false when DXGI refuses.
    virtual bool Create(void* window, u32 buffer_count, bool allow_tearing) = 0;
    virtual void Destroy() = 0;
    virtual bool Exists() const = 0;
    virtual u32 BufferCount() const = 0;
    virtual u32 Width() const = 0;
    virtual u32 Height() const = 0;
    // Buffer i; null with the result on failure.
    virtual ResourcePtr GetBuffer(u32 index, s32& result) = 0;
    virtual s32 Present(u32 sync_interval, bool allow_tearing) = 0;
    virtual s32 ResizeBuffers(u32 width, u32 height, bool allow_tearing) = 0;
};

// The adapter as the driver information names it.
struct AdapterFacts {
    u32 vendor_id = 0, device_id = 0;
    std::string description;
    std::string driver_version; // empty when the registry names none
};

// What creation opened: the device at the level it was created at, on the named or the default adapter.
struct OpenedDevice {
    std::unique_ptr<Device> device; // null when creation failed (logged)
    u32 vendor_id = 0;
    u32 feature_level = 0;
    std::string adapter_display_name;
    bool has_adapter_facts = false;
    AdapterFacts adapter;
};

// The answers of the feature queries of creation.
struct DeviceFeatures {
    bool programmable_sample_positions = false;
    bool allow_tearing = false;
    bool uma = false, cache_coherent_uma = false;
    bool casting_fully_typed_formats = false;
    bool enhanced_barriers_known = true; // false when the query itself failed
    s32 enhanced_barriers_result = 0;
    bool enhanced_barriers = false;
    bool rovs = false;
    bool rov_formats_typed_uav = false; // the ordered-access formats take typed unordered access
    bool bc1_3 = false, bc7 = false;
    bool tight_alignment = false;
};

class Platform {
public:
    virtual ~Platform() = default;
    // Factory, adapter, the bundled runtime, the debug layer and D3D12CreateDevice (12_0 at least on the
    // vendors that need it, else 11_0).
    virtual OpenedDevice OpenDevice(std::string_view adapter_name, bool debug) = 0;
    virtual DeviceFeatures QueryFeatures(Device& device) = 0;
    virtual std::unique_ptr<SwapChain> MakeSwapChain(Device& device, CommandQueue& queue) = 0;
    virtual D3D::HLSLCompiler Compiler() = 0;
    virtual std::optional<std::string> ReadShaderSource(std::string_view name) = 0;
};

} // namespace D3D12
