#pragma once
// Memory for the Vulkan device's buffers and images, chosen among the GPU's memory types by what the
// caller will do with it. Every allocation has its own device memory; allocations made mapped stay mapped.
// Used from the GS thread only (no locking). The allocator is handed the few Vulkan functions it calls, so it depends on no loader.

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

#include "common/Types.h"

#include <array>

struct VKMemoryFunctions {
    PFN_vkGetPhysicalDeviceMemoryProperties get_memory_properties = nullptr;
    PFN_vkGetPhysicalDeviceProperties get_properties = nullptr;
    PFN_vkAllocateMemory allocate = nullptr;
    PFN_vkFreeMemory free = nullptr;
    PFN_vkMapMemory map = nullptr;
    PFN_vkUnmapMemory unmap = nullptr;
    PFN_vkFlushMappedMemoryRanges flush = nullptr;
    PFN_vkInvalidateMappedMemoryRanges invalidate = nullptr;
    PFN_vkCreateBuffer create_buffer = nullptr;
    PFN_vkDestroyBuffer destroy_buffer = nullptr;
    PFN_vkGetBufferMemoryRequirements buffer_requirements = nullptr;
    PFN_vkBindBufferMemory bind_buffer = nullptr;
    PFN_vkCreateImage create_image = nullptr;
    PFN_vkDestroyImage destroy_image = nullptr;
    PFN_vkGetImageMemoryRequirements image_requirements = nullptr;
    PFN_vkBindImageMemory bind_image = nullptr;
};

// What the memory is for; it decides which property flags are required and which preferred.
enum class VKMemoryUsage : u8 {
    GpuOnly,  // device local
    CpuOnly,  // host visible and coherent, for staging
    CpuToGpu, // host visible, device local preferred: streamed uploads
    GpuToCpu, // host visible, cached preferred: read-backs
};

struct VKAllocationCreateInfo {
    VKMemoryUsage usage = VKMemoryUsage::GpuOnly;
    VkMemoryPropertyFlags required = 0;  // on top of what the usage needs
    VkMemoryPropertyFlags preferred = 0; // on top of what the usage prefers
    bool mapped = false;                 // map once, for the allocation's life
    bool within_budget = false;          // fail rather than pass a heap's limit
};

struct VKAllocationRecord {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    u32 memory_type = 0;
    u32 heap = 0;
    VkMemoryPropertyFlags properties = 0;
    void* mapped = nullptr;
};
using VKAllocation = VKAllocationRecord*;

constexpr u32 kNoMemoryType = ~0u;

// The first memory type allowed by type_bits that has usage's and required's flags, preferring the one that
// also has the most preferred flags. kNoMemoryType when none has the required flags.
u32 ChooseMemoryType(const VkPhysicalDeviceMemoryProperties& props, u32 type_bits, const VKAllocationCreateInfo& info);

class VKMemoryAllocator {
public:
    static constexpr VkDeviceSize kUnlimited = ~VkDeviceSize(0);

    VKMemoryAllocator() = default;
    ~VKMemoryAllocator();
    VKMemoryAllocator(const VKMemoryAllocator&) = delete;
    VKMemoryAllocator& operator=(const VKMemoryAllocator&) = delete;

    // heap_limits: bytes each heap may hold (kUnlimited for none), or null.
    bool Create(const VKMemoryFunctions& functions, VkPhysicalDevice gpu, VkDevice device,
                const VkDeviceSize* heap_limits);
    // Frees what is left; allocations still alive at this point are counted as leaks.
    void Destroy();
    bool IsCreated() const { return m_device != VK_NULL_HANDLE; }

    VkResult CreateBuffer(const VkBufferCreateInfo& ci, const VKAllocationCreateInfo& ai, VkBuffer* buffer,
                          VKAllocation* allocation);
    // An exclusive buffer of that size and usage.
    VkResult CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage, const VKAllocationCreateInfo& ai,
                          VkBuffer* buffer, VKAllocation* allocation);
    VkResult CreateImage(const VkImageCreateInfo& ci, const VKAllocationCreateInfo& ai, VkImage* image,
                         VKAllocation* allocation);
    void DestroyBuffer(VkBuffer buffer, VKAllocation allocation);
    void DestroyImage(VkImage image, VKAllocation allocation);

    // Makes host writes visible to the GPU, or GPU writes visible to the host; nothing on coherent memory.
    VkResult Flush(VKAllocation allocation, VkDeviceSize offset, VkDeviceSize size);
    VkResult Invalidate(VKAllocation allocation, VkDeviceSize offset, VkDeviceSize size);

    void SetCurrentFrameIndex(u64 frame) { m_frame = frame; }
    u64 GetCurrentFrameIndex() const { return m_frame; }

    u32 GetAllocationCount() const { return m_allocations; }
    VkDeviceSize GetHeapUsage(u32 heap) const { return m_heap_used[heap]; }
    const VkPhysicalDeviceMemoryProperties& GetMemoryProperties() const { return m_props; }

private:
    template <typename Handle, typename CreateInfo, typename CreateFn, typename RequirementsFn, typename BindFn,
              typename DestroyFn>
    VkResult CreateBound(const CreateInfo& ci, const VKAllocationCreateInfo& ai, Handle* out, VKAllocation* allocation,
                         CreateFn create, RequirementsFn requirements, BindFn bind, DestroyFn destroy);
    VkResult Allocate(const VkMemoryRequirements& req, const VKAllocationCreateInfo& ai, VKAllocation* out);
    void Free(VKAllocation allocation);
    VkResult SyncRange(VKAllocation allocation, VkDeviceSize offset, VkDeviceSize size, bool flush);

    VKMemoryFunctions m_fn{};
    VkDevice m_device = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties m_props{};
    VkDeviceSize m_atom = 1; // nonCoherentAtomSize
    std::array<VkDeviceSize, VK_MAX_MEMORY_HEAPS> m_heap_limit{};
    std::array<VkDeviceSize, VK_MAX_MEMORY_HEAPS> m_heap_used{};
    u32 m_allocations = 0;
    u64 m_frame = 0;
};
