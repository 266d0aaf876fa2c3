/*
 * Hands out descriptor slots from Direct3D 12 heaps in two ways. The manager tracks single slots
 * in a bitmap, where a set bit means free, so slots can be returned in any order. The linear
 * allocator only moves an offset forward and gives out runs of consecutive slots. Both compute a
 * handle as heap start plus index times the device's increment size, and both Create functions
 * destroy the old heap first, which makes earlier handles invalid.
 */
#include "GS/Renderers/DX12/D3D12DescriptorHeapManager.h"

#include "common/Assertions.h"
#include "common/Console.h"

#include <bit>

bool D3D12DescriptorHeapManager::Create(D3D12::Device& device, D3D12::DescriptorHeapType type, u32 capacity,
                                        bool shader_visible) {
    Destroy();
    s32 result = D3D12::kOk;
    m_heap = device.CreateDescriptorHeap(type, capacity, shader_visible, result);
    if (!m_heap) {
        ReportAssertionFailure(__FILE__, __LINE__, "D3D12DescriptorHeapManager::Create", "Create descriptor heap");
        return false;
    }
    m_heap_base_cpu = m_heap->CpuStart();
    // A heap the shaders can't see has no usable GPU address, so zero stands for none, here and in
    // the handles from Allocate.
    m_heap_base_gpu = shader_visible ? m_heap->GpuStart() : 0;
    m_num_descriptors = capacity;
    m_descriptor_increment_size = device.GetDescriptorHandleIncrementSize(type);
    m_shader_visible = shader_visible;
    Block all_free;
    all_free.fill(~u64{0});
    // Rounds up, so a partly used last block still gets a bitmap entry.
    m_free_slots.assign((capacity + kBlockSize - 1) / kBlockSize, all_free);
    return true;
}

void D3D12DescriptorHeapManager::Destroy() {
    m_heap.reset();
    m_num_descriptors = 0;
    m_descriptor_increment_size = 0;
    m_shader_visible = false;
    m_heap_base_cpu = 0;
    m_heap_base_gpu = 0;
    m_free_slots.clear();
}

// Takes the lowest free slot, so a freed slot is reused before higher ones. When the heap is full
// the handle is left untouched.
bool D3D12DescriptorHeapManager::Allocate(D3D12DescriptorHandle* handle) {
    u32 base = 0;
    for (auto& block : m_free_slots) {
        u32 word = 0;
        while (word < block.size() && block[word] == 0) word++;
        if (word == block.size()) {
            base += kBlockSize;
            continue;
        }
        // The word is known to be nonzero here, so the result is below 64. Word 1 with lowest set
        // bit 5 in the first block gives index 64 + 5 = 69.
        const u32 bit = static_cast<u32>(std::countr_zero(block[word]));
        block[word] &= ~(u64{1} << bit);
        const u32 index = base + word * 64 + bit;
        handle->index = index;
        handle->cpu_handle = m_heap_base_cpu + static_cast<u64>(index) * m_descriptor_increment_size;
        handle->gpu_handle =
            m_shader_visible ? m_heap_base_gpu + static_cast<u64>(index) * m_descriptor_increment_size : 0;
        return true;
    }
    LogError("Out of fixed descriptors");
    return false;
}

void D3D12DescriptorHeapManager::Free(u32 index) {
    const u32 block = index / kBlockSize;
    if (block >= m_free_slots.size()) return;
    const u32 slot = index % kBlockSize;
    // The shift must be done in 64 bits, since the bit number can reach 63. Setting a bit that is
    // already set changes nothing.
    m_free_slots[block][slot / 64] |= u64{1} << (slot % 64);
}

void D3D12DescriptorHeapManager::Free(D3D12DescriptorHandle* handle) {
    if (handle->IsEmpty()) return;
    Free(handle->index);
    // Only the caller's handle is cleared; copies made earlier still name the slot, which may soon
    // belong to someone else.
    handle->Clear();
}

u32 D3D12DescriptorHeapManager::GetAllocatedCount() const {
    u32 used = 0;
    for (const auto& block : m_free_slots)
        for (u64 word : block) used += 64 - static_cast<u32>(std::popcount(word));
    return used;
}

bool D3D12DescriptorAllocator::Create(D3D12::Device& device, D3D12::DescriptorHeapType type, u32 capacity) {
    Destroy();
    s32 result = D3D12::kOk;
    m_heap = device.CreateDescriptorHeap(type, capacity, true, result);
    if (!m_heap) {
        ReportAssertionFailure(__FILE__, __LINE__, "D3D12DescriptorAllocator::Create",
                               "Creating descriptor heap for linear allocator");
        return false;
    }
    m_num_descriptors = capacity;
    m_descriptor_increment_size = device.GetDescriptorHandleIncrementSize(type);
    m_heap_base_cpu = m_heap->CpuStart();
    m_heap_base_gpu = m_heap->GpuStart();
    return true;
}

void D3D12DescriptorAllocator::Destroy() {
    m_heap.reset();
    m_descriptor_increment_size = 0;
    m_num_descriptors = 0;
    m_current_offset = 0;
    m_heap_base_cpu = 0;
    m_heap_base_gpu = 0;
}

// The handle describes the first slot of the run; the caller steps by the increment size to reach
// the others. With increment 32 and offset 10, a request for 4 starts 320 bytes in and moves the
// offset to 14. A request that doesn't fit returns false without logging and changes nothing,
// while one that ends exactly at the capacity succeeds.
bool D3D12DescriptorAllocator::Allocate(u32 count, D3D12DescriptorHandle* handle) {
    // In 64 bits, so that a huge count cannot wrap the test.
    if (static_cast<u64>(m_current_offset) + count > m_num_descriptors) return false;
    const u64 offset = static_cast<u64>(m_descriptor_increment_size) * m_current_offset;
    handle->index = m_current_offset;
    handle->cpu_handle = m_heap_base_cpu + offset;
    handle->gpu_handle = m_heap_base_gpu + offset;
    m_current_offset += count;
    return true;
}
