/*
 * Checks the adapter, limit, queue family and result helpers on hand-made data, then the loader
 * and a real device opened without a window. The helper tests need no GPU, while the others skip
 * when no loader or suitable device is found. Loading fills global Vulkan function pointers, and
 * unloading or closing the device sets them back to null. Since that table is shared by the whole
 * process, the tests check it both after loading and after closing.
 */
#include "GS/Renderers/Vulkan/VKDeviceCore.h"
#include "GS/Renderers/Vulkan/VKResult.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

VkQueueFamilyProperties family(VkQueueFlags flags, u32 queues, u32 timestamp_bits) {
    VkQueueFamilyProperties f{};
    f.queueFlags = flags;
    f.queueCount = queues;
    f.timestampValidBits = timestamp_bits;
    return f;
}

constexpr VkQueueFlags kGfx = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
constexpr VkQueueFlags kCompute = VK_QUEUE_COMPUTE_BIT;

} // namespace

TEST(VulkanAdapterNames, RepeatedNamesGetACounter) {
    std::vector<VKAdapter> earlier;
    const char* want[] = {"llvmpipe", "llvmpipe (2)", "llvmpipe (3)", "other"};
    const char* given[] = {"llvmpipe", "llvmpipe", "llvmpipe", "other"};
    for (int i = 0; i < 4; ++i) {
        // The name is tested against the adapters pushed so far, so the push has to come after
        // this call. The third "llvmpipe" sees the plain name and "(2)" taken and becomes "(3)".
        const std::string name = UniqueAdapterName(earlier, given[i]);
        EXPECT_EQ(name, want[i]);
        earlier.push_back({name, 0});
    }
    // A GPU literally named like a counted one still gets a free name.
    EXPECT_EQ(UniqueAdapterName(earlier, "llvmpipe (2)"), "llvmpipe (2) (2)");
}

TEST(VulkanAdapterNames, ApiVersionBelowOneOneIsRefused) {
    // 1.0.3 is refused, so the patch number does not help, and 2.0.0 passes although its minor
    // number is 0, so the minor number cannot be judged alone.
    struct Case { u32 version; bool refused; } cases[] = {
        {VK_MAKE_VERSION(1, 0, 0), true}, {VK_MAKE_VERSION(1, 0, 3), true}, {VK_MAKE_VERSION(1, 1, 0), false},
        {VK_MAKE_VERSION(1, 3, 239), false}, {VK_MAKE_VERSION(2, 0, 0), false}};
    for (const Case& c : cases) EXPECT_EQ(IsBelowVulkan11(c.version), c.refused) << std::hex << c.version;
}

TEST(VulkanLimits, AlignmentsAreRaisedToWhatTheDeviceAssumes) {
    // 33 must become 64 and 100 must become 128: taking the larger of the value and 32 would leave
    // both unchanged and fail.
    struct Case { VkDeviceSize row_pitch; VkDeviceSize want; } cases[] = {
        {1, 32}, {32, 32}, {33, 64}, {100, 128}, {256, 256}};
    for (const Case& c : cases) {
        VkPhysicalDeviceLimits l{};
        l.optimalBufferCopyRowPitchAlignment = c.row_pitch;
        // Already above the floor of 32, so it must come through unchanged; the limits left at
        // zero must rise to 32.
        l.minUniformBufferOffsetAlignment = 256;
        RaiseAlignmentLimits(l);
        EXPECT_EQ(l.optimalBufferCopyRowPitchAlignment, c.want) << c.row_pitch;
        EXPECT_EQ(l.minUniformBufferOffsetAlignment, 256u);
        EXPECT_EQ(l.minTexelBufferOffsetAlignment, 32u);
        EXPECT_EQ(l.optimalBufferCopyOffsetAlignment, 32u);
        EXPECT_EQ(l.bufferImageGranularity, 32u);
    }
}

TEST(VulkanQueueFamilies, SpinQueueFollowsTheFamilies) {
    struct Case {
        const char* what;
        std::vector<VkQueueFamilyProperties> families;
        // Empty stands for no surface; otherwise there is one flag per family, in the same order.
        std::vector<bool> present;
        // An index equal to the number of families means none: with two families and no surface,
        // present is 2. The spin queue index is 1 only where the graphics family is also the spin
        // family and has a second queue to give.
        VKQueueFamilyChoice want;
    } cases[] = {
        {"graphics family alone, one queue: shares it", {family(kGfx, 1, 64)}, {}, {0, 1, 0, 0}},
        {"graphics family alone, two queues: the second", {family(kGfx, 2, 64)}, {}, {0, 1, 0, 1}},
        {"a compute-only family is preferred", {family(kGfx, 1, 64), family(kCompute, 2, 64)}, {}, {0, 2, 1, 0}},
        {"no timestamps: no spin family", {family(kGfx, 1, 0)}, {}, {0, 1, 1, 0}},
        {"no graphics at all", {family(kCompute, 1, 0)}, {}, {1, 1, 1, 0}},
        {"surface: the first family that draws and presents",
         {family(kGfx, 1, 0), family(kGfx, 1, 0), family(kGfx, 1, 0)}, {false, true, true}, {1, 1, 3, 0}},
        {"surface: present elsewhere keeps the last of each",
         {family(kGfx, 1, 0), family(kCompute, 1, 0)}, {false, true}, {0, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        const VKQueueFamilyChoice got = ChooseQueueFamilies(c.families, c.present);
        EXPECT_EQ(got.graphics, c.want.graphics) << c.what;
        EXPECT_EQ(got.present, c.want.present) << c.what;
        EXPECT_EQ(got.spin, c.want.spin) << c.what;
        EXPECT_EQ(got.spin_queue_index, c.want.spin_queue_index) << c.what;
    }
}

TEST(VulkanResult, NamesAndChain) {
    EXPECT_STREQ(GetVkResultName(VK_ERROR_DEVICE_LOST), "VK_ERROR_DEVICE_LOST");
    EXPECT_STREQ(GetVkResultName(VK_SUBOPTIMAL_KHR), "VK_SUBOPTIMAL_KHR");
    // A value without a name yields a fixed string, so callers can print the result without a null
    // check.
    EXPECT_STREQ(GetVkResultName(static_cast<VkResult>(-12345)), "UNKNOWN_VK_RESULT");
    auto head = MakeVkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    auto a = MakeVkStruct<VkPhysicalDeviceProvokingVertexFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROVOKING_VERTEX_FEATURES_EXT);
    auto b = MakeVkStruct<VkPhysicalDeviceLineRasterizationFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_LINE_RASTERIZATION_FEATURES_EXT);
    // New structs go to the tail, so b hangs from a and not from head. Linking a once more behind
    // b would make the chain circular, and a walk to its null end would not finish.
    AddToPNextChain(&head, &a);
    AddToPNextChain(&head, &b);
    AddToPNextChain(&head, &a); // already linked: no loop
    EXPECT_EQ(head.pNext, &a);
    EXPECT_EQ(a.pNext, &b);
    EXPECT_EQ(b.pNext, nullptr);
}

TEST(VulkanLoader, LoadsFillsAndUnloadsAgain) {
    Error error;
    // The second round shows that unloading leaves a state from which loading works again.
    for (int round = 0; round < 2; ++round) {
        if (!Vulkan::LoadVulkanLibrary(&error)) GTEST_SKIP() << "no Vulkan loader: " << error.GetDescription();
        EXPECT_TRUE(Vulkan::IsVulkanLibraryLoaded());
        EXPECT_NE(vkCreateInstance, nullptr);
        EXPECT_NE(vkEnumerateInstanceVersion, nullptr);
        Vulkan::UnloadVulkanLibrary();
        EXPECT_FALSE(Vulkan::IsVulkanLibraryLoaded());
        // A pointer kept after the unload would lead into a library that may no longer be mapped.
        EXPECT_EQ(vkCreateInstance, nullptr);
    }
}

TEST(VulkanDevice, OpensOnTheCpuDriverWithoutAWindow) {
    VKDeviceCore core;
    if (!core.OpenHeadless("", false)) GTEST_SKIP() << "no Vulkan GPU with push descriptors (install mesa-vulkan-drivers)";
    EXPECT_NE(core.device, VK_NULL_HANDLE);
    EXPECT_NE(core.graphics_queue, VK_NULL_HANDLE);
    EXPECT_FALSE(core.adapter_name.empty());
    // Device functions are in the table; the optional push-descriptor call is offered by every GPU kept.
    EXPECT_NE(vkCmdDraw, nullptr);
    EXPECT_NE(vkCmdPushDescriptorSetKHR, nullptr);
    // The same floor as in the limits test, here on the values the opened device keeps.
    EXPECT_GE(core.device_properties.limits.optimalBufferCopyRowPitchAlignment, 32u);
    const std::string info = core.GetDriverInfo();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(info.rfind("Driver ", 0), 0u) << info;
    EXPECT_NE(info.find("\nVulkan 1."), std::string::npos) << info;
    EXPECT_NE(info.find(core.adapter_name), std::string::npos) << info;
    // Closing also unloads the library and clears device functions such as vkCmdDraw, so
    // everything that needs the device is checked before it.
    core.Close();
    EXPECT_FALSE(Vulkan::IsVulkanLibraryLoaded());
    EXPECT_EQ(vkCmdDraw, nullptr);
}

TEST(VulkanDevice, AdapterChoiceFallsBackToTheFirst) {
    std::string first;
    // The empty request has to come first: the adapter it opens is the one the other two are
    // compared with.
    for (const char* asked : {"", "(Default)", "no such GPU"}) {
        VKDeviceCore core;
        if (!core.OpenHeadless(asked, false)) GTEST_SKIP() << "no Vulkan GPU with push descriptors";
        if (first.empty()) first = core.adapter_name;
        EXPECT_EQ(core.adapter_name, first) << asked;
    }
    VKDeviceCore core;
    // A device has already opened in the loop, so a failure here is a real one and not a reason to
    // skip.
    ASSERT_TRUE(core.OpenHeadless(first, false));
    EXPECT_EQ(core.adapter_name, first);
}

TEST(VulkanDevice, ValidationLayerReportsNoError) {
    VKDeviceCore core;
    if (!core.OpenHeadless("", true)) GTEST_SKIP() << "no Vulkan GPU with push descriptors";
    // Opening can succeed without the layer or its messenger; a count of zero would then prove
    // nothing.
    if (!core.debug || !core.debug_messenger)
        GTEST_SKIP() << "validation layer not installed (vulkan-validationlayers)";
    // Closing first lets errors reported during the teardown count too; the counter stays readable
    // afterwards.
    core.Close();
    EXPECT_EQ(core.debug_error_count, 0u);
}
