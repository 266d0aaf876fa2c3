#pragma once
// A ring of CPU-writable GPU memory for data written once per draw (vertices, indices, uniform blocks,
// texture uploads). The parts the GPU may still read are known by the device's fence values, and the ring
// waits on the fence only when it is full. Uniform rings may keep a device-local copy that each submission
// brings up to date.

#include "GS/Renderers/DX12/D3D12FrameContext.h"

#include <deque>

class D3D12StreamBuffer {
public:
    D3D12StreamBuffer() = default;
    ~D3D12StreamBuffer();
    D3D12StreamBuffer(const D3D12StreamBuffer&) = delete;
    D3D12StreamBuffer& operator=(const D3D12StreamBuffer&) = delete;

    // An existing buffer is released (deferred) only once the new upload buffer exists.
    bool Create(D3D12FrameContext& frames, u32 size, bool with_gpu_copy);
    void Destroy(bool defer);
    bool IsValid() const { return m_buffer != nullptr; }

    // True with current_offset aligned (to any positive alignment) and at least num_bytes free there. False
    // with nothing changed when the ring cannot wait: no usable space, or the only usable space belongs to
    // commands not yet submitted.
    bool ReserveMemory(u32 num_bytes, u32 alignment);
    // n is at most the reserved amount.
    void CommitMemory(u32 n);
    // Records the copies into the device-local copy of what was written since the last one.
    void CopyToGPUBuffer();

    u32 GetSize() const { return m_size; }
    u32 GetCurrentOffset() const { return m_current_offset; }
    u32 GetCurrentSpace() const { return m_current_space; }
    u32 GetGPUPosition() const { return m_current_gpu_position; }
    u8* GetCurrentHostPointer() const { return m_host_pointer + m_current_offset; }
    u64 GetCurrentGPUPointer() const { return m_gpu_pointer + m_current_offset; }
    u64 GetGPUPointer() const { return m_gpu_pointer; }
    D3D12::Resource* GetBuffer() const { return m_buffer.get(); }
    D3D12::Resource* GetGPUBuffer() const { return m_gpu_buffer.get(); }
    size_t GetTrackedFenceCount() const { return m_tracked_fences.size(); }

private:
    struct TrackedFence {
        u64 fence_value;
        u32 offset;
    };
    void UpdateGPUPosition();
    bool WaitForClearSpace(u64 required);

    D3D12FrameContext* m_frames = nullptr;
    u32 m_size = 0;
    u32 m_current_offset = 0;
    u32 m_last_copied_offset = 0;
    u32 m_current_space = 0;
    u32 m_current_gpu_position = 0;
    D3D12::ResourcePtr m_buffer;
    D3D12::ResourcePtr m_gpu_buffer;
    u64 m_gpu_pointer = 0;
    u8* m_host_pointer = nullptr;
    // Oldest first: the ring offset that was current while each fence value was being recorded.
    std::deque<TrackedFence> m_tracked_fences;
};
