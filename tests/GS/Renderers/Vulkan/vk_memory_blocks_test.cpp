/*
 * Makes real buffers and images through the device's allocator and checks where each lands: in a
 * shared block or in memory of its own, at which offset, and how far from its neighbours.
 * make_buffer and make_image return a Made, which pairs the handle with its allocation and the
 * driver's requirements, and destroy takes the same record back. Memory and allocation counts are
 * compared with values read at the start of a test, since the device may hold memory already.
 */
#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"

#include "GS/Renderers/Vulkan/VKLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A plain record that releases nothing when it goes out of scope: each one has to be handed to
// destroy once, before the test ends.
struct Made {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkImage image = VK_NULL_HANDLE;
    VKAllocation a = nullptr;
    VkMemoryRequirements req{};
};

Made make_buffer(VKMemoryAllocator& m, VkDeviceSize size, VKAllocationCreateInfo ai) {
    Made made;
    EXPECT_EQ(m.CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, ai,
                             &made.buffer, &made.a),
              VK_SUCCESS);
    // With a null handle the requirements stay zeroed, and the tests assert on the allocation
    // before they divide by req.alignment.
    if (made.buffer) vkGetBufferMemoryRequirements(GSDeviceVK::GetInstance()->GetDevice(), made.buffer, &made.req);
    return made;
}

Made make_image(VKMemoryAllocator& m, u32 side, VKAllocationCreateInfo ai) {
    VkImageCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    ci.imageType = VK_IMAGE_TYPE_2D;
    ci.format = VK_FORMAT_R8G8B8A8_UNORM;
    ci.extent = {side, side, 1};
    ci.mipLevels = 1;
    ci.arrayLayers = 1;
    ci.samples = VK_SAMPLE_COUNT_1_BIT;
    // Optimal tiling makes the image a non-linear resource, the kind that bufferImageGranularity
    // keeps apart from buffers in the same memory.
    ci.tiling = VK_IMAGE_TILING_OPTIMAL;
    ci.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    Made made;
    EXPECT_EQ(m.CreateImage(ci, ai, &made.image, &made.a), VK_SUCCESS);
    if (made.image) vkGetImageMemoryRequirements(GSDeviceVK::GetInstance()->GetDevice(), made.image, &made.req);
    return made;
}

void destroy(VKMemoryAllocator& m, const Made& made) {
    // A Made holds a buffer or an image, so at most one of these two branches runs.
    if (made.buffer) m.DestroyBuffer(made.buffer, made.a);
    if (made.image) m.DestroyImage(made.image, made.a);
}

} // namespace

TEST_F(VulkanDeviceTest, SmallResourcesShareBlocksAndLargeOrDedicatedOnesGetTheirOwnMemory) {
    VKMemoryAllocator& m = dev()->GetAllocator();
    const u32 before = m.GetDeviceMemoryCount();
    VKAllocationCreateInfo gpu;
    VKAllocationCreateInfo dedicated;
    dedicated.dedicated = true;
    // This buffer stays alive through the whole table, so its block exists and its offset is taken
    // while each case allocates.
    const Made first = make_buffer(m, 4096, gpu);
    ASSERT_TRUE(first.a);
    // The limit under test is half a block, and the block size depends on the memory type, so the
    // sizes below are derived from the type this buffer was given.
    const VkDeviceSize block = m.GetBlockSize(first.a->memory_type);
    struct Case {
        const char* what;
        bool image;
        VkDeviceSize size; // bytes, or an image's side
        VKAllocationCreateInfo ai;
        bool own_memory;
    } cases[] = {
        {"a small buffer", false, 4096, gpu, false},
        {"a buffer of half a block", false, block / 2, gpu, false},
        {"a buffer above half a block", false, block / 2 + 1, gpu, true},
        {"a small image", true, 64, gpu, false},
        {"a small image asked dedicated", true, 64, dedicated, true},
        {"a small buffer asked dedicated", false, 256, dedicated, true},
    };
    for (const Case& c : cases) {
        const Made made = c.image ? make_image(m, u32(c.size), c.ai) : make_buffer(m, c.size, c.ai);
        ASSERT_TRUE(made.a) << c.what;
        // A null block marks an allocation with a VkDeviceMemory of its own; such a resource must
        // start at offset 0.
        EXPECT_EQ(made.a->block == nullptr, c.own_memory) << c.what;
        if (c.own_memory) {
            EXPECT_EQ(made.a->offset, 0u) << c.what;
        } else {
            EXPECT_EQ(made.a->offset % made.req.alignment, 0u) << c.what;
            EXPECT_NE(made.a->offset, first.a->offset) << c.what;
        }
        destroy(m, made);
    }
    destroy(m, first);
    EXPECT_LE(m.GetDeviceMemoryCount(), before + 2) << "at most one empty block per memory type is kept";
}

TEST_F(VulkanDeviceTest, BuffersSharingABlockAreBoundAtTheirOwnOffsets) {
    VKMemoryAllocator& m = dev()->GetAllocator();
    VKAllocationCreateInfo host;
    host.usage = VKMemoryUsage::CpuOnly;
    host.mapped = true;
    // 1000 is not a multiple of 16 or of a higher power of two, so packing by size alone would
    // break a larger alignment.
    constexpr VkDeviceSize kSize = 1000;
    std::vector<Made> bufs;
    for (int i = 0; i < 4; ++i) bufs.push_back(make_buffer(m, kSize, host));
    for (const Made& b : bufs) ASSERT_TRUE(b.a && b.a->mapped);
    for (size_t i = 1; i < bufs.size(); ++i) EXPECT_EQ(bufs[i].a->memory, bufs[0].a->memory) << "one block";
    for (size_t i = 0; i < bufs.size(); ++i) std::memset(bufs[i].a->mapped, int(0x10 + i), kSize);

    // The GPU copies 0 to 1 and 2 to 3: a buffer bound at the block's start would take its neighbour's bytes.
    const VkBufferCopy region{0, 0, kSize};
    VkCommandBuffer cb = dev()->GetCurrentCommandBuffer();
    // The two copies touch separate pairs of buffers, so they need no barrier between them.
    vkCmdCopyBuffer(cb, bufs[0].buffer, bufs[1].buffer, 1, &region);
    vkCmdCopyBuffer(cb, bufs[2].buffer, bufs[3].buffer, 1, &region);
    // Waiting for the submission does not by itself make the copied bytes visible to the host;
    // this barrier does, and the mapped pointers are read only after the wait.
    VkMemoryBarrier to_host{};
    to_host.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    to_host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    to_host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &to_host, 0, nullptr, 0,
                         nullptr);
    dev()->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
    // The buffers were filled with 0x10 to 0x13; 1 takes over the bytes of 0, and 3 those of 2.
    const u8 want[] = {0x10, 0x10, 0x12, 0x12};
    for (size_t i = 0; i < bufs.size(); ++i) {
        const u8* p = static_cast<const u8*>(bufs[i].a->mapped);
        EXPECT_TRUE(std::all_of(p, p + kSize, [&](u8 v) { return v == want[i]; })) << "buffer " << i;
    }
    for (const Made& b : bufs) destroy(m, b);
}

TEST_F(VulkanDeviceTest, RandomResourcesNeverOverlapKeepAlignmentAndReturnAllMemory) {
    VKMemoryAllocator& m = dev()->GetAllocator();
    const u32 memories_before = m.GetDeviceMemoryCount();
    const u32 allocations_before = m.GetAllocationCount();
    // At least 1, because the page numbers below are found by dividing by it.
    const VkDeviceSize granularity = std::max<VkDeviceSize>(dev()->GetLimits().bufferImageGranularity, 1);
    // The fixed seed repeats the same sequence on each run, so the step number in a failure
    // message can be reproduced.
    std::mt19937 rng(1128);
    std::vector<Made> live;
    for (int step = 0; step < 300; ++step) {
        // About one step in three frees a random resource, so the live set grows while holes open
        // for later allocations to fill.
        if (!live.empty() && rng() % 3 == 0) {
            const size_t i = rng() % live.size();
            destroy(m, live[i]);
            live.erase(live.begin() + long(i));
            continue;
        }
        VKAllocationCreateInfo ai;
        if (rng() % 2) {
            if (rng() % 4 == 0) {
                ai.usage = VKMemoryUsage::CpuOnly;
                ai.mapped = rng() % 2;
            }
            live.push_back(make_buffer(m, 1 + rng() % 300000, ai));
        } else {
            live.push_back(make_image(m, 1 + rng() % 200, ai));
        }
        ASSERT_TRUE(live.back().a);
        const Made& n = live.back();
        if (n.a->block) {
            ASSERT_EQ(n.a->offset % n.req.alignment, 0u);
        }
        // The new resource is the last element and the loop stops before it, so it is compared
        // with the older ones only.
        for (size_t j = 0; j + 1 < live.size(); ++j) {
            const Made& o = live[j];
            // Offsets can be compared only within one VkDeviceMemory.
            if (o.a->memory != n.a->memory) continue;
            const bool apart = n.a->offset >= o.a->offset + o.req.size || o.a->offset >= n.a->offset + n.req.size;
            ASSERT_TRUE(apart) << "resources overlap at step " << step;
            // The granularity rule concerns a linear resource next to a non-linear one; two
            // buffers or two images may share a page.
            if ((o.image != VK_NULL_HANDLE) == (n.image != VK_NULL_HANDLE)) continue;
            const Made& lo = o.a->offset < n.a->offset ? o : n;
            const Made& hi = o.a->offset < n.a->offset ? n : o;
            // The last byte of the lower resource and the first of the higher must lie in
            // different pages. With a granularity of 1024, a lower one at 0 of 1000 bytes ends in
            // page 0 (999 / 1024), so the higher may start at 1024 but not at 1000.
            ASSERT_NE((lo.a->offset + lo.req.size - 1) / granularity, hi.a->offset / granularity)
                << "a buffer and an image share a page at step " << step;
        }
    }
    for (const Made& made : live) destroy(m, made);
    EXPECT_EQ(m.GetAllocationCount(), allocations_before);
    EXPECT_LE(m.GetDeviceMemoryCount(), memories_before + 2) << "empty blocks are given back";
}
