/*
 * Creates Vulkan buffers and images together with the memory behind them. CreateBuffer and
 * CreateImage go through CreateBound, which makes the object, asks for its memory requirements,
 * has Allocate find the memory and binds the two. Allocate picks a memory type, then gives the
 * resource a device memory of its own or places it in one of that type's shared blocks through
 * VKBlockSpace. Allocate and Free take m_lock, and the helpers that change blocks and heap totals
 * rely on their caller holding it. Create must come first, as it stores the function table and the
 * device limits.
 */
#include "GS/Renderers/Vulkan/Memory/VKMemoryAllocator.h"

#include "common/Console.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace {

// A memory type lacking a required flag is ruled out; a preferred flag only raises its score.
struct UsageFlags {
    VkMemoryPropertyFlags required;
    VkMemoryPropertyFlags preferred;
};

UsageFlags usage_flags(VKMemoryUsage usage) {
    switch (usage) {
        case VKMemoryUsage::GpuOnly: return {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
        case VKMemoryUsage::CpuOnly:
            return {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0};
        // Coherence is not required for this usage or the next, so the chosen type may need Flush
        // after CPU writes and Invalidate before CPU reads.
        case VKMemoryUsage::CpuToGpu: return {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT};
        case VKMemoryUsage::GpuToCpu: return {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, VK_MEMORY_PROPERTY_HOST_CACHED_BIT};
    }
    return {0, 0};
}

VkDeviceSize align_down(VkDeviceSize v, VkDeviceSize a) {
    return v - v % a;
}

} // namespace

// Returns the index of the best-scoring type, or kNoMemoryType when no allowed type has all the
// required flags.
u32 ChooseMemoryType(const VkPhysicalDeviceMemoryProperties& props, u32 type_bits, const VKAllocationCreateInfo& info) {
    const UsageFlags u = usage_flags(info.usage);
    const VkMemoryPropertyFlags required = u.required | info.required;
    const VkMemoryPropertyFlags preferred = u.preferred | info.preferred;
    u32 best = kNoMemoryType;
    int best_score = INT_MIN;
    for (u32 i = 0; i < props.memoryTypeCount; ++i) {
        // Bit i of type_bits says whether the resource may live in memory type i.
        if (!(type_bits & (1u << i))) continue;
        const VkMemoryPropertyFlags f = props.memoryTypes[i].propertyFlags;
        if ((f & required) != required) continue;
        // Device-local memory that the CPU can see is scarce: staging and read-back keep away from it.
        int score = std::popcount(f & preferred) * 2;
        // For GpuToCpu with no extra flags, cached system memory scores 2, cached device-local
        // memory 1, uncached system memory 0 and uncached device-local memory -1.
        if (!(preferred & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) && info.usage != VKMemoryUsage::GpuOnly &&
            (f & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT))
            score -= 1;
        // The strict comparison lets the lowest index win a tie, and starting from INT_MIN lets a
        // type with a score of -1 still be chosen.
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

// heap_limits, when given, holds one cap in bytes for each of the VK_MAX_MEMORY_HEAPS heaps; null
// leaves every heap unlimited.
bool VKMemoryAllocator::Create(const VKMemoryFunctions& functions, VkPhysicalDevice gpu, VkDevice device,
                               const VkDeviceSize* heap_limits) {
    m_fn = functions;
    m_gpu = gpu;
    m_fn.get_memory_properties(gpu, &m_props);
    VkPhysicalDeviceProperties dp{};
    m_fn.get_properties(gpu, &dp);
    // Both limits are later used as divisors, so a reported 0 becomes 1.
    m_atom = dp.limits.nonCoherentAtomSize ? dp.limits.nonCoherentAtomSize : 1;
    m_granularity = dp.limits.bufferImageGranularity ? dp.limits.bufferImageGranularity : 1;
    for (u32 i = 0; i < VK_MAX_MEMORY_HEAPS; ++i) {
        m_heap_limit[i] = heap_limits ? heap_limits[i] : kUnlimited;
        m_heap_used[i] = 0;
    }
    m_allocations = 0;
    m_device_memories = 0;
    m_device = device;
    return true;
}

// A null m_device means not created or already destroyed, which makes a second call, such as the
// destructor's after an explicit Destroy, do nothing.
void VKMemoryAllocator::Destroy() {
    if (!m_device) return;
    std::lock_guard lock(m_lock);
    if (m_allocations) LogWarning("VK: %u allocations still alive when the allocator was destroyed", m_allocations);
    for (u32 type = 0; type < VK_MAX_MEMORY_TYPES; ++type) {
        for (auto& b : m_blocks[type]) {
            if (b->mapped) m_fn.unmap(m_device, b->memory);
            FreeDeviceMemory(type, b->memory, b->space.size());
        }
        m_blocks[type].clear();
    }
    m_device = VK_NULL_HANDLE;
}

VkDeviceSize VKMemoryAllocator::GetBlockSize(u32 memory_type) const {
    // Small heaps (integrated or upload windows) get an eighth of themselves per block.
    const VkDeviceSize heap = m_props.memoryHeaps[m_props.memoryTypes[memory_type].heapIndex].size;
    // A 256 MiB heap gives 32 MiB blocks, unless kMaxBlockSize is lower. The result is rounded
    // down to a multiple of 256 and is never below 256, so a tiny heap does not yield a block of
    // size 0.
    const VkDeviceSize block = std::min<VkDeviceSize>(kMaxBlockSize, heap / 8);
    return std::max<VkDeviceSize>(block - block % 256, 256);
}

// Makes one vkAllocateMemory call after checking the heap. The configured limit applies to every
// request, the budget only when within_budget is set. A non-null dedicated ties the memory to that
// one image or buffer.
VkResult VKMemoryAllocator::AllocateDeviceMemory(u32 type, VkDeviceSize size, bool within_budget,
                                                 const Target* dedicated, VkDeviceMemory* out) {
    const u32 heap = m_props.memoryTypes[type].heapIndex;
    const VkDeviceSize limit = m_heap_limit[heap];
    // With a limit of 100 and 90 in use, a request for 20 is refused before the driver is asked.
    if (limit != kUnlimited && m_heap_used[heap] + size > limit) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    if (within_budget) {
        // The driver's budget figures are used when the query function was supplied; otherwise
        // this allocator's own total is held against the heap size.
        if (m_fn.get_memory_properties2) {
            VkPhysicalDeviceMemoryBudgetPropertiesEXT budget{};
            budget.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT;
            VkPhysicalDeviceMemoryProperties2 p2{};
            p2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2;
            p2.pNext = &budget;
            m_fn.get_memory_properties2(m_gpu, &p2);
            if (budget.heapUsage[heap] + size > budget.heapBudget[heap]) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        } else if (m_heap_used[heap] + size > m_props.memoryHeaps[heap].size) {
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        }
    }
    VkMemoryDedicatedAllocateInfo dai{};
    dai.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO;
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = size;
    info.memoryTypeIndex = type;
    if (dedicated) {
        dai.image = dedicated->image;
        dai.buffer = dedicated->buffer;
        info.pNext = &dai;
    }
    const VkResult res = m_fn.allocate(m_device, &info, nullptr, out);
    if (res != VK_SUCCESS) return res;
    // Counted only after success, so a failed call leaves the totals as they were.
    m_heap_used[heap] += size;
    ++m_device_memories;
    return VK_SUCCESS;
}

// size must equal the size passed to AllocateDeviceMemory, or the heap total drifts and later
// limit checks go wrong.
void VKMemoryAllocator::FreeDeviceMemory(u32 type, VkDeviceMemory memory, VkDeviceSize size) {
    m_fn.free(m_device, memory, nullptr);
    m_heap_used[m_props.memoryTypes[type].heapIndex] -= size;
    --m_device_memories;
}

// Vulkan does not allow a memory object to be mapped twice at once, so the whole block is mapped
// on first need and its allocations share that pointer until the block is released.
VkResult VKMemoryAllocator::MapBlock(VKMemoryBlock& block) {
    if (block.mapped) return VK_SUCCESS;
    return m_fn.map(m_device, block.memory, 0, VK_WHOLE_SIZE, 0, &block.mapped);
}

// Buffers are always linear. The overload pair lets CreateBound describe either kind of handle
// with the same call.
VKMemoryAllocator::Target VKMemoryAllocator::TargetOf(VkBuffer buffer, const VkBufferCreateInfo&) {
    return {buffer, VK_NULL_HANDLE, VKResourceTiling::Linear};
}

VKMemoryAllocator::Target VKMemoryAllocator::TargetOf(VkImage image, const VkImageCreateInfo& ci) {
    return {VK_NULL_HANDLE, image,
            ci.tiling == VK_IMAGE_TILING_OPTIMAL ? VKResourceTiling::Optimal : VKResourceTiling::Linear};
}

// On failure *out stays null and the record is deleted.
VkResult VKMemoryAllocator::Allocate(const VkMemoryRequirements& req, const VKAllocationCreateInfo& ai,
                                     const Target& target, VKAllocation* out) {
    *out = nullptr;
    std::lock_guard lock(m_lock);
    const u32 type = ChooseMemoryType(m_props, req.memoryTypeBits, ai);
    if (type == kNoMemoryType) return VK_ERROR_FEATURE_NOT_PRESENT;
    const VkMemoryPropertyFlags flags = m_props.memoryTypes[type].propertyFlags;
    const u32 heap = m_props.memoryTypes[type].heapIndex;
    const VkDeviceSize block_size = GetBlockSize(type);

    // The null block at the end marks memory of its own; Free and SyncRange branch on it. It is
    // filled in below only for a placement in a shared block.
    auto* a = new VKAllocationRecord{VK_NULL_HANDLE, 0, req.size, type, heap, flags, nullptr, nullptr};
    // Requests above half a block get their own memory, as they would leave much of a block hard
    // to fill. With 32 MiB blocks, a 20 MiB image goes this way and a 16 MiB one is placed in a
    // block.
    if (ai.dedicated || req.size > block_size / 2) {
        VkResult res = AllocateDeviceMemory(type, req.size, ai.within_budget, &target, &a->memory);
        if (res == VK_SUCCESS && ai.mapped) {
            res = m_fn.map(m_device, a->memory, 0, VK_WHOLE_SIZE, 0, &a->mapped);
            if (res != VK_SUCCESS) FreeDeviceMemory(type, a->memory, req.size);
        }
        if (res != VK_SUCCESS) {
            delete a;
            return res;
        }
        ++m_allocations;
        *out = a;
        return VK_SUCCESS;
    }

    // Non-coherent ranges are flushed by whole atoms: no two allocations may share one.
    VkDeviceSize alignment = req.alignment ? req.alignment : 1;
    VkDeviceSize size = req.size;
    // With an atom of 64, a request for 100 bytes takes 128 and starts on a multiple of 64.
    if ((flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) && !(flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)) {
        alignment = std::max(alignment, m_atom);
        size += (m_atom - size % m_atom) % m_atom;
    }
    std::vector<std::unique_ptr<VKMemoryBlock>>& blocks = m_blocks[type];
    VKMemoryBlock* block = nullptr;
    std::optional<VkDeviceSize> offset;
    // First fit over the blocks too: the oldest block with room takes the allocation.
    for (auto& b : blocks) {
        offset = b->space.Allocate(size, alignment, target.tiling);
        if (offset) {
            block = b.get();
            break;
        }
    }
    if (!block) {
        VkDeviceMemory memory = VK_NULL_HANDLE;
        // No dedicated target is passed, because other resources will share this memory.
        const VkResult res = AllocateDeviceMemory(type, block_size, ai.within_budget, nullptr, &memory);
        if (res != VK_SUCCESS) {
            delete a;
            return res;
        }
        blocks.push_back(std::make_unique<VKMemoryBlock>(memory, block_size, m_granularity));
        block = blocks.back().get();
        // This fits: the new block is empty, offset 0 meets any alignment, and the request was at
        // most half a block before rounding.
        offset = block->space.Allocate(size, alignment, target.tiling);
    }
    if (ai.mapped) {
        const VkResult res = MapBlock(*block);
        if (res != VK_SUCCESS) {
            // The placement is undone first, since ReleaseEmptyBlock acts only on a block with
            // nothing in it.
            block->space.Free(*offset);
            ReleaseEmptyBlock(type, block);
            delete a;
            return res;
        }
        a->mapped = static_cast<u8*>(block->mapped) + *offset;
    }
    a->memory = block->memory;
    a->offset = *offset;
    a->block = block;
    ++m_allocations;
    *out = a;
    return VK_SUCCESS;
}

// Called with m_lock held after a range was given back. The block may be deleted here, so callers
// must not use the pointer afterwards.
void VKMemoryAllocator::ReleaseEmptyBlock(u32 type, VKMemoryBlock* block) {
    if (!block->space.empty()) return;
    // One empty block per type is kept, so a texture freed and made again each frame does not reallocate.
    std::vector<std::unique_ptr<VKMemoryBlock>>& blocks = m_blocks[type];
    u32 empty = 0;
    for (auto& b : blocks) empty += b->space.empty();
    // The count includes this block, so below 2 it is the only empty one and stays, along with any
    // mapping it has.
    if (empty < 2) return;
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        if (it->get() != block) continue;
        if (block->mapped) m_fn.unmap(m_device, block->memory);
        FreeDeviceMemory(type, block->memory, block->space.size());
        blocks.erase(it);
        return;
    }
}

// Null is accepted, which the failure path of CreateBound relies on. The record is deleted, so the
// handle is dead after this call.
void VKMemoryAllocator::Free(VKAllocation a) {
    if (!a) return;
    std::lock_guard lock(m_lock);
    // A shared block stays mapped for its other allocations; only memory of its own is unmapped
    // here.
    if (a->block) {
        a->block->space.Free(a->offset);
        ReleaseEmptyBlock(a->memory_type, a->block);
    } else {
        if (a->mapped) m_fn.unmap(m_device, a->memory);
        FreeDeviceMemory(a->memory_type, a->memory, a->size);
    }
    --m_allocations;
    delete a;
}

// The create, requirements, bind and destroy functions are passed in, so buffers and images share
// one sequence and one cleanup path. It takes no lock itself, because Allocate and Free each lock
// m_lock.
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
    res = Allocate(req, ai, TargetOf(h, ci), &a);
    if (res == VK_SUCCESS) res = bind(m_device, h, a->memory, a->offset);
    if (res != VK_SUCCESS) {
        // If Allocate failed, a is still null and this does nothing; if the bind failed, it gives
        // the memory back.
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

// The buffer goes before its memory, so it never outlives the range it is bound to. Either
// argument may be null.
void VKMemoryAllocator::DestroyBuffer(VkBuffer buffer, VKAllocation allocation) {
    if (buffer) m_fn.destroy_buffer(m_device, buffer, nullptr);
    Free(allocation);
}

void VKMemoryAllocator::DestroyImage(VkImage image, VKAllocation allocation) {
    if (image) m_fn.destroy_image(m_device, image, nullptr);
    Free(allocation);
}

// offset is relative to the allocation, not to its block. Coherent memory needs no flush or
// invalidate, so it returns success at once, as do a null allocation and an empty range.
VkResult VKMemoryAllocator::SyncRange(VKAllocation a, VkDeviceSize offset, VkDeviceSize size, bool flush) {
    if (!a || (a->properties & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) || size == 0) return VK_SUCCESS;
    // Non-coherent ranges must start and end on the atom size, or at the end of the memory.
    const VkDeviceSize start = align_down(offset, m_atom);
    VkDeviceSize end = offset + size;
    // With an atom of 64, offset 100 and size 50 become the range 64 to 192. In a shared block the
    // widening stays within the allocation's own atoms, because Allocate aligned and padded it to
    // them.
    end = end + (m_atom - end % m_atom) % m_atom;
    VkMappedMemoryRange range{};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.memory = a->memory;
    range.offset = a->offset + start;
    // Rounding up can pass the end of a memory whose size is no multiple of the atom;
    // VK_WHOLE_SIZE then stops the range at the end of the mapping.
    const VkDeviceSize memory_size = a->block ? a->block->space.size() : a->size;
    range.size = a->offset + end >= memory_size ? VK_WHOLE_SIZE : end - start;
    return flush ? m_fn.flush(m_device, 1, &range) : m_fn.invalidate(m_device, 1, &range);
}

VkResult VKMemoryAllocator::Flush(VKAllocation a, VkDeviceSize offset, VkDeviceSize size) {
    return SyncRange(a, offset, size, true);
}

VkResult VKMemoryAllocator::Invalidate(VKAllocation a, VkDeviceSize offset, VkDeviceSize size) {
    return SyncRange(a, offset, size, false);
}
