#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"

#include "tests/common/test_support.h"
#include "tests/support/sanitizers.h"

#include <sys/resource.h>

#include <cstring>
#include <memory>

namespace {

constexpr u32 kSize = 1024;

// Reserves and commits bytes, filled with a marker so the GPU would read what was written.
bool put(VKStreamBuffer& sb, u32 bytes, u32 alignment = 1) {
    if (!sb.ReserveMemory(bytes, alignment)) return false;
    std::memset(sb.GetCurrentHostPointer(), 0xA5, bytes);
    sb.Commit(bytes);
    return true;
}

// Page faults of this thread while it writes bytes from p.
long faults_writing(u8* p, size_t bytes) {
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    std::memset(p, 0x5A, bytes);
    getrusage(RUSAGE_THREAD, &after);
    return after.ru_minflt - before.ru_minflt;
}

} // namespace

using VulkanStreamBufferTest = VulkanDeviceTest;

TEST_F(VulkanStreamBufferTest, ARequestThatCanNeverFitIsRefused) {
    VKStreamBuffer sb;
    ASSERT_TRUE(sb.Create(*dev(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kSize));
    LogCapture log;
    EXPECT_FALSE(sb.ReserveMemory(kSize - 16 + 1, 16));
    EXPECT_TRUE(log.contains("Attempting to allocate 1009 bytes from a 1024 byte stream buffer"));
    EXPECT_TRUE(sb.ReserveMemory(kSize - 16, 16));
    EXPECT_EQ(sb.GetCurrentOffset(), 0u);
}

// A prefaulted ring is written whole with at most the two page faults of the pages it may share at its ends
// with its neighbours in a device memory block; the device's texture upload ring is one, so that no frame's
// upload faults in its pages on the first pass; a ring left alone faults as it is written.
TEST_F(VulkanStreamBufferTest, APrefaultedRingIsWrittenWithoutPageFaults) {
    if (qor_test::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's shadow memory faults on first writes";
    constexpr u32 kRing = 4u << 20;
    for (const bool prefault : {true, false}) {
        VKStreamBuffer sb;
        ASSERT_TRUE(sb.Create(*dev(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kRing));
        if (prefault) sb.Prefault();
        ASSERT_TRUE(sb.ReserveMemory(kRing - 1, 1));
        const long faults = faults_writing(sb.GetCurrentHostPointer(), kRing - 1);
        if (prefault) EXPECT_LE(faults, 2);
        else EXPECT_GT(faults, 2) << "lavapipe's memory came in already present: the test shows nothing here";
        sb.Commit(kRing - 1);
    }
    VKStreamBuffer& uploads = dev()->GetTextureStreamBuffer();
    const u32 room = uploads.GetSize() - uploads.GetCurrentOffset() - 1;
    ASSERT_TRUE(uploads.ReserveMemory(room, 1));
    EXPECT_LE(faults_writing(uploads.GetCurrentHostPointer(), room), 2);
    uploads.Commit(room);
}

TEST_F(VulkanStreamBufferTest, CommitsOfOneRecordingShareOneTrackedEntry) {
    VKStreamBuffer sb;
    ASSERT_TRUE(sb.Create(*dev(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kSize));
    ASSERT_TRUE(put(sb, 100));
    ASSERT_TRUE(put(sb, 50, 16));
    EXPECT_EQ(sb.GetTrackedFenceCount(), 1u);
    EXPECT_EQ(sb.GetCurrentOffset(), 112u + 50u); // 100 rounded up to 16, then 50
}

TEST_F(VulkanStreamBufferTest, WrapsAroundOnlyPastWhatTheGpuStillReads) {
    GSDeviceVK* d = dev();
    VKStreamBuffer sb;
    ASSERT_TRUE(sb.Create(*dev(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kSize));
    ASSERT_TRUE(put(sb, 400)); // recording A: 0..400
    const u64 a = d->GetCurrentFenceCounter();
    d->ExecuteCommandBuffer(GSDeviceVK::WaitType::None);
    ASSERT_TRUE(put(sb, 600)); // recording B: 400..1000
    d->ExecuteCommandBuffer(GSDeviceVK::WaitType::None);
    d->WaitForFenceCounter(a); // the GPU is done up to 400, still reads 400..1000
    // Exactly 24 bytes needed (23 + alignment 1) and 24 left at the end: stays at the end.
    ASSERT_TRUE(sb.ReserveMemory(23, 1));
    EXPECT_EQ(sb.GetCurrentOffset(), 1000u);
    EXPECT_EQ(sb.GetCurrentSpace(), 24u);
    // 100 bytes need a wrap; the GPU position (400) is past 101, so it goes to 0, one byte short of it.
    ASSERT_TRUE(sb.ReserveMemory(100, 1));
    EXPECT_EQ(sb.GetCurrentOffset(), 0u);
    EXPECT_EQ(sb.GetCurrentSpace(), 399u);
    EXPECT_EQ(sb.GetGPUPosition(), 400u);
}

TEST_F(VulkanStreamBufferTest, ARingWhoseGpuPositionEqualsTheRequestMustWait) {
    GSDeviceVK* d = dev();
    VKStreamBuffer sb;
    ASSERT_TRUE(sb.Create(*dev(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kSize));
    ASSERT_TRUE(put(sb, 300)); // recording A: 0..300
    const u64 a = d->GetCurrentFenceCounter();
    d->ExecuteCommandBuffer(GSDeviceVK::WaitType::None);
    ASSERT_TRUE(put(sb, 700)); // recording B: 300..1000
    const u64 b = d->GetCurrentFenceCounter();
    d->ExecuteCommandBuffer(GSDeviceVK::WaitType::None);
    d->WaitForFenceCounter(a);
    // 300 bytes needed with the GPU at 300: a wrap would leave no free byte before it, so it waits for B.
    ASSERT_TRUE(sb.ReserveMemory(299, 1));
    EXPECT_GE(d->GetCompletedFenceCounter(), b);
    EXPECT_EQ(sb.GetCurrentOffset(), 0u);
    EXPECT_EQ(sb.GetCurrentSpace(), kSize);
}

TEST_F(VulkanStreamBufferTest, AllReadTheRingStartsAgainAtZero) {
    GSDeviceVK* d = dev();
    VKStreamBuffer sb;
    ASSERT_TRUE(sb.Create(*dev(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kSize));
    ASSERT_TRUE(put(sb, 500));
    d->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
    ASSERT_TRUE(sb.ReserveMemory(10, 1));
    EXPECT_EQ(sb.GetCurrentOffset(), 0u);
    EXPECT_EQ(sb.GetCurrentSpace(), kSize);
}

TEST_F(VulkanStreamBufferTest, SpaceOfTheRecordingIsNeverWaitedForUntilSubmitted) {
    GSDeviceVK* d = dev();
    VKStreamBuffer sb;
    ASSERT_TRUE(sb.Create(*dev(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kSize));
    ASSERT_TRUE(put(sb, 900));
    // 200 more would need the bytes of the command buffer being recorded.
    EXPECT_FALSE(sb.ReserveMemory(200, 1));
    EXPECT_EQ(sb.GetCurrentOffset(), 900u);
    d->ExecuteCommandBuffer(GSDeviceVK::WaitType::None);
    // Submitted: now the reservation waits for it, and the whole ring is free again.
    ASSERT_TRUE(sb.ReserveMemory(200, 1));
    EXPECT_EQ(sb.GetCurrentOffset(), 0u);
    EXPECT_EQ(sb.GetTrackedFenceCount(), 0u);
}

// A buffer outliving the current-device pointer (a device dropped after another replaced it) still hands
// its memory back to the device that made it, at once or with that device's next completed frame.
TEST_F(VulkanStreamBufferTest, ReleasesThroughItsOwnDeviceWhateverDeviceIsCurrent) {
    GSDeviceVK* d = dev();
    d->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep); // what the device itself still had to release
    const u32 before = d->GetAllocator().GetAllocationCount();
    for (const bool defer : {false, true}) {
        SCOPED_TRACE(defer ? "deferred" : "at once");
        VKStreamBuffer sb;
        ASSERT_TRUE(sb.Create(*d, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kSize));
        ASSERT_TRUE(put(sb, 100));
        std::unique_ptr<GSDevice> owner = std::move(g_gs_device);
        sb.Destroy(defer);
        g_gs_device = std::move(owner);
        d->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
        EXPECT_EQ(d->GetAllocator().GetAllocationCount(), before);
    }
}
