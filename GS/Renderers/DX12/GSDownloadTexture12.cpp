/*
 * Brings texture contents back to the CPU. CopyFromTexture records a copy into the buffer and
 * notes the fence value of the frame being recorded, Flush waits for that value, and Map gives the
 * pointer. Map does not wait, so Flush has to come before the data is read. The pitch of the
 * latest copy describes how the rows lie in the buffer.
 */
#include "GS/Renderers/DX12/GSDownloadTexture12.h"

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/DX12/GSDevice12.h"
#include "GS/Renderers/DX12/GSTexture12.h"

#include "common/Console.h"

GSDownloadTexture12::GSDownloadTexture12(GSDevice12& device, u32 width, u32 height, GSTexture::Format format,
                                         D3D12::ResourcePtr buffer, u32 size)
    : GSDownloadTexture(width, height, format), m_device(device), m_buffer(std::move(buffer)), m_buffer_size(size) {}

GSDownloadTexture12::~GSDownloadTexture12() {
    Unmap();
    // A recorded copy may still write to the buffer, so it is handed to the frames and outlives
    // this object until the GPU is done with it.
    if (m_device.Frames().HasCommandLists()) m_device.Frames().DeferObjectDestruction(nullptr, std::move(m_buffer));
}

std::unique_ptr<GSDownloadTexture12> GSDownloadTexture12::Create(GSDevice12& device, u32 width, u32 height,
                                                                 GSTexture::Format format) {
    const u32 size = GetBufferSize(width, height, format, 256);
    D3D12::ResourceCreation how;
    how.heap = D3D12::HeapKind::Readback;
    how.enhanced = device.Frames().UsesEnhancedBarriers();
    // Legacy readback resources have to start in this state and stay in it, which is why
    // CopyFromTexture records no barrier for the buffer.
    how.initial_state = D3D12::State::CopyDest;
    s32 result = D3D12::kOk;
    D3D12::ResourcePtr buffer = device.GetD3DDevice().GetAllocator().CreateResource(how, D3D12::BufferDesc(size), result);
    if (!buffer) {
        LogError("(GSDownloadTexture12::Create) CreateResource() failed with HRESULT %08X", static_cast<u32>(result));
        return nullptr;
    }
    return std::unique_ptr<GSDownloadTexture12>(
        new GSDownloadTexture12(device, width, height, format, std::move(buffer), size));
}

void GSDownloadTexture12::CopyFromTexture(const GSVector4i& drc, GSTexture* stex, const GSVector4i& src, u32 src_level,
                                          bool use_transfer_pitch) {
    GSTexture12* s = static_cast<GSTexture12*>(stex);
    // Rows of a buffer copy start at multiples of 256 bytes: 100 pixels of 4 bytes fill 400 bytes
    // and take 512. Without the transfer pitch, the full width sets the pitch, so rectangles
    // copied to different places share one layout.
    m_current_pitch = GetTransferPitch(use_transfer_pitch ? static_cast<u32>(drc.width()) : m_width, 256);
    u32 offset = 0, size = 0, rows = 0;
    GetTransferSize(drc, &offset, &size, &rows);
    m_device.AddPerfCount(GSPerfCounters::Readbacks);
    m_device.EndRenderPass();
    // Without this, the copy would read what the texture held before its pending clear.
    s->CommitClear();
    if (IsMapped()) Unmap();

    D3D12::CommandList* list = m_device.Frames().GetCommandList();
    const GSTexture12::ResourceState state = s->GetResourceState();
    const bool move = state != GSTexture12::ResourceState::CopySource;
    if (move) s->TransitionSubresourceToState(list, static_cast<int>(src_level), state, GSTexture12::ResourceState::CopySource);
    D3D12::CopyLocation dst;
    dst.resource = m_buffer.get();
    dst.footprint = true;
    dst.offset = offset;
    dst.format = s->GetDXGIFormat();
    dst.width = static_cast<u32>(drc.width());
    dst.height = static_cast<u32>(drc.height());
    dst.row_pitch = m_current_pitch;
    D3D12::CopyLocation from;
    from.resource = s->GetResource();
    from.subresource = src_level;
    const D3D12::Box box{static_cast<u32>(src.left), static_cast<u32>(src.top), 0, static_cast<u32>(src.right),
                         static_cast<u32>(src.bottom), 1};
    list->CopyTextureRegion(dst, 0, 0, 0, from, &box);
    // Just the copied level was moved. Putting it back keeps the state recorded for the whole
    // texture true.
    if (move) s->TransitionSubresourceToState(list, static_cast<int>(src_level), GSTexture12::ResourceState::CopySource, state);
    m_copy_fence_value = m_device.Frames().GetCurrentFenceValue();
    m_needs_flush = true;
}

bool GSDownloadTexture12::Map(const GSVector4i& read_rc) {
    if (IsMapped()) return true;
    // The pitch is set by the first copy, so zero means that the buffer holds nothing yet.
    if (m_current_pitch == 0) return false; // nothing was copied yet
    s32 result = D3D12::kOk;
    const void* p = m_buffer->Map(result);
    if (!p) {
        LogError("(GSDownloadTexture12::Map) Map() failed with HRESULT %08X", static_cast<u32>(result));
        return false;
    }
    m_map_pointer = static_cast<const u8*>(p);
    return true;
}

void GSDownloadTexture12::Unmap() {
    if (!IsMapped()) return;
    m_buffer->Unmap(0, 0);
    m_map_pointer = nullptr;
}

void GSDownloadTexture12::Flush() {
    if (!m_needs_flush) return;
    m_needs_flush = false;
    D3D12Frames& frames = m_device.Frames();
    // The GPU may have passed the copy long ago, and then neither a submission nor a wait is
    // needed.
    if (frames.GetCompletedFenceValue() >= m_copy_fence_value) return;
    // A copy in the frame being recorded has to be submitted first.
    if (m_copy_fence_value == frames.GetCurrentFenceValue())
        m_device.ExecuteCommandListAndWait();
    else
        frames.WaitForFence(m_copy_fence_value, GSConfig.HWSpinGPUForReadbacks);
}
