/*
 * Wraps a Direct3D 11 texture whose views are made on demand and whose clears are only recorded
 * until something needs the contents. Update() and CopyFromTexture() call CommitClear() first, so
 * uploads and read-backs see the texture as if the clear had happened when it was asked for. A
 * read-back goes through a staging texture: copy, then Map(), then reading Data() row by row with
 * Pitch(), until Unmap() or the next copy ends the mapping. Both classes own their texture but
 * borrow the context, which must outlive them because their work and the staging texture's
 * destructor use it.
 */
#include "GS/Renderers/DX11/D3D11TextureResource.h"

#include "common/Console.h"

#include <cstring>

namespace D3D11 {

using namespace D3DW;

namespace {
constexpr UINT kSrvDimensionTexture2D = 4, kDsvDimensionTexture2D = 3;
constexpr UINT kDsvReadOnlyDepth = 1, kClearDepth = 1;
constexpr u8 kDepthFormat = 5;

D3D11Texture2DDesc platform_desc(const Texture2DDesc& d) {
    return {d.width, d.height, d.mip_levels, d.array_size, d.format, {d.sample_count, d.sample_quality},
            d.usage, d.bind_flags, d.cpu_access, d.misc_flags};
}
// Nulls the pointer as well, so releasing twice does no harm.
template <typename T> void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}
} // namespace

std::unique_ptr<TextureResource> TextureResource::Create(ID3D11Device* device, ID3D11DeviceContext* context, u8 type,
                                                         u32 width, u32 height, u32 levels, u8 gs_format) {
    const Texture2DDesc desc = SurfaceDesc(type, width, height, levels, gs_format);
    const D3D11Texture2DDesc pd = platform_desc(desc);
    ID3D11Texture2D* texture = nullptr;
    if (!Succeeded(device->CreateTexture2D(&pd, nullptr, &texture))) {
        LogError("D3D11: Failed to allocate %dx%d surface", int(width), int(height));
        return nullptr;
    }
    return std::unique_ptr<TextureResource>(new TextureResource(device, context, texture, desc, type, gs_format));
}

// Takes over the reference that CreateTexture2D() returned; the destructor gives it back. No
// reference is taken on the device or context.
TextureResource::TextureResource(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture,
                                 const Texture2DDesc& desc, u8 type, u8 format)
    : m_device(device), m_ctx(context), m_texture(texture), m_desc(desc), m_type(type), m_format(format) {}

TextureResource::~TextureResource() {
    release(m_read_only_dsv);
    release(m_uav);
    release(m_dsv);
    release(m_rtv);
    release(m_srv);
    release(m_texture);
}

// A null descriptor makes a view of the whole resource in its own format; otherwise the view has
// the format the rules give and covers mip level 0 alone. If creation fails the pointer stays
// null, so the result can be null and the next call tries again.
ShaderResourceView* TextureResource::GetShaderResourceView() {
    if (!m_srv) {
        const ViewDesc v = ShaderResourceViewDesc(m_desc.format);
        const D3D11ShaderResourceViewDesc desc = {v.format, kSrvDimensionTexture2D, 0, 1, {}};
        m_device->CreateShaderResourceView(m_texture, v.whole_resource ? nullptr : &desc, &m_srv);
    }
    return reinterpret_cast<ShaderResourceView*>(m_srv);
}

RenderTargetView* TextureResource::GetRenderTargetView() {
    if (!m_rtv) m_device->CreateRenderTargetView(m_texture, nullptr, &m_rtv);
    return reinterpret_cast<RenderTargetView*>(m_rtv);
}

DepthStencilView* TextureResource::GetDepthStencilView() {
    if (!m_dsv) {
        const ViewDesc v = DepthStencilViewDesc(m_desc.format);
        const D3D11DepthStencilViewDesc desc = {v.format, kDsvDimensionTexture2D, 0, 0, {}};
        m_device->CreateDepthStencilView(m_texture, v.whole_resource ? nullptr : &desc, &m_dsv);
    }
    return reinterpret_cast<DepthStencilView*>(m_dsv);
}

UnorderedAccessView* TextureResource::GetUnorderedAccessView() {
    if (!m_uav) m_device->CreateUnorderedAccessView(m_texture, nullptr, &m_uav);
    return reinterpret_cast<UnorderedAccessView*>(m_uav);
}

// The format is checked before the cached view, so a texture that is not depth-stencil gets null.
// The read-only depth flag is what lets Direct3D 11 keep the depth bound for testing while shaders
// read the same texture.
DepthStencilView* TextureResource::GetReadOnlyDepthStencilView() {
    ViewDesc v;
    if (!ReadOnlyDepthStencilViewDesc(m_desc.format, v)) return nullptr;
    if (!m_read_only_dsv) {
        const D3D11DepthStencilViewDesc desc = {v.format, kDsvDimensionTexture2D, kDsvReadOnlyDepth, 0, {}};
        m_device->CreateDepthStencilView(m_texture, &desc, &m_read_only_dsv);
    }
    return reinterpret_cast<DepthStencilView*>(m_read_only_dsv);
}

// Carries out the recorded state once and returns to Dirty, meaning that the contents count and
// nothing is pending. Textures that are neither render target nor depth-stencil are left alone,
// since they have no view to clear through.
void TextureResource::CommitClear() {
    if (!(m_type & (kTypeDepthStencil | kTypeRenderTarget)) || m_state == State::Dirty) return;
    ComPtr<ID3D11DeviceContext1> ctx1;
    if (m_state == State::Invalidated) {
        // DiscardView() exists from the 11.1 context on. Without it the old contents simply
        // remain, which is acceptable because an invalidated texture promises none.
        if (Succeeded(m_ctx->QueryInterface(kIID_ID3D11DeviceContext1, ctx1.put_void()))) {
            // The views are handed out as the renderer's own opaque types, so each is cast back to
            // its real interface before it is converted to the common ID3D11View base.
            ID3D11View* view = (m_type & kTypeDepthStencil)
                                   ? static_cast<ID3D11View*>(reinterpret_cast<ID3D11DepthStencilView*>(GetDepthStencilView()))
                                   : static_cast<ID3D11View*>(reinterpret_cast<ID3D11RenderTargetView*>(GetRenderTargetView()));
            if (view) ctx1->DiscardView(view);
        }
    } else if (m_type & kTypeDepthStencil) {
        // For depth the clear value holds the bits of a float, not a number to convert: 0x3F800000
        // clears to 1.0. Only depth is cleared; stencil keeps its values.
        float depth;
        std::memcpy(&depth, &m_clear_value, sizeof(depth));
        if (auto* dsv = reinterpret_cast<ID3D11DepthStencilView*>(GetDepthStencilView()))
            m_ctx->ClearDepthStencilView(dsv, kClearDepth, depth, 0);
    } else if (auto* rtv = reinterpret_cast<ID3D11RenderTargetView*>(GetRenderTargetView())) {
        const std::array<float, 4> c = ClearColour(m_format, m_clear_value);
        m_ctx->ClearRenderTargetView(rtv, c.data());
    }
    m_state = State::Dirty;
}

bool TextureResource::Update(const Rect& r, const void* data, u32 pitch, u32 level) {
    if (level >= m_desc.mip_levels) return false;
    // A clear left pending would run later and wipe out the upload. The level test above comes
    // first, so a refused upload changes nothing: with one mip level, level 0 passes and level 1
    // returns false.
    CommitClear();
    ++m_uploads;
    const Box b = UploadBox(r, m_format);
    const D3D11Box box = {b.left, b.top, b.front, b.right, b.bottom, b.back};
    // The subresource index is the mip level plus slice times level count, so for the first slice
    // it is the level itself.
    m_ctx->UpdateSubresource(m_texture, level, &box, data, pitch, 0);
    if (level == 0) m_needs_mipmaps = true;
    return true;
}

void TextureResource::GenerateMipmap() {
    if (auto* srv = reinterpret_cast<ID3D11ShaderResourceView*>(GetShaderResourceView())) m_ctx->GenerateMips(srv);
    m_needs_mipmaps = false;
}

std::unique_ptr<DownloadTexture> DownloadTexture::Create(ID3D11Device* device, ID3D11DeviceContext* context, u32 width,
                                                         u32 height, u8 gs_format) {
    const D3D11Texture2DDesc pd = platform_desc(DownloadDesc(width, height, gs_format));
    ID3D11Texture2D* staging = nullptr;
    const HRESULT hr = device->CreateTexture2D(&pd, nullptr, &staging);
    if (!Succeeded(hr)) {
        LogError("GSDownloadTexture11: CreateTexture2D() failed: %08X", u32(hr));
        return nullptr;
    }
    return std::unique_ptr<DownloadTexture>(new DownloadTexture(context, staging, gs_format));
}

DownloadTexture::~DownloadTexture() {
    Unmap();
    release(m_staging);
}

// x and y place the copy in the staging texture, r selects the source area. In the depth case x,
// y, r and level are all ignored, and CopyResource() needs both textures to have the same size.
void DownloadTexture::CopyFromTexture(u32 x, u32 y, TextureResource& source, const Rect& r, u32 level) {
    source.CommitClear();
    // The GPU may not write to a texture while it is mapped, so pointers from an earlier Data()
    // are invalid after this call.
    Unmap();
    if (m_format == kDepthFormat) {
        m_ctx->CopyResource(m_staging, source.Get());
    } else {
        // Right, bottom and back are exclusive, so a 64x32 area at the origin gives 0, 0, 0 to 64,
        // 32, 1. A back of 0 would make the box empty and copy nothing.
        const D3D11Box box = {u32(r.left), u32(r.top), 0, u32(r.right), u32(r.bottom), 1};
        m_ctx->CopySubresourceRegion(m_staging, 0, x, y, 0, source.Get(), level, &box);
    }
    m_needs_flush = true;
}

// Without a do-not-wait flag, the map blocks until the GPU has finished the copy. An existing
// mapping is kept, so repeated calls cost nothing.
bool DownloadTexture::Map() {
    if (m_mapped) return true;
    D3D11MappedSubresource m{};
    const HRESULT hr = m_ctx->Map(m_staging, 0, kMapRead, 0, &m);
    if (!Succeeded(hr)) {
        LogError("GSDownloadTexture11: Map() failed: %08X", u32(hr));
        return false;
    }
    m_mapped = m.data;
    // The driver may pad rows, so readers must step by this pitch and not by width times pixel
    // size.
    m_pitch = m.row_pitch;
    return true;
}

void DownloadTexture::Unmap() {
    if (!m_mapped) return;
    m_ctx->Unmap(m_staging, 0);
    m_mapped = nullptr;
}

// Does no waiting itself: it drops a mapping so that the next Map() goes to the driver again and
// waits there.
void DownloadTexture::Flush() {
    if (m_needs_flush && m_mapped) Unmap();
}

} // namespace D3D11
