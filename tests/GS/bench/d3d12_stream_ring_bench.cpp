// Reservations in the Direct3D 12 stream ring against a plain bump allocator over the same sizes and
// alignments: the ring's fence tracking and wrap rules are what it costs on top. A submission (the fence
// moves on, the one before it has completed) comes every 256 reservations, as draws of a frame would.
#include "GS/Renderers/DX12/D3D12StreamBuffer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>

namespace {

// A device that hands out one buffer in host memory and a fence the benchmark moves.
class HostBuffer final : public D3D12::Resource {
public:
    // The array is left uninitialised. Only the width is set in the description, so Desc() reports
    // the buffer's size in bytes and leaves its other fields at their defaults.
    explicit HostBuffer(u64 size) : m_memory(new u8[size]) { m_desc.width = size; }
    const D3D12::ResourceDesc& Desc() const override { return m_desc; }
    u64 GpuAddress() const override { return 0x10000; }
    // Each call gives the same pointer, and Unmap does nothing, so a mapping stays good for as
    // long as the buffer lives. The buffer keeps ownership of the memory.
    void* Map(s32& result) override {
        result = D3D12::kOk;
        return m_memory.get();
    }
    void Unmap(u64, u64) override {}

private:
    D3D12::ResourceDesc m_desc;
    std::unique_ptr<u8[]> m_memory;
};

// Device and allocator are one object: GetAllocator returns the device itself, so a buffer request
// made through either ends in CreateResource below. That is the one creator that makes anything;
// the others return null or -1 and leave their result argument as the caller set it.
class HostDevice final : public D3D12::Device, public D3D12::Allocator {
public:
    std::unique_ptr<D3D12::DescriptorHeap> CreateDescriptorHeap(D3D12::DescriptorHeapType, u32, bool, s32&) override {
        return nullptr;
    }
    u32 GetDescriptorHandleIncrementSize(D3D12::DescriptorHeapType) override { return 0; }
    D3D12::Allocator& GetAllocator() override { return *this; }
    s32 SerializeRootSignature(const D3D12::RootSignatureDesc&, std::vector<u8>&, std::string&) override { return -1; }
    D3D12::RootSignaturePtr CreateRootSignature(const std::vector<u8>&, s32&) override { return nullptr; }
    D3D12::PipelineStatePtr CreateGraphicsPipelineState(const D3D12::GraphicsPipelineDesc&, s32&) override {
        return nullptr;
    }
    D3D12::PipelineStatePtr CreateComputePipelineState(const D3D12::ComputePipelineDesc&, s32&) override {
        return nullptr;
    }
    std::unique_ptr<D3D12::CommandQueue> CreateCommandQueue(s32&) override { return nullptr; }
    std::unique_ptr<D3D12::Fence> CreateFence(u64, s32&) override { return nullptr; }
    std::unique_ptr<D3D12::CommandAllocator> CreateCommandAllocator(s32&) override { return nullptr; }
    std::unique_ptr<D3D12::CommandList> CreateCommandList(D3D12::CommandAllocator*, bool, s32&) override {
        return nullptr;
    }
    std::unique_ptr<D3D12::QueryHeap> CreateQueryHeap(D3D12::QueryHeapType, u32, s32&) override { return nullptr; }
    void CreateShaderResourceView(D3D12::Resource*, u32, u32, u32, u64) override {}
    void CreateRenderTargetView(D3D12::Resource*, u32, u32, u64) override {}
    void CreateDepthStencilView(D3D12::Resource*, u32, bool, u64) override {}
    void CreateUnorderedAccessView(D3D12::Resource*, u32, u64) override {}
    void CreateSampler(const D3D::SamplerDesc&, u64) override {}
    void CopyDescriptorsSimple(u64, u64, D3D12::DescriptorHeapType) override {}
    void GetResourceAllocationInfo(const D3D12::ResourceDesc&, u64&, u64&) override {}

    // The width is taken as a byte count, and the creation settings are ignored. The result
    // argument is not written, so the returned pointer alone tells that a buffer was made.
    D3D12::ResourcePtr CreateResource(const D3D12::ResourceCreation&, const D3D12::ResourceDesc& desc,
                                      s32&) override {
        return std::make_shared<HostBuffer>(desc.width);
    }
    D3D12::AllocationPtr AllocateMemory(u64, u64, u32, s32&) override { return nullptr; }
    D3D12::ResourcePtr CreateAliasingResource(const D3D12::AllocationPtr&, u64, const D3D12::ResourceDesc&, u32,
                                              bool, u32, s32&) override {
        return nullptr;
    }
    void SetCurrentFrameIndex(u32) override {}
};

class BenchFrames final : public D3D12FrameContext {
public:
    D3D12::Device& GetD3DDevice() override { return device; }
    bool UsesEnhancedBarriers() const override { return false; }
    u64 GetCurrentFenceValue() const override { return current; }
    u64 GetCompletedFenceValue() const override { return completed; }
    // Waiting just moves the completed value up, so a ring that has to wait is never held up by
    // real time. It does not move back: with 3 completed, a wait for 5 makes it 5 and a wait for 2
    // leaves it at 3.
    bool WaitForFence(u64 value, bool) override {
        if (completed < value) completed = value;
        return true;
    }
    D3D12::CommandList* GetCommandList() override { return nullptr; }
    void DeferObjectDestruction(D3D12::AllocationPtr, D3D12::ResourcePtr) override {}

    HostDevice device;
    // The completed value starts one behind the current one, and the benchmark loop keeps that
    // distance, so space reserved under the current value still counts as in use.
    u64 current = 1, completed = 0;
};

constexpr u32 kRingSize = 0x2000000;

// Vertex batches, uniform blocks and small uploads: sizes and alignments as draws ask for them.
struct Request {
    u32 size, alignment;
};
// There are eight entries because the loops pick one with n & 7. One round asks for 41,176 bytes
// before padding, so the 256 reservations of a submission take about 1.3 MB and the 32 MiB ring
// goes round after some 25 submissions.
constexpr std::array<Request, 8> kRequests = {{
    {32 * 4, 32}, {48, 256}, {272, 256}, {32 * 96, 32}, {2 * 300, 2}, {32 * 6, 32}, {4096, 512}, {32 * 1024, 32},
}};

// Each iteration is one reservation and its commit. Nothing is written to the reserved bytes, so
// the figure covers the bookkeeping alone.
void BM_StreamRing(benchmark::State& state) {
    BenchFrames frames;
    D3D12StreamBuffer ring;
    if (!ring.Create(frames, kRingSize, false)) {
        state.SkipWithError("ring not created");
        return;
    }
    u32 n = 0;
    for (auto _ : state) {
        const Request& r = kRequests[n & 7];
        if (!ring.ReserveMemory(r.size, r.alignment)) {
            state.SkipWithError("reservation refused");
            return;
        }
        benchmark::DoNotOptimize(ring.GetCurrentHostPointer());
        ring.CommitMemory(r.size);
        // The completed value takes the old current one before that moves on: 0 and 1 become 1 and
        // 2. In the other order the submission still being recorded would count as finished.
        if ((++n & 255) == 0) {
            frames.completed = frames.current;
            frames.current++;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StreamRing);

// The same sizes bumped through a buffer that starts again when full.
void BM_BumpAllocator(benchmark::State& state) {
    std::unique_ptr<u8[]> memory(new u8[kRingSize]);
    u32 offset = 0;
    u32 n = 0;
    for (auto _ : state) {
        const Request& r = kRequests[n & 7];
        // Rounds up by division, which holds for any alignment but zero: offset 128 at alignment
        // 256 gives 383 / 256 * 256 = 256.
        u32 aligned = (offset + r.alignment - 1) / r.alignment * r.alignment;
        // A request may end exactly at the buffer's end. From offset 0 a round takes 41,984 bytes
        // with padding, so in the 800th the 4096-byte request ends at 0x2000000 and the 32 KiB one
        // after it goes to 0.
        if (aligned + r.size > kRingSize) aligned = 0;
        benchmark::DoNotOptimize(memory.get() + aligned);
        offset = aligned + r.size;
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BumpAllocator);

} // namespace
