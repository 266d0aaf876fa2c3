/*
 * Implements the renderer's Device and Allocator interfaces on a real ID3D12Device.
 * OpenNativeDevice creates the device and hands it to a NativeDevice, whose methods translate the
 * program's descriptions into Direct3D structures, make the call and wrap the returned COM object
 * in a class that owns it. Descriptor heaps, views, samplers, root signatures and committed
 * resources are served this way. Queues, fences, command lists, query heaps, pipelines and placed
 * memory are refused through one helper with kFail and null. Failures travel as the HRESULT in
 * result beside a null pointer.
 */
#include "GS/Renderers/DX12/D3D12NativeDevice_win32.h"

#include "common/Console.h"

// The toolchain's interfaces return structures through a hidden pointer unless told to say so.
#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#include <windows.h>
#include <d3d12.h>

#include <cstring>

namespace D3D12 {
namespace {

// COM objects are counted, so the owner gives back its reference with Release instead of deleting.
template <typename T> struct Releaser {
    void operator()(T* p) const {
        if (p) p->Release();
    }
};
// Takes over the reference a Create call returned and adds none of its own: a raw pointer may be
// put into one Com only.
template <typename T> using Com = std::unique_ptr<T, Releaser<T>>;

// Reads the heap's start addresses once, as they stay fixed for the heap's life; the descriptor
// managers compute slot addresses from them.
class NativeHeap final : public DescriptorHeap {
public:
    explicit NativeHeap(ID3D12DescriptorHeap* heap, bool shader_visible) : m_heap(heap) {
        D3D12_CPU_DESCRIPTOR_HANDLE cpu;
        // With the explicit aggregate form the method fills the structure passed in and returns a
        // pointer to it, hence the arrow.
        m_cpu = m_heap->GetCPUDescriptorHandleForHeapStart(&cpu)->ptr;
        // Direct3D gives a GPU address only for a shader-visible heap. For others m_gpu stays 0,
        // the value D3D12DescriptorHandle uses for the same case.
        if (shader_visible) {
            D3D12_GPU_DESCRIPTOR_HANDLE gpu;
            m_gpu = m_heap->GetGPUDescriptorHandleForHeapStart(&gpu)->ptr;
        }
    }
    u64 CpuStart() const override { return m_cpu; }
    u64 GpuStart() const override { return m_gpu; }

private:
    Com<ID3D12DescriptorHeap> m_heap;
    u64 m_cpu = 0, m_gpu = 0;
};

// Owns the resource and keeps the description it was asked for; Desc() returns that copy, without
// values the runtime may have chosen for fields left at 0.
class NativeResource final : public Resource {
public:
    NativeResource(ID3D12Resource* r, const ResourceDesc& desc) : m_resource(r), m_desc(desc) {}
    const ResourceDesc& Desc() const override { return m_desc; }
    u64 GpuAddress() const override {
        // Only buffers have a GPU virtual address; a texture is reached through descriptors and
        // answers 0.
        return m_desc.dimension == Dimension::Buffer ? m_resource->GetGPUVirtualAddress() : 0;
    }
    void* Map(s32& result) override {
        const D3D12_RANGE none = {0, 0};
        void* p = nullptr;
        result = m_resource->Map(0, &none, &p);
        return SUCCEEDED(result) ? p : nullptr;
    }
    // Begin and end are byte offsets of what the CPU wrote, end excluded: (256, 512) reports 256
    // bytes, while (0, 0) reports that nothing was written, as the query readback does.
    void Unmap(u64 begin, u64 end) override {
        const D3D12_RANGE written = {static_cast<SIZE_T>(begin), static_cast<SIZE_T>(end)};
        m_resource->Unmap(0, &written);
    }
    ID3D12Resource* Native() const { return m_resource.get(); }

private:
    Com<ID3D12Resource> m_resource;
    ResourceDesc m_desc;
};

class NativeRootSignature final : public RootSignature {
public:
    explicit NativeRootSignature(ID3D12RootSignature* rs) : m_rs(rs) {}

private:
    Com<ID3D12RootSignature> m_rs;
};

// The cast is unchecked: it holds only for resources made by this device's CreateResource. Null
// stays null, which Direct3D accepts in the view calls below and turns into a null descriptor.
ID3D12Resource* native(Resource* r) {
    return r ? static_cast<NativeResource*>(r)->Native() : nullptr;
}

// The enumerations are cast by number, here and in the methods below, so their values must equal
// Direct3D's; a differing one would compile and describe something else.
D3D12_RESOURCE_DESC native_desc(const ResourceDesc& d) {
    D3D12_RESOURCE_DESC n = {};
    n.Dimension = static_cast<D3D12_RESOURCE_DIMENSION>(d.dimension);
    n.Alignment = d.alignment;
    n.Width = d.width;
    n.Height = d.height;
    n.DepthOrArraySize = d.depth_or_array_size;
    n.MipLevels = d.mip_levels;
    n.Format = static_cast<DXGI_FORMAT>(d.format);
    n.SampleDesc = {d.sample_count, d.sample_quality};
    n.Layout = static_cast<D3D12_TEXTURE_LAYOUT>(d.layout);
    n.Flags = static_cast<D3D12_RESOURCE_FLAGS>(d.flags);
    return n;
}

D3D12_SHADER_VISIBILITY native_visibility(ShaderVisibility v) {
    return static_cast<D3D12_SHADER_VISIBILITY>(v);
}

// Device and allocator are one object: GetAllocator returns the device itself, so that reference
// is valid exactly as long as the device.
class NativeDevice final : public Device, public Allocator {
public:
    explicit NativeDevice(ID3D12Device* device) : m_device(device) {}

    std::unique_ptr<DescriptorHeap> CreateDescriptorHeap(DescriptorHeapType type, u32 count, bool shader_visible,
                                                         s32& result) override {
        const D3D12_DESCRIPTOR_HEAP_DESC desc = {
            static_cast<D3D12_DESCRIPTOR_HEAP_TYPE>(type), count,
            shader_visible ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE : D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
        ID3D12DescriptorHeap* heap = nullptr;
        result = m_device->CreateDescriptorHeap(&desc, __uuidof(ID3D12DescriptorHeap), reinterpret_cast<void**>(&heap));
        if (FAILED(result)) return nullptr;
        // The wrapper is told the visibility because it may ask for the GPU start address only
        // when the heap was created shader visible.
        return std::make_unique<NativeHeap>(heap, shader_visible);
    }
    u32 GetDescriptorHandleIncrementSize(DescriptorHeapType type) override {
        return m_device->GetDescriptorHandleIncrementSize(static_cast<D3D12_DESCRIPTOR_HEAP_TYPE>(type));
    }
    Allocator& GetAllocator() override { return *this; }

    s32 SerializeRootSignature(const RootSignatureDesc& desc, std::vector<u8>& blob, std::string& error_text) override {
        // Our parameters and ranges in Direct3D's layout; the ranges of all tables in one array.
        std::vector<D3D12_ROOT_PARAMETER> params(desc.num_parameters);
        size_t total_ranges = 0;
        for (u32 i = 0; i < desc.num_parameters; i++)
            if (desc.parameters[i].type == RootParameterType::DescriptorTable)
                total_ranges += desc.parameters[i].num_ranges;
        // Sized in full before any pointer into it is taken: each table's pDescriptorRanges points
        // inside this vector, and growing it later would move the storage and leave those pointers
        // dangling.
        std::vector<D3D12_DESCRIPTOR_RANGE> ranges(total_ranges);
        size_t next_range = 0;
        for (u32 i = 0; i < desc.num_parameters; i++) {
            const RootParameter& p = desc.parameters[i];
            D3D12_ROOT_PARAMETER& n = params[i];
            n.ParameterType = static_cast<D3D12_ROOT_PARAMETER_TYPE>(p.type);
            n.ShaderVisibility = native_visibility(p.visibility);
            switch (p.type) {
            case RootParameterType::DescriptorTable:
                n.DescriptorTable.NumDescriptorRanges = p.num_ranges;
                // Tables lie one after another: with tables of 2 and 3 ranges the vector holds 5,
                // the first table points at element 0 and the second at element 2.
                n.DescriptorTable.pDescriptorRanges = ranges.data() + next_range;
                for (u32 r = 0; r < p.num_ranges; r++) {
                    const DescriptorRange& s = p.ranges[r];
                    ranges[next_range++] = {static_cast<D3D12_DESCRIPTOR_RANGE_TYPE>(s.range_type), s.num_descriptors,
                                            s.base_shader_register, s.register_space,
                                            s.offset_in_descriptors_from_table_start};
                }
                break;
            // Direct3D keeps the three parameter kinds in a union, so each case fills only the
            // member that belongs to its type.
            case RootParameterType::Constants32Bit:
                n.Constants = {p.shader_register, p.register_space, p.num_32bit_values};
                break;
            // What remains are the root constant-buffer, shader-resource and unordered-access
            // descriptors, which all need just a register and a space.
            default: n.Descriptor = {p.shader_register, p.register_space}; break;
            }
        }
        // Zeroed first, so the signature has no static samplers. The description points into
        // params and ranges, which live until the function returns.
        D3D12_ROOT_SIGNATURE_DESC n = {};
        n.NumParameters = desc.num_parameters;
        n.pParameters = params.data();
        n.Flags = static_cast<D3D12_ROOT_SIGNATURE_FLAGS>(desc.flags);
        ID3DBlob* out = nullptr;
        ID3DBlob* error = nullptr;
        const HRESULT hr = D3D12SerializeRootSignature(&n, D3D_ROOT_SIGNATURE_VERSION_1, &out, &error);
        // Both blobs are owned from here on, so each return below releases them.
        Com<ID3DBlob> out_owner(out), error_owner(error);
        if (error)
            error_text.assign(static_cast<const char*>(error->GetBufferPointer()), error->GetBufferSize());
        // The message is copied out before this return, so the caller gets it along with the code;
        // out may be read only after success.
        if (FAILED(hr)) return hr;
        const u8* bytes = static_cast<const u8*>(out->GetBufferPointer());
        blob.assign(bytes, bytes + out->GetBufferSize());
        return kOk;
    }
    RootSignaturePtr CreateRootSignature(const std::vector<u8>& blob, s32& result) override {
        ID3D12RootSignature* rs = nullptr;
        result = m_device->CreateRootSignature(0, blob.data(), blob.size(), __uuidof(ID3D12RootSignature),
                                               reinterpret_cast<void**>(&rs));
        if (FAILED(result)) return nullptr;
        return std::make_shared<NativeRootSignature>(rs);
    }
    PipelineStatePtr CreateGraphicsPipelineState(const GraphicsPipelineDesc&, s32& result) override {
        return unavailable(result);
    }
    PipelineStatePtr CreateComputePipelineState(const ComputePipelineDesc&, s32& result) override {
        return unavailable(result);
    }

    // Committed resources only: placed and aliased memory is the allocator kit's, which is not here.
    ResourcePtr CreateResource(const ResourceCreation& how, const ResourceDesc& desc, s32& result) override {
        // The creation below takes a legacy resource state, so a request for enhanced barriers is
        // refused before any Direct3D call.
        if (how.enhanced) return unavailable(result);
        // For the standard heap types Direct3D demands that page property and memory pool be left
        // unknown; they are chosen only for custom heaps.
        const D3D12_HEAP_PROPERTIES heap = {static_cast<D3D12_HEAP_TYPE>(how.heap), D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                            D3D12_MEMORY_POOL_UNKNOWN, 0, 0};
        const D3D12_RESOURCE_DESC n = native_desc(desc);
        D3D12_CLEAR_VALUE clear = {};
        clear.Format = static_cast<DXGI_FORMAT>(how.clear_format);
        ID3D12Resource* r = nullptr;
        result = m_device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &n,
                                                   static_cast<D3D12_RESOURCE_STATES>(how.initial_state),
                                                   how.has_clear_value ? &clear : nullptr, __uuidof(ID3D12Resource),
                                                   reinterpret_cast<void**>(&r));
        if (FAILED(result)) return nullptr;
        return std::make_shared<NativeResource>(r, desc);
    }
    AllocationPtr AllocateMemory(u64, u64, u32, s32& result) override { return unavailable(result); }
    ResourcePtr CreateAliasingResource(const AllocationPtr&, u64, const ResourceDesc&, u32, bool, u32,
                                       s32& result) override {
        return unavailable(result);
    }
    // Committed resources are created directly and nothing here is kept per frame, so the index
    // that BeginNextFrame reports has no use.
    void SetCurrentFrameIndex(u32) override {}

    std::unique_ptr<CommandQueue> CreateCommandQueue(s32& result) override { return unavailable(result); }
    std::unique_ptr<Fence> CreateFence(u64, s32& result) override { return unavailable(result); }
    std::unique_ptr<CommandAllocator> CreateCommandAllocator(s32& result) override { return unavailable(result); }
    std::unique_ptr<CommandList> CreateCommandList(CommandAllocator*, bool, s32& result) override {
        return unavailable(result);
    }
    std::unique_ptr<QueryHeap> CreateQueryHeap(QueryHeapType, u32, s32& result) override {
        return unavailable(result);
    }

    void CreateShaderResourceView(Resource* resource, u32 format, u32 most_detailed_level, u32 levels,
                                  u64 cpu_handle) override {
        D3D12_SHADER_RESOURCE_VIEW_DESC d = {};
        d.Format = static_cast<DXGI_FORMAT>(format);
        d.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        // The identity mapping must be set explicitly: a zeroed field would not hand red, green,
        // blue and alpha through unchanged.
        d.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        // The view covers levels from most_detailed_level on: 2 with a count of 3 shows levels 2,
        // 3 and 4, and the shader sees level 2 as its level 0.
        d.Texture2D.MostDetailedMip = most_detailed_level;
        d.Texture2D.MipLevels = levels;
        m_device->CreateShaderResourceView(native(resource), &d, {static_cast<SIZE_T>(cpu_handle)});
    }
    void CreateRenderTargetView(Resource* resource, u32 format, u32 level, u64 cpu_handle) override {
        D3D12_RENDER_TARGET_VIEW_DESC d = {};
        d.Format = static_cast<DXGI_FORMAT>(format);
        d.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
        // A render target view covers a single level, so drawing into each level of a chain takes
        // a view of its own.
        d.Texture2D.MipSlice = level;
        m_device->CreateRenderTargetView(native(resource), &d, {static_cast<SIZE_T>(cpu_handle)});
    }
    void CreateDepthStencilView(Resource* resource, u32 format, bool read_only_depth, u64 cpu_handle) override {
        D3D12_DEPTH_STENCIL_VIEW_DESC d = {};
        d.Format = static_cast<DXGI_FORMAT>(format);
        d.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2D;
        // A read-only depth view lets the same texture be sampled while it is bound for depth
        // testing. The flag covers depth alone; stencil writes stay possible.
        d.Flags = read_only_depth ? D3D12_DSV_FLAG_READ_ONLY_DEPTH : D3D12_DSV_FLAG_NONE;
        m_device->CreateDepthStencilView(native(resource), &d, {static_cast<SIZE_T>(cpu_handle)});
    }
    void CreateUnorderedAccessView(Resource* resource, u32 format, u64 cpu_handle) override {
        D3D12_UNORDERED_ACCESS_VIEW_DESC d = {};
        d.Format = static_cast<DXGI_FORMAT>(format);
        d.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
        // The null argument is the counter resource, which a texture view does not have. The
        // zeroed description selects level 0.
        m_device->CreateUnorderedAccessView(native(resource), nullptr, &d, {static_cast<SIZE_T>(cpu_handle)});
    }
    // The one place the shared sampler description becomes Direct3D 12's: the numbers are the same.
    void CreateSampler(const D3D::SamplerDesc& s, u64 cpu_handle) override {
        D3D12_SAMPLER_DESC d = {};
        d.Filter = static_cast<D3D12_FILTER>(s.filter);
        d.AddressU = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(s.address_u);
        d.AddressV = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(s.address_v);
        d.AddressW = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(s.address_w);
        d.MipLODBias = s.mip_lod_bias;
        d.MaxAnisotropy = s.max_anisotropy;
        d.ComparisonFunc = static_cast<D3D12_COMPARISON_FUNC>(s.comparison);
        // Copies the four border floats as they are; s.border must hold at least that many bytes.
        std::memcpy(d.BorderColor, s.border.data(), sizeof(d.BorderColor));
        d.MinLOD = s.min_lod;
        d.MaxLOD = s.max_lod;
        m_device->CreateSampler(&d, {static_cast<SIZE_T>(cpu_handle)});
    }
    // Copies one descriptor between CPU addresses. The type must match both heaps, and Direct3D
    // requires the source to lie in a heap that is not shader visible.
    void CopyDescriptorsSimple(u64 dst_cpu_handle, u64 src_cpu_handle, DescriptorHeapType type) override {
        m_device->CopyDescriptorsSimple(1, {static_cast<SIZE_T>(dst_cpu_handle)}, {static_cast<SIZE_T>(src_cpu_handle)},
                                        static_cast<D3D12_DESCRIPTOR_HEAP_TYPE>(type));
    }
    void GetResourceAllocationInfo(const ResourceDesc& desc, u64& size, u64& alignment) override {
        const D3D12_RESOURCE_DESC n = native_desc(desc);
        D3D12_RESOURCE_ALLOCATION_INFO info;
        // Asks about one description with node mask 0; the answer is written to info through the
        // explicit pointer. Direct3D reports an invalid description as a size of UINT64_MAX, which
        // is passed on unchanged.
        m_device->GetResourceAllocationInfo(&info, 0, 1, &n);
        size = info.SizeInBytes;
        alignment = info.Alignment;
    }

private:
    // What these headers cannot reach is refused, never half done.
    static std::nullptr_t unavailable(s32& result) {
        result = kFail;
        return nullptr;
    }

    Com<ID3D12Device> m_device;
};

} // namespace

std::unique_ptr<Device> OpenNativeDevice(u32 feature_level, s32& result) {
    ID3D12Device* device = nullptr;
    // A null adapter selects the system's default one. The level is the number of a
    // D3D_FEATURE_LEVEL, such as 0xB000 for 11_0, and is the minimum the adapter must support.
    result = D3D12CreateDevice(nullptr, static_cast<D3D_FEATURE_LEVEL>(feature_level), __uuidof(ID3D12Device),
                               reinterpret_cast<void**>(&device));
    if (FAILED(result)) {
        LogError("D3D12: D3D12CreateDevice() failed: %08X", static_cast<u32>(result));
        return nullptr;
    }
    // The wrapper takes over the only reference held here; the device is released when it and all
    // objects created from it are gone.
    return std::make_unique<NativeDevice>(device);
}

} // namespace D3D12
