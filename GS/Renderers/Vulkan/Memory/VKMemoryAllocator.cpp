#include "GS/Renderers/Vulkan/Memory/VKMemoryAllocator.h"

#include "common/Console.h"

#include <bit>
#include <climits>

namespace {

struct UsageFlags {
    VkMemoryPropertyFlags required;
    VkMemoryPropertyFlags preferred;
};

UsageFlags usage_flags(VKMemoryUsage usage) {
    switch (usage) {
        case VKMemoryUsage::GpuOnly: return {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
        case VKMemoryUsage::CpuOnly:
            return {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0};
        case VKMemoryUsage::CpuToGpu: return {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT};
        case VKMemoryUsage::GpuToCpu: return {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, VK_MEMORY_PROPERTY_HOST_CACHED_BIT};
    }
    return {0, 0};
}

VkDeviceSize align_down(VkDeviceSize v, VkDeviceSize a) {
    return v - v % a;
}

} // namespace

u32 ChooseMemoryType(const VkPhysicalDeviceMemoryProperties& props, u32 type_bits, const VKAllocationCreateInfo& info) {
    const UsageFlags u = usage_flags(info.usage);
    const VkMemoryPropertyFlags required = u.required | info.required;
    const VkMemoryPropertyFlags preferred = u.preferred | info.preferred;
    u32 best = kNoMemoryType;
    int best_score = INT_MIN;
    for (u32 i = 0; i < props.memoryTypeCount; ++i) {
        if (!(type_bits & (1u << i))) continue;
        const VkMemoryPropertyFlags f = props.memoryTypes[i].propertyFlags;
        if ((f & required) != required) continue;
        // Device-local memory that the CPU can see is scarce: staging and read-back keep away from it.
        int score = std::popcount(f & preferred) * 2;
        if (!(preferred & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) && info.usage != VKMemoryUsage::GpuOnly &&
            (f & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT))
            score -= 1;
        if (score > best_score) {
            best = i;
            best_score = score;
        }
    }
    return best;
}

VKMemoryAllocator::~VKMemoryAllocator() {
    Destroy();
}

bool VKMemoryAllocator::Create(const VKMemoryFunctions& functions, VkPhysicalDevice gpu, VkDevice device,
                               const VkDeviceSize* heap_limits) {
    m_fn = functions;
    m_fn.get_memory_properties(gpu, &m_props);
    VkPhysicalDeviceProperties dp{};
    m_fn.get_properties(gpu, &dp);
    m_atom = dp.limits.nonCoherentAtomSize ? dp.limits.nonCoherentAtomSize : 1;
    for (u32 i = 0; i < VK_MAX_MEMORY_HEAPS; ++i) {
        m_heap_limit[i] = heap_limits ? heap_limits[i] : kUnlimited;
        m_heap_used[i] = 0;
    }
    m_allocations = 0;
    m_device = device;
    return true;
}

void VKMemoryAllocator::Destroy() {
    if (!m_device) return;
    if (m_allocations) LogWarning("VK: %u allocations still alive when the allocator was destroyed", m_allocations);
    m_device = VK_NULL_HANDLE;
}

VkResult VKMemoryAllocator::Allocate(const VkMemoryRequirements& req, const VKAllocationCreateInfo& ai,
                                     VKAllocation* out) {
    *out = nullptr;
    const u32 type = ChooseMemoryType(m_props, req.memoryTypeBits, ai);
    if (type == kNoMemoryType) return VK_ERROR_FEATURE_NOT_PRESENT;
    const u32 heap = m_props.memoryTypes[type].heapIndex;
    const VkDeviceSize limit = m_heap_limit[heap];
    const VkDeviceSize heap_size = m_props.memoryHeaps[heap].size;
    if ((limit != kUnlimited && m_heap_used[heap] + req.size > limit) ||
        (ai.within_budget && m_heap_used[heap] + req.size > heap_size))
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;

    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = req.size;
    info.memoryTypeIndex = type;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkResult res = m_fn.allocate(m_device, &info, nullptr, &memory);
    if (res != VK_SUCCESS) return res;

    auto* a = new VKAllocationRecord{memory, req.size, type, heap, m_props.memoryTypes[type].propertyFlags, nullptr};
    if (ai.mapped) {
        res = m_fn.map(m_device, memory, 0, VK_WHOLE_SIZE, 0, &a->mapped);
        if (res != VK_SUCCESS) {
            m_fn.free(m_device, memory, nullptr);
            delete a;
            return res;
        }
    }
    m_heap_used[heap] += req.size;
    ++m_allocations;
    *out = a;
    return VK_SUCCESS;
}

void VKMemoryAllocator::Free(VKAllocation a) {
    if (!a) return;
    if (a->mapped) m_fn.unmap(m_device, a->memory);
    m_fn.free(m_device, a->memory, nullptr);
    m_heap_used[a->heap] -= a->size;
    --m_allocations;
    delete a;
}

template <typename Handle, typename CreateInfo, typename CreateFn, typename RequirementsFn, typename BindFn, typename DestroyFn>
VkResult VKMemoryAllocator::CreateBound(const CreateInfo& ci, const VKAllocationCreateInfo& ai, Handle* out,
                                        VKAllocation* allocation, CreateFn create, RequirementsFn requirements, BindFn bind,
                                        DestroyFn destroy) {
    *out = VK_NULL_HANDLE;
    *allocation = nullptr;
    Handle h = VK_NULL_HANDLE;
    VkResult res = create(m_device, &ci, nullptr, &h);
    if (res != VK_SUCCESS) return res;
    VkMemoryRequirements req{};
    requirements(m_device, h, &req);
    VKAllocation a = nullptr;
    res = Allocate(req, ai, &a);
    if (res == VK_SUCCESS) res = bind(m_device, h, a->memory, 0);
    if (res != VK_SUCCESS) {
        Free(a);
        destroy(m_device, h, nullptr);
        return res;
    }
    *out = h;
    *allocation = a;
    return VK_SUCCESS;
}

VkResult VKMemoryAllocator::CreateBuffer(const VkBufferCreateInfo& ci, const VKAllocationCreateInfo& ai,
                                         VkBuffer* buffer, VKAllocation* allocation) {
    return CreateBound(ci, ai, buffer, allocation, m_fn.create_buffer, m_fn.buffer_requirements, m_fn.bind_buffer,
                       m_fn.destroy_buffer);
}

VkResult VKMemoryAllocator::CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage, const VKAllocationCreateInfo& ai,
                                         VkBuffer* buffer, VKAllocation* allocation) {
    VkBufferCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    ci.size = size;
    ci.usage = usage;
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    return CreateBuffer(ci, ai, buffer, allocation);
}

VkResult VKMemoryAllocator::CreateImage(const VkImageCreateInfo& ci, const VKAllocationCreateInfo& ai, VkImage* image,
                                        VKAllocation* allocation) {
    return CreateBound(ci, ai, image, allocation, m_fn.create_image, m_fn.image_requirements, m_fn.bind_image,
                       m_fn.destroy_image);
}

void VKMemoryAllocator::DestroyBuffer(VkBuffer buffer, VKAllocation allocation) {
    if (buffer) m_fn.destroy_buffer(m_device, buffer, nullptr);
    Free(allocation);
}

void VKMemoryAllocator::DestroyImage(VkImage image, VKAllocation allocation) {
    if (image) m_fn.destroy_image(m_device, image, nullptr);
    Free(allocation);
}

VkResult VKMemoryAllocator::SyncRange(VKAllocation a, VkDeviceSize offset, VkDeviceSize size, bool flush) {
    if (!a || (a->properties & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) || size == 0) return VK_SUCCESS;
    // Non-coherent ranges must start and end on the atom size, or at the end of the memory.
    const VkDeviceSize start = align_down(offset, m_atom);
    VkDeviceSize end = offset + size;
    end = end + (m_atom - end % m_atom) % m_atom;
    VkMappedMemoryRange range{};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.memory = a->memory;
    range.offset = start;
    range.size = end >= a->size ? VK_WHOLE_SIZE : end - start;
    return flush ? m_fn.flush(m_device, 1, &range) : m_fn.invalidate(m_device, 1, &range);
}

VkResult VKMemoryAllocator::Flush(VKAllocation a, VkDeviceSize offset, VkDeviceSize size) {
    return SyncRange(a, offset, size, true);
}

VkResult VKMemoryAllocator::Invalidate(VKAllocation a, VkDeviceSize offset, VkDeviceSize size) {
    return SyncRange(a, offset, size, false);
}
