/*
 * Hands out space in a mapped upload buffer used as a ring, so that the CPU keeps off bytes the
 * GPU may still read. A caller reserves, writes at the current host pointer, commits what it used
 * and, with a device-local copy, has CopyToGPUBuffer record the copies. Reserving files the write
 * offset under the fence value being recorded; completed fences move the GPU position forward, and
 * a fence is waited for when no free stretch is long enough.
 */
#include "GS/Renderers/DX12/D3D12StreamBuffer.h"

#include "common/Assertions.h"
#include "common/Console.h"

namespace {

// Any positive alignment, not only powers of two.
u32 align_up(u32 value, u32 alignment) {
    // 100 aligned to 12 leaves a remainder of 4 and becomes 108; the padding is at most alignment
    // - 1.
    const u32 rem = value % alignment;
    return rem ? value + (alignment - rem) : value;
}

// Null means failure, so the result code is dropped. Direct3D 12 requires GenericRead as the
// initial state of an upload-heap resource, and the Undefined layout for buffers.
D3D12::ResourcePtr create_ring_buffer(D3D12FrameContext& frames, D3D12::HeapKind heap, u32 size) {
    D3D12::ResourceCreation how;
    how.heap = heap;
    how.committed = true;
    how.enhanced = frames.UsesEnhancedBarriers();
    how.initial_state = D3D12::State::GenericRead;
    how.initial_layout = D3D12::Layout::Undefined;
    s32 result = D3D12::kOk;
    return frames.GetD3DDevice().GetAllocator().CreateResource(how, D3D12::BufferDesc(size), result);
}

} // namespace

D3D12StreamBuffer::~D3D12StreamBuffer() {
    Destroy(m_frames != nullptr);
}

bool D3D12StreamBuffer::Create(D3D12FrameContext& frames, u32 size, bool with_gpu_copy) {
    D3D12::ResourcePtr buffer = create_ring_buffer(frames, D3D12::HeapKind::Upload, size);
    if (!buffer) return false;
    s32 result = D3D12::kOk;
    void* host = buffer->Map(result);
    if (!host) return false;

    // This must come before m_frames is replaced: the old buffers are deferred on the context they
    // were created with.
    Destroy(true);
    m_frames = &frames;
    m_buffer = std::move(buffer);
    m_host_pointer = static_cast<u8*>(host);
    m_size = size;
    m_gpu_pointer = m_buffer->GpuAddress();
    if (with_gpu_copy) {
        m_gpu_buffer = create_ring_buffer(frames, D3D12::HeapKind::Default, size);
        if (!m_gpu_buffer) return false;
        // Both buffers have the same size and share offsets, so GPU addresses can point into the
        // device-local copy while the CPU writes to the upload buffer.
        m_gpu_pointer = m_gpu_buffer->GpuAddress();
    }
    return true;
}

void D3D12StreamBuffer::Destroy(bool defer) {
    if (m_host_pointer) {
        m_buffer->Unmap(0, m_size);
        m_host_pointer = nullptr;
    }
    // Without defer the references are simply dropped below, so the GPU must already be done with
    // both buffers.
    if (defer && m_frames) {
        if (m_buffer) m_frames->DeferObjectDestruction(nullptr, m_buffer);
        if (m_gpu_buffer) m_frames->DeferObjectDestruction(nullptr, m_gpu_buffer);
    }
    m_buffer.reset();
    m_gpu_buffer.reset();
    m_gpu_pointer = 0;
    m_current_offset = 0;
    m_last_copied_offset = 0;
    m_current_space = 0;
    m_current_gpu_position = 0;
    m_tracked_fences.clear();
}

bool D3D12StreamBuffer::ReserveMemory(u32 num_bytes, u32 alignment) {
    if (num_bytes > m_size) {
        LogError("Attempting to allocate %u bytes from a %u byte stream buffer", num_bytes, m_size);
        ReportAssertionFailure(__FILE__, __LINE__, "D3D12StreamBuffer::ReserveMemory", "Stream buffer overflow");
        return false;
    }
    // In 64 bits: num_bytes and alignment may together pass 4 GiB.
    const u64 required = static_cast<u64>(num_bytes) + alignment;
    UpdateGPUPosition();

    if (m_current_gpu_position > m_current_offset) {
        // The free space lies between the current offset and where the GPU still reads.
        if (required < m_current_gpu_position - m_current_offset) {
            m_current_offset = align_up(m_current_offset, alignment);
            m_current_space = m_current_gpu_position - m_current_offset;
            return true;
        }
    } else {
        // The GPU is behind or at the current offset: free space runs to the end, then from the start.
        const u64 need = m_current_offset == 0 ? num_bytes : required;
        // Offset 0 needs no padding, so a request for the whole buffer can pass here.
        if (need <= m_size - m_current_offset) {
            m_current_offset = align_up(m_current_offset, alignment);
            m_current_space = m_size - m_current_offset;
            return true;
        }
        // The rest of the end is skipped. In a ring of 1000 with the offset at 900 and the GPU at
        // 600, 264 bytes do not fit in the last 100, so the offset returns to 0 with 600 bytes
        // free.
        if (required < m_current_gpu_position) {
            m_current_offset = 0;
            m_current_space = m_current_gpu_position;
            return true;
        }
    }

    if (!WaitForClearSpace(required)) return false;
    const u32 aligned = align_up(m_current_offset, alignment);
    // The required size included a full alignment, so at least num_bytes remain after the padding.
    m_current_space -= aligned - m_current_offset;
    m_current_offset = aligned;
    return true;
}

void D3D12StreamBuffer::CommitMemory(u32 n) {
    m_current_offset += n;
    m_current_space -= n;
}

void D3D12StreamBuffer::UpdateGPUPosition() {
    if (m_current_offset == m_current_gpu_position) return;
    const u64 current = m_frames->GetCurrentFenceValue();
    // Reservations under one fence value share one entry, which moves forward with the offset.
    if (!m_tracked_fences.empty() && m_tracked_fences.back().fence_value == current) {
        m_tracked_fences.back().offset = m_current_offset;
        return;
    }
    const u64 completed = m_frames->GetCompletedFenceValue();
    while (!m_tracked_fences.empty() && completed >= m_tracked_fences.front().fence_value) {
        m_current_gpu_position = m_tracked_fences.front().offset;
        m_tracked_fences.pop_front();
    }
    // The entry holds the offset before the coming write. If the last reservation under fence 7
    // starts at 100 and commits 50 bytes, completing 7 frees up to 100; the other 50 wait for the
    // entry of a later fence.
    m_tracked_fences.push_back({current, m_current_offset});
}

// Walks the fences from the oldest, to wait for the earliest one that frees enough. The new
// position is kept in locals until the wait succeeds, so a failure leaves the ring as it was.
bool D3D12StreamBuffer::WaitForClearSpace(u64 required) {
    u32 new_offset = 0, new_space = 0, new_gpu_position = 0;
    auto it = m_tracked_fences.begin();
    for (; it != m_tracked_fences.end(); ++it) {
        const u32 entry = it->offset;
        if (entry == m_current_offset) {
            new_offset = 0;
            new_space = m_size;
            new_gpu_position = 0;
            break;
        }
        if (entry > m_current_offset) {
            if (u64{entry} - m_current_offset > required) {
                new_offset = m_current_offset;
                new_space = entry - m_current_offset;
                new_gpu_position = entry;
                break;
            }
            // The GPU would still be ahead in the ring, so the bytes past this entry are in use;
            // try a later fence.
            continue;
        }
        if (u64{m_size} - m_current_offset >= required) {
            new_offset = m_current_offset;
            new_space = m_size - m_current_offset;
            new_gpu_position = entry;
            break;
        }
        if (u64{entry} > required) {
            new_offset = 0;
            new_space = entry;
            new_gpu_position = entry;
            break;
        }
    }
    // Space that only commands not yet submitted free can never be waited for.
    if (it == m_tracked_fences.end() || it->fence_value == m_frames->GetCurrentFenceValue()) return false;
    if (!m_frames->WaitForFence(it->fence_value, false)) return false;

    // An entry at the current offset means that nothing is outstanding once its fence completes,
    // so the whole list goes.
    if (m_current_offset == it->offset)
        m_tracked_fences.clear();
    else
        m_tracked_fences.erase(m_tracked_fences.begin(), it + 1);
    m_current_offset = new_offset;
    m_current_space = new_space;
    m_current_gpu_position = new_gpu_position;
    return true;
}

void D3D12StreamBuffer::CopyToGPUBuffer() {
    if (!m_gpu_buffer || m_current_space == m_size) return;
    // Nothing written since the last copy: nothing to bring over.
    if (m_current_offset == m_last_copied_offset) return;
    D3D12::CommandList* list = m_frames->GetCommandList();
    if (m_current_offset > m_last_copied_offset) {
        list->CopyBufferRegion(m_gpu_buffer.get(), m_last_copied_offset, m_buffer.get(), m_last_copied_offset,
                               m_current_offset - m_last_copied_offset);
    } else {
        // After a wrap the new data is in two pieces: with a size of 1000, 900 copied last and the
        // offset now 120, bytes 900-999 and 0-119 are copied. Two offsets cannot show a full lap,
        // so less than that may be written between copies.
        if (m_size > m_last_copied_offset)
            list->CopyBufferRegion(m_gpu_buffer.get(), m_last_copied_offset, m_buffer.get(), m_last_copied_offset,
                                   m_size - m_last_copied_offset);
        if (m_current_offset > 0)
            list->CopyBufferRegion(m_gpu_buffer.get(), 0, m_buffer.get(), 0, m_current_offset);
    }
    m_last_copied_offset = m_current_offset;
}
