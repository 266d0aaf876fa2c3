/*
 * Checks how a memory type is chosen and which heaps the debug device avoids, with no Vulkan
 * device opened. Both tests start from the hand-made property table of discrete_gpu, so the
 * expected type and heap numbers are indices into that table. The second test changes its own copy
 * to cover a large window.
 */
#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "GS/Renderers/Vulkan/Memory/VKMemoryAllocator.h"

#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr VkMemoryPropertyFlags kLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags kVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags kCoherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags kCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

// A discrete GPU's usual types: local; host coherent; host cached; a small local window the host sees.
VkPhysicalDeviceMemoryProperties discrete_gpu() {
    VkPhysicalDeviceMemoryProperties p{};
    p.memoryHeapCount = 3;
    p.memoryHeaps[0] = {8ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    p.memoryHeaps[1] = {16ull << 30, 0};
    p.memoryHeaps[2] = {256ull << 20, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    // The order matters, as the tests expect these indices. Types 3 and 4 both lie in heap 2.
    p.memoryTypeCount = 5;
    p.memoryTypes[0] = {kLocal, 0};
    p.memoryTypes[1] = {kVisible | kCoherent, 1};
    p.memoryTypes[2] = {kVisible | kCoherent | kCached, 1};
    p.memoryTypes[3] = {kLocal | kVisible | kCoherent, 2};
    p.memoryTypes[4] = {kLocal | kVisible | kCoherent | kCached, 2};
    return p;
}

} // namespace

TEST(VulkanMemory, TypesAreChosenByUsageAndPreference) {
    const VkPhysicalDeviceMemoryProperties gpu = discrete_gpu();
    struct Case {
        const char* what;
        VKMemoryUsage usage;
        // Flags on top of what the usage itself demands: GpuOnly with 0 here still refuses types
        // that are not device local.
        VkMemoryPropertyFlags required, preferred;
        // Bit n admits memory type n: 0x1F admits all five, 0x08 only type 3, and 0x06 types 1 and
        // 2, neither of them device local.
        u32 type_bits;
        u32 want;
    } cases[] = {
        {"images in device memory", VKMemoryUsage::GpuOnly, 0, 0, 0x1F, 0},
        {"staging away from the device window", VKMemoryUsage::CpuOnly, 0, 0, 0x1F, 1},
        {"streams prefer the device window", VKMemoryUsage::CpuToGpu, 0, kCoherent, 0x1F, 3},
        {"read-backs prefer cached host memory", VKMemoryUsage::GpuToCpu, 0, kCached, 0x1F, 2},
        {"the resource's type bits rule", VKMemoryUsage::GpuToCpu, 0, kCached, 0x08, 3},
        {"nothing has the required flags", VKMemoryUsage::GpuOnly, 0, 0, 0x06, kNoMemoryType},
        {"extra required flags", VKMemoryUsage::GpuOnly, kCached, 0, 0x1F, 4},
    };
    for (const Case& c : cases) {
        VKAllocationCreateInfo ai;
        ai.usage = c.usage;
        ai.required = c.required;
        ai.preferred = c.preferred;
        EXPECT_EQ(ChooseMemoryType(gpu, c.type_bits, ai), c.want) << c.what;
    }
}

TEST(VulkanMemory, TheDebugDeviceStaysOutOfSmallUploadHeaps) {
    VkPhysicalDeviceMemoryProperties gpu = discrete_gpu();
    VkDeviceSize limits[VK_MAX_MEMORY_HEAPS];
    LogCapture log;
    // Two memory types share the 256 MiB heap: it is limited and logged once.
    EXPECT_EQ(DebugDeviceHeapLimits(gpu, limits), 1u);
    // A limit of 0 leaves nothing to allocate from this heap, while the other two heaps keep the
    // unlimited value.
    EXPECT_EQ(limits[2], 0u);
    EXPECT_EQ(limits[0], VKMemoryAllocator::kUnlimited);
    EXPECT_EQ(limits[1], VKMemoryAllocator::kUnlimited);
    int lines = 0;
    for (const std::string& l : log.texts())
        lines += l.find("VK: Disabling allocation from upload heap #2 (256.00 MB) due to debug device.") !=
                 std::string::npos;
    // The message is counted rather than just looked for, so a line logged per memory type would
    // give 2 and fail.
    EXPECT_EQ(lines, 1);
    // A resizable window onto all device memory is no upload heap.
    gpu.memoryHeaps[2].size = 8ull << 30;
    // Heap 2 now has the same 8 GiB as heap 0, so the number of limited heaps drops from 1 to 0.
    EXPECT_EQ(DebugDeviceHeapLimits(gpu, limits), 0u);
}
