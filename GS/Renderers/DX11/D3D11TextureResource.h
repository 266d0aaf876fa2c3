#pragma once
// The Direct3D half of a device texture (Windows only): the 2D texture with its five views, each made on
// first use; uploads into a level, recorded clears carried out, mipmap generation; and the staging
// texture of a read-back with its copy, map and flush rules.

#include "GS/Renderers/DX11/D3D11Context.h"
#include "GS/Renderers/DX11/D3D11TextureRules.h"
#include "GS/Renderers/DX11/D3DWin32Api.h"

#include <memory>

namespace D3D11 {

class TextureResource final : public BindableTexture {
public:
    enum class State : u8 { Dirty = 0, Cleared = 1, Invalidated = 2 };

    // Null, after "D3D11: Failed to allocate %dx%d surface", when the texture cannot be made.
    static std::unique_ptr<TextureResource> Create(D3DW::ID3D11Device* device, D3DW::ID3D11DeviceContext* context,
                                                   u8 type, u32 width, u32 height, u32 levels, u8 gs_format);
    ~TextureResource() override;

    D3DW::ID3D11Texture2D* Get() const { return m_texture; }
    const Texture2DDesc& Desc() const { return m_desc; }
    u8 Type() const { return m_type; }
    u8 GSFormat() const { return m_format; }

    ShaderResourceView* GetShaderResourceView() override;
    RenderTargetView* GetRenderTargetView() override;
    DepthStencilView* GetDepthStencilView() override;
    UnorderedAccessView* GetUnorderedAccessView() override;
    // Null for a texture that is not depth-stencil.
    DepthStencilView* GetReadOnlyDepthStencilView();
    u32 TargetWidth() const override { return m_desc.width; }
    u32 TargetHeight() const override { return m_desc.height; }

    // The device layer records clears; CommitClear carries them out.
    void SetClear(u32 value) {
        m_state = State::Cleared;
        m_clear_value = value;
    }
    void Invalidate() { m_state = State::Invalidated; }
    State GetState() const { return m_state; }
    void CommitClear() override;

    // False for a level the texture does not have; an upload into level 0 asks for new mipmaps.
    bool Update(const Rect& r, const void* data, u32 pitch, u32 level);
    bool NeedsMipmaps() const { return m_needs_mipmaps; }
    void GenerateMipmap();
    u32 Uploads() const { return m_uploads; }

private:
    TextureResource(D3DW::ID3D11Device* device, D3DW::ID3D11DeviceContext* context, D3DW::ID3D11Texture2D* texture,
                    const Texture2DDesc& desc, u8 type, u8 format);

    D3DW::ID3D11Device* m_device;
    D3DW::ID3D11DeviceContext* m_ctx;
    D3DW::ID3D11Texture2D* m_texture;
    D3DW::ID3D11ShaderResourceView* m_srv = nullptr;
    D3DW::ID3D11RenderTargetView* m_rtv = nullptr;
    D3DW::ID3D11DepthStencilView* m_dsv = nullptr;
    D3DW::ID3D11UnorderedAccessView* m_uav = nullptr;
    D3DW::ID3D11DepthStencilView* m_read_only_dsv = nullptr;
    Texture2DDesc m_desc;
    u8 m_type, m_format;
    State m_state = State::Dirty;
    u32 m_clear_value = 0;
    bool m_needs_mipmaps = true;
    u32 m_uploads = 0;
};

class DownloadTexture {
public:
    // Null, after "GSDownloadTexture11: CreateTexture2D() failed: %08X", when the staging texture fails.
    static std::unique_ptr<DownloadTexture> Create(D3DW::ID3D11Device* device, D3DW::ID3D11DeviceContext* context,
                                                   u32 width, u32 height, u8 gs_format);
    ~DownloadTexture();
    // A depth-stencil buffer copies the whole source: Direct3D 11 copies those only whole.
    void CopyFromTexture(u32 x, u32 y, TextureResource& source, const Rect& r, u32 level);
    bool Map();
    void Unmap();
    void Flush();
    const u8* Data() const { return static_cast<const u8*>(m_mapped); }
    u32 Pitch() const { return m_pitch; }
    bool CopyPending() const { return m_needs_flush; }

private:
    DownloadTexture(D3DW::ID3D11DeviceContext* context, D3DW::ID3D11Texture2D* staging, u8 format)
        : m_ctx(context), m_staging(staging), m_format(format) {}
    D3DW::ID3D11DeviceContext* m_ctx;
    D3DW::ID3D11Texture2D* m_staging;
    u8 m_format;
    void* m_mapped = nullptr;
    u32 m_pitch = 0;
    bool m_needs_flush = false;
};

} // namespace D3D11
