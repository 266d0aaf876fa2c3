/*
 * Hands out space from one persistently mapped buffer used as a ring, and reuses space once the
 * GPU has passed it. A caller reserves, writes at the current offset, then commits the bytes it
 * used. Each commit notes the offset reached under the device's current fence counter; completed
 * counters later move m_gpu_position forward. When the free space is too small, ReserveMemory
 * waits on the earliest fence that would free enough.
 */
#include "GS/Renderers/Vulkan/VKStreamBuffer.h"

#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "GS/Renderers/Vulkan/VKResult.h"

#include "common/Assertions.h"
#include "common/Console.h"
#include "common/HostSys.h"

namespace {

// Any alignment, not only powers of two.
u32 align_up(u32 v, u32 a) {
    // The alignment must not be zero. For v = 10 and a = 12, 21 - 21 % 12 gives 12; a v of 24
    // stays 24.
    return (v + a - 1) - ((v + a - 1) % a);
}

} // namespace

VKStreamBuffer::~VKStreamBuffer() {
    Destroy(true);
}

// The new buffer is made before the old one is dropped, so a failure leaves the existing buffer
// usable. Destroy clears every field, so they are filled in after it.
bool VKStreamBuffer::Create(GSDeviceVK& device, VkBufferUsageFlags usage, u32 size) {
    VKAllocationCreateInfo aci;
    aci.usage = VKMemoryUsage::CpuToGpu;
    aci.mapped = true;
    aci.preferred = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    VKAllocation allocation = nullptr;
    const VkResult res = device.GetAllocator().CreateBuffer(size, usage, aci, &buffer, &allocation);
    if (res != VK_SUCCESS) {
        LogVulkanError("Create", res, "vkCreateBuffer failed: ");
        return false;
    }
    Destroy(true);
    m_device = &device;
    m_size = size;
    m_current_offset = 0;
    m_gpu_position = 0;
    m_tracked_fences.clear();
    m_allocation = allocation;
    m_buffer = buffer;
    m_host_pointer = static_cast<u8*>(allocation->mapped);
    return true;
}

void VKStreamBuffer::Prefault() {
    if (m_host_pointer) HostSys::PrefaultWritable(m_host_pointer, m_size);
}

// Deferring suits a buffer the GPU may still read; without it the buffer goes at once, so the GPU
// must already be done with it.
void VKStreamBuffer::Destroy(bool defer) {
    if (m_buffer) {
        if (defer)
            m_device->DeferBufferDestruction(m_buffer, m_allocation);
        else
            m_device->GetAllocator().DestroyBuffer(m_buffer, m_allocation);
    }
    m_device = nullptr;
    m_size = 0;
    m_current_offset = 0;
    m_current_space = 0;
    m_gpu_position = 0;
    m_tracked_fences.clear();
    m_allocation = nullptr;
    m_buffer = VK_NULL_HANDLE;
    m_host_pointer = nullptr;
}

bool VKStreamBuffer::ReserveMemory(u32 num_bytes, u32 alignment) {
    // Aligning moves the offset by less than alignment, so this sum covers the worst case. A
    // buffer that was not created has size 0 and is refused here, before m_device is used.
    const u32 required = num_bytes + alignment;
    if (required > m_size) {
        LogError("Attempting to allocate %u bytes from a %u byte stream buffer", num_bytes, m_size);
        ReportAssertionFailure("GS/Renderers/Vulkan/VKStreamBuffer.cpp", __LINE__, "ReserveMemory",
                               "Stream buffer overflow");
        return false;
    }
    RetireCompletedFences();

    if (m_gpu_position > m_current_offset) {
        // Free space is the gap up to where the GPU still reads.
        if (required < m_gpu_position - m_current_offset) {
            // With the GPU at 1000, the offset at 200 and 100 bytes aligned to 16, 116 fits in
            // 800; the offset becomes 208 and the space 791.
            m_current_offset = align_up(m_current_offset, alignment);
            m_current_space = m_gpu_position - m_current_offset - 1;
            return true;
        }
    } else {
        if (required <= m_size - m_current_offset) {
            m_current_offset = align_up(m_current_offset, alignment);
            m_current_space = m_size - m_current_offset;
            return true;
        }
        // One byte stays free before the GPU position, so a full ring is never taken for an empty one.
        if (required < m_gpu_position) {
            m_current_offset = 0;
            m_current_space = m_gpu_position - 1;
            return true;
        }
    }

    // Failure leaves offset, space and fences as they were, so the same request can be repeated.
    if (!WaitForSpace(required)) return false;
    const u32 aligned = align_up(m_current_offset, alignment);
    m_current_space -= aligned - m_current_offset;
    m_current_offset = aligned;
    return true;
}

// num_bytes must not exceed the space reserved, since m_current_space is unsigned. The flush uses
// the offset where the data starts, so it precedes the advance.
void VKStreamBuffer::Commit(u32 num_bytes) {
    m_device->GetAllocator().Flush(m_allocation, m_current_offset, num_bytes);
    m_current_offset += num_bytes;
    m_current_space -= num_bytes;
    RecordFencePosition();
}

void VKStreamBuffer::RetireCompletedFences() {
    const u64 completed = m_device->GetCompletedFenceCounter();
    size_t passed = 0;
    // Entries are in ascending counter order, so the first one still pending ends the scan.
    while (passed < m_tracked_fences.size() && m_tracked_fences[passed].first <= completed) {
        m_gpu_position = m_tracked_fences[passed].second;
        ++passed;
    }
    if (passed == 0) return;
    m_tracked_fences.erase(m_tracked_fences.begin(), m_tracked_fences.begin() + passed);
    // The GPU has caught up with everything written, so restarting at 0 gives the whole buffer as
    // one piece.
    if (m_current_offset == m_gpu_position) {
        m_current_offset = 0;
        m_gpu_position = 0;
        m_current_space = m_size;
    }
}

// Tries each fence in turn as if it had completed, and waits only for the first that suffices.
// With size 1000, offset 900 and 200 bytes wanted, a fence at 150 frees too little; one at 300
// allows a wrap to 0 with 299 bytes of space.
bool VKStreamBuffer::WaitForSpace(u32 num_bytes) {
    u32 new_offset = 0, new_space = 0, new_gpu_position = 0;
    auto it = m_tracked_fences.begin();
    for (; it != m_tracked_fences.end(); ++it) {
        const u32 gpu = it->second;
        if (gpu == m_current_offset) {
            new_offset = 0;
            new_space = m_size;
            new_gpu_position = 0;
            break;
        }
        if (gpu > m_current_offset) {
            if (gpu - m_current_offset > num_bytes) {
                new_offset = m_current_offset;
                new_space = gpu - m_current_offset - 1;
                new_gpu_position = gpu;
                break;
            }
        } else if (m_size - m_current_offset >= num_bytes) {
            new_offset = m_current_offset;
            new_space = m_size - m_current_offset;
            new_gpu_position = gpu;
            break;
        } else if (gpu > num_bytes) {
            new_offset = 0;
            new_space = gpu - 1;
            new_gpu_position = gpu;
            break;
        }
    }
    if (it == m_tracked_fences.end()) return false;

    if (it->first == m_device->GetCurrentFenceCounter()) return false; // still being recorded
    m_device->WaitForFenceCounter(it->first);
    // Earlier entries finish no later than the one waited for, so they go with it.
    if (it->second == m_current_offset)
        m_tracked_fences.clear();
    else
        m_tracked_fences.erase(m_tracked_fences.begin(), it + 1);
    m_current_offset = new_offset;
    m_current_space = new_space;
    m_gpu_position = new_gpu_position;
    return true;
}

// Commits under one counter share an entry that keeps the last offset, so the list grows by at
// most one entry per counter.
void VKStreamBuffer::RecordFencePosition() {
    const u64 counter = m_device->GetCurrentFenceCounter();
    if (!m_tracked_fences.empty() && m_tracked_fences.back().first == counter)
        m_tracked_fences.back().second = m_current_offset;
    else
        m_tracked_fences.emplace_back(counter, m_current_offset);
}
