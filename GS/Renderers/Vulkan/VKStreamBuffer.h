#pragma once
// A ring of host-visible, persistently mapped memory through which per-draw data reaches the GPU. Space is
// reused once the command buffer that read it has completed; it never waits for the one being recorded.
// It releases its memory through the device that made it, whichever device is current by then.

#include "GS/Renderers/Vulkan/Memory/VKMemoryAllocator.h"

#include "common/Types.h"

#include <deque>
#include <utility>

class GSDeviceVK;

class VKStreamBuffer {
public:
    VKStreamBuffer() = default;
    ~VKStreamBuffer();
    VKStreamBuffer(const VKStreamBuffer&) = delete;
    VKStreamBuffer& operator=(const VKStreamBuffer&) = delete;

    // A new buffer; an existing one is released (deferred) only once the new one exists.
    bool Create(GSDeviceVK& device, VkBufferUsageFlags usage, u32 size);
    void Destroy(bool defer);
    // Makes the ring's memory present now. For a ring whose writes are large (texture uploads), whose first
    // pass would otherwise fault in hundreds of pages inside a single frame.
    void Prefault();
    bool IsValid() const { return m_buffer != VK_NULL_HANDLE; }

    VkBuffer GetBuffer() const { return m_buffer; }
    u32 GetSize() const { return m_size; }
    u32 GetCurrentOffset() const { return m_current_offset; }
    u32 GetCurrentSpace() const { return m_current_space; }
    u32 GetGPUPosition() const { return m_gpu_position; }
    u8* GetCurrentHostPointer() const { return m_host_pointer + m_current_offset; }
    size_t GetTrackedFenceCount() const { return m_tracked_fences.size(); }

    // Room for bytes at a multiple of alignment; false when it needs the command buffer being recorded.
    bool ReserveMemory(u32 num_bytes, u32 alignment);
    // The caller wrote num_bytes at the current host pointer.
    void Commit(u32 num_bytes);

private:
    void RetireCompletedFences();
    bool WaitForSpace(u32 num_bytes);
    void RecordFencePosition();

    GSDeviceVK* m_device = nullptr;
    u32 m_size = 0;
    u32 m_current_offset = 0;
    u32 m_current_space = 0;
    u32 m_gpu_position = 0;
    VKAllocation m_allocation = nullptr;
    VkBuffer m_buffer = VK_NULL_HANDLE;
    u8* m_host_pointer = nullptr;
    std::deque<std::pair<u64, u32>> m_tracked_fences; // (fence counter, offset after its last commit)
};
