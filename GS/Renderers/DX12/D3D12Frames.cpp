/*
 * Cycles three frames of command recording against one fence, so that the CPU records a frame
 * while the GPU works on earlier ones. Attach comes first, then CreateCommandLists, which ends by
 * opening a frame; from there ExecuteCommandList submits the open frame and calls BeginNextFrame
 * for the following one. Each frame carries the fence value its submission signals, and
 * WaitForFence compares such values with the highest one seen. Whenever it reads a higher value,
 * ReleaseCompletedFrames drops what finished frames had queued. Query results take the same round
 * trip: resolved at submission, read when their frame is opened again.
 */
#include "GS/Renderers/DX12/D3D12Frames.h"

#include "common/Assertions.h"
#include "common/Console.h"
#include "common/Threading.h"

#include <cstring>

namespace {

constexpr u32 kTimestampBytesPerFrame = 16;
// Stride of one frame's region in the readback buffer: frame i's statistics start at i *
// kStatsBytesPerFrame. The struct is filled by memcpy, so its layout must stay the one the GPU
// resolves into.
constexpr u32 kStatsBytesPerFrame = sizeof(D3D12::PipelineStatistics);

// A READBACK buffer that query results are resolved into.
D3D12::ResourcePtr create_readback(D3D12::Device& device, bool enhanced, u32 size, s32& result) {
    D3D12::ResourceCreation how;
    how.heap = D3D12::HeapKind::Readback;
    how.enhanced = enhanced;
    // Direct3D 12 requires a readback buffer to stay in the copy-destination state for its whole
    // life, so no barrier is recorded for it anywhere here.
    how.initial_state = D3D12::State::CopyDest;
    return device.GetAllocator().CreateResource(how, D3D12::BufferDesc(size), result);
}

} // namespace

D3D12Frames::~D3D12Frames() {
    Destroy();
}

void D3D12Frames::Attach(D3D12::Device& device, D3D12::CommandQueue& queue, D3D12::Fence& fence,
                         bool enhanced_barriers) {
    m_device = &device;
    m_queue = &queue;
    m_fence = &fence;
    m_enhanced_barriers = enhanced_barriers;
}

// Needs Attach before it. A failure leaves the objects made so far in m_frames, where Destroy
// releases them.
bool D3D12Frames::CreateCommandLists() {
    for (FrameResources& frame : m_frames) {
        for (u32 i = 0; i < 2; i++) {
            s32 result = D3D12::kOk;
            frame.command_allocators[i] = m_device->CreateCommandAllocator(result);
            if (!frame.command_allocators[i]) {
                ReportAssertionFailure(__FILE__, __LINE__, "D3D12Frames::CreateCommandLists",
                                       "Create command allocator");
                return false;
            }
            frame.command_lists[i] =
                m_device->CreateCommandList(frame.command_allocators[i].get(), m_enhanced_barriers, result);
            if (!frame.command_lists[i]) {
                LogError("D3D12: Failed to create command list: %08X", static_cast<u32>(result));
                return false;
            }
            // Direct3D 12 creates a command list open, while Reset accepts only a closed one. Both
            // lists are therefore closed here, and BeginNextFrame and GetInitCommandList can reset
            // them the same way on the first use as on later ones.
            if (frame.command_lists[i]->Close() < 0) {
                ReportAssertionFailure(__FILE__, __LINE__, "D3D12Frames::CreateCommandLists",
                                       "Closing new command list failed");
                return false;
            }
        }
        if (!frame.descriptor_allocator.Create(*m_device, D3D12::DescriptorHeapType::CbvSrvUav,
                                               kDescriptorsPerFrame)) {
            LogError("D3D12: Failed to create per frame descriptor allocator");
            return false;
        }
        if (!frame.sampler_allocator.Create(*m_device, D3D12::DescriptorHeapType::Sampler, kSamplersPerFrame)) {
            LogError("D3D12: Failed to create per frame sampler allocator");
            return false;
        }
    }
    BeginNextFrame();
    return true;
}

bool D3D12Frames::CreateTimestampQuery() {
    s32 result = D3D12::kOk;
    // Two queries per frame, at its start and at its end: frame 1 owns queries 2 and 3, and their
    // two 64-bit ticks land at bytes 16 to 31 of the readback buffer.
    m_timestamp_query_heap = m_device->CreateQueryHeap(D3D12::QueryHeapType::Timestamp, kNumFrames * 2, result);
    if (!m_timestamp_query_heap) {
        LogError("D3D12: CreateQueryHeap() for timestamp failed with %08X", static_cast<u32>(result));
        return false;
    }
    m_timestamp_readback = create_readback(*m_device, m_enhanced_barriers, kNumFrames * kTimestampBytesPerFrame, result);
    if (!m_timestamp_readback) {
        LogError("D3D12: CreateResource() for timestamp failed with %08X", static_cast<u32>(result));
        return false;
    }
    u64 frequency = 0;
    result = m_queue->GetTimestampFrequency(frequency);
    if (result < 0) {
        LogError("D3D12: GetTimestampFrequency() failed: %08X", static_cast<u32>(result));
        return false;
    }
    // Ticks per second become ticks per millisecond: at 10,000,000 Hz this is 10,000, and a
    // difference of 25,000 ticks counts as 2.5 ms.
    m_timestamp_ticks_per_ms = static_cast<double>(frequency) / 1000.0;
    return true;
}

bool D3D12Frames::CreatePipelineStatisticsQuery() {
    s32 result = D3D12::kOk;
    m_stats_query_heap = m_device->CreateQueryHeap(D3D12::QueryHeapType::PipelineStatistics, kNumFrames, result);
    if (!m_stats_query_heap) {
        LogError("D3D12: CreateQueryHeap() for pipeline statistics failed with %08X", static_cast<u32>(result));
        return false;
    }
    m_stats_readback = create_readback(*m_device, m_enhanced_barriers, kNumFrames * kStatsBytesPerFrame, result);
    if (!m_stats_readback) {
        LogError("D3D12: CreateResource() for pipeline statistics failed with %08X", static_cast<u32>(result));
        return false;
    }
    return true;
}

void D3D12Frames::Destroy() {
    for (FrameResources& frame : m_frames) {
        // The queued slots go back to their managers without a look at the fence, so the GPU must
        // be idle and the managers must still exist.
        for (const PendingDescriptor& d : frame.pending_descriptors) d.manager->Free(d.index);
        frame.command_lists = {};
        frame.command_allocators = {};
        frame.descriptor_allocator.Destroy();
        frame.sampler_allocator.Destroy();
        frame.sampler_table.clear();
        frame.pending_resources.clear();
        frame.pending_descriptors.clear();
        frame.ready_fence_value = 0;
        frame.init_list_used = false;
        frame.timestamp_active = false;
        frame.stats_state = 0;
    }
    m_timestamp_query_heap.reset();
    m_timestamp_readback.reset();
    m_stats_query_heap.reset();
    m_stats_readback.reset();
    m_current_frame = 0;
    m_current_fence_value = 0;
    m_completed_fence_value = 0;
}

void D3D12Frames::BeginNextFrame() {
    // The slot after the current one is the oldest of the three. The wait on its last submission
    // must come before the resets below: a command allocator may not be reset while the GPU still
    // executes lists recorded from it, and the descriptors would be overwritten under it. A slot
    // never used has value 0 and passes at once.
    const u32 next = (m_current_frame + 1) % kNumFrames;
    WaitForFence(m_frames[next].ready_fence_value, false);

    m_current_frame = next;
    // Values rise by one per opened frame and are never reused while the frames live, so a larger
    // value means a later frame.
    m_current_fence_value++;
    FrameResources& frame = m_frames[next];
    frame.ready_fence_value = m_current_fence_value;
    frame.init_list_used = false;

    frame.command_allocators[1]->Reset();
    frame.command_lists[1]->Reset(frame.command_allocators[1].get());
    D3D12::CommandList* list = frame.command_lists[1].get();

    frame.descriptor_allocator.Reset();
    // Unlike the other descriptors, samplers are kept from one use of the frame to the next, with
    // the table remembering their handles. Table and allocator are emptied together, since a
    // remembered handle would otherwise name a slot given out again. It happens only here, between
    // uses, when the table has reached 1024 entries.
    if (frame.sampler_table.size() >= kSamplerTableLimit) {
        frame.sampler_table.clear();
        frame.sampler_allocator.Reset();
    }

    // The flag still speaks of the frame's previous use, whose results are complete after the wait
    // above. It is set anew only after they are read.
    if (frame.timestamp_active && m_timestamp_readback) {
        s32 result = D3D12::kOk;
        if (const u8* p = static_cast<const u8*>(m_timestamp_readback->Map(result))) {
            u64 ticks[2];
            std::memcpy(ticks, p + next * kTimestampBytesPerFrame, sizeof(ticks));
            // The empty range tells the driver that the CPU wrote nothing to the buffer.
            m_timestamp_readback->Unmap(0, 0);
            // A timestamp pair the GPU wrote out of order would wrap; it counts as nothing.
            if (ticks[1] > ticks[0] && m_timestamp_ticks_per_ms > 0)
                m_accumulated_gpu_time += static_cast<float>(static_cast<double>(ticks[1] - ticks[0]) /
                                                             m_timestamp_ticks_per_ms);
        } else {
            LogWarning("D3D12: Map() for timestamp query failed: %08X", static_cast<u32>(result));
        }
    }
    // Decided once per frame: switching timing on or off takes effect with the next frame opened,
    // so a start query always gets its matching end query in ExecuteCommandList.
    frame.timestamp_active = m_gpu_timing_enabled && m_timestamp_query_heap;
    if (frame.timestamp_active)
        list->EndQuery(m_timestamp_query_heap.get(), D3D12::QueryType::Timestamp, next * 2);

    // Only a query that was ended and resolved has data to read. State 2 goes back to 0 even when
    // Map fails, so that frame's counts are dropped and not read again later.
    if (frame.stats_state == 2) {
        frame.stats_state = 0;
        s32 result = D3D12::kOk;
        if (const u8* p = m_stats_readback ? static_cast<const u8*>(m_stats_readback->Map(result)) : nullptr) {
            D3D12::PipelineStatistics stats;
            std::memcpy(&stats, p + next * kStatsBytesPerFrame, sizeof(stats));
            m_stats_readback->Unmap(0, 0);
            m_accumulated_stats[0] += stats.vs_invocations;
            m_accumulated_stats[1] += stats.ps_invocations;
        } else {
            LogWarning("D3D12: Map() for pipeline statistics query failed: %08X", static_cast<u32>(result));
        }
    }
    if (m_gpu_stats_enabled && m_stats_query_heap) {
        frame.stats_state = 1;
        list->BeginQuery(m_stats_query_heap.get(), D3D12::QueryType::PipelineStatistics, next);
    }

    // Resetting a command list forgets its bound descriptor heaps, so they are set again for each
    // frame.
    list->SetDescriptorHeaps(frame.descriptor_allocator.GetHeap(), frame.sampler_allocator.GetHeap());
    m_device->GetAllocator().SetCurrentFrameIndex(static_cast<u32>(m_current_fence_value));
}

D3D12::CommandList* D3D12Frames::GetInitCommandList() {
    FrameResources& frame = CurrentFrame();
    // The allocator is reset only on the first call in a frame; a second reset would discard
    // uploads already recorded. The GPU is done with it because BeginNextFrame waited for this
    // slot.
    if (!frame.init_list_used) {
        frame.command_allocators[0]->Reset();
        frame.command_lists[0]->Reset(frame.command_allocators[0].get());
        frame.init_list_used = true;
    }
    return frame.command_lists[0].get();
}

void D3D12Frames::EndStatsQueryEarly() {
    FrameResources& frame = CurrentFrame();
    if (frame.stats_state != 1) return;
    // State 2 keeps ExecuteCommandList from ending the query twice; it still resolves it. No new
    // query is begun before the next frame.
    frame.stats_state = 2;
    GetCommandList()->EndQuery(m_stats_query_heap.get(), D3D12::QueryType::PipelineStatistics, m_current_frame);
}

bool D3D12Frames::ExecuteCommandList(WaitMode wait) {
    if (m_device_lost) return false;
    // Runs while both lists are still open, so the callback can record into them; init_list_used
    // is looked at afterwards and sees an init list it opened.
    if (m_before_close) m_before_close();
    FrameResources& frame = CurrentFrame();
    D3D12::CommandList* list = frame.command_lists[1].get();
    if (frame.timestamp_active) {
        list->EndQuery(m_timestamp_query_heap.get(), D3D12::QueryType::Timestamp, m_current_frame * 2 + 1);
        // The resolve copies both ticks into the readback buffer on the GPU's own timeline, so
        // they can be read only once this frame's fence value is reached.
        list->ResolveQueryData(m_timestamp_query_heap.get(), D3D12::QueryType::Timestamp, m_current_frame * 2, 2,
                               m_timestamp_readback.get(), m_current_frame * kTimestampBytesPerFrame);
    }
    if (frame.stats_state == 1) {
        frame.stats_state = 2;
        list->EndQuery(m_stats_query_heap.get(), D3D12::QueryType::PipelineStatistics, m_current_frame);
    }
    if (frame.stats_state == 2)
        list->ResolveQueryData(m_stats_query_heap.get(), D3D12::QueryType::PipelineStatistics, m_current_frame, 1,
                               m_stats_readback.get(), m_current_frame * kStatsBytesPerFrame);

    // Both lists are closed before either is submitted: if one fails, nothing of the frame reaches
    // the queue and no fence value is signalled.
    if (frame.init_list_used) {
        const s32 hr = frame.command_lists[0]->Close();
        if (hr < 0) {
            LogError("D3D12: Closing init command list failed with HRESULT %08X", static_cast<u32>(hr));
            return false;
        }
    }
    const s32 hr = list->Close();
    if (hr < 0) {
        LogError("D3D12: Closing main command list failed with HRESULT %08X", static_cast<u32>(hr));
        return false;
    }
    // The init list goes first, so its uploads run ahead of the draws that use them.
    if (frame.init_list_used) m_queue->ExecuteCommandList(frame.command_lists[0].get());
    m_queue->ExecuteCommandList(list);
    const u64 submitted = frame.ready_fence_value;
    if (m_queue->Signal(m_fence, submitted) < 0)
        ReportAssertionFailure(__FILE__, __LINE__, "D3D12Frames::ExecuteCommandList", "Signal fence");

    BeginNextFrame();
    // BeginNextFrame waits only for the slot it reuses, two submissions back; this wait is for the
    // frame just submitted.
    if (wait != WaitMode::None) WaitForFence(submitted, wait == WaitMode::Spin);
    return true;
}

bool D3D12Frames::WaitForFence(u64 value, bool spin) {
    // Answered from the cached value without touching the fence. Nothing is left to release then,
    // as the call that raised the cache already did it.
    if (m_completed_fence_value >= value) return true;
    u64 completed = m_fence->GetCompletedValue();
    if (completed < value && !m_device_lost) {
        if (spin) {
            // A lost device never reaches the value: the spin gives way to the bounded wait below.
            for (u32 i = 0; i < 1000 && completed < value; i++) {
                Threading::ShortSpin();
                completed = m_fence->GetCompletedValue();
            }
        }
        if (completed < value) {
            if (!m_fence->WaitForValue(value)) {
                LogError("D3D12: Fence %llu will not be reached: the device is lost",
                         static_cast<unsigned long long>(value));
                m_device_lost = true;
            }
            completed = m_fence->GetCompletedValue();
        }
    }
    if (completed > m_completed_fence_value) m_completed_fence_value = completed;
    ReleaseCompletedFrames();
    return m_completed_fence_value >= value;
}

void D3D12Frames::ReleaseCompletedFrames() {
    // Starts at the oldest slot and stops at the first unfinished one. With values 4, 5, 6 in
    // slots 0, 1, 2, slot 2 current and 4 completed, slot 0 is released and the walk ends at slot
    // 1.
    u32 index = (m_current_frame + 1) % kNumFrames;
    for (u32 i = 0; i < kNumFrames; i++, index = (index + 1) % kNumFrames) {
        FrameResources& frame = m_frames[index];
        if (frame.ready_fence_value > m_completed_fence_value) break;
        for (const PendingDescriptor& d : frame.pending_descriptors) d.manager->Free(d.index);
        frame.pending_descriptors.clear();
        frame.pending_resources.clear();
    }
}

void D3D12Frames::DeferObjectDestruction(D3D12::AllocationPtr allocation, D3D12::ResourcePtr resource) {
    if (!resource) return;
    // PendingResource declares the allocation before the resource, and members are destroyed in
    // reverse order, so the resource goes before the memory it lies in.
    CurrentFrame().pending_resources.push_back({std::move(allocation), std::move(resource)});
}

void D3D12Frames::DeferDescriptorDestruction(D3D12DescriptorHeapManager& manager, D3D12DescriptorHandle* handle) {
    if (handle->IsEmpty()) return;
    // The manager is kept by address and must outlive the entry. Clearing the caller's handle
    // prevents the same slot from being queued twice.
    CurrentFrame().pending_descriptors.push_back({&manager, handle->index});
    handle->Clear();
}

void D3D12Frames::ClearSamplerTables() {
    // The sampler allocators are not rewound, so descriptors that submitted frames still refer to
    // stay untouched.
    for (FrameResources& frame : m_frames) frame.sampler_table.clear();
}

float D3D12Frames::GetAndResetAccumulatedGPUTime() {
    const float t = m_accumulated_gpu_time;
    m_accumulated_gpu_time = 0;
    return t;
}

std::array<u64, 2> D3D12Frames::GetAndResetGPUStats() {
    const std::array<u64, 2> s = m_accumulated_stats;
    m_accumulated_stats = {};
    return s;
}
