// The three frames in flight over a recording device whose fence the test moves: which frame records, when
// deferred objects go, what the queries read back, and that a lost device stops submissions and waits.
#include "GS/Renderers/DX12/D3D12Frames.h"
#include "tests/GS/Renderers/DX12/d3d12_recording_device.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace d3d12_test;
using WaitMode = D3D12Frames::WaitMode;

// Each test calls CreateCommandLists itself, so that a failure can be arranged beforehand. Members
// are destroyed in reverse order, so frames goes before the fence, queue and device it was
// attached to; keep it declared last.
struct FramesTest : ::testing::Test {
    RecordingDevice device;
    std::unique_ptr<D3D12::CommandQueue> queue_owner;
    std::unique_ptr<D3D12::Fence> fence_owner;
    FakeQueue* queue = nullptr;
    FakeFence* fence = nullptr;
    D3D12Frames frames;

    void SetUp() override {
        s32 r;
        queue_owner = device.CreateCommandQueue(r);
        fence_owner = device.CreateFence(0, r);
        // The owners hold the interfaces that frames uses, while these plain pointers give the
        // tests the fakes' counters and switches.
        queue = static_cast<FakeQueue*>(queue_owner.get());
        fence = static_cast<FakeFence*>(fence_owner.get());
        frames.Attach(device, *queue, *fence, false);
    }
    // Lists are recorded in creation order, init before main for each frame. Frame 2 therefore has
    // its init list at index 4 and its main list at index 5.
    RecordingCommandList* main_list(u32 frame) { return device.lists[frame * 2 + 1]; }
    RecordingCommandList* init_list(u32 frame) { return device.lists[frame * 2]; }
};

TEST_F(FramesTest, TheFirstFrameAfterCreationIsFrameZeroSignallingOne) {
    ASSERT_TRUE(frames.CreateCommandLists());
    ASSERT_EQ(device.lists.size(), 6u);
    // Three descriptor and three sampler heaps, shader visible.
    ASSERT_EQ(device.heaps.size(), 6u);
    // The two kinds alternate, so heaps[0] is frame 0's descriptor heap and heaps[1] its sampler
    // heap.
    EXPECT_EQ(device.heaps[0].count, 32768u);
    EXPECT_EQ(device.heaps[1].count, 2048u);
    EXPECT_EQ(frames.GetCurrentFrameIndex(), 0u);
    EXPECT_EQ(frames.GetCurrentFenceValue(), 1u);
    // Frame indices start at 0 but fence values at 1, because the fence is created with 0 already
    // completed and a frame waiting on 0 would look finished at once.
    EXPECT_EQ(frames.Frame(0).ready_fence_value, 1u);
    EXPECT_EQ(frames.GetCommandList(), main_list(0));
    EXPECT_TRUE(main_list(0)->open);
    EXPECT_FALSE(init_list(0)->open) << "the init list opens only when used";
    EXPECT_EQ(main_list(0)->bound_heaps.first, frames.Frame(0).descriptor_allocator.GetHeap());
    EXPECT_EQ(device.frame_indices, std::vector<u32>{1});

    // The init list is opened once per frame and submitted ahead of the main list.
    EXPECT_EQ(frames.GetInitCommandList(), init_list(0));
    // A second request must return the open list without resetting it, or commands already
    // recorded there would be lost.
    frames.GetInitCommandList();
    EXPECT_EQ(init_list(0)->resets, 1);
    ASSERT_TRUE(frames.ExecuteCommandList(WaitMode::None));
    ASSERT_EQ(queue->executed.size(), 2u);
    // Uploads recorded in the init list have to reach the GPU before the draws in the main list
    // that use them.
    EXPECT_EQ(queue->executed[0], init_list(0));
    EXPECT_EQ(queue->executed[1], main_list(0));
    EXPECT_EQ(queue->signals, std::vector<u64>{1});
    EXPECT_EQ(frames.GetCurrentFrameIndex(), 1u);
    EXPECT_EQ(frames.Frame(1).ready_fence_value, 2u);
}

// The highest completed value is remembered, so a wait for something at or below it returns
// without asking the fence again.
TEST_F(FramesTest, AWaitForAReachedValueDoesNotTouchTheFence) {
    ASSERT_TRUE(frames.CreateCommandLists());
    ASSERT_TRUE(frames.ExecuteCommandList(WaitMode::Sleep));
    EXPECT_EQ(frames.GetCompletedFenceValue(), 1u);
    const int reads = fence->reads;
    const size_t waits = fence->waits.size();
    EXPECT_TRUE(frames.WaitForFence(1, false));
    EXPECT_EQ(fence->reads, reads);
    EXPECT_EQ(fence->waits.size(), waits);
}

// Deferred objects belong to the frame being recorded, here frame 0 with fence value 1. They are
// released when that frame is seen to be complete, not at the moment the GPU passes it.
TEST_F(FramesTest, ADeferredObjectGoesOnlyWhenALaterWaitSeesItsFrameComplete) {
    ASSERT_TRUE(frames.CreateCommandLists());
    s32 r;
    D3D12::ResourcePtr res = device.CreateResource({}, D3D12::BufferDesc(16), r);
    std::weak_ptr<D3D12::Resource> watch = res;
    // The recording device's own list is emptied so that it cannot keep the resource alive. The
    // weak pointer then expires when the deferred reference goes.
    device.resources.clear();
    D3D12DescriptorHeapManager heap;
    ASSERT_TRUE(heap.Create(device, D3D12::DescriptorHeapType::Rtv, 1024, false));
    D3D12DescriptorHandle view;
    ASSERT_TRUE(heap.Allocate(&view));
    frames.DeferObjectDestruction(nullptr, std::move(res));
    frames.DeferDescriptorDestruction(heap, &view);
    // The caller's handle is emptied at once, so it cannot be used or freed twice, while the heap
    // slot stays allocated until the frame completes.
    EXPECT_TRUE(view.IsEmpty());

    ASSERT_TRUE(frames.ExecuteCommandList(WaitMode::None)); // frame 1
    ASSERT_TRUE(frames.ExecuteCommandList(WaitMode::None)); // frame 2
    fence->completed = 1; // the GPU is past frame 0, but nothing has looked yet
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(heap.GetAllocatedCount(), 1u);
    ASSERT_TRUE(frames.ExecuteCommandList(WaitMode::None)); // back to frame 0: waits for value 1
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(heap.GetAllocatedCount(), 0u);
    EXPECT_EQ(frames.GetCurrentFrameIndex(), 0u);
    // Recording began with value 1 and three submissions each moved it on by one.
    EXPECT_EQ(frames.GetCurrentFenceValue(), 4u);
}

TEST_F(FramesTest, GPUTimeShowsWhenTheTimedFrameComesRoundAgain) {
    ASSERT_TRUE(frames.CreateCommandLists());
    ASSERT_TRUE(frames.CreateTimestampQuery());
    ASSERT_TRUE(frames.ExecuteCommandList(WaitMode::None)); // frame 1 now records, untimed
    // Frame 1 is already recording without a start timestamp, so timing takes effect from the next
    // frame.
    frames.SetGPUTimingEnabled(true);
    ASSERT_TRUE(frames.ExecuteCommandList(WaitMode::None)); // frame 2 records timed
    FakeResource& readback = *device.resources.back();
    const u64 ticks[2] = {1000, 3500}; // 2.5 ms at 1 MHz
    // Each frame has two 8-byte timestamps, 16 bytes in all, so frame 2's pair starts at byte 32.
    std::memcpy(readback.data() + 2 * 16, ticks, sizeof(ticks));
    ASSERT_TRUE(frames.ExecuteCommandList(WaitMode::None)); // frame 0
    ASSERT_TRUE(frames.ExecuteCommandList(WaitMode::None)); // frame 1
    // Frame 2 has been submitted but not reused, so its result has not been collected yet.
    EXPECT_EQ(frames.GetAndResetAccumulatedGPUTime(), 0.0f);
    fence->completed = fence->signalled;
    ASSERT_TRUE(frames.ExecuteCommandList(WaitMode::None)); // frame 2 again: its pair is read
    EXPECT_FLOAT_EQ(frames.GetAndResetAccumulatedGPUTime(), 2.5f);
    // Reading the total also resets it, so a second read gives zero.
    EXPECT_EQ(frames.GetAndResetAccumulatedGPUTime(), 0.0f);

    const std::vector<RecordedQuery>& q = main_list(2)->queries;
    ASSERT_GE(q.size(), 3u);
    // Timestamps have no Begin in D3D12, so the start and the finish are both recorded as End.
    // Frame 2 uses queries 2 * 2 = 4 and 5.
    EXPECT_EQ(q[0].call, "End");
    EXPECT_EQ(q[0].index, 4u);
    EXPECT_EQ(q[1].index, 5u);
    EXPECT_EQ(q[2].call, "Resolve");
    EXPECT_EQ(q[2].offset, 32u);
}

// A query that was begun must be ended on the same list even if statistics are switched off in
// between. Ending it therefore depends on whether this frame began one, not on the current
// setting.
TEST_F(FramesTest, StatisticsBegunBeforeTheyAreTurnedOffAreStillEndedAndRead) {
    ASSERT_TRUE(frames.CreateCommandLists());
    ASSERT_TRUE(frames.CreatePipelineStatisticsQuery());
    frames.SetGPUStatsEnabled(true);
    ASSERT_TRUE(frames.ExecuteCommandList(WaitMode::None)); // frame 1 begins a query
    frames.SetGPUStatsEnabled(false);
    ASSERT_EQ(main_list(1)->queries.size(), 1u);
    EXPECT_EQ(main_list(1)->queries[0].call, "Begin");
    FakeResource& readback = *device.resources.back();
    D3D12::PipelineStatistics stats{};
    stats.vs_invocations = 30;
    stats.ps_invocations = 700;
    // One result holds eleven 64-bit counters, 88 bytes, so frame 1's slot starts at byte 88.
    std::memcpy(readback.data() + 1 * 88, &stats, sizeof(stats));
    ASSERT_TRUE(frames.ExecuteCommandList(WaitMode::None));
    const std::vector<RecordedQuery>& q = main_list(1)->queries;
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[1].call, "End");
    // The recorded heap is copied into the expected value, so this compares the type, index, count
    // and offset but not the heap.
    EXPECT_EQ(q[2], (RecordedQuery{"Resolve", q[2].heap, D3D12::QueryType::PipelineStatistics, 1, 1, 88}));
    fence->completed = fence->signalled;
    ASSERT_TRUE(frames.ExecuteCommandList(WaitMode::None));
    ASSERT_TRUE(frames.ExecuteCommandList(WaitMode::None)); // frame 1 again
    EXPECT_EQ(frames.GetAndResetGPUStats(), (std::array<u64, 2>{30, 700}));
    EXPECT_EQ(main_list(1)->queries.size(), 3u) << "no new query once turned off";
}

// The first submission still succeeds, because the loss is discovered only in the wait that
// follows it. After that, submissions and waits return false without touching the queue or the
// fence.
TEST_F(FramesTest, ALostDeviceStopsSubmissionsAndNothingWaitsForever) {
    ASSERT_TRUE(frames.CreateCommandLists());
    fence->lost = true;
    LogCapture log;
    ASSERT_TRUE(frames.ExecuteCommandList(WaitMode::Sleep));
    EXPECT_TRUE(frames.IsDeviceLost());
    EXPECT_TRUE(log.contains("D3D12: Fence 1 will not be reached: the device is lost"));
    const size_t executed = queue->executed.size();
    EXPECT_FALSE(frames.ExecuteCommandList(WaitMode::Sleep));
    EXPECT_EQ(queue->executed.size(), executed);
    const size_t waits = fence->waits.size();
    EXPECT_FALSE(frames.WaitForFence(5, false));
    EXPECT_EQ(fence->waits.size(), waits) << "no wait is begun on a lost device";
}

TEST_F(FramesTest, CreationFailuresAreReportedWithTheirTexts) {
    // The failure comes after frame 0's pair has been made, so creation stops partway and must
    // still report false.
    device.fail_list_at = 3;
    LogCapture log;
    EXPECT_FALSE(frames.CreateCommandLists());
    // The result code is logged as eight hexadecimal digits; 8007000E is the out-of-memory
    // HRESULT.
    EXPECT_TRUE(log.contains("D3D12: Failed to create command list: 8007000E"));
}

} // namespace
