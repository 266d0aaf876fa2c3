#pragma once
// Memory for the Vulkan device's buffers and images, chosen among the GPU's memory types by what the
// caller will do with it. Resources share blocks of device memory per memory type; large ones and those asked
// dedicated get their own. Blocks that hold a mapped allocation stay mapped.
// The GS thread allocates and frees, and so does a worker that fills textures off it: one lock guards the blocks
// and counters. The allocator is handed the few Vulkan functions it calls, so it depends on no loader.

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

#include "GS/Renderers/Vulkan/Memory/VKBlockSpace.h"
#include "common/Types.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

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
    // Set only when the device has VK_EXT_memory_budget: budgets then come from the driver, not the heap sizes.
    PFN_vkGetPhysicalDeviceMemoryProperties2 get_memory_properties2 = nullptr;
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
    bool within_budget = false;          // fail rather than pass a heap's budget
    bool dedicated = false;              // memory of its own, bound at offset 0
};

// One vkAllocateMemory shared by many resources of one memory type.
struct VKMemoryBlock {
    VKMemoryBlock(VkDeviceMemory m, VkDeviceSize size, VkDeviceSize granularity) : memory(m), space(size, granularity) {}
    VkDeviceMemory memory;
    VKBlockSpace space;
    void* mapped = nullptr; // the whole block, once something asked for a mapping
};

struct VKAllocationRecord {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0; // in memory
    VkDeviceSize size = 0;
    u32 memory_type = 0;
    u32 heap = 0;
    VkMemoryPropertyFlags properties = 0;
    void* mapped = nullptr;       // at offset
    VKMemoryBlock* block = nullptr; // null: dedicated memory
};
using VKAllocation = VKAllocationRecord*;

constexpr u32 kNoMemoryType = ~0u;

// The first memory type allowed by type_bits that has usage's and required's flags, preferring the one that
// also has the most preferred flags. kNoMemoryType when none has the required flags.
u32 ChooseMemoryType(const VkPhysicalDeviceMemoryProperties& props, u32 type_bits, const VKAllocationCreateInfo& info);

class VKMemoryAllocator {
public:
    static constexpr VkDeviceSize kUnlimited = ~VkDeviceSize(0);
    static constexpr VkDeviceSize kMaxBlockSize = 64ull << 20;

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

    u32 GetAllocationCount() const {
        std::lock_guard lock(m_lock);
        return m_allocations;
    }
    // vkAllocateMemory objects alive: blocks and dedicated allocations.
    u32 GetDeviceMemoryCount() const {
        std::lock_guard lock(m_lock);
        return m_device_memories;
    }
    // Bytes of device memory this allocator holds in the heap.
    VkDeviceSize GetHeapUsage(u32 heap) const {
        std::lock_guard lock(m_lock);
        return m_heap_used[heap];
    }
    // What a block of that memory type holds (resources above half of it get their own memory).
    VkDeviceSize GetBlockSize(u32 memory_type) const;
    const VkPhysicalDeviceMemoryProperties& GetMemoryProperties() const { return m_props; }

private:
    template <typename Handle, typename CreateInfo, typename CreateFn, typename RequirementsFn, typename BindFn,
              typename DestroyFn>
    VkResult CreateBound(const CreateInfo& ci, const VKAllocationCreateInfo& ai, Handle* out, VKAllocation* allocation,
                         CreateFn create, RequirementsFn requirements, BindFn bind, DestroyFn destroy);
    struct Target {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkImage image = VK_NULL_HANDLE;
        VKResourceTiling tiling = VKResourceTiling::Linear;
    };
    static Target TargetOf(VkBuffer buffer, const VkBufferCreateInfo&);
    static Target TargetOf(VkImage image, const VkImageCreateInfo& ci);
    VkResult Allocate(const VkMemoryRequirements& req, const VKAllocationCreateInfo& ai, const Target& target,
                      VKAllocation* out);
    VkResult AllocateDeviceMemory(u32 type, VkDeviceSize size, bool within_budget, const Target* dedicated,
                                  VkDeviceMemory* out);
    void FreeDeviceMemory(u32 type, VkDeviceMemory memory, VkDeviceSize size);
    VkResult MapBlock(VKMemoryBlock& block);
    // Frees the block when it is empty and another empty one of its type is kept.
    void ReleaseEmptyBlock(u32 type, VKMemoryBlock* block);
    void Free(VKAllocation allocation);
    VkResult SyncRange(VKAllocation allocation, VkDeviceSize offset, VkDeviceSize size, bool flush);

    VKMemoryFunctions m_fn{};
    VkDevice m_device = VK_NULL_HANDLE;
    VkPhysicalDevice m_gpu = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties m_props{};
    VkDeviceSize m_atom = 1; // nonCoherentAtomSize
    std::array<VkDeviceSize, VK_MAX_MEMORY_HEAPS> m_heap_limit{};
    std::array<VkDeviceSize, VK_MAX_MEMORY_HEAPS> m_heap_used{};
    VkDeviceSize m_granularity = 1; // bufferImageGranularity
    std::array<std::vector<std::unique_ptr<VKMemoryBlock>>, VK_MAX_MEMORY_TYPES> m_blocks;
    u32 m_allocations = 0;
    u32 m_device_memories = 0;
    u64 m_frame = 0;
    // Taken by Allocate and Free, never while another lock of the device is waited for.
    mutable std::mutex m_lock;
};
