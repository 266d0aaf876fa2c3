#pragma once
// The Direct3D 11 form of the device texture and of the read-back buffer. A texture keeps its resource
// and makes each view only when first asked, so a texture never bound as a target has no target view.

#include "GS/Renderers/Common/GSTexture.h"
#include "GS/Renderers/DX11/D3D11Device.h"

#include <memory>

class GSDevice11;

class GSTexture11 final : public GSTexture, public D3D11::BindableTexture {
public:
    // Takes the reference of the texture.
    GSTexture11(GSDevice11& owner, D3D11::Texture* texture, const D3D11::Texture2DDesc& desc, u8 type, Format format);
    ~GSTexture11() override;

    void* GetNativeHandle() const override;
    bool Update(const GSVector4i& r, const void* data, int pitch, int level = 0) override;
    // Uploads go through Update: nothing is ever mapped.
    bool Map(u8*& bits, int& pitch, const GSVector4i* r = nullptr, int level = 0) override { return false; }
    void Unmap() override;
    void GenerateMipmap() override;

    D3D11::ShaderResourceView* GetShaderResourceView() override;
    D3D11::RenderTargetView* GetRenderTargetView() override;
    D3D11::DepthStencilView* GetDepthStencilView() override;
    D3D11::UnorderedAccessView* GetUnorderedAccessView() override;
    // Null for a texture that is not depth-stencil.
    D3D11::DepthStencilView* GetReadOnlyDepthStencilView();
    u32 TargetWidth() const override { return m_desc.width; }
    u32 TargetHeight() const override { return m_desc.height; }
    // Carries out the clear the device layer recorded, or discards invalidated contents.
    void CommitClear() override;

    D3D11::Texture* GetResource() const { return m_texture; }
    const D3D11::Texture2DDesc& GetDesc() const { return m_desc; }

private:
    GSDevice11& m_owner;
    D3D11::Texture* m_texture;
    D3D11::ShaderResourceView* m_srv = nullptr;
    D3D11::RenderTargetView* m_rtv = nullptr;
    D3D11::DepthStencilView* m_dsv = nullptr;
    D3D11::UnorderedAccessView* m_uav = nullptr;
    D3D11::DepthStencilView* m_read_only_dsv = nullptr;
    D3D11::Texture2DDesc m_desc;
};

class GSDownloadTexture11 final : public GSDownloadTexture {
public:
    // Null, after "GSDownloadTexture11: CreateTexture2D() failed: %08X", when the staging texture fails.
    static std::unique_ptr<GSDownloadTexture11> Create(GSDevice11& owner, u32 width, u32 height,
                                                       GSTexture::Format format);
    ~GSDownloadTexture11() override;

    // A depth-stencil buffer copies the whole source: Direct3D 11 copies those only whole.
    void CopyFromTexture(const GSVector4i& drc, GSTexture* stex, const GSVector4i& src, u32 src_level,
                         bool use_transfer_pitch = true) override;
    bool Map(const GSVector4i& read_rc) override;
    void Unmap() override;
    void Flush() override;
    bool CopyPending() const { return m_needs_flush; }

private:
    GSDownloadTexture11(GSDevice11& owner, D3D11::Texture* staging, u32 width, u32 height, GSTexture::Format format)
        : GSDownloadTexture(width, height, format), m_owner(owner), m_staging(staging) {}
    GSDevice11& m_owner;
    D3D11::Texture* m_staging;
};
