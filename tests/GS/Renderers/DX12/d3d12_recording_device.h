/*
 * Takes the place of the D3D12 interfaces so that renderer code can run in a test without a GPU. A
 * RecordingPlatform opens a RecordingDevice and makes swap chains, leaving raw pointers to them in
 * a PlatformLedger that the test holds. Calls land in public vectors for the test to compare, and
 * public flags and counters make a chosen call fail. FakeQueue::Signal sets how far a FakeFence
 * may go, and completion moves when the test writes it or a wait succeeds. FakeFrames is the
 * shorter route for ring tests: one command list and its own fence numbers, with no queue behind
 * them.
 */
#pragma once
// A Direct3D 12 device that records what is asked of it: heaps with made-up handle ranges, resources in
// host memory, root signatures and pipelines that keep their descriptions, command lists that log their
// calls, and a fence that moves only when the test (or a wait standing in for the GPU) says so.

#include "GS/Renderers/DX12/D3D12FrameContext.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace d3d12_test {

struct RecordedHeap {
    D3D12::DescriptorHeapType type;
    u32 count;
    bool shader_visible;
};

// Fields follow the argument order of CopyBufferRegion. The defaulted comparison matches resources
// by address, so two buffers with equal contents still count as different.
struct RecordedCopy {
    const D3D12::Resource* dst;
    u64 dst_offset;
    const D3D12::Resource* src;
    u64 src_offset;
    u64 bytes;
    bool operator==(const RecordedCopy&) const = default;
};

// A root signature as it was serialised, its parameters and ranges copied out.
struct RecordedRootSignature {
    u32 flags = 0;
    std::vector<D3D12::RootParameter> parameters;
    std::vector<std::vector<D3D12::DescriptorRange>> ranges; // per parameter
};

// Only buffers get host memory. For a texture, data() is null and just the description can be
// inspected.
class FakeResource final : public D3D12::Resource {
public:
    FakeResource(const D3D12::ResourceDesc& desc, const D3D12::ResourceCreation& how, u64 gpu_address)
        : m_desc(desc), how(how), m_gpu_address(gpu_address) {
        // Left uninitialised: the pages of a big ring are only taken when written.
        if (desc.dimension == D3D12::Dimension::Buffer) {
            // A plain new[] leaves the bytes untouched, whereas std::make_unique<u8[]> would zero
            // them and so touch every page.
            memory.reset(new u8[desc.width]);
            // Buffers up to and including 4096 bytes start as zeros, so a 1024-byte ring can be
            // read before it is written. In a larger one, unwritten bytes are indeterminate and
            // must not be compared.
            if (desc.width <= 4096) std::memset(memory.get(), 0, desc.width);
        }
    }
    const D3D12::ResourceDesc& Desc() const override { return m_desc; }
    u64 GpuAddress() const override { return m_gpu_address; }
    void* Map(s32& result) override;
    // Keeps just the range of the latest call, which is what the caller claims to have written;
    // the memory itself stays readable through data().
    void Unmap(u64 begin, u64 end) override {
        mapped = false;
        last_written = {begin, end};
    }

    // Public because FakeSwapChain::ResizeBuffers changes the size of an existing resource in
    // place.
    D3D12::ResourceDesc m_desc;
    D3D12::ResourceCreation how;
    u64 m_gpu_address;
    u8* data() { return memory.get(); }
    std::unique_ptr<u8[]> memory;
    bool mapped = false;
    bool fail_map = false;
    // Begin and end in bytes, {0, 0} until the first Unmap.
    std::pair<u64, u64> last_written{};
};

class RecordingDevice;

// One query call: begin, end or resolve, of a heap, a query type and index (count for resolves).
struct RecordedQuery {
    // Holds "Begin", "End" or "Resolve".
    std::string call;
    const D3D12::QueryHeap* heap;
    D3D12::QueryType type;
    // For a resolve, index is the first query and count the number of them; begin and end record a
    // count of 0.
    u32 index, count;
    u64 offset;
    bool operator==(const RecordedQuery&) const = default;
};

// Logs on two levels: calls keeps the names in order across kinds, while the typed vectors keep
// the arguments worth checking. Nothing is carried out, so a recorded copy moves no bytes between
// the host memory of its resources.
class RecordingCommandList final : public D3D12::CommandList {
public:
    // The list counts as closed even when fail_close makes the result a failure.
    s32 Close() override {
        calls.push_back("Close");
        open = false;
        return fail_close ? D3D12::kFail : D3D12::kOk;
    }
    // Does not empty the logs, so records from several frames pile up until the test calls Forget.
    s32 Reset(D3D12::CommandAllocator*) override {
        calls.push_back("Reset");
        open = true;
        resets++;
        return D3D12::kOk;
    }
    void CopyBufferRegion(D3D12::Resource* dst, u64 dst_offset, D3D12::Resource* src, u64 src_offset,
                          u64 bytes) override {
        copies.push_back({dst, dst_offset, src, src_offset, bytes});
        calls.push_back("CopyBufferRegion");
    }
    void ResourceBarrier(const D3D12::ResourceBarrier& b) override {
        barriers.push_back(b);
        calls.push_back("ResourceBarrier");
    }
    void Barrier(const D3D12::TextureBarrier* b, u32 count) override {
        // Copies the array, since the caller's barriers need not live beyond the call. A count of
        // 0 still adds an empty group.
        texture_barriers.emplace_back(b, b + count);
        calls.push_back("Barrier");
    }
    void Barrier(const D3D12::BufferBarrier&) override { calls.push_back("BufferBarrier"); }
    void BeginQuery(D3D12::QueryHeap* heap, D3D12::QueryType type, u32 index) override {
        // Queries go to their own vector and not to calls, so their order relative to draws or
        // barriers is not recorded and count("BeginQuery") stays 0.
        queries.push_back({"Begin", heap, type, index, 0, 0});
    }
    void EndQuery(D3D12::QueryHeap* heap, D3D12::QueryType type, u32 index) override {
        queries.push_back({"End", heap, type, index, 0, 0});
    }
    // The destination buffer is dropped from the record; only the offset into it is kept.
    void ResolveQueryData(D3D12::QueryHeap* heap, D3D12::QueryType type, u32 start, u32 count, D3D12::Resource*,
                          u64 offset) override {
        queries.push_back({"Resolve", heap, type, start, count, offset});
    }
    void SetDescriptorHeaps(D3D12::DescriptorHeap* a, D3D12::DescriptorHeap* b) override {
        // Holds the latest pair only; earlier bindings can be told just from the number of
        // "SetDescriptorHeaps" entries in calls.
        bound_heaps = {a, b};
        calls.push_back("SetDescriptorHeaps");
    }

    void CopyTextureRegion(const D3D12::CopyLocation& dst, u32 x, u32 y, u32 z, const D3D12::CopyLocation& src,
                           const D3D12::Box* box) override {
        // The z offset is not kept, and a null box is recorded as a value-initialised Box.
        texture_copies.push_back({dst, x, y, src, box ? *box : D3D12::Box{}});
        calls.push_back("CopyTextureRegion");
    }
    void CopyResource(D3D12::Resource*, D3D12::Resource*) override { calls.push_back("CopyResource"); }
    void ClearRenderTargetView(u64 cpu, const std::array<float, 4>& colour) override {
        colour_clears.push_back({cpu, colour});
        calls.push_back("ClearRenderTargetView");
    }
    void ClearDepthStencilView(u64 cpu, u32 flags, float depth, u8 stencil, const D3D12::Rect* rect) override {
        // The rectangle is copied out of the caller's pointer, and an empty optional keeps "no
        // rectangle" distinct from a rectangle of zeros.
        depth_clears.push_back({cpu, flags, depth, stencil, rect ? std::optional<D3D12::Rect>(*rect) : std::nullopt});
        calls.push_back("ClearDepthStencilView");
    }
    void DiscardResource(D3D12::Resource*, u32) override { calls.push_back("DiscardResource"); }
    void EndRenderPass() override { calls.push_back("EndRenderPass"); }
    void OMSetRenderTargets(u32 count, const u64* rtvs, u64 dsv) override {
        // Records the first render target only. With a count of 0 the handle is stored as 0 and
        // rtvs is not read, so a depth-only call may pass null.
        targets.push_back({count ? rtvs[0] : 0, dsv});
        calls.push_back("OMSetRenderTargets");
    }
    void RSSetViewport(float, float, float w, float h, float, float) override {
        // Width and height are enough for the record; the origin and depth range are dropped.
        viewports.push_back({w, h});
        calls.push_back("RSSetViewport");
    }
    void RSSetScissorRect(s32 l, s32 t, s32 r, s32 b) override {
        scissors.push_back({l, t, r, b});
        calls.push_back("RSSetScissorRect");
    }
    void BeginRenderPass(const D3D12::RenderPassDesc& desc) override {
        render_passes.push_back(desc);
        calls.push_back("BeginRenderPass");
    }
    void IASetVertexBuffer(u64, u32, u32 stride) override {
        vertex_strides.push_back(stride);
        calls.push_back("IASetVertexBuffer");
    }
    void IASetIndexBuffer(u64, u32, u32) override { calls.push_back("IASetIndexBuffer"); }
    void IASetPrimitiveTopology(u32 t) override {
        topologies.push_back(t);
        calls.push_back("IASetPrimitiveTopology");
    }
    void SetPipelineState(D3D12::PipelineState* p) override {
        pipelines.push_back(p);
        calls.push_back("SetPipelineState");
    }
    void SetGraphicsRootSignature(D3D12::RootSignature* rs) override {
        root_signatures.push_back(rs);
        calls.push_back("SetGraphicsRootSignature");
    }
    void SetComputeRootSignature(D3D12::RootSignature*) override { calls.push_back("SetComputeRootSignature"); }
    void SetGraphicsRoot32BitConstants(u32 parameter, u32 count, const void* data, u32) override {
        const u32* v = static_cast<const u32*>(data);
        // Copies the constants as raw 32-bit words, so a float shows up as its bit pattern: 1.0f
        // is recorded as 0x3F800000. The destination offset is not kept.
        root_constants.push_back({parameter, std::vector<u32>(v, v + count)});
        calls.push_back("SetGraphicsRoot32BitConstants");
    }
    void SetComputeRoot32BitConstants(u32, u32, const void*, u32) override {
        calls.push_back("SetComputeRoot32BitConstants");
    }
    void SetGraphicsRootDescriptorTable(u32 parameter, u64) override {
        // Records which root parameter was set, not the GPU handle it was given.
        tables.push_back(parameter);
        calls.push_back("SetGraphicsRootDescriptorTable");
    }
    void SetComputeRootDescriptorTable(u32, u64) override { calls.push_back("SetComputeRootDescriptorTable"); }
    void SetGraphicsRootConstantBufferView(u32, u64) override { calls.push_back("SetGraphicsRootConstantBufferView"); }
    void SetGraphicsRootShaderResourceView(u32, u64) override { calls.push_back("SetGraphicsRootShaderResourceView"); }
    void OMSetBlendFactor(const std::array<float, 4>&) override { calls.push_back("OMSetBlendFactor"); }
    void OMSetStencilRef(u32) override { calls.push_back("OMSetStencilRef"); }
    void DrawInstanced(u32 vertices, u32, u32 start, u32) override {
        // A non-indexed draw has no base vertex and stores 0 there. Instance arguments are dropped
        // for both kinds of draw.
        draws.push_back({vertices, start, 0, false});
        calls.push_back("DrawInstanced");
    }
    void DrawIndexedInstanced(u32 indices, u32, u32 start, s32 base, u32) override {
        draws.push_back({indices, start, base, true});
        calls.push_back("DrawIndexedInstanced");
    }
    void Dispatch(u32 x, u32 y, u32 z) override {
        dispatches.push_back({x, y, z});
        calls.push_back("Dispatch");
    }
    // Shared by both kinds of draw: count and start are in vertices when indexed is false, in
    // indices when it is true.
    struct Draw {
        u32 count, start;
        s32 base_vertex;
        bool indexed;
        bool operator==(const Draw&) const = default;
    };
    std::vector<std::array<s32, 4>> scissors;
    std::vector<D3D12::RenderPassDesc> render_passes;
    std::vector<u32> vertex_strides, topologies, tables;
    std::vector<const D3D12::PipelineState*> pipelines;
    std::vector<const D3D12::RootSignature*> root_signatures;
    std::vector<std::pair<u32, std::vector<u32>>> root_constants;
    std::vector<Draw> draws;
    std::vector<std::array<u32, 3>> dispatches;
    // Matches whole names, so count("Barrier") does not include "BufferBarrier" or
    // "ResourceBarrier" entries.
    size_t count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }

    struct TextureCopy {
        D3D12::CopyLocation dst;
        u32 x, y;
        D3D12::CopyLocation src;
        D3D12::Box box;
    };
    struct ColourClear {
        u64 cpu;
        std::array<float, 4> colour;
    };
    struct DepthClear {
        u64 cpu;
        u32 flags;
        float depth;
        u8 stencil;
        std::optional<D3D12::Rect> rect; // none: the whole view
    };
    std::vector<TextureCopy> texture_copies;
    std::vector<ColourClear> colour_clears;
    std::vector<DepthClear> depth_clears;
    // First render target handle, then the depth-stencil handle, one pair per OMSetRenderTargets.
    std::vector<std::pair<u64, u64>> targets;
    std::vector<std::pair<float, float>> viewports;
    // Lets a test look at one stretch of calls by dropping what came before. The open flag,
    // resets, fail_close and bound_heaps are state rather than log and keep their values.
    void Forget() {
        copies.clear();
        barriers.clear();
        texture_barriers.clear();
        queries.clear();
        texture_copies.clear();
        colour_clears.clear();
        depth_clears.clear();
        targets.clear();
        calls.clear();
        scissors.clear();
        render_passes.clear();
        vertex_strides.clear();
        topologies.clear();
        tables.clear();
        pipelines.clear();
        root_signatures.clear();
        root_constants.clear();
        draws.clear();
        dispatches.clear();
    }

    bool open = false, fail_close = false;
    int resets = 0;
    bool enhanced = false;
    std::vector<RecordedCopy> copies;
    std::vector<D3D12::ResourceBarrier> barriers;
    std::vector<std::vector<D3D12::TextureBarrier>> texture_barriers; // one group per call
    std::vector<RecordedQuery> queries;
    std::pair<D3D12::DescriptorHeap*, D3D12::DescriptorHeap*> bound_heaps{};
    std::vector<std::string> calls;
};

// The GPU behind the fence: the queue's signals are what it can reach; the test says how far it got.
class FakeFence final : public D3D12::Fence {
public:
    // Polling is counted but moves nothing forward, so a loop that only polls would not end by
    // itself.
    u64 GetCompletedValue() override {
        reads++;
        return completed;
    }
    // Stands in for the GPU finishing up to the value; a value never signalled, or a lost device, is never
    // reached and the wait gives up instead of blocking.
    bool WaitForValue(u64 value) override {
        // Logged before the outcome is known, so a wait that gives up is still visible to the
        // test.
        waits.push_back(value);
        // With signalled at 3, a wait for 2 brings completed to 2, not 3, while a wait for 4
        // returns false and leaves completed alone.
        if (lost || value > signalled) return false;
        // The guard keeps completion from going backwards when an older value is waited for.
        if (completed < value) completed = value;
        return true;
    }
    // The test may write completed directly; nothing here holds it at or below signalled.
    u64 completed = 0, signalled = 0;
    bool lost = false;
    int reads = 0;
    std::vector<u64> waits;
};

// Executing a list only notes its address. Signal raises what the fence can reach without
// completing it, so submitted work stays pending until a wait or the test says otherwise.
class FakeQueue final : public D3D12::CommandQueue {
public:
    void ExecuteCommandList(D3D12::CommandList* list) override { executed.push_back(list); }
    s32 Signal(D3D12::Fence* fence, u64 value) override {
        // The cast is unchecked, so the fence passed in must be a FakeFence.
        static_cast<FakeFence*>(fence)->signalled = value;
        signals.push_back(value);
        return D3D12::kOk;
    }
    s32 GetTimestampFrequency(u64& f) override {
        f = frequency;
        return D3D12::kOk;
    }
    // Ticks per second, which makes one timestamp tick one microsecond.
    u64 frequency = 1'000'000;
    std::vector<const D3D12::CommandList*> executed;
    std::vector<u64> signals;
};

// Acts as its own allocator: GetAllocator returns this object, so calls on the device and on the
// allocator share one set of logs and failure switches.
class RecordingDevice final : public D3D12::Device, public D3D12::Allocator {
public:
    std::unique_ptr<D3D12::DescriptorHeap> CreateDescriptorHeap(D3D12::DescriptorHeapType type, u32 count,
                                                                bool shader_visible, s32& result) override;
    u32 GetDescriptorHandleIncrementSize(D3D12::DescriptorHeapType type) override;
    D3D12::Allocator& GetAllocator() override { return *this; }
    s32 SerializeRootSignature(const D3D12::RootSignatureDesc& desc, std::vector<u8>& blob,
                               std::string& error_text) override;
    D3D12::RootSignaturePtr CreateRootSignature(const std::vector<u8>& blob, s32& result) override;
    D3D12::PipelineStatePtr CreateGraphicsPipelineState(const D3D12::GraphicsPipelineDesc& desc,
                                                        s32& result) override;
    D3D12::PipelineStatePtr CreateComputePipelineState(const D3D12::ComputePipelineDesc& desc,
                                                       s32& result) override;

    D3D12::ResourcePtr CreateResource(const D3D12::ResourceCreation& how, const D3D12::ResourceDesc& desc,
                                      s32& result) override;
    D3D12::AllocationPtr AllocateMemory(u64 size, u64 alignment, u32 heap_flags, s32& result) override;
    D3D12::ResourcePtr CreateAliasingResource(const D3D12::AllocationPtr& memory, u64 offset,
                                              const D3D12::ResourceDesc& desc, u32 initial_state,
                                              bool has_clear_value, u32 clear_format, s32& result) override;
    void SetCurrentFrameIndex(u32 index) override { frame_indices.push_back(index); }

    std::unique_ptr<D3D12::CommandQueue> CreateCommandQueue(s32& result) override;
    std::unique_ptr<D3D12::Fence> CreateFence(u64 initial_value, s32& result) override;
    std::unique_ptr<D3D12::CommandAllocator> CreateCommandAllocator(s32& result) override;
    std::unique_ptr<D3D12::CommandList> CreateCommandList(D3D12::CommandAllocator* allocator, bool enhanced,
                                                          s32& result) override;
    std::unique_ptr<D3D12::QueryHeap> CreateQueryHeap(D3D12::QueryHeapType type, u32 count, s32& result) override;
    void CreateShaderResourceView(D3D12::Resource* r, u32 format, u32, u32, u64 cpu) override {
        // Views are logged with the CPU handle they were meant for, which lets a test match a view
        // to its descriptor slot. No descriptor contents are stored.
        views.push_back({"SRV", r, format, cpu});
    }
    void CreateRenderTargetView(D3D12::Resource* r, u32 format, u32, u64 cpu) override {
        views.push_back({"RTV", r, format, cpu});
    }
    void CreateDepthStencilView(D3D12::Resource* r, u32 format, bool read_only, u64 cpu) override {
        // A read-only depth view gets a kind of its own, so tests can tell the two apart without
        // looking at view flags.
        views.push_back({read_only ? "DSV read-only" : "DSV", r, format, cpu});
    }
    void CreateUnorderedAccessView(D3D12::Resource* r, u32 format, u64 cpu) override {
        views.push_back({"UAV", r, format, cpu});
    }
    void CreateSampler(const D3D::SamplerDesc& desc, u64) override { samplers.push_back(desc); }
    std::vector<D3D::SamplerDesc> samplers;
    void CopyDescriptorsSimple(u64, u64, D3D12::DescriptorHeapType) override { descriptor_copies++; }
    // Counts four bytes per texel for whatever format is asked, leaving out mips and array layers:
    // 640 by 480 gives 1,228,800 bytes. The alignment is a fixed 64 KiB.
    void GetResourceAllocationInfo(const D3D12::ResourceDesc& desc, u64& size, u64& alignment) override {
        size = desc.width * desc.height * 4;
        alignment = 0x10000;
    }
    struct View {
        std::string kind;
        const D3D12::Resource* resource;
        u32 format;
        u64 cpu;
    };
    std::vector<View> views;
    int descriptor_copies = 0;

    // The lists made, in order (two per frame: init then main).
    std::vector<RecordingCommandList*> lists;
    int fail_list_at = -1, list_calls = 0;

    // Failures on demand: the nth call (counting from 0) of a kind fails; -1 never.
    int fail_heap_at = -1, fail_resource_at = -1, fail_pipeline_at = -1;
    // Suits code that retries or falls back, where failing a single call would let the next
    // attempt succeed.
    int fail_resources_from = -1; // this call and every later one
    bool fail_serialise = false, fail_root_signature = false;

    std::vector<RecordedHeap> heaps;
    // Shared ownership keeps a resource readable after the code under test has let go of it, which
    // is how a test can check the final Unmap.
    std::vector<std::shared_ptr<FakeResource>> resources;
    std::vector<RecordedRootSignature> root_signatures;
    std::vector<D3D12::GraphicsPipelineDesc> graphics_pipelines; // pointers inside are the caller's
    std::vector<bool> graphics_from_cache;                      // a cached blob came with the description
    std::vector<D3D12::ComputePipelineDesc> compute_pipelines;
    std::vector<u32> frame_indices;
    // Running call numbers that the fail_*_at switches are compared with. They continue across
    // objects made on the same device, so a later failure has to be numbered from the device's
    // first call.
    int heap_calls = 0, resource_calls = 0, pipeline_calls = 0;
    bool refuse_cached_blobs = false;
};

// Frames in flight as the rings see them: the test moves the fence; a wait stands in for the GPU finishing
// up to the value, unless the device is lost.
class FakeFrames final : public D3D12FrameContext {
public:
    // Keeps a reference, so the device must outlive this object.
    explicit FakeFrames(RecordingDevice& device) : m_device(device) {}
    D3D12::Device& GetD3DDevice() override { return m_device; }
    bool UsesEnhancedBarriers() const override { return enhanced; }
    u64 GetCurrentFenceValue() const override { return current; }
    u64 GetCompletedFenceValue() const override { return completed; }
    // Unlike FakeFence there is no signalled limit: unless lost is set, a wait for any value
    // succeeds and raises completed to it. The spin request is ignored.
    bool WaitForFence(u64 value, bool spin) override {
        waits.push_back(value);
        if (lost) return false;
        if (completed < value) completed = value;
        return true;
    }
    // The same list serves all fence values, so its copies accumulate when the test advances
    // current.
    D3D12::CommandList* GetCommandList() override { return &list; }
    // Holding the resource keeps it alive as a pending destruction would. Null resources are
    // skipped, so the size of deferred is the number of real ones, and the allocation is released
    // on return.
    void DeferObjectDestruction(D3D12::AllocationPtr allocation, D3D12::ResourcePtr resource) override {
        if (resource) deferred.push_back(std::move(resource));
    }

    RecordingDevice& m_device;
    RecordingCommandList list;
    bool enhanced = false, lost = false;
    // Starts with fence 1 being recorded and nothing finished, so the first reservations belong to
    // work still pending.
    u64 current = 1, completed = 0;
    std::vector<u64> waits;
    std::vector<D3D12::ResourcePtr> deferred;
};

} // namespace d3d12_test

namespace d3d12_test {

// Back buffers are FakeResource textures without host memory. Create builds them from the current
// width and height, Destroy drops them, and the lists of creations and presents survive both.
class FakeSwapChain final : public D3D12::SwapChain {
public:
    bool Create(void* window, u32 buffer_count, bool allow_tearing) override {
        // Noted ahead of the failure check, so refused attempts count too. A refused attempt
        // leaves existing buffers and the exists flag as they were.
        creations.push_back({buffer_count, allow_tearing});
        if (fail_create) return false;
        // A second Create replaces the buffers instead of adding to them, which keeps BufferCount
        // equal to the latest request.
        buffers.clear();
        for (u32 i = 0; i < buffer_count; i++) {
            D3D12::ResourceDesc d;
            d.dimension = D3D12::Dimension::Texture2D;
            d.width = width;
            d.height = height;
            d.format = 28;
            buffers.push_back(std::make_shared<FakeResource>(d, D3D12::ResourceCreation{}, 0));
        }
        exists = true;
        return true;
    }
    void Destroy() override {
        exists = false;
        buffers.clear();
    }
    bool Exists() const override { return exists; }
    u32 BufferCount() const override { return static_cast<u32>(buffers.size()); }
    u32 Width() const override { return width; }
    u32 Height() const override { return height; }
    D3D12::ResourcePtr GetBuffer(u32 index, s32& result) override {
        result = D3D12::kOk;
        // The index is not checked and must be below BufferCount, which is 0 before Create and
        // after Destroy.
        return buffers[index];
    }
    s32 Present(u32 interval, bool tearing) override {
        // Recorded whatever present_result says, so a failing present can be counted as well.
        presents.push_back({interval, tearing});
        return present_result;
    }
    s32 ResizeBuffers(u32 w, u32 h, bool) override {
        width = w;
        height = h;
        // Alters the existing objects, so a buffer pointer obtained earlier reports the new size
        // too.
        for (auto& b : buffers) b->m_desc.width = w, b->m_desc.height = h;
        return D3D12::kOk;
    }

    u32 width = 640, height = 480;
    bool exists = false, fail_create = false;
    s32 present_result = D3D12::kOk;
    std::vector<std::shared_ptr<FakeResource>> buffers;
    std::vector<std::pair<u32, bool>> creations, presents;
};

// What one test's platform hands out, kept after the device has taken it.
struct PlatformLedger {
    // Both pointers are borrowed from objects the caller owns: null until the platform makes one,
    // then the newest, and invalid once the owner destroys it.
    RecordingDevice* device = nullptr;
    FakeSwapChain* swap_chain = nullptr;
    D3D12::DeviceFeatures features;
    u32 feature_level = 0xC000;
    bool fail_open = false;
    bool has_adapter = true;
    // Shader sources by name; a name absent here reads as not found.
    std::map<std::string, std::string> sources;
    std::vector<std::string> opened_adapters;
    // Every compile the device asked for: entry point and macros in order. A compile whose macros hold
    // fail_macro = "1" fails.
    struct Compile {
        std::string entry;
        std::vector<std::pair<std::string, std::string>> macros;
    };
    std::vector<Compile> compiles;
    // Empty means no compile is made to fail.
    std::string fail_macro;
};

// Holds no state beyond a reference to the ledger, so the ledger must outlive the platform.
class RecordingPlatform final : public D3D12::Platform {
public:
    explicit RecordingPlatform(PlatformLedger& ledger) : m_ledger(ledger) {}
    D3D12::OpenedDevice OpenDevice(std::string_view adapter_name, bool) override {
        m_ledger.opened_adapters.emplace_back(adapter_name);
        D3D12::OpenedDevice o;
        // The request is already logged at this point. The result goes back default-constructed,
        // and ledger.device keeps its previous value.
        if (m_ledger.fail_open) return o;
        auto d = std::make_unique<RecordingDevice>();
        // The raw pointer has to be taken before the move below empties d.
        m_ledger.device = d.get();
        o.device = std::move(d);
        o.vendor_id = 0x10DE;
        o.feature_level = m_ledger.feature_level;
        o.adapter_display_name = "Recording Adapter";
        o.has_adapter_facts = m_ledger.has_adapter;
        o.adapter = {0x10DE, 0x2204, "Recording Adapter 3090", "31.0.15.3623"};
        return o;
    }
    D3D12::DeviceFeatures QueryFeatures(D3D12::Device&) override { return m_ledger.features; }
    // The new chain has no buffers until its Create is called, which leaves the test a moment to
    // set fail_create or a size through the ledger.
    std::unique_ptr<D3D12::SwapChain> MakeSwapChain(D3D12::Device&, D3D12::CommandQueue&) override {
        auto s = std::make_unique<FakeSwapChain>();
        m_ledger.swap_chain = s.get();
        return s;
    }
    D3D::HLSLCompiler Compiler() override {
        // Captures the ledger rather than this, so the returned compiler may outlive the platform
        // but not the ledger.
        return [&ledger = m_ledger](std::string_view, const D3D::ShaderMacro* macros, const char* entry, const char*,
                                    u32) {
            PlatformLedger::Compile c{entry, {}};
            // The macro array ends at an entry with a null name, and a null array gives no macros.
            // Names and values are copied into strings because the ledger outlives the call.
            for (const D3D::ShaderMacro* m = macros; m && m->name; m++) c.macros.emplace_back(m->name, m->definition);
            D3D::CompileOutput out;
            out.ok = true;
            // Both name and value must match, so a compile that defines the chosen macro as "0"
            // still succeeds.
            for (const auto& [name, value] : c.macros)
                if (!ledger.fail_macro.empty() && name == ledger.fail_macro && value == "1") out.ok = false;
            // Failed compiles are logged too. This comes after the check because the move empties
            // c.
            ledger.compiles.push_back(std::move(c));
            if (!out.ok) return out;
            // The bytecode is the entry name without its terminator, so an entry called "main"
            // yields four bytes. Macros do not affect it.
            out.code.assign(entry, entry + std::strlen(entry));
            return out;
        };
    }
    std::optional<std::string> ReadShaderSource(std::string_view name) override {
        // The map's default ordering needs a std::string key, hence the temporary made from the
        // view.
        const auto it = m_ledger.sources.find(std::string(name));
        if (it == m_ledger.sources.end()) return std::nullopt;
        return it->second;
    }

private:
    PlatformLedger& m_ledger;
};

} // namespace d3d12_test
