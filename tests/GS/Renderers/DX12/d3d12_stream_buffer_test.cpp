// The stream ring's reservations against a fence the test moves: room before the end, a wrap to the start,
// waiting for the GPU position, refusals that change nothing, fence tracking and the device-local copy.
#include "GS/Renderers/DX12/D3D12StreamBuffer.h"
#include "tests/GS/Renderers/DX12/d3d12_recording_device.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace d3d12_test;

// Small enough to follow the sums by hand, and within the size that FakeResource fills with zeros.
constexpr u32 kRing = 1024;

// One reservation at a fence state, then a commit; what the ring answers and where it stands after.
struct Step {
    // The fence value being recorded, then the one the GPU has finished.
    u64 fence, completed;
    u32 reserve, align, commit;
    bool ok;
    // Expected values after the reservation and before the commit, so offset is the aligned start
    // of the reserved space.
    u32 offset, space, gpu;
    // Left out of a row, it means the reservation must not wait at all.
    std::vector<u64> waits = {};
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// Rows read fence, completed, reserve, align, commit, ok, offset, space, gpu, waits. A commit of 0
// leaves the offset in place, so the 8-byte reservation at 600 still lets the next row start from
// 600. In the fence-behind-the-offset case, 600 + 300 leaves 124 bytes, too few for 200 + 4, so
// the ring waits for fence 1 and wraps with 600 bytes free.
const Scenario kScenarios[] = {
    {"the whole ring at offset 0 asks only its size", {{1, 0, kRing, 256, 0, true, 0, kRing, 0}}},
    {"at a non-zero offset the end must hold size plus alignment",
     {{1, 0, 100, 4, 100, true, 0, kRing, 0},
      {1, 0, 920, 4, 0, true, 100, 924, 0},
      // 921 + 4 does not fit before the end, nothing lies before the GPU position, and the space after
      // it belongs to the commands being recorded: refused, nothing moves.
      {1, 0, 921, 4, 0, false, 100, 924, 0}}},
    {"any alignment rounds up to a multiple of it",
     {{1, 0, 10, 1, 10, true, 0, kRing, 0}, {1, 0, 5, 12, 0, true, 12, kRing - 12, 0}}},
    {"a wrap to the start when the GPU has moved far enough",
     {{1, 0, 600, 4, 600, true, 0, kRing, 0},
      {1, 0, 8, 4, 0, true, 600, 424, 0},
      // Fence 1 has passed: the GPU position becomes 600, and 500 + 4 fits before it.
      {2, 1, 500, 4, 500, true, 0, 600, 600},
      // The gap up to the GPU position is too small and the only space that would do belongs to the
      // commands being recorded: refused without a wait.
      {3, 1, 200, 4, 0, false, 500, 100, 600}}},
    {"a wait for a fence behind the offset wraps to the start",
     {{1, 0, 600, 4, 600, true, 0, kRing, 0},
      {1, 0, 8, 4, 0, true, 600, 424, 0},
      {2, 0, 300, 4, 300, true, 600, 424, 0},
      {3, 0, 200, 4, 0, true, 0, 600, 600, {1}}}},
    {"waiting for the oldest fence frees the whole ring",
     {{1, 0, 600, 4, 600, true, 0, kRing, 0},
      {1, 0, 8, 4, 0, true, 600, 424, 0},
      {2, 0, 500, 4, 0, true, 0, kRing, 0, {1}}}},
};

// Steps within a scenario build on one another, while each scenario gets a new device and ring so
// that no offset or fence carries over.
TEST(D3D12StreamBuffer, ReservationRulesAsAScenarioTable) {
    for (const Scenario& sc : kScenarios) {
        SCOPED_TRACE(sc.name);
        RecordingDevice device;
        FakeFrames frames(device);
        D3D12StreamBuffer ring;
        ASSERT_TRUE(ring.Create(frames, kRing, false));
        for (size_t i = 0; i < sc.steps.size(); i++) {
            const Step& s = sc.steps[i];
            SCOPED_TRACE(i);
            // Both values must be in place before the reservation, because the ring asks the frame
            // context for them.
            frames.current = s.fence;
            frames.completed = s.completed;
            // Cleared so that the comparison below sees this step's waits alone.
            frames.waits.clear();
            EXPECT_EQ(ring.ReserveMemory(s.reserve, s.align), s.ok);
            // Checked ahead of the commit, which moves the offset on: a 100-byte first step
            // expects 0 here and the next one 100.
            EXPECT_EQ(ring.GetCurrentOffset(), s.offset);
            EXPECT_EQ(ring.GetCurrentSpace(), s.space);
            EXPECT_EQ(ring.GetGPUPosition(), s.gpu);
            EXPECT_EQ(frames.waits, s.waits);
            // A refused reservation has nothing to commit, and skipping it lets the next row check
            // that the ring did not move.
            if (s.ok) ring.CommitMemory(s.commit);
        }
    }
}

// Four 64-byte reservations take 256 of the 1024 bytes, so no wrap or wait disturbs the count.
// Sharing an entry keeps the tracking list growing with fence values rather than with
// reservations.
TEST(D3D12StreamBuffer, ReservationsInOneFenceValueShareOneTrackedEntry) {
    RecordingDevice device;
    FakeFrames frames(device);
    D3D12StreamBuffer ring;
    ASSERT_TRUE(ring.Create(frames, kRing, false));
    for (int i = 0; i < 4; i++) {
        ASSERT_TRUE(ring.ReserveMemory(64, 16));
        ring.CommitMemory(64);
    }
    EXPECT_EQ(ring.GetTrackedFenceCount(), 1u);
    frames.current = 2;
    ASSERT_TRUE(ring.ReserveMemory(64, 16));
    EXPECT_EQ(ring.GetTrackedFenceCount(), 2u);
}

// After 900 bytes, 124 remain, and 500 + 4 does not fit. Only fence 1 could free the start, and
// the lost device makes that wait fail.
TEST(D3D12StreamBuffer, AWaitTheFenceCannotAnswerRefusesAndChangesNothing) {
    RecordingDevice device;
    FakeFrames frames(device);
    D3D12StreamBuffer ring;
    ASSERT_TRUE(ring.Create(frames, kRing, false));
    ASSERT_TRUE(ring.ReserveMemory(900, 4));
    ring.CommitMemory(900);
    ASSERT_TRUE(ring.ReserveMemory(4, 4));
    frames.current = 2;
    frames.lost = true;
    EXPECT_FALSE(ring.ReserveMemory(500, 4));
    // Exactly one wait: the ring does not ask again after the failure.
    EXPECT_EQ(frames.waits, std::vector<u64>{1});
    EXPECT_EQ(ring.GetCurrentOffset(), 900u);
    EXPECT_EQ(ring.GetCurrentSpace(), 124u);
}

// One byte over the capacity is refused even though the ring is empty, and the refusal is logged
// with both sizes.
TEST(D3D12StreamBuffer, MoreThanTheRingIsAnOverflow) {
    RecordingDevice device;
    FakeFrames frames(device);
    D3D12StreamBuffer ring;
    ASSERT_TRUE(ring.Create(frames, kRing, false));
    LogCapture log;
    EXPECT_FALSE(ring.ReserveMemory(kRing + 1, 4));
    EXPECT_TRUE(log.contains("Attempting to allocate 1025 bytes from a 1024 byte stream buffer"));
}

TEST(D3D12StreamBuffer, CreationMakesUploadAndDeviceLocalBuffersAndDestroyDefersThem) {
    RecordingDevice device;
    FakeFrames frames(device);
    frames.enhanced = true;
    {
        // The inner scope destroys the ring before the deferral checks; the device's shared
        // pointers keep both buffers readable afterwards.
        D3D12StreamBuffer ring;
        ASSERT_TRUE(ring.Create(frames, kRing, true));
        ASSERT_EQ(device.resources.size(), 2u);
        const FakeResource& upload = *device.resources[0];
        const FakeResource& local = *device.resources[1];
        EXPECT_EQ(upload.how.heap, D3D12::HeapKind::Upload);
        EXPECT_EQ(local.how.heap, D3D12::HeapKind::Default);
        for (const FakeResource* r : {&upload, &local}) {
            EXPECT_TRUE(r->how.committed);
            EXPECT_TRUE(r->how.enhanced);
            // Direct3D 12 gives buffers no layout, so Undefined is the value to pass when enhanced
            // barriers are used.
            EXPECT_EQ(r->how.initial_layout, D3D12::Layout::Undefined);
            EXPECT_EQ(r->Desc().width, kRing);
        }
        EXPECT_TRUE(upload.mapped);
        // Draws bind the device-local copy; writers fill the upload ring.
        EXPECT_EQ(ring.GetGPUPointer(), local.GpuAddress());
        EXPECT_EQ(ring.GetCurrentHostPointer(), device.resources[0]->data());
    }
    EXPECT_EQ(frames.deferred.size(), 2u);
    EXPECT_FALSE(device.resources[0]->mapped);
    // The unmapped range covers the whole ring, not just what was committed.
    EXPECT_EQ(device.resources[0]->last_written, (std::pair<u64, u64>{0, kRing}));
}

TEST(D3D12StreamBuffer, CreationFailuresLeaveNoRingOrKeepTheUploadRing) {
    RecordingDevice device;
    FakeFrames frames(device);
    device.fail_resource_at = 0;
    D3D12StreamBuffer ring;
    EXPECT_FALSE(ring.Create(frames, kRing, false));
    EXPECT_FALSE(ring.IsValid());
    // Resource calls keep counting on the same device: the failed attempt was call 0, so this
    // Create makes the upload buffer as call 1 and fails on the device-local one as call 2.
    device.fail_resource_at = 2;
    EXPECT_FALSE(ring.Create(frames, kRing, true));
    // Create reports failure yet the upload ring stays usable, and the GPU pointer falls back to
    // the upload buffer, the last resource made.
    EXPECT_TRUE(ring.IsValid());
    EXPECT_EQ(ring.GetGPUPointer(), device.resources.back()->GpuAddress());
}

TEST(D3D12StreamBuffer, TheCopyAcrossAWrapIsTheTailThenTheHead) {
    RecordingDevice device;
    FakeFrames frames(device);
    D3D12StreamBuffer ring;
    ASSERT_TRUE(ring.Create(frames, kRing, true));
    const D3D12::Resource* upload = ring.GetBuffer();
    const D3D12::Resource* local = ring.GetGPUBuffer();
    ring.CopyToGPUBuffer();
    EXPECT_TRUE(frames.list.copies.empty()) << "nothing written yet";

    ASSERT_TRUE(ring.ReserveMemory(600, 4));
    ring.CommitMemory(600);
    ring.CopyToGPUBuffer();
    // Nothing is committed here, so the offset stays at 600. Once fence 1 has passed, 500 + 4 fits
    // before that position and the next reservation wraps.
    ASSERT_TRUE(ring.ReserveMemory(8, 4));
    frames.current = 2;
    frames.completed = 1;
    ASSERT_TRUE(ring.ReserveMemory(500, 4));
    // The expected copies below only make sense if the wrap took place, so the test stops here
    // otherwise.
    ASSERT_EQ(ring.GetCurrentOffset(), 0u);
    ring.CommitMemory(500);
    ring.CopyToGPUBuffer();
    ring.CopyToGPUBuffer(); // nothing new

    // The first entry comes from the copy before the wrap, the other two from the single call
    // after it. The tail runs to the end of the ring, 1024 - 600 = 424 bytes, although nothing was
    // committed there, and the head is the 500 new bytes.
    const std::vector<RecordedCopy> want = {
        {local, 0, upload, 0, 600},
        {local, 600, upload, 600, kRing - 600},
        {local, 0, upload, 0, 500},
    };
    EXPECT_EQ(frames.list.copies, want);
}

} // namespace
