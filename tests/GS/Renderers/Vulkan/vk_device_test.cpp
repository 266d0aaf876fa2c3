/*
 * Checks the device's bookkeeping around submission, render passes, adapter text and cache files,
 * for the most part on a live Vulkan device taken from the fixture through dev(). The fence
 * counter ties the submission tests together: each recording has a number, and work tied to it is
 * released once that number is known to have completed. The render pass key and adapter text tests
 * need no device, as they call static or free functions on fixed input. The cache tests change
 * global settings in a hook of the fixture, because the device has to see them while it is being
 * created.
 */
#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"

#include "GS/Renderers/Vulkan/GSDownloadTextureVK.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKResult.h"
#include "GS/Renderers/Vulkan/VKShaderCache.h"
#include "GS/GSState/GSConfig.h"
#include "common/EmuFolders.h"

#include "tests/common/test_support.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace {

// A buffer of the device's allocator, to watch when deferred destruction really frees it.
VkBuffer make_buffer(GSDeviceVK* d, VKAllocation* allocation) {
    auto ci = MakeVkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    ci.size = 256;
    ci.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    VKAllocationCreateInfo ai;
    ai.usage = VKMemoryUsage::CpuOnly;
    VkBuffer b = VK_NULL_HANDLE;
    // EXPECT, not ASSERT, because the function returns a value: a failed creation marks the test
    // failed, but the caller still goes on with whatever handle is in b.
    EXPECT_EQ(d->GetAllocator().CreateBuffer(ci, ai, &b, allocation), VK_SUCCESS);
    return b;
}

} // namespace

TEST_F(VulkanDeviceTest, FramesCountSubmissionsAndDeferDestructionToTheirFence) {
    GSDeviceVK* d = dev();
    EXPECT_EQ(d->GetCurrentFrame(), 0u);
    EXPECT_EQ(d->GetCurrentFenceCounter(), 1u);
    EXPECT_EQ(d->GetCompletedFenceCounter(), 0u);
    // Closes recording 1 and waits for it, so the device moves on to frame 1 with counter 2.
    d->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep); // the device's own set-up work done
    EXPECT_EQ(d->GetCompletedFenceCounter(), 1u);

    // The baseline is taken after that wait, so that releases left over from set-up do not blur
    // the comparison below.
    const u32 before = d->GetAllocator().GetAllocationCount();
    VKAllocation allocation = nullptr;
    VkBuffer buffer = make_buffer(d, &allocation);
    // Read before the submission, which moves the counter on: this is 2, the number the buffer's
    // release is tied to.
    const u64 recording = d->GetCurrentFenceCounter();
    // Ownership passes to the device here; the test must not destroy the buffer itself.
    d->DeferBufferDestruction(buffer, allocation);
    d->ExecuteCommandBuffer(GSDeviceVK::WaitType::None);
    // Not freed until the fence of its recording is seen signalled.
    EXPECT_EQ(d->GetAllocator().GetAllocationCount(), before + 1);
    d->WaitForFenceCounter(recording);
    EXPECT_EQ(d->GetAllocator().GetAllocationCount(), before);
    EXPECT_GE(d->GetCompletedFenceCounter(), recording);

    // Three more submissions without waiting: activating frame 2 again waits for its recording with counter 3.
    EXPECT_EQ(d->GetCurrentFenceCounter(), 3u);
    // Frames go round in a ring of three: counter 3 was recorded in frame 2, then come frame 0
    // with 4, frame 1 with 5 and frame 2 with 6.
    for (int i = 0; i < 3; ++i) d->ExecuteCommandBuffer(GSDeviceVK::WaitType::None);
    EXPECT_EQ(d->GetCurrentFrame(), 2u);
    EXPECT_EQ(d->GetCurrentFenceCounter(), 6u);
    // At least 3, not exactly 3: the GPU may already have finished 4 or 5 by then.
    EXPECT_GE(d->GetCompletedFenceCounter(), 3u);
    d->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
    EXPECT_EQ(d->GetCompletedFenceCounter(), 6u);
}

TEST_F(VulkanDeviceTest, AFailedEndOfTheCommandBufferIsNeverSubmitted) {
    GSDeviceVK* d = dev();
    const u32 submits = d->GetSubmitCount();
    const u64 counter = d->GetCurrentFenceCounter();
    {
        // The capture is scoped to the failing call, so the message has to come from there.
        LogCapture log;
        d->ForceNextEndResult(VK_ERROR_OUT_OF_DEVICE_MEMORY);
        d->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
        EXPECT_TRUE(log.contains("(SubmitCommandBuffer) vkEndCommandBuffer failed:  (-2: VK_ERROR_OUT_OF_DEVICE_MEMORY)"));
    }
    EXPECT_EQ(d->GetSubmitCount(), submits);
    EXPECT_TRUE(d->IsDeviceLost());
    // A lost device touches no frame.
    d->ExecuteCommandBuffer(GSDeviceVK::WaitType::None);
    EXPECT_EQ(d->GetSubmitCount(), submits);
    // Neither the failed call nor the one after it moved the counter on from its value at the
    // start.
    EXPECT_EQ(d->GetCurrentFenceCounter(), counter);
}

TEST_F(VulkanDeviceTest, RenderPassesAreCachedAndRestartedWithLoads) {
    GSDeviceVK* d = dev();
    const VkRenderPass none =
        d->GetRenderPass(VK_FORMAT_UNDEFINED, VK_FORMAT_UNDEFINED, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                         VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                         VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                         VK_ATTACHMENT_STORE_OP_DONT_CARE);
    ASSERT_NE(none, VK_NULL_HANDLE); // no attachments at all
    const VkFormat rgba = VK_FORMAT_R8G8B8A8_UNORM, depth = d->LookupNativeFormat(GSTexture::Format::DepthStencil);
    const VkRenderPass clear = d->GetRenderPass(rgba, depth, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
                                                VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE);
    // Without operations given, the pass loads and stores its attachments, which is what makes it
    // the restart pass of the clearing one below.
    const VkRenderPass load = d->GetRenderPass(rgba, depth);
    ASSERT_NE(clear, VK_NULL_HANDLE);
    ASSERT_NE(load, VK_NULL_HANDLE);
    EXPECT_NE(clear, load);
    EXPECT_EQ(d->GetRenderPass(rgba, depth), load);
    // Taken once both passes exist, so the restart lookups below have to find the loading pass
    // rather than add another.
    const size_t cached = d->GetRenderPassCacheSize();
    // A pass resumed midway must not clear again, or what was drawn before the interruption would
    // be lost.
    EXPECT_EQ(d->GetRestartRenderPass(clear), load);
    EXPECT_EQ(d->GetRestartRenderPass(load), load);
    // A made-up handle that the device did not create: it comes back unchanged and adds nothing to
    // the cache.
    const VkRenderPass stranger = reinterpret_cast<VkRenderPass>(uintptr_t{0x1234});
    EXPECT_EQ(d->GetRestartRenderPass(stranger), stranger);
    EXPECT_EQ(d->GetRenderPassCacheSize(), cached);

    // Colour feedback and depth sampling make their own passes.
    EXPECT_NE(d->GetRenderPass(rgba, depth, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
                               VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
                               VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE, true, true),
              load);
}

TEST(VulkanRenderPassKey, PacksFormatsOperationsAndFlags) {
    // Undefined formats, LOAD and STORE are all zero in Vulkan, so with both flags off the whole
    // key is 0; zero is therefore a valid key, not a mark for none.
    EXPECT_EQ(GSDeviceVK::RenderPassKey(VK_FORMAT_UNDEFINED, VK_FORMAT_UNDEFINED, VK_ATTACHMENT_LOAD_OP_LOAD,
                                        VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_LOAD,
                                        VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_LOAD,
                                        VK_ATTACHMENT_STORE_OP_STORE, false, false),
              0u);
    // Each field gets a distinct place: colour format from bit 0, depth format from bit 8, then
    // load and store operations for colour at 16 and 18, depth at 19 and 21, stencil at 22 and 24,
    // and the two flags at 25 and 26. Load operations take two bits, since DONT_CARE is 2.
    EXPECT_EQ(GSDeviceVK::RenderPassKey(VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_D32_SFLOAT_S8_UINT,
                                        VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE,
                                        VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_DONT_CARE,
                                        VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE, true, true),
              37u | (130u << 8) | (2u << 16) | (1u << 18) | (1u << 19) | (1u << 21) | (2u << 22) | (1u << 24) |
                  (1u << 25) | (1u << 26));
}

TEST(VulkanDeviceInfo, OneLinePerGpuWithTheOneInUseMarked) {
    const std::vector<GSAdapterInfo> gpus = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 4, 0x10005, VK_MAKE_VERSION(0, 0, 1), VK_MAKE_API_VERSION(0, 1, 3, 230), {}, 0, 0},
        {"Some GPU", 2, 0x10DE, (535u << 22) | (104u << 12) | 5u, VK_MAKE_API_VERSION(0, 1, 3, 277), {}, 0, 0},
        {"Odd", 7, 0xAB, 0, 0, {}, 0, 0},
    };
    // Vendor ids are padded to at least four digits, so 0xAB gives 0x00AB while 0x10005 keeps its
    // five. A driver major of 535 needs all ten bits above bit 22; the seven-bit major of an API
    // version would cut it to 23.
    EXPECT_EQ(FormatVulkanDeviceInfo(gpus, "Some GPU"),
              "vulkan\n"
              "llvmpipe (LLVM 15.0.6, 256 bits)|cpu|0x10005|0.0.1|1.3.230|0\n"
              "Some GPU|discrete|0x10DE|535.104.5|1.3.277|1\n"
              "Odd|other|0x00AB|0.0.0|0.0.0|0\n");
    // The heading line is written even when there are no adapters.
    EXPECT_EQ(FormatVulkanDeviceInfo({}, ""), "vulkan\n");
}

TEST_F(VulkanDeviceTest, TheAdapterListOfALiveDeviceNamesItsGpu) {
    const std::vector<GSAdapterInfo> gpus = GSDeviceVK::GetAdapterList();
    ASSERT_FALSE(gpus.empty());
    const std::string text = FormatVulkanDeviceInfo(gpus, dev()->GetAdapterName());
    EXPECT_NE(text.find(dev()->GetAdapterName() + "|"), std::string::npos) << text;
    // The bar and the newline pin the 1 to the last field of a row, so a digit inside a name or
    // version cannot match.
    EXPECT_NE(text.find("|1\n"), std::string::npos) << text;
}

// Without a cache folder of its own the device has nowhere to keep shader files: they stay in memory,
// rather than landing at the file system's root.
class VulkanDeviceWithoutCacheFolder : public VulkanDeviceTest {
protected:
    void BeforeCreate(GSDeviceVK&) override { EmuFolders::Cache.clear(); }
};

TEST_F(VulkanDeviceWithoutCacheFolder, KeepsItsShadersInMemory) {
    const VKShaderCache* cache = VKShaderCache::Get();
    // The cache object still exists without a folder; only its file paths are empty.
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(cache->IndexPath().empty()) << cache->IndexPath();
    EXPECT_TRUE(cache->BlobPath().empty()) << cache->BlobPath();
    EXPECT_TRUE(cache->PipelineCachePath().empty()) << cache->PipelineCachePath();
}

class VulkanDeviceWithCacheSwitchedOff : public VulkanDeviceTest {
protected:
    void BeforeCreate(GSDeviceVK&) override { GSConfig.DisableShaderCache = true; }
    void TearDown() override {
        // The base goes first, so the fixture is taken down under the same setting; the global
        // flag is then put back for the tests that follow.
        VulkanDeviceTest::TearDown();
        GSConfig.DisableShaderCache = false;
    }
};

TEST_F(VulkanDeviceWithCacheSwitchedOff, WritesNoCacheFiles) {
    // Destroyed before the folder is looked at, so that files written during shutdown would be
    // caught too.
    dev()->Destroy();
    EXPECT_TRUE(std::filesystem::is_empty(CacheFolder()));
    g_gs_device.reset();
}
