// The fixed descriptor heaps and the per-frame linear allocators over a recording device.
#include "GS/Renderers/DX12/D3D12DescriptorHeapManager.h"
#include "tests/GS/Renderers/DX12/d3d12_recording_device.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace d3d12_test;
using D3D12::DescriptorHeapType;

TEST(D3D12DescriptorHeapManager, HandsOutEverySlotInOrderThenReportsFullToTheCaller) {
    RecordingDevice device;
    D3D12DescriptorHeapManager heap;
    ASSERT_TRUE(heap.Create(device, DescriptorHeapType::CbvSrvUav, 1024, false));
    ASSERT_EQ(device.heaps.size(), 1u);
    EXPECT_EQ(device.heaps[0].count, 1024u);
    EXPECT_FALSE(device.heaps[0].shader_visible);
    // The recording device's first heap starts at this CPU address and its slots of this type are
    // 32 apart, so slot 3 is at base + 96. A heap that shaders cannot see has no GPU address,
    // hence the 0 expected for each slot.
    const u64 base = (u64{1} << 32);
    for (u32 i = 0; i < 1024; i++) {
        D3D12DescriptorHandle h;
        ASSERT_TRUE(heap.Allocate(&h)) << i;
        ASSERT_EQ(h.index, i);
        ASSERT_EQ(h.cpu_handle, base + u64{i} * 32);
        ASSERT_EQ(h.gpu_handle, 0u);
    }
    EXPECT_EQ(heap.GetAllocatedCount(), 1024u);

    // The heap is full now, so the next request must fail, leave the handle empty and log the
    // reason.
    LogCapture log;
    D3D12DescriptorHandle none;
    EXPECT_FALSE(heap.Allocate(&none));
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(log.contains("Out of fixed descriptors"));

    // With a single slot free, the next grant can only be that one.
    heap.Free(5);
    D3D12DescriptorHandle h;
    ASSERT_TRUE(heap.Allocate(&h));
    EXPECT_EQ(h.index, 5u);

    // Five freed out of order come back lowest first.
    for (u32 i : {900u, 7u, 300u, 17u, 1u}) heap.Free(i);
    // 1024 slots less the five just freed.
    EXPECT_EQ(heap.GetAllocatedCount(), 1019u);
    for (u32 want : {1u, 7u, 17u, 300u, 900u}) {
        ASSERT_TRUE(heap.Allocate(&h));
        EXPECT_EQ(h.index, want);
    }
}

TEST(D3D12DescriptorHeapManager, FreeingAHandleEmptiesItAndAnEmptyHandleChangesNothing) {
    RecordingDevice device;
    D3D12DescriptorHeapManager heap;
    ASSERT_TRUE(heap.Create(device, DescriptorHeapType::Rtv, 2048, true));
    D3D12DescriptorHandle a, b;
    ASSERT_TRUE(heap.Allocate(&a));
    ASSERT_TRUE(heap.Allocate(&b));
    // The second slot of a shader-visible heap of this type lies one step of 8 past the GPU base.
    EXPECT_EQ(b.gpu_handle, (u64{1} << 40) + 8);
    // Freeing through a pointer also resets the caller's handle. That is what makes the repeated
    // call below harmless: it sees an empty handle and not slot 0 again.
    heap.Free(&a);
    EXPECT_EQ(a, D3D12DescriptorHandle{});
    EXPECT_EQ(heap.GetAllocatedCount(), 1u);
    D3D12DescriptorHandle empty;
    heap.Free(&empty);
    heap.Free(&a); // already emptied
    EXPECT_EQ(heap.GetAllocatedCount(), 1u);
    ASSERT_TRUE(heap.Allocate(&a));
    EXPECT_EQ(a.index, 0u);

    // A full first block is skipped whole.
    for (u32 i = 2; i < 1024; i++) ASSERT_TRUE(heap.Allocate(&a));
    // Slots 0 and 1 were taken already and the loop took 2 to 1023, so the first 1024 are full and
    // the search has to go on to slot 1024.
    ASSERT_TRUE(heap.Allocate(&a));
    EXPECT_EQ(a.index, 1024u);
    // Destroying works with slots still handed out, and brings both counts to zero.
    heap.Destroy();
    EXPECT_EQ(heap.GetCapacity(), 0u);
    EXPECT_EQ(heap.GetAllocatedCount(), 0u);
}

TEST(D3D12DescriptorHeapManager, AHeapTheDeviceRefusesFailsCreation) {
    RecordingDevice device;
    // Refuses the very first heap. The manager is then left without slots, so Allocate fails as
    // well.
    device.fail_heap_at = 0;
    D3D12DescriptorHeapManager heap;
    EXPECT_FALSE(heap.Create(device, DescriptorHeapType::Dsv, 1024, false));
    D3D12DescriptorHandle h;
    EXPECT_FALSE(heap.Allocate(&h));
}

// The allocator only moves an offset forward: a run gets the current offset as its index, and
// single runs are not given back.
TEST(D3D12DescriptorAllocator, GrantsRunsThatFitAndRefusesOneMoreUntilReset) {
    RecordingDevice device;
    D3D12DescriptorAllocator alloc;
    ASSERT_TRUE(alloc.Create(device, DescriptorHeapType::Sampler, 20));
    ASSERT_TRUE(device.heaps[0].shader_visible);
    D3D12DescriptorHandle h;
    ASSERT_TRUE(alloc.Allocate(10, &h));
    EXPECT_EQ(h.index, 0u);
    // Ten left: ten are granted, eleven are not and take nothing.
    D3D12DescriptorHandle refused;
    EXPECT_FALSE(alloc.Allocate(11, &refused));
    EXPECT_EQ(alloc.GetCurrentOffset(), 10u);
    ASSERT_TRUE(alloc.Allocate(10, &h));
    EXPECT_EQ(h.index, 10u);
    EXPECT_EQ(h.cpu_handle, (u64{1} << 32) + 10 * 16);
    EXPECT_EQ(h.gpu_handle, (u64{1} << 40) + 10 * 16);
    EXPECT_FALSE(alloc.Allocate(1, &h));
    // The offset is 20 here, and 20 + 0xFFFFFFFF wraps to 19 in 32 bits. A check on that sum would
    // accept the run, so the request must be compared with what is left.
    EXPECT_FALSE(alloc.Allocate(0xFFFFFFFFu, &h));
    // Rewinds the offset to 0, so slots granted before are handed out again.
    alloc.Reset();
    ASSERT_TRUE(alloc.Allocate(1, &h));
    EXPECT_EQ(h.index, 0u);
}

} // namespace
