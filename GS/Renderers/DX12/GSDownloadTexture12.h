#pragma once
// A read-back buffer of the Direct3D 12 device: copies out of a texture land in a READBACK buffer, and
// the fence value of the frame that copied tells when it may be read.

#include "GS/Renderers/Common/GSTexture.h"
#include "GS/Renderers/DX12/D3D12Api.h"

#include <memory>

class GSDevice12;

class GSDownloadTexture12 final : public GSDownloadTexture {
public:
    ~GSDownloadTexture12() override;
    static std::unique_ptr<GSDownloadTexture12> Create(GSDevice12& device, u32 width, u32 height,
                                                       GSTexture::Format format);

    void CopyFromTexture(const GSVector4i& drc, GSTexture* stex, const GSVector4i& src, u32 src_level,
                         bool use_transfer_pitch = true) override;
    bool Map(const GSVector4i& read_rc) override;
    void Unmap() override;
    void Flush() override;

    u64 GetCopyFence() const { return m_copy_fence_value; }
    bool NeedsFlush() const { return m_needs_flush; }

private:
    GSDownloadTexture12(GSDevice12& device, u32 width, u32 height, GSTexture::Format format,
                        D3D12::ResourcePtr buffer, u32 size);

    GSDevice12& m_device;
    D3D12::ResourcePtr m_buffer;
    u64 m_copy_fence_value = 0;
    u32 m_buffer_size = 0;
};
