#pragma once
// The Direct3D 12 device's three frames in flight: per frame an init list (uploads that must land before the
// frame's drawing) and a main list with their allocators, the frame's shader-visible descriptor and sampler
// allocators, and what is to be released once the frame's fence value has passed. Submission closes the
// frame, signals its value and opens the next, which first waits until its own previous use is finished.
// GPU time and shader statistics are read back from each frame's queries when the frame comes round again.

#include "GS/Renderers/DX12/D3D12DescriptorHeapManager.h"
#include "GS/Renderers/DX12/D3D12FrameContext.h"

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class D3D12Frames final : public D3D12FrameContext {
public:
    static constexpr u32 kNumFrames = 3;
    static constexpr u32 kDescriptorsPerFrame = 32768, kSamplersPerFrame = 2048;
    static constexpr u32 kSamplerTableLimit = 1024;
    enum class WaitMode : u8 { None = 0, Sleep = 1, Spin = 2 };

    struct PendingResource {
        D3D12::AllocationPtr allocation;
        D3D12::ResourcePtr resource;
    };
    struct PendingDescriptor {
        D3D12DescriptorHeapManager* manager;
        u32 index;
    };
    struct FrameResources {
        std::array<std::unique_ptr<D3D12::CommandAllocator>, 2> command_allocators; // init, main
        std::array<std::unique_ptr<D3D12::CommandList>, 2> command_lists;
        D3D12DescriptorAllocator descriptor_allocator;
        D3D12DescriptorAllocator sampler_allocator;
        std::unordered_map<u32, D3D12DescriptorHandle> sampler_table;
        std::vector<PendingResource> pending_resources;
        std::vector<PendingDescriptor> pending_descriptors;
        u64 ready_fence_value = 0;
        bool init_list_used = false;
        bool timestamp_active = false;
        u32 stats_state = 0; // 0 none, 1 query begun, 2 ended and resolved
    };

    D3D12Frames() = default;
    ~D3D12Frames() override;
    D3D12Frames(const D3D12Frames&) = delete;
    D3D12Frames& operator=(const D3D12Frames&) = delete;

    // The queue, fence and allocator of an opened device; the device outlives the frames.
    void Attach(D3D12::Device& device, D3D12::CommandQueue& queue, D3D12::Fence& fence, bool enhanced_barriers);
    bool CreateCommandLists();
    bool CreateTimestampQuery();
    bool CreatePipelineStatisticsQuery();
    // Releases everything of the frames (after the GPU is idle) and the queries; the counters start again.
    void Destroy();
    bool HasCommandLists() const { return m_frames[m_current_frame].command_lists[1] != nullptr; }

    void BeginNextFrame();
    // Closes and submits the frame and opens the next; false when a list does not close. before_close runs
    // first (the rings' device-local copies).
    bool ExecuteCommandList(WaitMode wait);
    void SetBeforeClose(std::function<void()> fn) { m_before_close = std::move(fn); }

    D3D12::Device& GetD3DDevice() override { return *m_device; }
    bool UsesEnhancedBarriers() const override { return m_enhanced_barriers; }
    u64 GetCurrentFenceValue() const override { return m_current_fence_value; }
    u64 GetCompletedFenceValue() const override { return m_completed_fence_value; }
    bool WaitForFence(u64 value, bool spin) override;
    D3D12::CommandList* GetCommandList() override { return m_frames[m_current_frame].command_lists[1].get(); }
    // Resets and opens the frame's init list on its first use in the frame.
    D3D12::CommandList* GetInitCommandList();
    void DeferObjectDestruction(D3D12::AllocationPtr allocation, D3D12::ResourcePtr resource) override;
    void DeferDescriptorDestruction(D3D12DescriptorHeapManager& manager, D3D12DescriptorHandle* handle);

    FrameResources& CurrentFrame() { return m_frames[m_current_frame]; }
    const FrameResources& Frame(u32 i) const { return m_frames[i]; }
    u32 GetCurrentFrameIndex() const { return m_current_frame; }
    D3D12DescriptorAllocator& GetDescriptorAllocator() { return CurrentFrame().descriptor_allocator; }
    D3D12DescriptorAllocator& GetSamplerAllocator() { return CurrentFrame().sampler_allocator; }
    void ClearSamplerTables();
    // A submission failed at present: nothing is submitted any more and no wait is begun.
    bool IsDeviceLost() const { return m_device_lost; }
    void MarkDeviceLost() { m_device_lost = true; }

    void SetGPUTimingEnabled(bool enabled) { m_gpu_timing_enabled = enabled; }
    bool IsGPUTimingEnabled() const { return m_gpu_timing_enabled; }
    float GetAndResetAccumulatedGPUTime();
    void SetGPUStatsEnabled(bool enabled) { m_gpu_stats_enabled = enabled; }
    // Vertex-shader and pixel-shader invocations since the last read.
    std::array<u64, 2> GetAndResetGPUStats();
    // The running statistics query of the frame is ended now, so that what follows is not counted.
    void EndStatsQueryEarly();

private:
    void ReleaseCompletedFrames();

    D3D12::Device* m_device = nullptr;
    D3D12::CommandQueue* m_queue = nullptr;
    D3D12::Fence* m_fence = nullptr;
    bool m_enhanced_barriers = false;
    bool m_device_lost = false;
    std::array<FrameResources, kNumFrames> m_frames;
    u32 m_current_frame = kNumFrames - 1; // the first advance selects frame 0
    u64 m_current_fence_value = 0;
    u64 m_completed_fence_value = 0;
    std::function<void()> m_before_close;

    std::unique_ptr<D3D12::QueryHeap> m_timestamp_query_heap;
    D3D12::ResourcePtr m_timestamp_readback;
    double m_timestamp_ticks_per_ms = 0;
    float m_accumulated_gpu_time = 0;
    bool m_gpu_timing_enabled = false;
    std::unique_ptr<D3D12::QueryHeap> m_stats_query_heap;
    D3D12::ResourcePtr m_stats_readback;
    std::array<u64, 2> m_accumulated_stats{};
    bool m_gpu_stats_enabled = false;
};
