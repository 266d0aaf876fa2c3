/*
 * Exercises the Vulkan object builders by creating real objects with them, running small command
 * buffers and checking the bytes that come back. RawDevice opens a headless device, owns the
 * command pool and shader modules, and submits recorded commands synchronously; HostBuffer gives
 * the GPU a mapped place to write results. A test declares its RawDevice first, so that buffers
 * are destroyed before the device. The remaining tests check error text and the compile statistics
 * without a device, and that the validation layer reports a synchronisation hazard.
 */
#include "GS/Renderers/Vulkan/VKBuilders.h"
#include "GS/Renderers/Vulkan/VKDeviceCore.h"
#include "GS/Renderers/Vulkan/VKResult.h"

#include "common/Console.h"
#include "tests/common/test_support.h"

#include "tests/GS/Renderers/Vulkan/shaders/fill_comp.h"
#include "tests/GS/Renderers/Vulkan/shaders/fullscreen_vert.h"
#include "tests/GS/Renderers/Vulkan/shaders/solid_frag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Raw Vulkan objects for one test on the CPU driver; the builders are what is under test.
struct RawDevice {
    VKDeviceCore core;
    VkCommandPool pool = VK_NULL_HANDLE;
    // Modules made by Module() stay here until the destructor, so tests do not destroy them.
    std::vector<VkShaderModule> modules;

    bool Open() {
        // With the validation layer when it is installed: every error it reports fails the test.
        if (!core.OpenHeadless("", true)) return false;
        auto ci = MakeVkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        // Command buffers from this pool go to graphics_queue in Submit, so the pool must belong
        // to that queue's family.
        ci.queueFamilyIndex = core.families.graphics;
        return vkCreateCommandPool(core.device, &ci, nullptr, &pool) == VK_SUCCESS;
    }
    ~RawDevice() {
        // Without a device, as after a failed open, there is nothing to destroy and no error count
        // worth checking.
        if (!core.device) return;
        vkDeviceWaitIdle(core.device);
        for (VkShaderModule m : modules) vkDestroyShaderModule(core.device, m, nullptr);
        if (pool) vkDestroyCommandPool(core.device, pool, nullptr);
        core.Close();
        // Read after Close, so errors reported while the device is being destroyed, such as for
        // objects a test left behind, also fail the test.
        EXPECT_EQ(core.debug_error_count, 0u) << "the validation layer reported errors";
    }
    // Taking the array by reference keeps its length, so sizeof gives the byte count that codeSize
    // expects; a pointer would lose it.
    template <size_t N>
    VkShaderModule Module(const uint32_t (&code)[N]) {
        auto ci = MakeVkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        ci.codeSize = sizeof(code);
        ci.pCode = code;
        VkShaderModule m = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateShaderModule(core.device, &ci, nullptr, &m), VK_SUCCESS);
        modules.push_back(m);
        return m;
    }
    // Bit i of bits says that memory type i is allowed. With bits 0b110, type 0 is passed over and
    // the first of types 1 and 2 that is both visible and coherent is returned. Coherent memory
    // needs no explicit flush or invalidate around the tests' mapped accesses.
    u32 HostMemoryType(u32 bits) const {
        VkPhysicalDeviceMemoryProperties mp{};
        vkGetPhysicalDeviceMemoryProperties(core.physical_device, &mp);
        const VkMemoryPropertyFlags want = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        for (u32 i = 0; i < mp.memoryTypeCount; ++i)
            if ((bits & (1u << i)) && (mp.memoryTypes[i].propertyFlags & want) == want) return i;
        return 0;
    }
    // The caller owns the returned memory and frees it.
    VkDeviceMemory HostMemory(const VkMemoryRequirements& req) const {
        auto ai = MakeVkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        ai.allocationSize = req.size;
        ai.memoryTypeIndex = HostMemoryType(req.memoryTypeBits);
        VkDeviceMemory memory = VK_NULL_HANDLE;
        EXPECT_EQ(vkAllocateMemory(core.device, &ai, nullptr, &memory), VK_SUCCESS);
        return memory;
    }
    // Records through the callback, submits, and returns once the queue is idle, so a test can
    // read mapped results straight away. A failed ASSERT here leaves Submit alone; the calling
    // test carries on.
    template <typename Record>
    void Submit(Record record) {
        auto ai = MakeVkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        ai.commandPool = pool;
        ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        ai.commandBufferCount = 1;
        VkCommandBuffer cb = VK_NULL_HANDLE;
        ASSERT_EQ(vkAllocateCommandBuffers(core.device, &ai, &cb), VK_SUCCESS);
        auto bi = MakeVkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        vkBeginCommandBuffer(cb, &bi);
        record(cb);
        ASSERT_EQ(vkEndCommandBuffer(cb), VK_SUCCESS);
        auto si = MakeVkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        si.commandBufferCount = 1;
        si.pCommandBuffers = &cb;
        ASSERT_EQ(vkQueueSubmit(core.graphics_queue, 1, &si, VK_NULL_HANDLE), VK_SUCCESS);
        // The command buffer may be freed only after the GPU has finished with it, and no fence is
        // passed to wait on.
        vkQueueWaitIdle(core.graphics_queue);
        vkFreeCommandBuffers(core.device, pool, 1, &cb);
    }
};

// A host-visible buffer, mapped for its whole life.
struct HostBuffer {
    VkDevice device = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* map = nullptr;
    HostBuffer(RawDevice& d, VkDeviceSize size, VkBufferUsageFlags usage) : device(d.core.device) {
        auto ci = MakeVkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
        ci.size = size;
        ci.usage = usage;
        EXPECT_EQ(vkCreateBuffer(device, &ci, nullptr, &buffer), VK_SUCCESS);
        VkMemoryRequirements req{};
        vkGetBufferMemoryRequirements(device, buffer, &req);
        memory = d.HostMemory(req);
        vkBindBufferMemory(device, buffer, memory, 0);
        vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &map);
        // Starts from zeros, so a draw, dispatch or copy that wrote nothing cannot pass on
        // leftover values.
        std::memset(map, 0, size);
    }
    ~HostBuffer() {
        vkDestroyBuffer(device, buffer, nullptr);
        // Freeing the memory also ends its mapping, so no separate unmap is needed.
        vkFreeMemory(device, memory, nullptr);
    }
};

} // namespace

TEST(VulkanBuilders, FailedCallsAreReportedWithNumberAndName) {
    std::vector<std::string> errors;
    {
        LogCapture log;
        LogVulkanError("Create", VK_ERROR_INITIALIZATION_FAILED, "vkCreateGraphicsPipelines() failed: ");
        // The texts are copied out before the capture ends with this scope.
        errors = log.texts();
    }
    ASSERT_EQ(errors.size(), 1u);
    // The double space is expected: the message ends in one and the appended result begins with
    // another.
    EXPECT_NE(errors[0].find("(Create) vkCreateGraphicsPipelines() failed:  (-3: VK_ERROR_INITIALIZATION_FAILED)"),
              std::string::npos)
        << errors[0];
    EXPECT_STREQ(GetVkResultName(static_cast<VkResult>(-1000001004)), "VK_ERROR_OUT_OF_DATE_KHR");
    // A code the function has no name for yields a fixed text, so callers can print the result
    // without a null check.
    EXPECT_STREQ(GetVkResultName(static_cast<VkResult>(-12)), "UNKNOWN_VK_RESULT");
}

TEST(VulkanBuilders, CompileCountsRestartAfterAQuietGap) {
    constexpr u64 kSecond = 1000;
    struct Case { const char* what; u64 gap; u32 want; } cases[] = {
        {"2 s apart: a new burst", 2 * kSecond, 1},
        {"1 s apart: the same burst", 1 * kSecond, 2},
        {"exactly 1.5 s apart: a new burst", 1500, 1},
        {"overlapping: the same burst", 0, 2},
    };
    for (const Case& c : cases) {
        VKShaderCompileStats s;
        s.Add(100, 200, 7, 1500);
        // The first compile ends at 200 and this one starts gap later. A gap of 1500 or more
        // starts a new burst with count 1 and total 5; a shorter one continues it, giving count 2
        // and total 7 + 5 = 12.
        s.Add(200 + c.gap, 300 + c.gap, 5, 1500);
        EXPECT_EQ(s.count.load(), c.want) << c.what;
        EXPECT_EQ(s.total_ns.load(), c.want == 2 ? 12u : 5u) << c.what;
    }
}

TEST(VulkanBuilders, SpecializationConstantsMakeDistinctComputePipelines) {
    RawDevice d;
    if (!d.Open()) GTEST_SKIP() << "no Vulkan GPU with push descriptors (install mesa-vulkan-drivers)";
    VkDevice dev = d.core.device;
    VKSetLayoutBuilder slb;
    slb.AddBinding(0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT);
    // With a push layout the buffer is bound while recording, so the test needs no descriptor pool
    // or allocated set.
    slb.SetPushFlag();
    VkDescriptorSetLayout set_layout = slb.Create(dev);
    ASSERT_NE(set_layout, VK_NULL_HANDLE);
    VKPipelineLayoutBuilder plb;
    plb.AddDescriptorSet(set_layout);
    VkPipelineLayout layout = plb.Create(dev);
    ASSERT_NE(layout, VK_NULL_HANDLE);

    const VkShaderModule fill = d.Module(kFillComp);
    VkPipeline pipelines[2] = {};
    const u32 bases[2] = {0, 1000};
    VKComputePipelineBuilder cpb;
    // Both pipelines share one module and layout and differ in constant 0 alone. The builder is
    // filled again on each pass, so the second pipeline does not rely on what the first create
    // left in it.
    for (int i = 0; i < 2; ++i) {
        cpb.SetShader(fill, "main");
        cpb.SetPipelineLayout(layout);
        cpb.AddSpecializationConstant(0, bases[i]);
        pipelines[i] = cpb.Create(dev, VK_NULL_HANDLE, true);
        ASSERT_NE(pipelines[i], VK_NULL_HANDLE);
    }
    EXPECT_NE(pipelines[0], pipelines[1]);
    // A lower bound, since the statistics are shared across the program and a long gap between the
    // two compiles restarts the count.
    EXPECT_GE(GetShaderCompileStats().count.load(), 1u);

    for (int i = 0; i < 2; ++i) {
        HostBuffer out(d, 64 * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        d.Submit([&](VkCommandBuffer cb) {
            vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipelines[i]);
            VKDescriptorUpdateBuilder dub;
            dub.AddBufferDescriptorWrite(VK_NULL_HANDLE, 0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, out.buffer, 0, 64 * 4);
            dub.PushUpdate(cb, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, true);
            // The push empties the builder, so a second push would not repeat this write.
            EXPECT_EQ(dub.WriteCount(), 0u);
            vkCmdDispatch(cb, 1, 1, 1);
        });
        const u32* words = static_cast<const u32*>(out.map);
        // The shader adds its constant to the word's index: word 5 must be 5 from the first
        // pipeline and 1005 from the second. Equal outputs would mean the constant was lost.
        for (u32 w = 0; w < 64; ++w) ASSERT_EQ(words[w], bases[i] + w) << "pipeline " << i << " word " << w;
    }
    for (VkPipeline p : pipelines) vkDestroyPipeline(dev, p, nullptr);
    vkDestroyPipelineLayout(dev, layout, nullptr);
    vkDestroyDescriptorSetLayout(dev, set_layout, nullptr);
}

TEST(VulkanBuilders, GraphicsPipelineDrawsThroughABuiltFramebuffer) {
    RawDevice d;
    if (!d.Open()) GTEST_SKIP() << "no Vulkan GPU with push descriptors (install mesa-vulkan-drivers)";
    VkDevice dev = d.core.device;
    constexpr u32 kSize = 8;

    auto ici = MakeVkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    ici.imageType = VK_IMAGE_TYPE_2D;
    ici.format = VK_FORMAT_R8G8B8A8_UNORM;
    ici.extent = {kSize, kSize, 1};
    ici.mipLevels = ici.arrayLayers = 1;
    ici.samples = VK_SAMPLE_COUNT_1_BIT;
    // The draw needs the attachment usage, and the copy into the host buffer needs the transfer
    // source usage.
    ici.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    VkImage image = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateImage(dev, &ici, nullptr, &image), VK_SUCCESS);
    VkMemoryRequirements req{};
    vkGetImageMemoryRequirements(dev, image, &req);
    VkDeviceMemory image_memory = d.HostMemory(req);
    ASSERT_NE(image_memory, VK_NULL_HANDLE);
    vkBindImageMemory(dev, image, image_memory, 0);
    auto vci = MakeVkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    vci.image = image;
    vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vci.format = ici.format;
    vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateImageView(dev, &vci, nullptr, &view), VK_SUCCESS);

    // The old contents may be discarded because the draw covers the whole image. The final layout
    // is the one the copy expects, so the pass itself does the transition and no image barrier is
    // recorded.
    VkAttachmentDescription att{0, ici.format, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_IMAGE_LAYOUT_UNDEFINED,
                                VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL};
    VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sub{};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = 1;
    sub.pColorAttachments = &ref;
    // The copy after the pass reads what the draw wrote.
    const VkSubpassDependency to_copy{0, VK_SUBPASS_EXTERNAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                      VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                                      VK_ACCESS_TRANSFER_READ_BIT, 0};
    auto rci = MakeVkStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    rci.attachmentCount = 1;
    rci.pAttachments = &att;
    rci.subpassCount = 1;
    rci.pSubpasses = &sub;
    rci.dependencyCount = 1;
    rci.pDependencies = &to_copy;
    VkRenderPass rp = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateRenderPass(dev, &rci, nullptr, &rp), VK_SUCCESS);

    VKFramebufferBuilder fbb;
    fbb.AddAttachment(view);
    fbb.SetSize(kSize, kSize, 1);
    fbb.SetRenderPass(rp);
    VkFramebuffer fb = fbb.Create(dev, true);
    ASSERT_NE(fb, VK_NULL_HANDLE);

    VKPipelineLayoutBuilder plb;
    plb.AddPushConstants(VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16);
    VkPipelineLayout layout = plb.Create(dev);
    ASSERT_NE(layout, VK_NULL_HANDLE);

    VKGraphicsPipelineBuilder gpb;
    const VkShaderModule frag = d.Module(kSolidFrag);
    gpb.SetShaderStage(VK_SHADER_STAGE_VERTEX_BIT, d.Module(kFullscreenVert), "main");
    gpb.SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, frag, "main");
    // Setting the same stage again must replace the entry; appending it would make three stages,
    // which the count below rules out.
    gpb.SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, frag, "main");
    EXPECT_EQ(gpb.Info().stageCount, 2u);
    gpb.SetPipelineLayout(layout);
    gpb.SetRenderPass(rp, 0);
    // Viewport and scissor are left out of the pipeline, so the command buffer must set both
    // before the draw.
    gpb.SetDynamicViewportAndScissorState();
    VkPipeline pipeline = gpb.Create(dev, VK_NULL_HANDLE, true);
    ASSERT_NE(pipeline, VK_NULL_HANDLE);
    EXPECT_EQ(gpb.Info().stageCount, 0u); // cleared after the create

    HostBuffer out(d, kSize * kSize * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    d.Submit([&](VkCommandBuffer cb) {
        auto rbi = MakeVkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
        rbi.renderPass = rp;
        rbi.framebuffer = fb;
        rbi.renderArea = {{0, 0}, {kSize, kSize}};
        vkCmdBeginRenderPass(cb, &rbi, VK_SUBPASS_CONTENTS_INLINE);
        vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        const VkViewport vp{0, 0, float(kSize), float(kSize), 0, 1};
        const VkRect2D sc{{0, 0}, {kSize, kSize}};
        vkCmdSetViewport(cb, 0, 1, &vp);
        vkCmdSetScissor(cb, 0, 1, &sc);
        // Red and blue full, green and alpha zero. In RGBA byte order, read as a little-endian
        // word, that is 0x00FF00FF.
        const float colour[4] = {1.0f, 0.0f, 1.0f, 0.0f};
        vkCmdPushConstants(cb, layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16, colour);
        // Three vertices with no vertex buffer bound: the vertex shader has to produce the
        // covering triangle by itself.
        vkCmdDraw(cb, 3, 1, 0, 0);
        vkCmdEndRenderPass(cb);
        // The zeroed row length and image height mean tightly packed rows, so the pixels can be
        // read as one run of 64 words.
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {kSize, kSize, 1};
        vkCmdCopyImageToBuffer(cb, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, out.buffer, 1, &copy);
    });
    const u32* px = static_cast<const u32*>(out.map);
    // Default blend state writes every channel, alpha 0 included.
    for (u32 i = 0; i < kSize * kSize; ++i) ASSERT_EQ(px[i], 0x00FF00FFu) << i;

    vkDestroyPipeline(dev, pipeline, nullptr);
    vkDestroyPipelineLayout(dev, layout, nullptr);
    vkDestroyFramebuffer(dev, fb, nullptr);
    vkDestroyRenderPass(dev, rp, nullptr);
    vkDestroyImageView(dev, view, nullptr);
    vkDestroyImage(dev, image, nullptr);
    vkFreeMemory(dev, image_memory, nullptr);
}

// Two fills of one buffer with no barrier between them: the layer's synchronisation check, which every
// Vulkan test program switches on, reports the second as a write after write.
TEST(VulkanBuilders, TheValidationLayerChecksSynchronisation) {
    RawDevice d;
    if (!d.Open()) GTEST_SKIP() << "no Vulkan GPU with push descriptors (install mesa-vulkan-drivers)";
    if (!d.core.debug_messenger) GTEST_SKIP() << "validation layer not installed (vulkan-validationlayers)";
    HostBuffer b(d, 256, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    u32 after_first = 0;
    d.Submit([&](VkCommandBuffer cb) {
        vkCmdFillBuffer(cb, b.buffer, 0, VK_WHOLE_SIZE, 1);
        // Sampled between the two fills, so an error raised by the first one cannot be mistaken
        // for the expected hazard.
        after_first = d.core.debug_error_count;
        vkCmdFillBuffer(cb, b.buffer, 0, VK_WHOLE_SIZE, 2);
    });
    EXPECT_EQ(after_first, 0u);
    EXPECT_GT(d.core.debug_error_count, after_first) << "the layer does not check synchronisation";
    // Without this reset the RawDevice destructor would fail the test for the error it provoked.
    d.core.debug_error_count = 0; // the hazard is this test's own
}
