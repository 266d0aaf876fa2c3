/*
 * Stands in for the graphics device: creation calls return small fake objects and store the
 * descriptions they were given, so tests can inspect them afterwards. Several calls count
 * themselves and compare the count with a chosen index; on a match they set an error result,
 * return null and record nothing. The counters advance on failure too, so a retry is a new call
 * with the next number. Lists and resources stay reachable through the device, while heaps and
 * pipelines are kept as descriptions only.
 */
#include "tests/GS/Renderers/DX12/d3d12_recording_device.h"

namespace d3d12_test {

namespace {

class FakeHeap final : public D3D12::DescriptorHeap {
public:
    FakeHeap(u64 cpu, u64 gpu) : m_cpu(cpu), m_gpu(gpu) {}
    u64 CpuStart() const override { return m_cpu; }
    u64 GpuStart() const override { return m_gpu; }

private:
    u64 m_cpu, m_gpu;
};

class FakeRootSignature final : public D3D12::RootSignature {};

class FakePipeline final : public D3D12::PipelineState {
public:
    explicit FakePipeline(u32 id) : m_id(id) {}
    // The blob is the four bytes of the pipeline's number, so blobs from different pipelines can
    // be told apart.
    bool GetCachedBlob(std::vector<u8>& out, s32& result) override {
        out.assign(reinterpret_cast<const u8*>(&m_id), reinterpret_cast<const u8*>(&m_id) + 4);
        result = D3D12::kOk;
        return true;
    }

private:
    u32 m_id;
};

class FakeAllocation final : public D3D12::Allocation {
public:
    explicit FakeAllocation(u64 size) : m_size(size) {}
    u64 Size() const override { return m_size; }

private:
    u64 m_size;
};

class FakeCommandAllocator final : public D3D12::CommandAllocator {
public:
    s32 Reset() override { return D3D12::kOk; }
};

class FakeQueryHeap final : public D3D12::QueryHeap {};

} // namespace

std::unique_ptr<D3D12::CommandQueue> RecordingDevice::CreateCommandQueue(s32& result) {
    result = D3D12::kOk;
    return std::make_unique<FakeQueue>();
}

std::unique_ptr<D3D12::Fence> RecordingDevice::CreateFence(u64 initial_value, s32& result) {
    auto f = std::make_unique<FakeFence>();
    f->completed = initial_value;
    result = D3D12::kOk;
    return f;
}

std::unique_ptr<D3D12::CommandAllocator> RecordingDevice::CreateCommandAllocator(s32& result) {
    result = D3D12::kOk;
    return std::make_unique<FakeCommandAllocator>();
}

std::unique_ptr<D3D12::CommandList> RecordingDevice::CreateCommandList(D3D12::CommandAllocator*, bool enhanced,
                                                                       s32& result) {
    // Calls are numbered from 0 and only the matching one fails: with fail_list_at at 1 the second
    // call fails and the third succeeds.
    if (list_calls++ == fail_list_at) {
        result = D3D12::kOutOfMemory;
        return nullptr;
    }
    auto l = std::make_unique<RecordingCommandList>();
    l->enhanced = enhanced;
    // A new D3D12 command list starts out open for recording, so the caller must close it before a
    // first reset.
    l->open = true;
    // The caller owns the list; this raw pointer is good only while the caller keeps it.
    lists.push_back(l.get());
    result = D3D12::kOk;
    return l;
}

std::unique_ptr<D3D12::QueryHeap> RecordingDevice::CreateQueryHeap(D3D12::QueryHeapType, u32, s32& result) {
    result = D3D12::kOk;
    return std::make_unique<FakeQueryHeap>();
}

// Repeated maps return the same memory, so what was written earlier can still be read.
void* FakeResource::Map(s32& result) {
    if (fail_map) {
        result = D3D12::kFail;
        return nullptr;
    }
    mapped = true;
    result = D3D12::kOk;
    return memory.get();
}

std::unique_ptr<D3D12::DescriptorHeap> RecordingDevice::CreateDescriptorHeap(D3D12::DescriptorHeapType type,
                                                                             u32 count, bool shader_visible,
                                                                             s32& result) {
    if (heap_calls++ == fail_heap_at) {
        result = D3D12::kOutOfMemory;
        return nullptr;
    }
    heaps.push_back({type, count, shader_visible});
    // Counted after the push, so the first heap is number 1 and no CPU start is 0. The second heap
    // starts at 2 << 32, far enough away that handles of neighbouring heaps do not overlap. A heap
    // the shader cannot see reports 0 as its GPU start.
    const u64 n = heaps.size();
    result = D3D12::kOk;
    return std::make_unique<FakeHeap>(n << 32, shader_visible ? (n << 40) : 0);
}

// The step differs by type: descriptor 3 is 96 bytes into a CbvSrvUav heap but 48 into a sampler
// heap, so using the wrong type's step gives a different address.
u32 RecordingDevice::GetDescriptorHandleIncrementSize(D3D12::DescriptorHeapType type) {
    switch (type) {
    case D3D12::DescriptorHeapType::CbvSrvUav: return 32;
    case D3D12::DescriptorHeapType::Sampler: return 16;
    default: return 8;
    }
}

s32 RecordingDevice::SerializeRootSignature(const D3D12::RootSignatureDesc& desc, std::vector<u8>& blob,
                                            std::string& error_text) {
    if (fail_serialise) {
        error_text = "root signature refused";
        return D3D12::kFail;
    }
    RecordedRootSignature r;
    r.flags = desc.flags;
    for (u32 i = 0; i < desc.num_parameters; i++) {
        r.parameters.push_back(desc.parameters[i]);
        // Each parameter gets an entry, empty if it has no ranges, so ranges[i] always belongs to
        // parameters[i].
        r.ranges.emplace_back(desc.parameters[i].ranges, desc.parameters[i].ranges + desc.parameters[i].num_ranges);
    }
    root_signatures.push_back(std::move(r));
    // The blob is four copies of the running count, 1 for the first signature.
    blob.assign(4, static_cast<u8>(root_signatures.size()));
    return D3D12::kOk;
}

D3D12::RootSignaturePtr RecordingDevice::CreateRootSignature(const std::vector<u8>& blob, s32& result) {
    if (fail_root_signature) {
        result = D3D12::kFail;
        return nullptr;
    }
    result = D3D12::kOk;
    return std::make_shared<FakeRootSignature>();
}

D3D12::PipelineStatePtr RecordingDevice::CreateGraphicsPipelineState(const D3D12::GraphicsPipelineDesc& desc,
                                                                     s32& result) {
    const bool cached = desc.cached_pso.length != 0;
    // The call is counted first, whatever the outcome. A description with a cached blob can also
    // be refused on its own, which lets a caller's retry without the blob succeed.
    if (pipeline_calls++ == fail_pipeline_at || (cached && refuse_cached_blobs)) {
        result = D3D12::kFail;
        return nullptr;
    }
    graphics_pipelines.push_back(desc);
    graphics_from_cache.push_back(cached);
    result = D3D12::kOk;
    return std::make_shared<FakePipeline>(static_cast<u32>(graphics_pipelines.size()));
}

D3D12::PipelineStatePtr RecordingDevice::CreateComputePipelineState(const D3D12::ComputePipelineDesc& desc,
                                                                    s32& result) {
    if (pipeline_calls++ == fail_pipeline_at) {
        result = D3D12::kFail;
        return nullptr;
    }
    compute_pipelines.push_back(desc);
    result = D3D12::kOk;
    // Compute numbers start at 0x1001, apart from graphics numbers, which start at 1.
    return std::make_shared<FakePipeline>(0x1000u + static_cast<u32>(compute_pipelines.size()));
}

D3D12::ResourcePtr RecordingDevice::CreateResource(const D3D12::ResourceCreation& how,
                                                   const D3D12::ResourceDesc& desc, s32& result) {
    const int call = resource_calls++;
    // fail_resource_at fails a single call; fail_resources_from fails that call and all later
    // ones, and a negative value turns it off. Setting it to the current resource_calls makes the
    // very next creation fail.
    if (call == fail_resource_at || (fail_resources_from >= 0 && call >= fail_resources_from)) {
        result = D3D12::kOutOfMemory;
        return nullptr;
    }
    auto r = std::make_shared<FakeResource>(desc, how, (resources.size() + 1) << 32);
    // The device shares ownership, so a resource can still be inspected after the caller lets it
    // go.
    resources.push_back(r);
    result = D3D12::kOk;
    return r;
}

D3D12::AllocationPtr RecordingDevice::AllocateMemory(u64 size, u64 alignment, u32 heap_flags, s32& result) {
    // Uses the same counter as CreateResource, so an allocation and the resource placed in it take
    // two consecutive numbers.
    if (resource_calls++ == fail_resource_at) {
        result = D3D12::kOutOfMemory;
        return nullptr;
    }
    result = D3D12::kOk;
    return std::make_shared<FakeAllocation>(size);
}

D3D12::ResourcePtr RecordingDevice::CreateAliasingResource(const D3D12::AllocationPtr& memory, u64 offset,
                                                           const D3D12::ResourceDesc& desc, u32 initial_state,
                                                           bool has_clear_value, u32 clear_format, s32& result) {
    D3D12::ResourceCreation how;
    how.initial_state = initial_state;
    how.has_clear_value = has_clear_value;
    how.clear_format = clear_format;
    // Going through CreateResource means a placed resource is counted, failed and recorded like
    // any other.
    return CreateResource(how, desc, result);
}

} // namespace d3d12_test
