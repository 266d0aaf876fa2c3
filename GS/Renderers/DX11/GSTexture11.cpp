/*
 * Wraps Direct3D 11 textures, with views made on demand, and the staging textures used to read
 * pixels back. Clears and invalidations are only recorded in a texture's state; CommitClear
 * carries them out, and both uploads and read-back copies run it before they touch the contents. A
 * read-back goes through CopyFromTexture, then Flush, then Map, after which the mapped pointer and
 * pitch are valid until Unmap or the next copy. Both destructors release their objects only while
 * the owning device still has its Direct3D device.
 */
#include "GS/Renderers/DX11/GSTexture11.h"

#include "GS/Renderers/DX11/GSDevice11.h"
#include "common/Assertions.h"
#include "common/Console.h"

using namespace D3D11;

// Two formats are kept: m_desc.format is Direct3D's and describes the views, while m_format is the
// renderer's and steers uploads and clear colours.
GSTexture11::GSTexture11(GSDevice11& owner, D3D11::Texture* texture, const Texture2DDesc& desc, u8 type, Format format)
    : m_owner(owner), m_texture(texture), m_desc(desc) {
    m_width = int(desc.width);
    m_height = int(desc.height);
    m_levels = int(desc.mip_levels);
    m_type = type;
    m_format = format;
}

GSTexture11::~GSTexture11() {
    if (!m_owner.HasD3DDevice()) return;
    Device& d = m_owner.D3DDevice();
    // The views are released before the texture they refer to. Those never asked for are still
    // null and are skipped.
    for (const void* v : {static_cast<const void*>(m_read_only_dsv), static_cast<const void*>(m_uav),
                          static_cast<const void*>(m_dsv), static_cast<const void*>(m_rtv),
                          static_cast<const void*>(m_srv), static_cast<const void*>(m_texture)})
        if (v) d.Release(v);
}

// The cast is needed because the first call may create the view and store it in m_srv.
void* GSTexture11::GetNativeHandle() const { return const_cast<GSTexture11*>(this)->GetShaderResourceView(); }

ShaderResourceView* GSTexture11::GetShaderResourceView() {
    // A null result is not remembered as a failure, so the next call tries again. The other view
    // getters work the same way.
    if (!m_srv) m_srv = m_owner.D3DDevice().CreateShaderResourceView(m_texture, ShaderResourceViewDesc(m_desc.format));
    return m_srv;
}

RenderTargetView* GSTexture11::GetRenderTargetView() {
    if (!m_rtv) m_rtv = m_owner.D3DDevice().CreateRenderTargetView(m_texture);
    return m_rtv;
}

DepthStencilView* GSTexture11::GetDepthStencilView() {
    if (!m_dsv) m_dsv = m_owner.D3DDevice().CreateDepthStencilView(m_texture, DepthStencilViewDesc(m_desc.format));
    return m_dsv;
}

UnorderedAccessView* GSTexture11::GetUnorderedAccessView() {
    if (!m_uav) m_uav = m_owner.D3DDevice().CreateUnorderedAccessView(m_texture);
    return m_uav;
}

DepthStencilView* GSTexture11::GetReadOnlyDepthStencilView() {
    ViewDesc desc;
    // The format is tested first, so a colour texture gets null without a creation attempt. This
    // view is kept apart from m_dsv because Direct3D 11 lets a depth texture be sampled while
    // bound only through a read-only view.
    if (!ReadOnlyDepthStencilViewDesc(m_desc.format, desc)) return nullptr;
    if (!m_read_only_dsv) m_read_only_dsv = m_owner.D3DDevice().CreateDepthStencilView(m_texture, desc);
    return m_read_only_dsv;
}

bool GSTexture11::Update(const GSVector4i& r, const void* data, int pitch, int level) {
    // A level out of range is refused before the pending clear or the upload counter is touched.
    if (level < 0 || level >= m_levels) return false;
    // A recorded clear has to land first; carried out later, it would wipe the pixels uploaded
    // below.
    CommitClear();
    m_owner.AddPerfCount(GSPerfCounters::TextureUploads);
    const Box box = UploadBox({r.left, r.top, r.right, r.bottom}, u8(m_format));
    m_owner.D3DDevice().UpdateTexture(m_texture, u32(level), box, data, u32(pitch));
    // The smaller levels derive from level 0, so only an upload there makes them stale.
    if (level == 0) m_needs_mipmaps = true;
    return true;
}

void GSTexture11::Unmap() { ReportAssertionFailure(__FILE__, __LINE__, "Unmap", "Should not be called."); }

void GSTexture11::GenerateMipmap() {
    if (ShaderResourceView* srv = GetShaderResourceView()) m_owner.D3DDevice().GenerateMips(srv);
}

void GSTexture11::CommitClear() {
    // Textures that are not targets have no clear to carry out, and Dirty means the contents are
    // already real.
    if (!(m_type & (DepthStencilTarget | RenderTarget)) || m_state == State::Dirty) return;
    Device& d = m_owner.D3DDevice();
    // Depth is tested first, so a texture with both target flags is handled as depth.
    if (m_type & DepthStencilTarget) {
        // Invalidated contents will not be read, so a discard is enough and the cost of a clear is
        // saved.
        if (m_state == State::Invalidated)
            d.DiscardView(GetDepthStencilView());
        else
            d.ClearDepth(GetDepthStencilView(), GetClearDepth());
    } else if (m_state == State::Invalidated) {
        d.DiscardView(GetRenderTargetView());
    } else {
        d.ClearRenderTargetView(GetRenderTargetView(), ClearColour(u8(m_format), m_clear_value));
    }
    // Makes the clear happen once: further calls return at the first test until the state changes
    // again.
    m_state = State::Dirty;
}

std::unique_ptr<GSDownloadTexture11> GSDownloadTexture11::Create(GSDevice11& owner, u32 width, u32 height,
                                                                 GSTexture::Format format) {
    s32 result = 0;
    D3D11::Texture* staging = owner.D3DDevice().CreateTexture2D(DownloadDesc(width, height, u8(format)), result);
    if (!staging) {
        LogError("GSDownloadTexture11: CreateTexture2D() failed: %08X", u32(result));
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<GSDownloadTexture11>(new GSDownloadTexture11(owner, staging, width, height, format));
}

GSDownloadTexture11::~GSDownloadTexture11() {
    if (!m_owner.HasD3DDevice()) return;
    // The staging texture must not still be mapped when it is released.
    Unmap();
    m_owner.D3DDevice().Release(m_staging);
}

void GSDownloadTexture11::CopyFromTexture(const GSVector4i& drc, GSTexture* stex, const GSVector4i& src,
                                          u32 src_level, bool) {
    auto* source = static_cast<GSTexture11*>(stex);
    // Without this the copy would read what the source held before its recorded clear.
    source->CommitClear();
    m_owner.AddPerfCount(GSPerfCounters::Readbacks);
    // Direct3D 11 does not allow a copy into a mapped resource. Dropping the pointer also makes
    // the next Map fetch the new contents.
    Unmap();
    Device& d = m_owner.D3DDevice();
    // The depth path ignores both rectangles and src_level. The other path takes its size from src
    // alone: a src of (16, 8, 80, 40) copies 64x32 pixels to drc.left, drc.top, and the right and
    // bottom of drc are not read.
    if (m_format == GSTexture::Format::DepthStencil)
        d.CopyResource(m_staging, source->GetResource());
    else
        d.CopySubresourceRegion(m_staging, u32(drc.left), u32(drc.top), source->GetResource(), src_level,
                                {u32(src.left), u32(src.top), 0, u32(src.right), u32(src.bottom), 1});
    m_needs_flush = true;
}

// The rectangle is ignored and the whole texture is mapped. The pointer is its first row, so with
// a pitch of 1024 row 10 starts at byte 10240. A buffer that is already mapped keeps its pointer.
bool GSDownloadTexture11::Map(const GSVector4i&) {
    if (m_map_pointer) return true;
    u32 pitch = 0;
    s32 result = 0;
    const void* data = m_owner.D3DDevice().MapRead(m_staging, pitch, result);
    if (!data) {
        LogError("GSDownloadTexture11: Map() failed: %08X", u32(result));
        return false;
    }
    m_map_pointer = static_cast<const u8*>(data);
    m_current_pitch = pitch;
    return true;
}

void GSDownloadTexture11::Unmap() {
    // Makes a call with nothing mapped harmless, which the destructor and CopyFromTexture rely on.
    if (!m_map_pointer) return;
    m_owner.D3DDevice().UnmapRead(m_staging);
    m_map_pointer = nullptr;
}

void GSDownloadTexture11::Flush() {
    // Gives up a mapping held since a copy, so that the next Map goes back to MapRead instead of
    // returning the old pointer.
    if (m_needs_flush && m_map_pointer) Unmap();
}
