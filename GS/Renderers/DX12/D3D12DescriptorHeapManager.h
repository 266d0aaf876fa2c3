#pragma once
// Descriptors of the Direct3D 12 device: a fixed heap whose single slots long-lived views and samplers take
// and give back one by one, and a linear allocator over a shader-visible heap that a frame's descriptor
// tables come from and that is reset whole when the frame's command list is reused.

#include "GS/Renderers/DX12/D3D12Api.h"

#include <array>
#include <memory>
#include <vector>

struct D3D12DescriptorHandle {
    static constexpr u32 kNoIndex = 0xFFFFFFFFu;
    u64 cpu_handle = 0;
    u64 gpu_handle = 0; // 0 for a heap that is not shader visible
    u32 index = kNoIndex;

    bool IsEmpty() const { return index == kNoIndex; }
    void Clear() { *this = D3D12DescriptorHandle{}; }
    bool operator==(const D3D12DescriptorHandle&) const = default;
};

class D3D12DescriptorHeapManager {
public:
    static constexpr u32 kBlockSize = 1024;

    D3D12DescriptorHeapManager() = default;
    D3D12DescriptorHeapManager(const D3D12DescriptorHeapManager&) = delete;
    D3D12DescriptorHeapManager& operator=(const D3D12DescriptorHeapManager&) = delete;

    // The capacity is a multiple of 1024 in every heap the device makes.
    bool Create(D3D12::Device& device, D3D12::DescriptorHeapType type, u32 capacity, bool shader_visible);
    void Destroy();

    // The lowest free slot. False when the heap is full ("Out of fixed descriptors" is logged): the caller's
    // creation fails with its own message.
    bool Allocate(D3D12DescriptorHandle* handle);
    void Free(u32 index);
    // Nothing for an empty handle; else its slot is freed and the handle emptied.
    void Free(D3D12DescriptorHandle* handle);

    u32 GetAllocatedCount() const;
    u32 GetCapacity() const { return m_num_descriptors; }
    D3D12::DescriptorHeap* GetHeap() const { return m_heap.get(); }
    u32 GetIncrementSize() const { return m_descriptor_increment_size; }

private:
    std::unique_ptr<D3D12::DescriptorHeap> m_heap;
    u32 m_num_descriptors = 0;
    u32 m_descriptor_increment_size = 0;
    bool m_shader_visible = false;
    u64 m_heap_base_cpu = 0;
    u64 m_heap_base_gpu = 0;
    // Bit i of word w of a block set: slot block * 1024 + w * 64 + i is free.
    using Block = std::array<u64, kBlockSize / 64>;
    std::vector<Block> m_free_slots;
};

class D3D12DescriptorAllocator {
public:
    D3D12DescriptorAllocator() = default;
    D3D12DescriptorAllocator(const D3D12DescriptorAllocator&) = delete;
    D3D12DescriptorAllocator& operator=(const D3D12DescriptorAllocator&) = delete;

    bool Create(D3D12::Device& device, D3D12::DescriptorHeapType type, u32 capacity);
    void Destroy();

    // A run of count consecutive descriptors named by its first; false (nothing taken) when the run does not
    // fit, and the caller submits and tries again on the next frame's heap.
    bool Allocate(u32 count, D3D12DescriptorHandle* handle);
    void Reset() { m_current_offset = 0; }

    D3D12::DescriptorHeap* GetHeap() const { return m_heap.get(); }
    u32 GetCapacity() const { return m_num_descriptors; }
    u32 GetCurrentOffset() const { return m_current_offset; }

private:
    std::unique_ptr<D3D12::DescriptorHeap> m_heap;
    u32 m_descriptor_increment_size = 0;
    u32 m_num_descriptors = 0;
    u32 m_current_offset = 0;
    u64 m_heap_base_cpu = 0;
    u64 m_heap_base_gpu = 0;
};
